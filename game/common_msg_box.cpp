/*
 * Builds a modal message box around a text and can run it to its end in a blocking loop. The calls
 * depend on order: the fonts are read when the text is set, the text's size when the button kind
 * is set, which lays the box out, and the resulting size when the box is centred. Text and window
 * join the box only as it enters the tree. The end of the opening fade starts the clock for the
 * automatic close, and the blocking loop polls for the answer from then on.
 */
#include "game/common_msg_box.h"

#include <algorithm>

#include "core/if_singleton.h"
#include "game/game_env.h"
#include "game/parts_picture.h"
#include "game/window_frame.h"
#include "shell/input.h"
#include "sprite/root_job.h"
#include "stage/ease.h"

namespace {

const char kWindowPicture[] = "pic/parts/common/cmn_window.png";
const char kButtonWindowPicture[] = "pic/parts/common/cmn_window_yesno.png";
const char kButtonsPicture[] = "pic/parts/common/cmn_buttons.png";

}  // namespace

AvgCommonMsgBox::AvgCommonMsgBox() : m_firstFont(kFontSetCommon20), m_secondFont(kFontSetCommonSecond) {
    SetFlags(GetFlags() | JobFlags::Modal | JobFlags::MouseBlock);
}

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

void AvgCommonMsgBox::SetFontIds(const GUID& first, const GUID& second) {
    m_firstFont = first;
    m_secondFont = second;
}

void AvgCommonMsgBox::SetText(const char* text) {
    FontDesc font;
    font.textSetting = m_firstFont;
    font.rubySetting = m_secondFont;
    if (m_text && m_text->GetParent() == this) m_text->Close();
    m_text = MakeRef<QLibTextSprite>();
    m_text->SetLayoutMode(true, true);
    m_text->SetPathBreaks(true);  // the boxes name files and folders
    m_text->SetMargins(5, 5, 5, 5);
    m_text->SetFont(font);
    m_text->AddTaggedText(text ? text : "");
    m_text->Layout();
    int32_t w = 0, h = 0;
    m_text->GetSize(&w, &h);
    // The first layout finds the natural width, so short texts keep a narrow box; only wider ones
    // are laid out again, wrapped at the limit.
    if (w > kMaxTextWidth) {
        m_text->SetSize(kMaxTextWidth, 0);
        m_text->SetLayoutMode(false, true);
        m_text->Layout();
    }
}

void AvgCommonMsgBox::SetButton(int32_t kind) {
    m_kind = kind;
    if (kind == MsgBoxKind::OkButton) {
        if (m_button && m_button->GetParent() == this) m_button->Close();
        ref_ptr<IQBg> buttons = LoadPartsPicture(kButtonsPicture);
        m_button.Reset(new AVGPtButton(buttons.Get(), "ok", ButtonType::Push, true));
        AddChild(m_button.Get(), 1);
    } else {
        if (m_button && m_button->GetParent() == this) m_button->Close();
        m_button.Reset();
    }
    Layout();
}

void AvgCommonMsgBox::Layout() {
    int32_t tw = 0, th = 0;
    if (m_text) m_text->GetSize(&tw, &th);
    if (!m_window) {
        m_window = NewPictureSprite();
    }
    ref_ptr<IQBg> picture = LoadPartsPicture(m_kind == MsgBoxKind::OkButton ? kButtonWindowPicture : kWindowPicture);
    const WindowFrame f = WindowFrame::Read(picture.Get());
    int32_t w = tw + RectWidth(f.frame) - RectWidth(f.text);
    int32_t h = th + RectHeight(f.frame) - RectHeight(f.text);
    f.RoundUpToTiles(&w, &h);
    w = std::max(w, f.MinWidth());
    h = std::max(h, f.MinHeight());
    if (ref_ptr<IQBg> composed = f.Compose(picture.Get(), &f.frame, w, h)) {
        m_window->SetBg(composed.Get());
        m_window->GetSize(&m_width, &m_height);
    } else {
        // Without its picture the box is the bare text.
        m_width = w, m_height = h;
    }
    SetSize(m_width, m_height);
    if (m_text) m_text->SetPosition(f.text.left, f.text.top, 0);
    if (m_kind == MsgBoxKind::OkButton && m_button) {
        const RECT no = LayerRectOrEmpty(picture.Get(), "%no");
        // Keeps the button's distance from the right and bottom edges when the box grows: with a
        // frame 200 wide, a left of 120 and a box of 400, x is 320, still 80 from the edge.
        m_button->SetPosition(m_width - RectWidth(f.frame) + no.left, m_height - RectHeight(f.frame) + no.top, 0);
    }
}

void AvgCommonMsgBox::OnStart() {
    QLibScWindow::OnStart();
    if (m_text) AddChild(m_text.Get(), 1);
    if (m_window) AddChild(m_window.Get(), 0);
}

void AvgCommonMsgBox::OnEffect(int32_t t) {
    const std::string& effect = GetEffectName();
    if (effect.empty()) return;
    if (effect == "open") {
        if (t < kOpenMs) {
            SetLock(true);
            SetAlpha(static_cast<uint8_t>(Ease(0, kOpenMs, t, 0, 255)));
        } else {
            // Started at the end of the fade, so the opening doesn't count toward the automatic
            // close.
            m_answerClock.Start(0, 1);
            SetLock(false);
            SetAlpha(255);
            ClearEffect();
        }
    } else if (effect == "close") {
        if (t < kCloseMs) {
            SetLock(true);
            SetAlpha(static_cast<uint8_t>(Ease(0, kCloseMs, t, 255, 0)));
        } else {
            SetAlpha(0);
            ClearEffect();
        }
    } else {
        ClearEffect();
    }
}

// A limit of 0 turns the automatic close off. With an OK button only that button answers; without
// one any press does.
bool AvgCommonMsgBox::GetAnswer() {
    if (m_answerClock.GetPhase() == 1 && m_autoClose != 0 && m_answerClock.GetTime() > m_autoClose) return true;
    if (m_kind == MsgBoxKind::OkButton && m_button) return m_button->IsOn();
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    return input && input->AnyPressed();
}

void AvgCommonMsgBox::CenterOnScreen(int32_t dx, int32_t dy) {
    const SIZE screen = GetGameScreenSize();
    // A 400 by 200 box on a 1280 by 720 screen with an offset of 0, -40 lands at 440, 220.
    SetPosition(screen.cx / 2 - m_width / 2 + dx, screen.cy / 2 - m_height / 2 + dy, 0);
}

void ShowMessageBox(const char* text, int32_t kind, int32_t autoCloseMs, int32_t priority) {
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return;
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(text);
    box->SetButton(kind);
    box->SetAutoCloseTime(autoCloseMs);
    box->CenterOnScreen(0, -40);
    // Transparent before it joins the tree, so it isn't drawn at full strength ahead of the first
    // open frame.
    box->SetAlpha(0);
    root->AddChild(box.Get(), priority);
    ModalCloser closer{box.Get()};
    box->StartEffect("open");
    // Goes false when a frame step returns false; the loops then stop and the closing fade is
    // skipped or cut short.
    bool stepping = true;
    while (stepping && box->IsEffectRunning()) stepping = StepGameFrame();
    while (stepping) {
        if (box->GetAnswer()) {
            box->StartEffect("close");
            while (stepping && box->IsEffectRunning()) stepping = StepGameFrame();
            break;
        }
        // Requests are dispatched here only while the box waits, not during its fades.
        DispatchPendingRequest();
        stepping = StepGameFrame();
    }
}
