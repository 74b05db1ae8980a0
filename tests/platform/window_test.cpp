#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/window_messages.h"

namespace {

// The queue and dispatch on SDL's dummy video driver.
TEST(NativeWindowQueue, PostPeekDispatchAndQuit) {
    if (!platform::VideoAvailable()) GTEST_SKIP() << "no video driver";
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
    while (platform::PeekMessage(&m, true)) {
    }  // events of the creation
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

TEST(NativeWindowQueue, ParameterHelpers) {
    EXPECT_EQ(LoWord(MakeLParam(1003, 700)), 1003);
    EXPECT_EQ(HiWord(MakeLParam(1003, 700)), 700);
    EXPECT_EQ(SignedHiWord(intptr_t(uint32_t(uint16_t(int16_t(-120))) << 16)), -120);
}

}  // namespace
