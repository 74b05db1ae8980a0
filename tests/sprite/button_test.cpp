// Buttons driven through the root job's input pass by a scripted mouse and keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "sprite/button.h"
#include "widget_fixture.h"

namespace {

using namespace ButtonStatus;

// A button 40 x 20 at (100, 100) that records its hooks.
class RecordingButton : public QLibBasicButton {
public:
    RecordingButton(QLibSpriteParts* parts, uint32_t type, bool actOnRelease)
        : QLibBasicButton(parts, type, actOnRelease) {
        // With a parts sprite the button takes its size from that sprite, so none is set here.
        if (!parts) SetSize(40, 20);
        SetPosition(100, 100, 0);
    }
    void OnFocusIn() override { log.push_back("focusin"); }
    void OnFocusOut() override { log.push_back("focusout"); }
    void OnPress(bool byMouse) override { log.push_back(byMouse ? "press mouse" : "press key"); }
    void OnRelease(bool cancelled, bool byMouse) override {
        log.push_back(std::string(cancelled ? "cancel" : "release") + (byMouse ? " mouse" : " key"));
    }
    void OnDoubleClick() override { log.push_back("double"); }
    // Reads the state inside the hook, which works because the new value is stored before OnChange
    // is called.
    void OnChange() override { log.push_back(IsOn() ? "change on" : "change off"); }
    // Returns the log and empties it, so that the next check sees just the hooks called since this
    // one.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

// A parts sprite 40 x 20 that records the names it is given.
class RecordingParts : public QLibSpriteParts {
public:
    RecordingParts() { SetSize(40, 20); }
    // Records each call, even one that repeats the last pattern, and then passes it on so that
    // HasPart keeps giving real answers.
    HRESULT SetParts(const char* pattern) override {
        given.push_back(pattern);
        return QLibSpriteParts::SetParts(pattern);
    }
    std::vector<std::string> given;
};

class ButtonTest : public WidgetFrameTest {
protected:
    // The frame at the end brings the button into the live tree before a test moves the mouse. The
    // fixture's reference keeps the button alive after Close, so a test can still question it.
    RecordingButton* Make(uint32_t type, bool actOnRelease = false, QLibSpriteParts* parts = nullptr) {
        button.Reset(new RecordingButton(parts, type, actOnRelease));
        root->AddChild(button.Get(), 10);
        Frame();
        return button.Get();
    }
    // Moves the cursor onto the button; the next frame focuses it.
    void Hover() {
        mouse->MoveTo(110, 105);
        Frame();
    }
    // One click with the cursor over the button: a frame with the down, one with the up.
    void Click() {
        // The down and the up need a frame each, since the button reads the mouse once per input
        // pass.
        MouseDown();
        Frame();
        MouseUp();
        Frame();
    }
    uint32_t Status() const { return button->GetStatus(); }

    ref_ptr<RecordingButton> button;
};

TEST_F(ButtonTest, PushButtonClicksAtThePressAndHoldsTheCaptureWhilePressed) {
    Make(ButtonType::Push);
    Hover();
    EXPECT_EQ(root->GetFocus(), button.Get());
    // FocusIn, like FocusOut, Down, Up, Changed and Cancel in these tests, lasts for one pass.
    // Focused, Held and On stay set for as long as the condition does.
    EXPECT_EQ(Status(), Focused | FocusIn);
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"focusin"}));

    MouseDown();
    Frame();
    // This button acts at the press, so the press and the change to on fall in the same pass, with
    // OnPress called first.
    EXPECT_EQ(Status(), Focused | Down | Held | On | Changed);
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"press mouse", "change on"}));
    EXPECT_EQ(root->GetCapture(), button.Get());

    Frame();  // held
    EXPECT_EQ(Status(), Focused | Held | On);
    EXPECT_EQ(root->GetCapture(), button.Get());

    MouseUp();
    Frame();
    EXPECT_EQ(Status(), Focused | Up | On);
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"release mouse"}));
    EXPECT_EQ(root->GetCapture(), nullptr);

    // Already on: a further click changes nothing; only SetOn(false) clears it, silently.
    Click();
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"press mouse", "release mouse"}));
    EXPECT_TRUE(button->IsOn());
    // Clearing a push button from code calls no OnChange, unlike a toggle, and the status follows
    // at the next pass.
    button->SetOn(false);
    EXPECT_TRUE(button->Take().empty());
    Frame();
    EXPECT_EQ(Status(), Focused);
}

TEST_F(ButtonTest, ActOnReleaseClicksWithTheUp) {
    Make(ButtonType::Push, true);
    Hover();
    MouseDown();
    Frame();
    // On is missing here: the press is taken but the click waits for the up.
    EXPECT_EQ(Status(), Focused | Down | Held);
    MouseUp();
    Frame();
    EXPECT_EQ(Status(), Focused | Up | On | Changed);
    // The change is reported after the release hook, so OnRelease still runs ahead of the news
    // that the button is on.
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"focusin", "press mouse", "release mouse", "change on"}));
}

TEST_F(ButtonTest, ToggleFlipsAtEachClickAndReportsChangesMadeBetweenPasses) {
    Make(ButtonType::Toggle);
    Hover();
    MouseDown();
    Frame();
    EXPECT_EQ(Status() & (On | Changed), On | Changed);
    MouseUp();
    Frame();
    EXPECT_EQ(Status() & (On | Changed), On);
    MouseDown();
    Frame();
    // The second press turns the toggle off, so Changed appears without On. Code that waits for
    // both bits would miss this half.
    EXPECT_EQ(Status() & (On | Changed), Changed);
    EXPECT_FALSE(button->IsOn());
    MouseUp();
    Frame();
    // No click is involved: the next pass compares the state with the earlier one and sets Changed
    // for a change made from code as well.
    button->SetOn(true);
    Frame();
    EXPECT_EQ(Status() & (On | Changed), On | Changed);
    button->SetOn(false);
    // No frame runs after SetOn, so the hook must have been called from within it.
    EXPECT_EQ(button->Take().back(), "change off");  // any change of a toggle is told
}

TEST_F(ButtonTest, OneShotIsOnForExactlyOnePassAndEndsItsPressInTheNext) {
    Make(ButtonType::OneShot);
    Hover();
    MouseDown();
    Frame();  // pass n: press and click
    EXPECT_EQ(Status(), Focused | Down | Held | On | Changed);
    Frame();  // pass n + 1: released by the cursor position alone, the on state cleared
    // The mouse button is still down, yet the press ends as a normal release without Cancel,
    // because the cursor is over the button. Turning off again is silent: the log below has no
    // "change off".
    EXPECT_EQ(Status(), Focused | Up);
    EXPECT_FALSE(button->IsOn());
    EXPECT_EQ(root->GetCapture(), nullptr);
    Frame();  // the mouse button is still held: no new press
    // A new press needs a fresh down; a button that is merely held does not start one, so a
    // one-shot does not repeat.
    EXPECT_EQ(Status(), Focused);
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"focusin", "press mouse", "change on", "release mouse"}));
}

TEST_F(ButtonTest, OneShotActingOnReleaseIsOnInThePassAfterThePress) {
    Make(ButtonType::OneShot, true);
    Hover();
    MouseDown();
    Frame();
    EXPECT_EQ(Status(), Focused | Down | Held);
    Frame();
    // Acting on release moves the on state one pass later, to the pass in which the press ends by
    // itself. The mouse button is not released anywhere in this test.
    EXPECT_EQ(Status(), Focused | Up | On | Changed);
    Frame();
    EXPECT_EQ(Status(), Focused);
    EXPECT_FALSE(button->IsOn());
}

TEST_F(ButtonTest, LeavingTheButtonBeforeTheUpCancelsWithoutAClick) {
    Make(ButtonType::Push, true);
    Hover();
    MouseDown();
    Frame();
    mouse->MoveTo(300, 200);  // the capture keeps the focus on the button
    Frame();
    EXPECT_EQ(root->GetFocus(), button.Get());
    MouseUp();
    Frame();
    // An up away from the button is still reported as Up, with Cancel added. Code that looks at Up
    // alone would take an abandoned press for a click.
    EXPECT_EQ(Status(), Focused | Up | Cancel);
    EXPECT_FALSE(button->IsOn());
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"focusin", "press mouse", "cancel mouse"}));
    EXPECT_EQ(root->GetCapture(), nullptr);
}

TEST_F(ButtonTest, ForcedReleaseCancels) {
    Make(ButtonType::Push, true);
    Hover();
    MouseDown();
    Frame();
    // The cursor is still over the button, so it is the forced up itself that cancels, not the
    // position.
    mouse->buttons[0] = QLIB_MOUSE_FORCED_UP;
    Frame();
    EXPECT_EQ(Status(), Focused | Up | Cancel);
    EXPECT_FALSE(button->IsOn());
}

TEST_F(ButtonTest, DoubleClickOnTheIdleButtonIsTold) {
    Make(ButtonType::Push);
    Hover();
    button->Take();
    // A double click arrives together with a down, so the button reports it first and then handles
    // an ordinary press in the same pass.
    mouse->buttons[0] = QLIB_MOUSE_DOUBLE | QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    Frame();
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"double", "press mouse", "change on"}));
}

TEST_F(ButtonTest, DecideKeyPressesAndReleasesACancelKeyCancels) {
    Make(ButtonType::Toggle, true);
    FocusLinks links;
    button->SetFocusLinks(&links);  // only a sprite with links sees the keyboard
    // The focus is set directly, as the pointer is not used here; the hooks this causes are then
    // thrown away.
    ASSERT_EQ(root->SetFocus(button.Get()), QLIB_S_OK);
    Frame();
    button->Take();

    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    Frame();
    EXPECT_EQ(Status(), Focused | Down | Held);
    Frame();
    // Without a new key event the press goes on: Held stays while Down has gone.
    EXPECT_EQ(Status(), Focused | Held);
    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_RELEASED);
    Frame();
    EXPECT_EQ(Status(), Focused | Up | On | Changed);
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"press key", "release key", "change on"}));

    Key(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    Frame();
    Key(QLIB_INPUT_CANCEL, QLIB_INPUT_REPEAT);  // cancel repeating while decide is held
    Frame();
    // On is left over from the first click. A completed second click would have flipped the toggle
    // off, so seeing it still on proves that the cancel stopped the click.
    EXPECT_EQ(Status(), Focused | Up | Cancel | On);
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"press key", "cancel key"}));
    EXPECT_EQ(root->GetCapture(), nullptr);
}

TEST_F(ButtonTest, ButtonWithoutFocusRunsNoPressLogic) {
    Make(ButtonType::Push);
    Hover();
    mouse->MoveTo(300, 200);  // no links: the focus goes with the pointer
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    // FocusOut is reported in the pass after the focus has gone, so a button without focus still
    // has its status updated once more.
    EXPECT_EQ(Status(), FocusOut);
    MouseDown();
    mouse->MoveTo(300, 201);
    Frame();
    // The press falls outside the button, so neither Down nor Held appears and no press hook is
    // called.
    EXPECT_EQ(Status(), 0u);
    EXPECT_FALSE(button->IsOn());
    EXPECT_EQ(button->Take(), (std::vector<std::string>{"focusin", "focusout"}));
}

TEST_F(ButtonTest, PartsSpriteFollowsTheStatus) {
    ref_ptr<RecordingParts> parts(new RecordingParts);
    Make(ButtonType::Toggle, false, parts.Get());
    int32_t w = 0, h = 0;
    button->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    Hover();
    MouseDown();
    Frame();
    MouseUp();
    Frame();
    // A focused, disabled button shows "|disable", never "|focus".
    FocusLinks links;
    // With links the focus stays on the button after it is disabled, which gives the combination
    // of focused and disabled that is checked here.
    button->SetFocusLinks(&links);
    button->SetEnable(false);
    Frame();
    Frame();
    EXPECT_EQ(root->GetFocus(), button.Get());
    // Six frames have run but four patterns were given: SetParts is called when the pattern
    // changes, not in each pass. The release, for one, leaves "on|focus" as it was.
    EXPECT_EQ(parts->given, (std::vector<std::string>{"off", "off|focus", "on|focus", "on|disable"}));
    EXPECT_TRUE(parts->HasPart("disable"));
    EXPECT_FALSE(parts->HasPart("focus"));
}

TEST_F(ButtonTest, LeavingTheTreeWhilePressedGivesTheCaptureBack) {
    Make(ButtonType::Push);
    Hover();
    MouseDown();
    Frame();
    ASSERT_EQ(root->GetCapture(), button.Get());
    button->Close();
    Frame();
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    // The press is dropped along with the capture, so a button added to a tree again does not
    // start out pressed.
    EXPECT_FALSE(button->IsPressed());
}

TEST(Button, InvalidTypesAreRefusedWhereTheyAreSetAndReportedOnce) {
    platform::MessageBoxCapture boxes;
    ref_ptr<QLibUIButton> button(new QLibUIButton(7, false));
    // Both start with values the button should not return, so an output left unwritten would be
    // noticed.
    uint32_t type = 99;
    bool act = true;
    button->GetType(&type, &act);
    // The constructor cannot refuse its argument, so it falls back to Push for the invalid 7.
    EXPECT_EQ(type, ButtonType::Push);
    EXPECT_FALSE(act);
    EXPECT_EQ(button->SetType(3, true), QLIB_E_FAIL);
    EXPECT_EQ(button->SetType(ButtonType::Toggle, true), QLIB_S_OK);
    // A refused call changes nothing at all: the type stays Toggle, and the false passed with it
    // is not taken over either.
    EXPECT_EQ(button->SetType(0xFFFFFFFFu, false), QLIB_E_FAIL);
    button->GetType(&type, &act);
    EXPECT_EQ(type, ButtonType::Toggle);
    EXPECT_TRUE(act);
    ASSERT_EQ(boxes.Boxes().size(), 3u);  // the constructor and two refused SetType
    EXPECT_EQ(boxes.Boxes()[0].text, "ボタンタイプが異常");
    // Input passes never report again.
    for (int i = 0; i < 3; ++i) button->OnInput(0, nullptr, nullptr);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

}  // namespace
