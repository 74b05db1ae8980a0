// AvgCommonYesNo: the game's modal yes/no question. The question is drawn into a window
// composed from "pic/parts/common/cmn_window_yesno.png" with a "yes" and a "no" button
// cut from "pic/parts/common/cmn_buttons.png"; it fades in over 300 ms (the default
// button taking the focus meanwhile, or in the first frame it is drawn when the fade-in
// was over sooner), is answered with the mouse, the focus and the decide key, the Y and
// N keys or the cancel button, and after the answer stays for 200 ms before it fades out
// over 400 ms. Nothing beneath it gets the pointer or keeps the focus while it is in the
// tree (job flags 0x7001).
//
// AskYesNo runs it modally. The keys answer only when newly pressed while the question
// waits: a key still held from before it opened (or auto-repeating) is no answer, and
// Y pressed together with N or cancel answers no, since the questions guard
// overwriting a save or abandoning a game. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "image/geometry.h"
#include "scenario/sc_buttons.h"
#include "sprite/script_window.h"
#include "sprite/sprite_bg.h"

namespace YesNoKey {
enum : uint32_t { Cancel = ScButton::Cancel, No = 0x4E, Yes = 0x59 };
}

class AvgCommonYesNo : public QLibScWindow {
public:
    static constexpr int32_t kOpenMs = 300, kHoldMs = 200, kFadeMs = 400;

    AvgCommonYesNo();
    ~AvgCommonYesNo() override;

    // Builds the window and the buttons.
    void OnStart() override;
    void OnEnd() override {}
    void OnEffect(int32_t elapsed) override;

    void SetText(const char* question) { m_question = question ? question : ""; }
    // -1 none, 0 the "no" button, 1 the "yes" button: focused during the fade-in.
    void SetDefaultFocus(int32_t choice) { m_defaultFocus = choice; }
    // 1 while "yes" has the focus or is on, 0 for "no", else -1 (of the last frame).
    int32_t GetFocusedChoice() const { return m_focusedChoice; }
    // -1 undecided, 1 yes, 0 no.
    int32_t GetAnswer() const { return m_answer; }
    // Before the box joins the tree.
    void SetFontIds(const GUID& first, const GUID& second);
    // Turns one button on and the other off.
    void SetChoice(bool yes);
    void ClearChoice();

    QLibSpriteBg* GetWindowSprite() { return m_window.Get(); }
    AVGPtButton* GetYesButton() { return m_yes.Get(); }
    AVGPtButton* GetNoButton() { return m_no.Get(); }

private:
    // Puts the focus on the default button (while fading in, every frame; afterwards
    // until a button has it).
    void GiveDefaultFocus(bool fadingIn);

    int32_t m_defaultFocus = -1;
    int32_t m_focusedChoice = -1;
    int32_t m_answer = -1;
    ref_ptr<QLibSpriteBg> m_window;
    ref_ptr<AVGPtButton> m_yes;
    ref_ptr<AVGPtButton> m_no;
    std::string m_question;
    GUID m_firstFont;
    GUID m_secondFont;
};

// The priority the game's questions stand at, above every screen.
constexpr int32_t kQuestionPriority = 100000;

// Asks modally under the root job at the priority; true for yes. position: the box's
// top-left corner, or null to centre it. atYes (may be empty) runs once, right after the
// frame in which the box took the yes and before the box stays and fades out, so that
// what the yes stands for is done before the box has left; when that frame ends the run
// (the program was asked to end), it runs before the quit goes on.
bool AskYesNo(const char* question, int32_t defaultFocus, int32_t priority, const POINT* position = nullptr,
              const std::function<void()>& atYes = {});
