/*
 * Drives QLibWindow through a fake native window: a test sends a message or calls a setter, then
 * looks at the hooks' log, the cursor or the fields of the fake. Messages enter through
 * native->Send, pass the window's own cursor handling and then the added hooks in order, until one
 * marks the message as handled. The remaining tests cover the icon, the owner of error boxes,
 * sizes and styles, and destruction. Hooks and their logs are declared before the window, so they
 * outlive it.
 */
#include "shell/window.h"

#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "fakes.h"
#include "image/bg.h"
#include "platform/message_box.h"

namespace {

// A hook target that logs "name:message number", such as "b:3" for WM_MOVE. With handle set it
// also ends the dispatch; result is returned in either case. The log belongs to the test and is
// shared by its recorders, which makes the order of calls visible.
struct Recorder {
    std::vector<std::string>* log;
    std::string name;
    bool handle = false;
    LRESULT result = 0;
    LRESULT On(HWND, uint32_t message, WPARAM, LPARAM, QLibWindowCallbackInfo& info) {
        log->push_back(name + ":" + std::to_string(message));
        if (handle) info.handled = 1;
        return result;
    }
};

// A window that owns a fake native window. The plain pointer is taken before the ownership moves
// into AdoptNative, as n is empty afterwards; it must not be used once the window has let go of
// the fake.
struct Fixture {
    Fixture() {
        auto n = std::make_unique<FakeNativeWindow>();
        native = n.get();
        window.Reset(new QLibWindow);
        window->AdoptNative(std::move(n));
    }
    ref_ptr<QLibWindow> window;
    FakeNativeWindow* native;
};

TEST(WindowHooks, OrderReAddAndRemove) {
    std::vector<std::string> log;
    Recorder a{&log, "a"}, b{&log, "b"};
    auto ha = MakeCallback(&a, &Recorder::On);
    auto hb = MakeCallback(&b, &Recorder::On);
    Fixture f;  // after the hooks: the window goes first
    f.window->AddHook(ha.Get());
    f.window->AddHook(hb.Get());
    f.window->AddHook(ha.Get());  // moves to the end
    f.native->Send(WM_MOVE, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b:3", "a:3"}));
    log.clear();
    // The list is b, a at this point. The first call makes it a, b and the second leaves it so: a
    // hook is in the list once at most, and a single RemoveHook takes it out.
    f.window->AddHook(hb.Get());
    f.window->AddHook(hb.Get());
    f.window->RemoveHook(hb.Get());  // none of it is left
    f.native->Send(WM_MOVE, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:3"}));
}

TEST(WindowHooks, HandledStopsTheDispatch) {
    std::vector<std::string> log;
    Recorder a{&log, "a", true, 42}, b{&log, "b"};
    auto ha = MakeCallback(&a, &Recorder::On);
    auto hb = MakeCallback(&b, &Recorder::On);
    Fixture f;  // after the hooks: the window goes first
    f.window->AddHook(ha.Get());
    f.window->AddHook(hb.Get());
    // The result of the hook that handled the message becomes the result of Send; b, next in line,
    // isn't called.
    EXPECT_EQ(f.native->Send(WM_CLOSE, 0, 0), 42);
    EXPECT_EQ(log, (std::vector<std::string>{"a:16"}));
}

TEST(WindowHooks, OwnCursorHookTakesClientSetCursor) {
    std::vector<std::string> log;
    Recorder a{&log, "a"};
    auto ha = MakeCallback(&a, &Recorder::On);
    Fixture f;  // after the hooks: the window goes first
    f.window->AddHook(ha.Get());
    // The low word of the parameter is the hit-test code. Over the client area the window answers
    // 1 itself, before any added hook sees the message.
    EXPECT_EQ(f.native->Send(WM_SETCURSOR, 0, MakeLParam(HTCLIENT, 0)), 1);
    EXPECT_TRUE(log.empty());
    f.native->Send(WM_SETCURSOR, 0, MakeLParam(HTLEFT, 0));  // over the frame: not handled
    EXPECT_EQ(log.size(), 1u);
}

// Over the client area the window shows its cursor, or none while it is hidden; a change
// shows at once, without waiting for the pointer to move.
TEST(WindowCursor, ShownHiddenAndReplaced) {
    // Declared before the fixture, so it is still there while the window is destroyed.
    FakeCursor cursor;
    Fixture f;
    const platform::HCURSOR arrow = platform::SystemCursorShape(platform::SystemCursor::Arrow);
    const platform::HCURSOR hand = platform::SystemCursorShape(platform::SystemCursor::Hand);
    EXPECT_EQ(f.window->GetCursor(), arrow);
    f.native->Send(WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(cursor.shape, arrow);
    f.window->SetCursorVisible(false);
    EXPECT_EQ(cursor.shape, nullptr);
    // Puts a shape back by hand; otherwise the null left by SetCursorVisible would let the next
    // check pass even if the message did nothing.
    cursor.shape = arrow;
    EXPECT_EQ(f.native->Send(WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(cursor.shape, nullptr);
    // The new shape is remembered but not shown; making the cursor visible below brings up the
    // hand, not the arrow.
    f.window->SetCursor(hand);  // still hidden
    EXPECT_EQ(cursor.shape, nullptr);
    f.window->SetCursorVisible(true);
    EXPECT_EQ(cursor.shape, hand);
    // Over the frame the window leaves the cursor alone.
    cursor.shapes.clear();
    f.native->Send(WM_SETCURSOR, 0, MakeLParam(HTLEFT, WM_MOUSEMOVE));
    EXPECT_TRUE(cursor.shapes.empty());
}

TEST(WindowIcon, PictureBecomesTheIcon) {
    Fixture f;
    ref_ptr<IQBg> opaque = CreateBg(3, 2, false, false);
    for (int i = 0; i < 6; ++i) opaque->GetPixels()[i] = 0x00102030u + uint32_t(i);
    f.window->SetIcon(opaque.Get());
    // Stops the test on a wrong size, since icon[5] is read below and needs all 3 x 2 pixels.
    ASSERT_EQ(f.native->iconWidth, 3);
    ASSERT_EQ(f.native->iconHeight, 2);
    // The last pixel is 0x00102030 + 5 = 0x00102035; its top byte becomes 0xFF because the picture
    // has no alpha. The picture with alpha below keeps its 0x80.
    EXPECT_EQ(f.native->icon[5], 0xFF102035u);  // no alpha: opaque
    ref_ptr<IQBg> alpha = CreateBg(2, 2, true, false);
    for (int i = 0; i < 4; ++i) alpha->GetPixels()[i] = 0x80FF0000u;
    f.window->SetIcon(alpha.Get());
    EXPECT_EQ(f.native->iconWidth, 2);
    EXPECT_EQ(f.native->icon[3], 0x80FF0000u);
    f.window->SetIcon(nullptr);  // nothing changes
    EXPECT_EQ(f.native->iconWidth, 2);
}

// Error boxes belong to the registered main window once a window exists.
TEST(WindowErrorBoxes, OwnerIsTheRegisteredMainWindow) {
    QLibInterfaceMng mng;
    platform::MessageBoxCapture capture;
    Fixture f;
    // The window exists already but isn't registered, so this box has no owner: registration
    // decides, not existence.
    QLibErrorChannel().Printf("before");
    QLibIfSingleton<IQWindow>::Set(IID_IQWindow, f.window.Get());
    QLibErrorChannel().Printf("after");
    // Unregistered before the fixture goes, so the singleton never refers to a destroyed window.
    QLibIfSingleton<IQWindow>::Set(IID_IQWindow, nullptr);
    QLibErrorChannel().Printf("gone");
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[1].owner, f.native);
    EXPECT_EQ(boxes[2].owner, nullptr);
}

TEST(WindowHooks, HookRemovedDuringDispatchIsSkipped) {
    std::vector<std::string> log;
    Recorder b{&log, "b"};
    auto hb = MakeCallback(&b, &Recorder::On);
    // Stands first in the list and removes the hook after it while the message is on its way. It
    // returns without marking the message as handled, so b stays silent only because it was
    // removed.
    auto remover = MakeFunctionCallback<LRESULT(HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo&)>(
        [&](HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo& info) -> LRESULT {
            info.window->RemoveHook(hb.Get());
            return 0;
        });
    Fixture f;  // after the hooks: the window goes first
    f.window->AddHook(remover.Get());
    f.window->AddHook(hb.Get());
    f.native->Send(WM_MOVE, 0, 0);
    EXPECT_TRUE(log.empty());
}

TEST(WindowSizes, ClientSizeAndStyles) {
    Fixture f;
    f.window->SetClientSize(640, 480);
    int32_t w, h;
    f.window->GetClientSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    f.window->GetSize(&w, &h);
    // The outer size is the client size plus the frame: 640 + 8 = 648 and 480 + 28 = 508.
    EXPECT_EQ(w, 648);
    EXPECT_EQ(h, 508);
    f.window->SetStyleEx(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(f.native->topMost);
    EXPECT_FALSE(f.native->bordered);
    EXPECT_TRUE(f.native->visible);
    // SetStyleEx replaces both style sets rather than adding to them: leaving out WS_EX_TOPMOST
    // ends the topmost state.
    f.window->SetStyleEx(0, WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
    EXPECT_TRUE(f.native->bordered);
    EXPECT_TRUE(f.native->resizable);
    EXPECT_FALSE(f.native->topMost);
}

TEST(WindowDestroy, DestroyRunsTheHooksOnce) {
    std::vector<std::string> log;
    Recorder a{&log, "a"};
    auto ha = MakeCallback(&a, &Recorder::On);
    Fixture f;  // after the hooks: the window goes first
    f.window->AddHook(ha.Get());
    f.window->Destroy();
    // WM_DESTROY is message 2. It reaches the hooks during Destroy, and releasing the window
    // afterwards must not send it again.
    EXPECT_EQ(log, (std::vector<std::string>{"a:2"}));
    EXPECT_EQ(f.window->GetHWND(), nullptr);
    f.window.Release();
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
