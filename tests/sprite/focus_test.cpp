// Focus, focus limit, capture and the input pass with a scripted mouse and keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "sprite/input_stop.h"
#include "sprite_fakes.h"

namespace {

class FocusTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        InitRoot(800, 600);
        mouse.Reset(new FakeMouse);
        keys.Reset(new FakeInput);
        root->SetInputDevices(mouse.Get(), keys.Get());
    }
    RecordingUISprite* Button(QLibJob* parent, const char* name, int32_t x, int32_t y, bool links = true,
                              int32_t priority = 0) {
        auto* b = Add(parent, new RecordingUISprite(name, &log), priority);
        b->SetPosition(x, y, 0);
        b->SetSize(100, 40);
        if (links) {
            FocusLinks l;  // all nearest in the key's direction
            b->SetFocusLinks(&l);
        }
        return b;
    }
    // One frame, with the mouse "not moved" and no key afterwards.
    void Step() {
        Frame();
        mouse->moved = false;
        keys->states.clear();
    }

    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> keys;
};

}  // namespace

TEST_F(FocusTest, SetFocusRulesAndRefocusingCallsBothHooks) {
    auto* a = Button(root.Get(), "a", 0, 0);
    ref_ptr<RecordingUISprite> loose(new RecordingUISprite("loose", &log));
    Step();
    EXPECT_EQ(root->SetFocus(loose.Get()), QLIB_E_FAIL);  // not in this tree
    EXPECT_EQ(root->SetFocus(a), QLIB_S_OK);
    EXPECT_EQ(root->SetFocus(a), QLIB_S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"a.focus", "a.unfocus", "a.focus"}));
    EXPECT_TRUE(a->IsFocused());
    a->KillFocus();
    EXPECT_EQ(root->GetFocus(), nullptr);
    a->SetEnable(false);
    Step();
    EXPECT_EQ(root->SetFocus(a), QLIB_E_FAIL);  // disabled
    a->SetEnable(true);
    a->SetVisible(0);
    Step();
    EXPECT_EQ(root->SetFocus(a), QLIB_E_FAIL);  // hidden
    EXPECT_EQ(loose->SetFocus(), QLIB_S_OK);    // outside a live tree: nothing happens
    EXPECT_FALSE(loose->IsFocused());
}

TEST_F(FocusTest, CaptureFreezesTheFocus) {
    auto* a = Button(root.Get(), "a", 0, 0);
    auto* b = Button(root.Get(), "b", 200, 0);
    Step();
    EXPECT_EQ(root->SetCapture(a), QLIB_S_OK);
    EXPECT_EQ(root->GetFocus(), a);
    EXPECT_EQ(root->SetFocus(b), QLIB_S_OK);  // ignored
    EXPECT_EQ(root->SetFocus(nullptr), QLIB_S_OK);
    EXPECT_EQ(root->GetFocus(), a);
    EXPECT_EQ(root->SetCapture(b), QLIB_E_FAIL);
    mouse->MoveTo(250, 20);  // hovering b does not move a captured focus
    Step();
    EXPECT_EQ(root->GetFocus(), a);
    EXPECT_EQ(root->SetCapture(nullptr), QLIB_S_OK);
    EXPECT_EQ(root->GetFocus(), a);  // the focus stays
    b->SetLock(true);
    Step();
    EXPECT_EQ(root->SetCapture(b), QLIB_E_FAIL);  // cannot be focused
    EXPECT_EQ(root->GetCapture(), nullptr);
}

TEST_F(FocusTest, LeavingJobsGiveUpFocusCaptureAndLimit) {
    auto* window = Add(root.Get(), new QLibSprite);
    auto* a = Button(window, "a", 0, 0);
    Step();
    root->SetFocusLimit(window);
    ASSERT_EQ(root->SetCapture(a), QLIB_S_OK);
    window->Close();
    Step();
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetFocusLimit(), nullptr);
}

TEST_F(FocusTest, FocusLimit) {
    auto* dialog = Add(root.Get(), new QLibSprite, 1);
    auto* inside = Button(dialog, "inside", 0, 0);
    auto* outside = Button(root.Get(), "outside", 300, 0, true, 0);
    Step();
    root->SetFocus(outside);
    root->SetFocusLimit(dialog);
    EXPECT_EQ(root->GetFocus(), nullptr);  // the focus left the limit
    EXPECT_EQ(root->SetFocus(outside), QLIB_E_FAIL);
    EXPECT_EQ(root->SetFocus(inside), QLIB_S_OK);
    Step();
    EXPECT_EQ(outside->lastFlags, uint32_t(UIFlags::Locked));  // OnInput marks it locked
    EXPECT_EQ(inside->lastFlags, 0u);
}

TEST_F(FocusTest, HoverFocusesTopmostOnlyWhenTheMouseMoves) {
    auto* below = Button(root.Get(), "below", 0, 0, false, 0);
    auto* above = Button(root.Get(), "above", 50, 0, false, 1);
    Step();
    mouse->pos = POINT{60, 10};  // resting: nothing
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->MoveTo(60, 10);
    Step();
    EXPECT_EQ(root->GetFocus(), above);
    mouse->MoveTo(20, 10);
    Step();
    EXPECT_EQ(root->GetFocus(), below);
    EXPECT_GT(mouse->hideTimerResets, 0);  // a mouse-driven focus keeps the cursor shown
    // A focus without links is dropped while the pointer is over no candidate.
    mouse->pos = POINT{700, 500};
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

// A screen that opens beneath a resting pointer: no move focuses its button, but a press
// of the left button on it does, in the same pass, so the button sees the press.
TEST_F(FocusTest, APressFocusesTheButtonUnderAPointerAtRest) {
    auto* below = Button(root.Get(), "below", 0, 0, false, 0);
    auto* above = Button(root.Get(), "above", 50, 0, false, 1);
    mouse->pos = POINT{60, 10};
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->buttons[1] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;  // the right button does not
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->buttons[1] = 0;
    for (uint32_t press : {QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD, QLIB_MOUSE_DOUBLE | QLIB_MOUSE_HELD}) {
        root->SetFocus(below);
        mouse->buttons[0] = press;
        Step();
        EXPECT_EQ(root->GetFocus(), above) << press;
        EXPECT_TRUE(above->lastFocused) << press;  // its OnInput saw the focus
        mouse->buttons[0] = QLIB_MOUSE_HELD;       // held on: the focus stays
        Step();
        EXPECT_EQ(root->GetFocus(), above);
        mouse->buttons[0] = 0;
    }
}

TEST_F(FocusTest, ModalAndMouseBlockBarriers) {
    auto* below = Button(root.Get(), "below", 0, 0, false, 0);
    auto* blocker = Add(root.Get(), new RecordingUISprite("blocker", &log), 1);
    blocker->SetFlags(blocker->GetFlags() | JobFlags::MouseBlock);
    blocker->SetSize(50, 50);
    Step();
    mouse->MoveTo(10, 10);  // the blocker covers it
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->MoveTo(70, 10);
    Step();
    EXPECT_EQ(root->GetFocus(), below);

    // A modal sprite drawn above the focus drops it, visible or not.
    auto* modal = Add(root.Get(), new QLibUISprite, 2);
    modal->SetFlags(modal->GetFlags() | JobFlags::Modal);
    modal->SetVisible(0);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->MoveTo(70, 10);  // an invisible barrier does not stop the hover search
    Frame();
    EXPECT_EQ(log.back(), "below.unfocus");  // focused by hover, then dropped by the barrier
    modal->SetVisible(1);
    mouse->MoveTo(70, 10);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

// A question, box or menu closes over a pointer that stays where it is (on a list row or
// a button below): the next frame takes the pointer's place as a move would, so the
// widget under it has the focus, silently (the user moved nothing), and a right click
// finds it; the same when a stop of the input ends. Nothing is focused where the pointer
// lies on nothing.
TEST_F(FocusTest, WhenABoxAboveClosesTheWidgetUnderAPointerAtRestHasTheFocus) {
    struct Case {
        const char* what;
        bool stop;      // a stop of the input, not a modal box of the game
        POINT pointer;  // where the pointer rests
        bool focused;   // the widget under it has the focus afterwards
    };
    const Case cases[] = {
        {"a question closes over the row", false, {10, 10}, true},
        {"a stop of the input ends over the row", true, {10, 10}, true},
        {"a question closes over nothing", false, {700, 500}, false},
    };
    for (const Case& c : cases) {
        auto* row = Button(root.Get(), "row", 0, 0, true, 0);
        auto* other = Button(root.Get(), "other", 300, 0, true, 0);
        mouse->MoveTo(310, 10);  // the user was on another row when the box opened
        Step();
        ASSERT_EQ(root->GetFocus(), other) << c.what;
        bool stopped = false;
        ref_ptr<QLibInputStop> stop(new QLibInputStop([&stopped] { return stopped; }));
        root->AddChild(stop.Get(), QLibInputStop::kPriority);
        ref_ptr<QLibUISprite> box;
        if (c.stop) {
            stopped = true;
        } else {
            box.Reset(new QLibUISprite);
            box->SetFlags(box->GetFlags() | JobFlags::Modal | JobFlags::MouseBlock);
            box->SetSize(800, 600);
            root->AddChild(box.Get(), 200);
        }
        Step();
        // Under the box the pointer goes to its place and rests there.
        mouse->MoveTo(c.pointer.x, c.pointer.y);
        Step();
        Step();
        if (c.stop)
            stopped = false;
        else
            box->Close();
        Step();
        if (c.focused) {
            EXPECT_EQ(root->GetFocus(), row) << c.what;
            EXPECT_TRUE(root->IsFocusGivenBack(row)) << c.what;  // no focus sound
        } else {
            EXPECT_NE(root->GetFocus(), row) << c.what;
        }
        // The next move is the user's own again.
        mouse->MoveTo(310, 10);
        Step();
        EXPECT_EQ(root->GetFocus(), other) << c.what;
        EXPECT_FALSE(root->IsFocusGivenBack(other)) << c.what;
        for (QLibJob* job :
             {static_cast<QLibJob*>(row), static_cast<QLibJob*>(other), static_cast<QLibJob*>(stop.Get())})
            job->Close();
        Step();
    }
}

// A stop above the game (a dialog over it holds the pointer and the keys): from the
// frame its condition holds, no sprite below is hovered, focused by a key or pressed,
// and a focus held there (one with links, which a pointer leaving keeps) is dropped;
// the frame after the condition ends, a move hovers again.
TEST_F(FocusTest, AnInputStopKeepsTheSpritesBelowFromThePointerAndTheKeys) {
    auto* button = Button(root.Get(), "button", 0, 0, true, 100000);
    bool stopped = false;
    ref_ptr<QLibInputStop> stop(new QLibInputStop([&stopped] { return stopped; }));
    root->AddChild(stop.Get(), QLibInputStop::kPriority);
    mouse->MoveTo(10, 10);
    Step();
    ASSERT_EQ(root->GetFocus(), button);
    EXPECT_FALSE(stop->IsStopping());

    stopped = true;
    Step();
    EXPECT_TRUE(stop->IsStopping());
    EXPECT_EQ(root->GetFocus(), nullptr);
    struct Attempt {
        const char* what;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"a move over it", [&] { mouse->MoveTo(20, 20); }},
        {"a press on it", [&] { mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD; }},
        {"an arrow key", [&] { keys->Press(FocusKeys::Down); }},
    };
    for (const Attempt& a : attempts) {
        a.act();
        Step();
        mouse->buttons[0] = 0;
        EXPECT_EQ(root->GetFocus(), nullptr) << a.what;
        EXPECT_FALSE(button->IsFocused()) << a.what;
    }

    stopped = false;
    mouse->MoveTo(30, 10);
    Step();
    EXPECT_FALSE(stop->IsStopping());
    EXPECT_EQ(root->GetFocus(), button);
}

// The focus an input stop dropped (a question's button while the menu bar had the
// keyboard) comes back when the stop ends, so that the decide key reaches the question
// again without an arrow key first; not when its sprite went meanwhile, nor over a focus
// the game set as the stop ended. A barrier of the game's own (a modal window) gives
// nothing back when it goes.
TEST_F(FocusTest, TheFocusAnInputStopDroppedComesBackWhenItEnds) {
    struct Case {
        const char* what;
        bool ownBarrier;   // the game's own modal window drops the focus, not the stop
        bool closeFocus;   // the focused sprite goes while the focus is dropped
        bool gameFocuses;  // the game focuses another sprite in the frame the stop ends
        const char* focusAfter;
    };
    const Case cases[] = {
        {"the stop ends", false, false, false, "yes"},
        {"the sprite went meanwhile", false, true, false, nullptr},
        {"the game focused another one", false, false, true, "no"},
        {"the game's own modal window went", true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        // A question: two buttons with links, "yes" focused by the keys (the pointer is
        // elsewhere and does not move).
        ref_ptr<QLibJob> question(new QLibJob);
        root->AddChild(question.Get(), 100);
        auto* yes = Button(question.Get(), "yes", 100, 100);
        auto* no = Button(question.Get(), "no", 300, 100);
        bool stopped = false, focusNo = false;
        ref_ptr<QLibInputStop> stop(new QLibInputStop([&stopped] { return stopped; }));
        root->AddChild(stop.Get(), QLibInputStop::kPriority);
        // A job of the game that runs before the stop in each frame.
        struct Focuser : QLibJob {
            std::function<void()> update;
            void Update() override { update(); }
        };
        ref_ptr<Focuser> focuser(new Focuser);
        focuser->update = [&] {
            if (std::exchange(focusNo, false)) root->SetFocus(no);
        };
        root->AddChild(focuser.Get(), 50);
        mouse->MoveTo(700, 500);
        Step();
        ASSERT_EQ(root->SetFocus(yes), QLIB_S_OK) << c.what;

        ref_ptr<QLibUISprite> window;
        if (c.ownBarrier) {
            window.Reset(new QLibUISprite);
            window->SetFlags(window->GetFlags() | JobFlags::Modal);
            root->AddChild(window.Get(), 200);
        } else {
            stopped = true;
        }
        Step();
        Step();
        ASSERT_EQ(root->GetFocus(), nullptr) << c.what;
        if (c.closeFocus) yes->Close();
        if (c.ownBarrier) window->Close();
        stopped = false;
        focusNo = c.gameFocuses;
        Step();
        const QLibUISprite* expected = !c.focusAfter ? nullptr : std::string(c.focusAfter) == "yes" ? yes : no;
        EXPECT_EQ(root->GetFocus(), expected) << c.what;
        // It stays: the next frame's pass (no key, the pointer at rest) keeps it.
        Step();
        EXPECT_EQ(root->GetFocus(), expected) << c.what;
        for (QLibJob* job : {static_cast<QLibJob*>(question.Get()), static_cast<QLibJob*>(stop.Get()),
                             static_cast<QLibJob*>(focuser.Get())})
            job->Close();
        Step();
    }
}

TEST_F(FocusTest, KeyboardFindsTheFirstFocusNearestTheTopLeft) {
    Button(root.Get(), "right", 500, 10);
    auto* top = Button(root.Get(), "top", 100, 0);
    Button(root.Get(), "low", 0, 100);  // 0 + 10 * 100^2 > 100^2 + 0
    Button(root.Get(), "nolinks", 0, 0, false);
    Button(root.Get(), "offscreen", -500, -500);
    Step();
    keys->Press(FocusKeys::Down);
    Step();
    EXPECT_EQ(root->GetFocus(), top);
}

TEST_F(FocusTest, ArrowKeysFollowLinksAndTheNearestSearch) {
    // A 3 x 2 grid of buttons 150 apart.
    RecordingUISprite* grid[2][3];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid[r][c] =
                Button(root.Get(), ("g" + std::to_string(r) + std::to_string(c)).c_str(), 100 + 150 * c, 100 + 150 * r);
    Step();
    root->SetFocus(grid[0][0]);
    keys->Press(FocusKeys::Right);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[0][1]);
    keys->Press(FocusKeys::Down);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[1][1]);
    keys->Press(FocusKeys::Left);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[1][0]);
    keys->Press(FocusKeys::Up);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[0][0]);
    keys->Press(FocusKeys::Left);  // nothing to the left: stays
    Step();
    EXPECT_EQ(root->GetFocus(), grid[0][0]);

    // Links: 0 skips to the next word, -5 on the left word moves down, a sprite link.
    FocusLinks l;
    l.left = FocusLink::Code(FocusLink::kDown);
    l.right = FocusLink::To(grid[1][2]);
    l.up = FocusLink::Code(FocusLink::kStay);
    grid[0][0]->SetFocusLinks(&l);
    keys->Press(FocusKeys::Left);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[1][0]);
    root->SetFocus(grid[0][0]);
    keys->Press(FocusKeys::Up);
    keys->Press(FocusKeys::Right);  // up is 0: the right word acts
    Step();
    EXPECT_EQ(root->GetFocus(), grid[1][2]);

    // A link to a sprite that left the tree moves nothing (it is never dereferenced).
    root->SetFocus(grid[0][0]);
    grid[1][2]->Close();
    Step();
    keys->Press(FocusKeys::Right);
    Step();
    EXPECT_EQ(root->GetFocus(), grid[0][0]);
}

TEST_F(FocusTest, NearestSearchIgnoresCandidatesLevelWithTheFocus) {
    auto* a = Button(root.Get(), "a", 100, 100);
    Button(root.Get(), "level", 100, 300);  // same centre x: never "right"
    Step();
    root->SetFocus(a);
    EXPECT_EQ(root->FindNearestFocus(6), nullptr);
    EXPECT_NE(root->FindNearestFocus(2), nullptr);
    EXPECT_EQ(root->FindNearestFocus(5), nullptr);
}

TEST_F(FocusTest, OnInputReachesEverySpriteTopmostFirst) {
    auto* a = Button(root.Get(), "a", 0, 0, true, 0);
    auto* b = Button(root.Get(), "b", 200, 0, false, 1);
    auto* hidden = Button(root.Get(), "h", 400, 0, false, 2);
    hidden->SetVisible(0);
    for (auto* s : {a, b, hidden}) s->logInput = true;
    Step();
    log.clear();
    Step();
    // Keyboard only for sprites with links; hidden ones still get the call.
    EXPECT_EQ(log, (std::vector<std::string>{"h.input 0 m -", "b.input 0 m -", "a.input 0 m k"}));
}

TEST_F(FocusTest, MovingTheFocusOutOfTheLiveTreeLetsGoOfIt) {
    auto* a = Button(root.Get(), "a", 0, 0);
    Step();
    ASSERT_EQ(root->SetCapture(a), QLIB_S_OK);
    root->SetFocusLimit(a);
    ref_ptr<QLibSprite> detached(new QLibSprite);
    detached->AddChild(a, 0);  // out of the live tree, still alive
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(root->GetFocusLimit(), nullptr);
    EXPECT_FALSE(a->IsFocused());
}

// A disabled button under the pointer (a greyed button) covers what lies below it: the
// pointer on it focuses neither it nor the sprite below, and a click on it is a click
// on a disabled sprite, which the page's advance leaves alone; a locked sprite lets the
// pointer through as before, and once enabled the button takes the focus itself.
TEST_F(FocusTest, ADisabledButtonTakesThePointerAndTheClickFromWhatLiesBelow) {
    auto* below = Button(root.Get(), "below", 0, 0, false, 0);
    below->SetSize(400, 200);
    auto* greyed = Button(root.Get(), "greyed", 50, 50, false, 10);
    greyed->SetEnable(false);
    Step();
    mouse->MoveTo(60, 60);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_FALSE(root->IsClickOnDisabled());  // no button down
    mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_TRUE(root->IsClickOnDisabled());
    mouse->buttons[0] = 0;
    Step();
    EXPECT_FALSE(root->IsClickOnDisabled());

    // Beside the greyed button the sprite below takes the pointer and the click.
    mouse->MoveTo(300, 150);
    mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    Frame();
    EXPECT_EQ(root->GetFocus(), below);
    EXPECT_FALSE(root->IsClickOnDisabled());
    mouse->buttons[0] = 0;
    Step();

    greyed->SetEnable(true);
    greyed->SetLock(true);
    mouse->MoveTo(61, 61);
    mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    Frame();
    EXPECT_EQ(root->GetFocus(), below);  // a locked sprite takes no pointer
    EXPECT_FALSE(root->IsClickOnDisabled());
    mouse->buttons[0] = 0;
    Step();

    greyed->SetLock(false);
    mouse->MoveTo(62, 62);
    Step();
    EXPECT_EQ(root->GetFocus(), greyed);
}

// Only a disabled button that is drawn covers the page: one faded out (its own alpha 0, or
// its window's, as a hidden text window's buttons are) or clipped away lets the pointer
// and the click through to the page below. An enabled sprite under the pointer takes it
// as long as it is visible, drawn or not.
TEST_F(FocusTest, ADisabledButtonThatIsNotDrawnLetsTheClickThroughToThePage) {
    enum class Look { Drawn, Faded, WindowFaded, ClippedAway, EnabledFaded };
    struct Case {
        const char* name;
        Look look;
        bool covers;  // the button takes the pointer from the page
    };
    for (const Case& c : {Case{"drawn", Look::Drawn, true}, Case{"faded to alpha 0", Look::Faded, false},
                          Case{"in a window faded to alpha 0", Look::WindowFaded, false},
                          Case{"clipped away", Look::ClippedAway, false},
                          Case{"enabled, faded to alpha 0", Look::EnabledFaded, true}}) {
        SCOPED_TRACE(c.name);
        auto* page = Button(root.Get(), "page", 0, 0, false, 0);
        page->SetSize(400, 200);
        auto* window = Add(root.Get(), new QLibSprite, 10);
        auto* button = Button(window, "button", 50, 50, false, 0);
        if (c.look != Look::EnabledFaded) button->SetEnable(false);
        if (c.look == Look::Faded || c.look == Look::EnabledFaded) button->SetAlpha(0);
        if (c.look == Look::WindowFaded) window->SetAlpha(0);
        if (c.look == Look::ClippedAway) {
            const RECT clip{300, 0, 400, 40};  // beside the button: nothing of it shows
            button->SetClipRect(&clip);
        }
        Step();
        mouse->MoveTo(60, 60);
        mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
        Frame();
        if (c.covers) {
            EXPECT_EQ(root->GetFocus(), c.look == Look::EnabledFaded ? button : nullptr);
            EXPECT_EQ(root->IsClickOnDisabled(), c.look == Look::Drawn);
        } else {
            EXPECT_EQ(root->GetFocus(), page);
            EXPECT_FALSE(root->IsClickOnDisabled());
        }
        mouse->buttons[0] = 0;
        Step();
        root->SetFocus(nullptr);
        page->Close();
        window->Close();
        Step();
        kept.clear();
    }
}
