#include "shell/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "fakes.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "shell/input_buttons.h"
#include "shell/mouse.h"

namespace {

// An interface manager with a frame clock on a manual time source, a mouse on a fake
// cursor and a window, registered as the process-wide services the input reads.
class ShellInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_unique<platform::ManualClock>(1000);
        counter.Reset(new QLibCounter);
        counter->Reset(10000);  // past the 200 ms mute of a fresh clock
        counter->Tick();        // the first tick after Reset counts nothing
        QLibIfSingleton<IQCounter>::Set(IID_IQCounter, counter.Get());
        auto n = std::make_unique<FakeNativeWindow>();
        native = n.get();
        window.Reset(new QLibWindow);
        window->AdoptNative(std::move(n));
        mouse.Reset(new QLibMouse);
        mouse->Init(window.Get());
        QLibIfSingleton<IQMouse>::Set(IID_IQMouse, mouse.Get());
        input.Reset(new QLibInput);
        platform::Keyboard().ReleaseAll();
        for (int i = 0; i < 256; ++i) platform::Keyboard().GetAsyncKeyState(uint8_t(i));
    }
    void TearDown() override {
        QLibIfSingleton<IQMouse>::Set(IID_IQMouse, nullptr);
        mouse->Init(nullptr);
        input.Release();
        mouse.Release();
        window.Release();
    }
    // One frame: time passes, the clock ticks, mouse then input poll.
    void Frame(uint32_t ms = 16, bool active = true) {
        clock->Advance(ms);
        counter->Tick();
        mouse->Update(active);
        input->Update(active);
    }
    void Send(uint32_t message, WPARAM w = 0) { native->Send(message, w, 0); }

    QLibInterfaceMng mng;
    std::unique_ptr<platform::ManualClock> clock;
    FakeCursor cursor;
    ref_ptr<QLibCounter> counter;
    FakeNativeWindow* native = nullptr;
    ref_ptr<QLibWindow> window;
    ref_ptr<QLibMouse> mouse;
    ref_ptr<QLibInput> input;
};

// Messages that all arrive between two frames, and the flags the following frames show:
// one change of the button per frame, so a widget sees the press and then the release.
TEST_F(ShellInputTest, ChangesWithinOneFrameShowOnePerFrame) {
    struct Case {
        const char* what;
        std::vector<uint32_t> messages;
        uint32_t button;
        std::vector<uint32_t> flags;  // frame after frame
    };
    const Case cases[] = {
        {"a click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0, {0x09, 0x02, 0}},
        {"a right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, 1, {0x09, 0x02, 0}},
        {"press, release, press", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN}, 0, {0x09, 0x02, 0x09, 0x08}},
        {"a double click",
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
         0,
         {0x09, 0x02, 0x0C, 0x02, 0}},
        {"a second down while held", {WM_MBUTTONDOWN, WM_MBUTTONDOWN}, 2, {0x09, 0x10, 0}},
        {"an up without a down", {WM_LBUTTONUP}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t m : c.messages) Send(m);
        for (size_t i = 0; i < c.flags.size(); ++i) {
            Frame();
            EXPECT_EQ(mouse->GetButton(c.button), c.flags[i]) << "frame " << i;
        }
        Send(WM_CAPTURECHANGED);  // nothing held into the next case
        Frame();
        Frame();
    }
    // More changes than a frame can keep: a pair in the middle is dropped, the button ends
    // in the state the messages left it in.
    for (int i = 0; i < 20; ++i) {
        Send(WM_LBUTTONDOWN);
        Send(WM_LBUTTONUP);
    }
    Send(WM_LBUTTONDOWN);
    uint32_t last = 0;
    int frames = 0;
    do {
        Frame();
        last = mouse->GetButton(0);
        ++frames;
    } while (last != 0x08u && frames < 100);
    EXPECT_EQ(last, 0x08u);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x08u);
}

TEST_F(ShellInputTest, MouseFlagSequences) {
    // Held over several frames.
    Send(WM_LBUTTONDOWN);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x09u);
    EXPECT_TRUE(cursor.captured);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x08u);
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x02u);
    EXPECT_FALSE(cursor.captured);
    // A double click: the second press comes as a double.
    Send(WM_LBUTTONDBLCLK);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x0Cu);
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x02u);
    // Capture lost while two buttons are held: forced up, and no up later.
    Send(WM_LBUTTONDOWN);
    Send(WM_RBUTTONDOWN);
    Frame();
    Send(WM_CAPTURECHANGED);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x10u);
    EXPECT_EQ(mouse->GetButton(1), 0x10u);
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0u);
    // A second down while held forces everything up; the new down is not recorded.
    Send(WM_MBUTTONDOWN);
    Frame();
    Send(WM_MBUTTONDOWN);
    Frame();
    EXPECT_EQ(mouse->GetButton(2), 0x10u);
    EXPECT_EQ(mouse->GetButton(3), 0u);
    // Block answers 0 until the next update.
    Send(WM_LBUTTONDOWN);
    Frame();
    mouse->Block();
    EXPECT_EQ(mouse->GetButton(0), 0u);
    Frame();
    EXPECT_EQ(mouse->GetButton(0), 0x08u);
}

TEST_F(ShellInputTest, WheelGrowsOverConsecutiveFrames) {
    Send(WM_MOUSEWHEEL, WPARAM(120) << 16);
    Frame();
    EXPECT_EQ(mouse->GetWheel(), 120);
    Send(WM_MOUSEWHEEL, WPARAM(120) << 16);
    Frame();
    EXPECT_EQ(mouse->GetWheel(), 240);
    Frame();
    EXPECT_EQ(mouse->GetWheel(), 0);
    // A notch toward the user presses logical button 0x89 for one frame.
    Send(WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(-120))) << 16);
    Frame();
    EXPECT_EQ(input->GetState(0x89), QLIB_INPUT_PRESSED);
    EXPECT_EQ(input->GetState(0x88), 0u);
    Frame();
    EXPECT_EQ(input->GetState(0x89), QLIB_INPUT_RELEASED);
}

TEST_F(ShellInputTest, AnimatedSetPosEasesOut) {
    // Client origin (100, 50): logical = client coordinates without a mapping.
    cursor.x = 200;
    cursor.y = 150;
    Frame();
    Frame();                        // a frame in which the mouse moved refuses SetPos
    mouse->SetPos(300, 100, true);  // screen (400, 150)
    clock->Advance(100);
    counter->Tick();
    mouse->Update(true);
    EXPECT_EQ(cursor.x, 350);  // f = 0.75 of the way from 200 to 400
    clock->Advance(100);
    counter->Tick();
    mouse->Update(true);
    EXPECT_EQ(cursor.x, 400);
    // Outside the client area, or to the current position: nothing happens.
    size_t moves = cursor.moves.size();
    Frame();
    mouse->SetPos(900, 10, false);
    mouse->SetPos(300, 100, false);
    EXPECT_EQ(cursor.moves.size(), moves);
    // Moving the mouse during an animation stops it.
    Frame();
    mouse->SetPos(10, 10, true);
    cursor.x = 500;
    Frame();
    moves = cursor.moves.size();
    Frame(50);
    EXPECT_EQ(cursor.moves.size(), moves);
}

TEST_F(ShellInputTest, MappingAndMarkMoved) {
    RECT w{100, 0, 900, 600}, l{0, 0, 400, 300};
    mouse->SetMapping(&w, &l);
    cursor.x = 100 + 500;  // client x 500 → (500 - 100) / 800 × 400 = 200
    cursor.y = 50 + 300;
    Frame();
    EXPECT_EQ(mouse->GetPos()->x, 200);
    EXPECT_EQ(mouse->GetPos()->y, 150);
    Frame();
    EXPECT_FALSE(mouse->IsMoved());
    mouse->MarkMoved();
    Frame();
    EXPECT_TRUE(mouse->IsMoved());
    Frame();
    EXPECT_FALSE(mouse->IsMoved());
}

TEST_F(ShellInputTest, CursorHidesAfterTheHideTimeWithABlink) {
    QLibMouse::MouseMng* mng = mouse->GetManager();
    mng->OnStart();
    auto at = [&](int32_t ms) {
        clock->Set(1000 + uint32_t(ms));
        counter->Tick();
        mouse->Update(true);
        mng->Update();
        return mng->IsShown();
    };
    EXPECT_TRUE(at(5000));
    EXPECT_TRUE(at(5149));
    EXPECT_FALSE(at(5150));
    EXPECT_EQ(cursor.count, -1);
    EXPECT_TRUE(at(5300));
    EXPECT_FALSE(at(5450));
    EXPECT_FALSE(at(9000));
    cursor.x += 5;  // a movement shows it and restarts the count
    EXPECT_TRUE(at(9016));
    EXPECT_EQ(cursor.count, 0);
}

TEST_F(ShellInputTest, KeyPressAndReleaseWithinOneFrame) {
    platform::Keyboard().KeyDown(0x41);
    platform::Keyboard().KeyUp(0x41);
    Frame();
    EXPECT_EQ(input->GetState(0x41), QLIB_INPUT_PRESSED);
    EXPECT_TRUE(input->AnyPressed());
    Frame();
    EXPECT_EQ(input->GetState(0x41), QLIB_INPUT_RELEASED);
    Frame();
    EXPECT_EQ(input->GetState(0x41), 0u);
}

TEST_F(ShellInputTest, RepeatTiming) {
    Frame();
    platform::Keyboard().KeyDown(VK_RETURN);
    Frame(10);
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_PRESSED);
    // Frames of 50 ms: press at t; repeats once more than 400, 550, 700 ms have passed.
    std::vector<int32_t> repeats;
    for (int i = 1; i <= 16; ++i) {
        Frame(50);
        if (input->GetState(QLIB_INPUT_DECIDE) == QLIB_INPUT_REPEAT)
            repeats.push_back(input->GetHoldTime(QLIB_INPUT_DECIDE));
        else
            EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_HELD);
    }
    EXPECT_EQ(repeats, (std::vector<int32_t>{450, 600, 750}));
    // Frames 1000 ms apart: one repeat per frame.
    Frame(1000);
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_REPEAT);
    Frame(1000);
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_REPEAT);
    platform::Keyboard().KeyUp(VK_RETURN);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_RELEASED);
    // Without the repeat flag no repeat comes.
    input->AddButton(0x2000, 0);
    input->BindKey(0x2000, 0x42);
    platform::Keyboard().KeyDown(0x42);
    for (int i = 0; i < 5; ++i) {
        Frame(500);
        EXPECT_NE(input->GetState(0x2000), QLIB_INPUT_REPEAT);
    }
    platform::Keyboard().KeyUp(0x42);
}

TEST_F(ShellInputTest, TwoBindingsOneButton) {
    platform::Keyboard().KeyDown(VK_UP);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_UP), QLIB_INPUT_PRESSED);
    platform::Keyboard().KeyDown(VK_NUMPAD8);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_UP), QLIB_INPUT_HELD);
    platform::Keyboard().KeyUp(VK_UP);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_UP), QLIB_INPUT_HELD);
    platform::Keyboard().KeyUp(VK_NUMPAD8);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_UP), QLIB_INPUT_RELEASED);
}

// Mouse messages sent before a frame, and the logical button's state frame after frame.
TEST_F(ShellInputTest, MouseClickAsLogicalButton) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> messages;  // before each frame
        std::vector<uint32_t> states;
    };
    const Case cases[] = {
        {"a click within one frame", {{WM_LBUTTONDOWN, WM_LBUTTONUP}}, {QLIB_INPUT_PRESSED, QLIB_INPUT_RELEASED, 0}},
        {"press, release, press within one frame",
         {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN}},
         {QLIB_INPUT_PRESSED, QLIB_INPUT_RELEASED, QLIB_INPUT_PRESSED, QLIB_INPUT_HELD}},
        {"held, then released",
         {{WM_LBUTTONDOWN}, {}, {WM_LBUTTONUP}},
         {QLIB_INPUT_PRESSED, QLIB_INPUT_HELD, QLIB_INPUT_RELEASED, 0}},
        {"a double click within one frame",
         {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
         {QLIB_INPUT_PRESSED, QLIB_INPUT_RELEASED, QLIB_INPUT_PRESSED, QLIB_INPUT_RELEASED, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.states.size(); ++i) {
            if (i < c.messages.size())
                for (uint32_t m : c.messages[i]) Send(m);
            Frame();
            EXPECT_EQ(input->GetState(VK_LBUTTON), c.states[i]) << "frame " << i;
        }
        Send(WM_CAPTURECHANGED);
        Frame();
        Frame();
    }
}

TEST_F(ShellInputTest, MuteAfterReactivationAndBlock) {
    Frame(16, false);
    platform::Keyboard().KeyDown(0x43);
    Frame(100);  // active again, but within 200 ms
    EXPECT_EQ(input->GetState(0x43), 0u);
    Frame(150);
    EXPECT_EQ(input->GetState(0x43), QLIB_INPUT_PRESSED);
    input->Block();
    EXPECT_EQ(input->GetState(0x43), 0u);
    EXPECT_FALSE(input->IsTriggered(0x43));
    EXPECT_EQ(input->GetHoldTime(0x43), 0);
    EXPECT_FALSE(input->AnyPressed());
    EXPECT_FALSE(input->AnyChanged());
    Frame();
    EXPECT_EQ(input->GetState(0x43), QLIB_INPUT_HELD);
    platform::Keyboard().KeyUp(0x43);
}

TEST_F(ShellInputTest, ResetBindingsTwiceListsKeysTwice) {
    input->ResetBindings();
    EXPECT_EQ(input->FindButton(QLIB_INPUT_UP)->keys, (std::vector<uint32_t>{VK_UP, VK_NUMPAD8, VK_UP, VK_NUMPAD8}));
    EXPECT_EQ(input->FindButton(0x1004), nullptr);
    platform::Keyboard().KeyDown(VK_ESCAPE);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_CANCEL), QLIB_INPUT_PRESSED);
    platform::Keyboard().KeyUp(VK_ESCAPE);
}

TEST(KeyStateTable, DownNowAndPressedSinceLastRead) {
    platform::KeyStateTable t;
    EXPECT_EQ(t.GetAsyncKeyState(0x41), 0);
    t.KeyDown(0x41);
    EXPECT_EQ(t.GetAsyncKeyState(0x41), 0x8001);
    EXPECT_EQ(t.GetAsyncKeyState(0x41), 0x8000);
    t.KeyUp(0x41);
    EXPECT_EQ(t.GetAsyncKeyState(0x41), 0);
    t.KeyDown(0xA4);  // left Alt: the generic Alt too
    EXPECT_TRUE(t.IsDown(0x12));
    t.KeyDown(0xA5);
    t.KeyUp(0xA4);
    EXPECT_TRUE(t.IsDown(0x12));
    t.KeyUp(0xA5);
    EXPECT_FALSE(t.IsDown(0x12));
}

}  // namespace

// Frames in which no key is down leave the buttons as they were; what changes them from
// outside between such frames still takes effect: a state set by hand lasts one frame, a
// key bound or a button cleared while everything rests is read at the next frame.
TEST_F(ShellInputTest, QuietFramesKeepChangesMadeBetweenThem) {
    for (int i = 0; i < 3; ++i) Frame();
    input->SetState(QLIB_INPUT_DECIDE, QLIB_INPUT_PRESSED);
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), QLIB_INPUT_PRESSED);
    Frame();
    EXPECT_EQ(input->GetState(QLIB_INPUT_DECIDE), 0u);

    // A new button on a key already held: pressed at the next frame.
    platform::Keyboard().KeyDown(0x43);
    input->Clear();
    Frame();
    EXPECT_EQ(input->GetState(0x43), 0u);  // no button any more
    input->AddButton(0x3000, 1);
    input->BindKey(0x3000, 0x43);
    Frame();
    EXPECT_EQ(input->GetState(0x3000), QLIB_INPUT_PRESSED);
    platform::Keyboard().KeyUp(0x43);
    Frame();
    EXPECT_EQ(input->GetState(0x3000), QLIB_INPUT_RELEASED);
    Frame();
    EXPECT_EQ(input->GetState(0x3000), 0u);
    // Another key bound to it after the frames went quiet.
    input->BindKey(0x3000, 0x44);
    platform::Keyboard().KeyDown(0x44);
    Frame();
    EXPECT_EQ(input->GetState(0x3000), QLIB_INPUT_PRESSED);
    platform::Keyboard().KeyUp(0x44);
}

// The helpers every screen reads buttons with, on each state a button goes through, for
// a configured button, the input's cancel and the right mouse button.
TEST_F(ShellInputTest, ButtonHelpersReadEachStateOfAFrame) {
    struct Row {
        uint32_t state;
        bool pressed, stepped, released;
    };
    const Row rows[] = {
        {QLIB_INPUT_PRESSED, true, true, false},
        {QLIB_INPUT_HELD, false, false, false},
        {QLIB_INPUT_REPEAT, false, true, false},
        {QLIB_INPUT_RELEASED, false, false, true},
        {0, false, false, false},
    };
    input->AddButton(ScButton::Cancel, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        input->SetState(ScButton::Cancel, row.state);
        EXPECT_EQ(ButtonPressed(input.Get(), ScButton::Cancel), row.pressed);
        EXPECT_EQ(ButtonStepped(input.Get(), ScButton::Cancel), row.stepped);
        EXPECT_EQ(ButtonReleased(input.Get(), ScButton::Cancel), row.released);
        for (const uint32_t code : {uint32_t(QLIB_INPUT_CANCEL), uint32_t(KeyButton::MouseRight)}) {
            input->SetState(code, row.state);
            EXPECT_EQ(EscapeOrRightClickPressed(input.Get()), row.pressed) << code;
            EXPECT_EQ(EscapeOrRightClickReleased(input.Get()), row.released) << code;
            input->SetState(code, 0);
        }
        EXPECT_FALSE(EscapeOrRightClickPressed(input.Get()));
    }
    EXPECT_FALSE(ButtonPressed(nullptr, ScButton::Cancel));
    EXPECT_FALSE(ButtonStepped(nullptr, ScButton::Cancel));
    EXPECT_FALSE(ButtonReleased(nullptr, ScButton::Cancel));
    EXPECT_FALSE(EscapeOrRightClickReleased(nullptr));
    // A real right click reaches the key button of the right mouse button.
    Send(WM_RBUTTONDOWN);
    Send(WM_RBUTTONUP);
    Frame();
    EXPECT_TRUE(EscapeOrRightClickPressed(input.Get()));
    Frame();
    EXPECT_TRUE(EscapeOrRightClickReleased(input.Get()));
}
