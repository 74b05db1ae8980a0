/*
 * Builds, fades and answers the yes/no question, and waits for the answer by stepping the
 * application's frames. AskYesNo sets the text and the default focus, adds the box to the root
 * job, then starts the effects and polls. OnEffect runs the fades and turns a button's on state
 * into m_answer, which AskYesNo reads between frames. A key takes the same path: SetChoice turns a
 * button on, and the next OnEffect makes that the answer.
 */
#include "game/common_yes_no.h"

#include <algorithm>

#include "core/exception.h"
#include "core/if_singleton.h"
#include "game/game_env.h"
#include "game/parts_picture.h"
#include "game/window_frame.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/render_text_bg.h"
#include "sprite/root_job.h"
#include "stage/ease.h"

namespace {

const char kWindowPicture[] = "pic/parts/common/cmn_window_yesno.png";
const char kButtonsPicture[] = "pic/parts/common/cmn_buttons.png";

}  // namespace

AvgCommonYesNo::AvgCommonYesNo() : m_firstFont(kFontSetCommon20), m_secondFont(kFontSetCommonSecond) {
    SetFlags(GetFlags() | JobFlags::Modal | JobFlags::MouseBlock);
}

AvgCommonYesNo::~AvgCommonYesNo() = default;

void AvgCommonYesNo::SetFontIds(const GUID& first, const GUID& second) {
    m_firstFont = first;
    m_secondFont = second;
}

void AvgCommonYesNo::OnStart() {
    QLibScWindow::OnStart();
    ref_ptr<IQBg> picture = LoadPartsPicture(kWindowPicture);
    ref_ptr<IQBg> question = RenderTextBg(m_question.c_str(), 5, &m_firstFont, &m_secondFont);
    const SIZE q = PictureSize(question.Get());
    const WindowFrame f = WindowFrame::Read(picture.Get());
    // What the frame adds around its text area. With a picture 600 wide and a text area of 500,
    // extraW is 100: a question 450 wide keeps the 600, one 700 wide gives 800 before
    // RoundUpToTiles. The height has no such minimum and follows the question.
    const int32_t extraW = f.picture.cx - RectWidth(f.text);
    const int32_t extraH = f.picture.cy - RectHeight(f.text);
    int32_t w = std::max<int32_t>(f.picture.cx, q.cx + extraW);
    int32_t h = q.cy + extraH;
    f.RoundUpToTiles(&w, &h);

    // Without its window picture the question is drawn alone.
    ref_ptr<IQBg> window = f.Compose(picture.Get(), nullptr, w, h);
    if (!window && question)
        window = question;
    else if (window && question)
        window->Blt(question.Get(), f.text.left, f.text.top, 255, nullptr, nullptr, nullptr, BgBltMode::Alpha);
    m_window = NewPictureSprite();
    if (window) m_window->SetBg(window.Get());
    AddChild(m_window.Get(), 0);
    const int32_t size[2] = {w, h};
    SetSizePair(size);

    ref_ptr<IQBg> buttons = LoadPartsPicture(kButtonsPicture);
    m_yes.Reset(new AVGPtButton(buttons.Get(), "yes", ButtonType::Push, true));
    m_no.Reset(new AVGPtButton(LoadPartsPicture(kButtonsPicture).Get(), "no", ButtonType::Push, true));
    AddChild(m_yes.Get(), 1);
    AddChild(m_no.Get(), 1);
    const RECT yes = LayerRectOrEmpty(picture.Get(), "%yes");
    const RECT no = LayerRectOrEmpty(picture.Get(), "%no");
    // The layer rectangles are in the picture's coordinates, so the window's growth is added to
    // keep the buttons' distance from the right and bottom edges. With a picture 600 wide, a
    // window of 800 and yes.left 150, the button lands at x 350.
    m_yes->SetPosition(w - f.picture.cx + yes.left, h - f.picture.cy + yes.top, 0);
    m_no->SetPosition(w - f.picture.cx + no.left, h - f.picture.cy + no.top, 0);
    const FocusLinks links{};  // every direction: the nearest sprite that way
    m_yes->SetFocusLinks(&links);
    m_no->SetFocusLinks(&links);
}

void AvgCommonYesNo::OnEffect(int32_t t) {
    const std::string& effect = GetEffectName();
    if (effect.empty()) {
        // Unlocked on each idle frame; the end of this method locks the box again in the same
        // frame once there is an answer.
        SetLock(false);
        if (m_answer == -1) GiveDefaultFocus(false);
    } else if (effect == "open") {
        GiveDefaultFocus(t < kOpenMs);
        if (t < kOpenMs) {
            SetAlpha(static_cast<uint8_t>(Ease(1, kOpenMs, t, 0, 255)));
        } else {
            SetAlpha(255);
            ClearEffect();
        }
    } else if (effect == "close") {
        SetLock(true);
        // At t = 350 the fade is 150 ms in, and at 600 it ends. ClearEffect is what lets
        // AskYesNo's closing loop finish.
        if (t >= kHoldMs + kFadeMs) {
            SetAlpha(0);
            ClearEffect();
        } else if (t >= kHoldMs) {
            SetAlpha(static_cast<uint8_t>(Ease(1, kFadeMs, t - kHoldMs, 255, 0)));
        }
    } else {
        SetLock(true);
        ClearEffect();
    }

    // Worked out afresh each frame, later tests overriding earlier ones: a button that is on beats
    // one with the focus, and "no" beats "yes" when both are on. m_answer is not reset here, so an
    // answer stays.
    m_focusedChoice = -1;
    if (m_yes && m_yes->IsFocused()) m_focusedChoice = 1;
    if (m_no && m_no->IsFocused()) m_focusedChoice = 0;
    if (m_yes && m_yes->IsOn()) m_focusedChoice = m_answer = 1;
    if (m_no && m_no->IsOn()) m_focusedChoice = m_answer = 0;
    if (m_answer != -1) SetLock(true);
}

void AvgCommonYesNo::GiveDefaultFocus(bool fadingIn) {
    AVGPtButton* focus = m_defaultFocus == 0 ? m_no.Get() : m_defaultFocus == 1 ? m_yes.Get() : nullptr;
    if (!focus) {
        m_defaultFocus = -1;
        return;
    }
    const bool either = (m_yes && m_yes->IsFocused()) || (m_no && m_no->IsFocused());
    if (fadingIn || !either) focus->SetFocus();
    // A button takes the focus only once it has been drawn: when the fade-in is over
    // before that (a frame or two on a busy machine), the focus is still given, in the
    // first frame that can take it, unless the user gave one of the buttons the focus.
    if (!fadingIn && (either || focus->IsFocused())) m_defaultFocus = -1;
}

// Changes the buttons but not m_answer, which follows in the next OnEffect; until then GetAnswer
// gives the old value.
void AvgCommonYesNo::SetChoice(bool yes) {
    if (m_yes) m_yes->SetOn(yes);
    if (m_no) m_no->SetOn(!yes);
}

void AvgCommonYesNo::ClearChoice() {
    if (m_yes) m_yes->SetOn(false);
    if (m_no) m_no->SetOn(false);
}

namespace {

// The action of a yes, run once.
struct YesAction {
    const std::function<void()>& action;
    bool done = false;
    void Run() {
        if (done || !action) return;
        // Set before the call: a quit in a closing frame, after the yes was already acted on,
        // comes through Step to Run again and must not repeat the action.
        done = true;
        action();
    }
};

// One frame of the question. A frame that ends the run (a quit) still runs the action of
// the yes the box took in it, before the quit goes on.
bool Step(AvgCommonYesNo* box, YesAction& yes) {
    try {
        return StepGameFrame();
    } catch (const QLibAppQuitException&) {
        if (box->GetAnswer() == 1) yes.Run();
        throw;
    }
}

}  // namespace

bool AskYesNo(const char* question, int32_t defaultFocus, int32_t priority, const POINT* position,
              const std::function<void()>& atYes) {
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return false;
    ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo);
    box->SetText(question);
    box->SetDefaultFocus(defaultFocus);
    root->AddChild(box.Get(), priority);
    ModalCloser closer{box.Get()};
    // Hidden for one frame, so that the box is not seen before its size is read and its position
    // set below.
    box->SetVisible(false);
    YesAction yes{atYes};
    if (!Step(box.Get(), yes)) return false;

    int32_t w = 0, h = 0;
    box->GetSize(&w, &h);
    const SIZE screen = GetGameScreenSize();
    if (position)
        box->SetPosition(position->x, position->y, 0);
    else
        box->SetPosition((screen.cx - w) / 2, (screen.cy - h) / 2, 0);
    box->SetVisible(true);

    box->StartEffect("open");
    while (box->IsEffectRunning())
        if (!Step(box.Get(), yes)) return false;
    for (;;) {
        if (box->GetAnswer() != -1) {
            // What the yes stands for is done at once, while the box stays and fades.
            if (box->GetAnswer() == 1) yes.Run();
            box->StartEffect("close");
            // A failed frame cuts the fade short but not the answer: the action of a yes has
            // already run, so the result must still say yes.
            while (box->IsEffectRunning())
                if (!Step(box.Get(), yes)) break;
            return box->GetAnswer() != 0;
        }
        if (IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput)) {
            const bool no = ButtonPressed(input, YesNoKey::Cancel) || ButtonPressed(input, YesNoKey::No);
            if (no)
                box->SetChoice(false);
            else if (ButtonPressed(input, YesNoKey::Yes))
                box->SetChoice(true);
        }
        if (!Step(box.Get(), yes)) return false;
    }
}
