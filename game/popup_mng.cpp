/*
 * Queues short text notices and animates them in a stack. PostPopup looks up the registered
 * manager, whose AddPopup queues a hidden window. At each update the manager tells the front
 * notice to leave or drops it once gone and, when the stack has changed, gives the notices their
 * y. Each window runs its own fade, wait and slide from a phase clock; it only reports that its
 * time is up, and the manager decides when it goes.
 */
#include "game/popup_mng.h"

#include <algorithm>

#include "core/interface_mng.h"
#include "game/game_env.h"
#include "game/parts_picture.h"
#include "image/bg_info.h"
#include "sprite/root_job.h"
#include "stage/ease.h"

namespace {

const char kWindowPicture[] = "pic/parts/common/cmn_window.png";

}  // namespace

AvgPopupWindow::AvgPopupWindow(const char* text, int32_t displayTime)
    : m_message(text ? text : ""), m_displayTime(displayTime) {
    m_text = MakeRef<QLibTextSprite>();
    m_text->SetLayoutMode(true, true);
    m_text->SetMargins(0, 0, 20, 0);
    FontDesc font;
    font.textSetting = kFontSetCommon20;
    font.rubySetting = kFontSetCommonSecond;
    m_text->SetFont(font);
    m_text->AddTaggedText(text ? text : "");
    m_text->Layout();
    int32_t tw = 0, th = 0;
    m_text->GetSize(&tw, &th);

    // Without its window picture the notice is the bare text.
    ref_ptr<IQBg> picture = LoadPartsPicture(kWindowPicture);
    int32_t extraW = 0, extraH = 0;
    m_window = MakeRef<QLibSpriteBg>();
    if (picture) {
        const SIZE size = PictureSize(picture.Get());
        // The border around the text area keeps its size whatever the text: a picture 100 wide
        // with a 60 wide area adds 40, so a 200 wide text gets a 240 wide frame.
        const RECT textArea = LayerRectOrEmpty(picture.Get(), "%text");
        extraW = size.cx - RectWidth(textArea);
        extraH = size.cy - RectHeight(textArea);
        IQBg* frame = nullptr;
        if (QLibSucceeded(BuildZoomLayerBg(picture.Get(), nullptr, tw + extraW, th + extraH - 8, &frame)) && frame) {
            m_window->SetBg(frame);
            frame->Release();
        }
    }
    int32_t windowW = 0;
    m_window->GetSize(&windowW, &m_height);
    if (!picture) windowW = tw, m_height = th;
    AddChild(m_window.Get(), 0);
    AddChild(m_text.Get(), 0);
    // The frame is 8 pixels shorter than text plus border, so the text moves up by half of that to
    // stay centred.
    m_text->SetPosition(extraW / 2, extraH / 2 - 4, 0);
    m_rightOffset = windowW + kRightMargin;
    m_clock.Start(0, PopupPhase::Waiting);
    SetVisible(false);
}

AvgPopupWindow::~AvgPopupWindow() = default;

int32_t AvgPopupWindow::CurrentY() { return static_cast<int32_t>(GetPosition()[1]); }

bool AvgPopupWindow::IsStaying() const {
    const int32_t phase = m_clock.GetPhase();
    return phase != PopupPhase::Leaving && phase != PopupPhase::Gone;
}

// Only the Shown clock needs a restart: a notice waiting, fading in or moving passes through
// Settle later, which starts Shown at 0 anyway.
void AvgPopupWindow::Renew() {
    m_leaveDue = false;
    if (m_clock.GetPhase() == PopupPhase::Shown) m_clock.Start(0, PopupPhase::Shown);
}

void AvgPopupWindow::StartLeave() {
    m_startY = CurrentY();
    // The bottom edge ends 10 pixels above the screen: a height of 50 gives a target of -60.
    m_targetY = -10 - m_height;
    m_clock.Start(0, PopupPhase::Leaving);
}

void AvgPopupWindow::MoveTo(int32_t y) {
    switch (m_clock.GetPhase()) {
        case PopupPhase::Waiting: m_targetY = y; break;
        case PopupPhase::Shown:
            if (y == CurrentY()) break;
            m_startY = CurrentY();
            m_targetY = y;
            m_clock.Start(0, PopupPhase::Moving);
            break;
        case PopupPhase::Appearing:
        case PopupPhase::Moving:
            m_nextY = y;
            m_moveDue = true;
            break;
        // A leaving notice must keep the target StartLeave gave it, or it would slide back into
        // the stack.
        default: break;
    }
}

void AvgPopupWindow::Settle() {
    m_clock.Start(0, PopupPhase::Shown);
    if (!m_moveDue) return;
    m_moveDue = false;
    if (m_nextY == m_targetY) return;
    // The finished target becomes the new start, so the next move begins where this one ended.
    m_startY = m_targetY;
    m_targetY = m_nextY;
    m_clock.Start(0, PopupPhase::Moving);
}

void AvgPopupWindow::Update() {
    const int32_t t = m_clock.GetTime();
    bool shown = true;
    // Read before the switch: if Settle sets a new target below, this frame still draws the old
    // one, which is where the new move starts.
    int32_t y = m_targetY;
    uint8_t alpha = 255;
    switch (m_clock.GetPhase()) {
        case PopupPhase::Waiting:
        case PopupPhase::Gone: shown = false; break;
        case PopupPhase::Appearing:
            alpha = static_cast<uint8_t>(Ease(1, kFadeInMs, t, 0, 255));
            if (t > kFadeInMs) Settle();
            break;
        case PopupPhase::Shown:
            // A younger notice may reach this long before it is at the front. The flag outlasts a
            // move, so once at the front and Shown again it leaves without a second full wait.
            if (t > m_displayTime && !m_held) m_leaveDue = true;
            break;
        case PopupPhase::Leaving:
            y = Ease(0, kLeaveMs, t, m_startY, m_targetY);
            if (t > kLeaveMs) m_clock.Start(0, PopupPhase::Gone);
            break;
        case PopupPhase::Moving:
            y = Ease(2, kMoveMs, t, m_startY, m_targetY);
            if (t > kMoveMs) Settle();
            break;
        default: break;
    }
    SetVisible(shown);
    // With a screen 1280 wide and a window of 300 the offset is 320, so x is 960 and the right
    // edge 1260.
    SetPosition(std::max(0, GetGameScreenSize().cx - m_rightOffset), y, 0);
    SetAlpha(alpha);
}

AvgPopupMng::~AvgPopupMng() = default;

void AvgPopupMng::AddPopup(const char* text, int32_t displayTime, int32_t priority) {
    // A notice already leaving does not match, so the same text posted then gets a new window. A
    // renewed notice keeps its first display time and priority.
    for (const auto& queued : m_queue)
        if (queued->IsStaying() && queued->GetMessage() == (text ? text : "")) {
            queued->Renew();
            return;
        }
    ref_ptr<AvgPopupWindow> popup(new AvgPopupWindow(text, displayTime));
    if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(popup.Get(), priority);
    m_queue.push_back(popup);
}

void AvgPopupMng::SetTop(int32_t top) {
    if (top == m_top) return;
    m_top = top;
    m_topMoved = true;
}

void AvgPopupMng::Update() {
    bool relayout = m_topMoved;
    m_topMoved = false;
    if (!m_queue.empty()) {
        AvgPopupWindow* oldest = m_queue.front().Get();
        if (oldest->IsLeaveDue()) {
            oldest->StartLeave();
        } else if (oldest->IsFinished()) {
            // The queue still holds a reference here, so the window outlives Close until
            // pop_front.
            if (oldest->GetParent()) oldest->Close();
            m_queue.pop_front();
            relayout = true;
        }
    }
    for (const auto& popup : m_queue)
        if (popup->IsWaiting()) relayout = true;
    if (!relayout) return;
    int32_t slot = m_top;
    for (const auto& popup : m_queue) {
        // The target must be set before StartShow: a waiting notice takes it at once, while one
        // fading in would only store it and slide there afterwards. With top 20 and heights of 50
        // the slots are 20, 80 and 140.
        popup->MoveTo(slot);
        if (popup->IsWaiting()) popup->StartShow();
        slot += popup->GetWindowHeight() + kGap;
    }
}

PopupTopScope::PopupTopScope(int32_t top) : m_mng(GetPopupMng()) {
    if (!m_mng) return;
    m_previous = m_mng->GetTop();
    m_mng->SetTop(top);
}

// Nested scopes must end in reverse order, as each puts back the top it found: 100 inside 60
// returns to 60, then to 20.
PopupTopScope::~PopupTopScope() {
    if (m_mng) m_mng->SetTop(m_previous);
}

void RegisterPopupMng(AvgPopupMng* mng) {
    if (IQInterfaceMng* ifm = QLibGetInterfaceMng()) ifm->RegisterInstance(AvgPopupMng::IID, mng);
}

AvgPopupMng* GetPopupMng() {
    IQInterfaceMng* ifm = QLibGetInterfaceMng();
    if (!ifm) return nullptr;
    ref_ptr<IUnknown> found;
    if (QLibFailed(ifm->GetInstance(AvgPopupMng::IID, found.OutPtr()))) return nullptr;
    // The local reference ends on return, so the caller gets a borrowed pointer and must take its
    // own reference to keep it, as PopupTopScope does.
    return dynamic_cast<AvgPopupMng*>(found.Get());
}

void PostPopup(const char* text, int32_t displayTime, int32_t priority) {
    if (AvgPopupMng* mng = GetPopupMng()) mng->AddPopup(text, displayTime, priority);
}
