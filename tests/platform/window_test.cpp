#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/cursor.h"
#include "platform/keyboard.h"
#include "platform/window_messages.h"
#include "tools/synthetic_input.h"

namespace {

// The queue and dispatch on SDL's dummy video driver.
TEST(NativeWindowQueue, PostPeekDispatchAndQuit) {
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    auto w = platform::CreateNativeWindow("t\x83\x65\x83\x58\x83\x67", 10, 20, 320, 240, WS_CAPTION | WS_THICKFRAME);
    ASSERT_NE(w, nullptr);
    int32_t cw = 0, ch = 0;
    w->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 320);
    EXPECT_EQ(ch, 240);
    std::vector<uint32_t> seen;
    w->SetHandler([&](uint32_t id, platform::WPARAM wp, platform::LPARAM) -> platform::LRESULT {
        seen.push_back(id);
        return platform::LRESULT(wp);
    });
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}  // events of the creation
    seen.clear();
    platform::PostMessage(w.get(), WM_COMMAND, 10004, 0);
    EXPECT_TRUE(platform::WaitMessage(0));
    ASSERT_TRUE(platform::PeekMessage(&m, false));
    ASSERT_TRUE(platform::PeekMessage(&m, true));
    EXPECT_EQ(m.id, WM_COMMAND);
    EXPECT_EQ(platform::DispatchMessage(m), 10004);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_COMMAND}));
    // A quit posted and taken by some pump is still reported once.
    platform::PostQuitMessage(3);
    bool quit = false;
    while (platform::PeekMessage(&m, true)) quit |= m.id == WM_QUIT;
    EXPECT_TRUE(quit);
    EXPECT_TRUE(platform::TakeQuitPosted());
    EXPECT_FALSE(platform::TakeQuitPosted());
    // Messages for a window that is gone are dropped.
    platform::PostMessage(w.get(), WM_COMMAND, 1, 0);
    ASSERT_TRUE(platform::PeekMessage(&m, true));
    w.reset();
    EXPECT_EQ(platform::DispatchMessage(m), 0);
    EXPECT_FALSE(platform::WaitMessage(1));
}

// The screen saver is allowed until the program holds it off (SDL's own default would
// block it for as long as video runs).
TEST(ScreenSaver, AllowedUntilHeldOff) {
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    EXPECT_TRUE(platform::IsScreenSaverAllowed());
    platform::AllowScreenSaver(false);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EXPECT_FALSE(platform::IsScreenSaverAllowed());
    platform::AllowScreenSaver(true);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// The cursor shows while the display count is 0 or more and a shape is set.
TEST(SystemCursor, CountAndShapeDecideTheVisibility) {
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    platform::CursorBackend& c = platform::Cursor();
    const platform::HCURSOR arrow = platform::SystemCursorShape(platform::SystemCursor::Arrow);
    ASSERT_NE(arrow, nullptr);
    c.SetCursor(arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    c.SetCursor(nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    c.SetCursor(arrow);
    EXPECT_EQ(c.ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(c.ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // Shapes from pixels: bad sizes are refused; a shape in use that is destroyed
    // leaves the arrow on the screen.
    std::vector<uint32_t> pixels(16 * 16, 0xFF00FF00u);
    EXPECT_EQ(platform::CreateCursorShape(pixels.data(), 64, 0, 16, 0, 0), nullptr);
    EXPECT_EQ(platform::CreateCursorShape(pixels.data(), 64, 16, 16, 16, 0), nullptr);
    platform::HCURSOR made = platform::CreateCursorShape(pixels.data(), 64, 16, 16, 8, 8);
    ASSERT_NE(made, nullptr);
    c.SetCursor(made);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    platform::DestroyCursorShape(made);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    c.SetCursor(made);  // a holder that kept the destroyed shape gets the arrow
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    platform::DestroyCursorShape(made);   // twice: nothing happens
    platform::DestroyCursorShape(arrow);  // system shapes stay
    c.SetCursor(arrow);
}

// SDL's render reset events reach every window as the device-reset message.
TEST(NativeWindowQueue, RenderResetsBecomeDeviceResetMessages) {
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    auto w = platform::CreateNativeWindow("reset", 0, 0, 64, 48, WS_CAPTION);
    ASSERT_NE(w, nullptr);
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}
    for (Uint32 type : {Uint32(SDL_RENDER_TARGETS_RESET), Uint32(SDL_RENDER_DEVICE_RESET)}) {
        SDL_Event e{};
        e.type = type;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        ASSERT_TRUE(platform::PeekMessage(&m, true));
        EXPECT_EQ(m.window, w.get());
        EXPECT_EQ(m.id, WM_QLIB_DEVICE_RESET);
        EXPECT_EQ(m.wParam, type == SDL_RENDER_DEVICE_RESET ? 1u : 0u);
    }
}

// A key that goes down while Alt is held is a system key combination: its message says
// so, and the game's key table never shows it pressed, even when Alt and the key come
// and go within one frame; without Alt the same key reads as pressed.
TEST(NativeWindowQueue, KeysWithAltReachTheWindowButNotTheGamesKeyTable) {
    if (!platform::VideoAvailable())
        GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
    auto w = platform::CreateNativeWindow("alt", 0, 0, 64, 48, WS_CAPTION);
    ASSERT_NE(w, nullptr);
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(w->GetNativeHandle()));
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}
    platform::Keyboard().GetAsyncKeyState(VK_RETURN);
    for (const bool withAlt : {true, false}) {
        SCOPED_TRACE(withAlt ? "Alt+Enter" : "Enter");
        if (withAlt) synthetic::Key(id, SDL_SCANCODE_LALT, true);
        synthetic::KeyPress(id, SDL_SCANCODE_RETURN);
        if (withAlt) synthetic::Key(id, SDL_SCANCODE_LALT, false);
        bool sysReturn = false, plainReturn = false;
        while (platform::PeekMessage(&m, true)) {
            sysReturn |= m.id == WM_SYSKEYDOWN && m.wParam == VK_RETURN;
            plainReturn |= m.id == WM_KEYDOWN && m.wParam == VK_RETURN;
        }
        EXPECT_EQ(sysReturn, withAlt);
        EXPECT_EQ(plainReturn, !withAlt);
        EXPECT_EQ(platform::Keyboard().GetAsyncKeyState(VK_RETURN), withAlt ? 0 : 1);
    }
}

TEST(NativeWindowQueue, ParameterHelpers) {
    EXPECT_EQ(LoWord(MakeLParam(1003, 700)), 1003);
    EXPECT_EQ(HiWord(MakeLParam(1003, 700)), 700);
    EXPECT_EQ(SignedHiWord(intptr_t(uint32_t(uint16_t(int16_t(-120))) << 16)), -120);
}

}  // namespace
