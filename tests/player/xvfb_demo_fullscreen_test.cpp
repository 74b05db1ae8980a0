// Full screen and its menu bar in the demo game, played with real X input: an X server
// (Xvfb, a 1024 x 768 screen, which the 800 x 600 picture fills) with a window manager
// (openbox). On the third page, the pointer is moved and the keys pressed through the X
// server's XTEST extension by xdotool, as a person's are (tools/player_check_fullscreen.h):
// Alt+Enter switches to full screen, where the bar hides; the pointer rests at the top
// edge until the bar shows over the top of the picture, moves away until it hides, and
// Alt+Enter goes back to the window. The screenshots show the bar drawn over the top rows
// and the picture below it where it was without the bar (no black band); the whole screen
// with the bar and the window afterwards are compared with the approved pictures in
// tests/data/approved/demo_fullscreen/ (scripts/approve-player-shots "XvfbDemoFullScreen.*").
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "approval.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int32_t kScreenW = 1024, kScreenH = 768;  // the X server's screen
constexpr int32_t kWidth = 800, kHeight = 600;      // the game's

TEST(XvfbDemoFullScreen, ThePointerRestingAtTheTopEdgeShowsTheMenuBarOverThePicture) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_fullscreen_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(out, game, "--pages 3 --route story:3,fullscreen_bar,quit",
                                                   playerrun::InSession(session), playerrun::kStartNewGame,
                                                   std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24");
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    // Full screen covered the screen; the bar came at the top edge and took rows there.
    const std::vector<std::string> steps = playerrun::LogLines(run.log, "fullscreen: ");
    ASSERT_EQ(steps.size(), 3u) << run.log;
    EXPECT_EQ(steps[0], "1024x768");
    EXPECT_EQ(steps[1], "bar hidden");
    EXPECT_EQ(steps[2].rfind("back in a window 800x", 0), 0u) << steps[2];  // the bar's strip above the 600 rows
    const std::vector<std::string> bar = playerrun::LogLines(run.log, "fullscreen bar ");
    ASSERT_EQ(bar.size(), 1u) << run.log;
    const int32_t rows = std::atoi(bar[0].c_str());
    ASSERT_GT(rows, 10) << bar[0];
    ASSERT_LT(rows, 60) << bar[0];

    // The whole screen without the bar, with it, and without it again.
    ref_ptr<IQBg> before = LoadPng(out / "fullscreen_window.png");
    ref_ptr<IQBg> shown = LoadPng(out / "fullscreen_bar_menus.png");
    ref_ptr<IQBg> after = LoadPng(out / "fullscreen_hidden_window.png");
    ASSERT_TRUE(before && shown && after);
    for (IQBg* p : {before.Get(), shown.Get(), after.Get()}) {
        ASSERT_EQ(p->GetSizePtr()->cx, kScreenW);
        ASSERT_EQ(p->GetSizePtr()->cy, kScreenH);
    }
    // The bar is drawn over the top rows of the picture (which fills the screen: no
    // letterbox there) ...
    EXPECT_GT(Differences(shown.Get(), before.Get(), 0, rows), size_t(kScreenW) * size_t(rows) * 3 / 4);
    // ... and below it the picture stands where it stood without the bar: no band covers
    // the rows under the bar, nothing moved (the rows above the text window, where nothing
    // animates on a resting page).
    const int32_t still = kScreenH / 2;
    EXPECT_EQ(Differences(shown.Get(), before.Get(), rows, still), 0u);
    // Hidden again, the picture is whole.
    EXPECT_EQ(Differences(after.Get(), before.Get(), 0, still), 0u);

    // As approved: the screen with the bar, and the window the run went back to.
    std::error_code ec;
    fs::copy_file(out / "fullscreen_bar_menus.png", out / "fullscreen_bar_screen_window.png",
                  fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec);
    LoadCapture(out, "window_again_", kWidth, kHeight);
    const fs::path approved = approval::ApprovedFolder("demo_fullscreen");
    const RECT barRow{0, 0, kScreenW, rows};
    const RECT textWindow{0, kScreenH * 390 / kHeight, kScreenW, kScreenH};  // name plate, text, button labels
    approval::CheckShot(out, approved, "fullscreen_bar_screen", {0, {barRow, textWindow}});
    approval::CheckShot(out, approved, "window_again", {0, {RECT{0, 390, kWidth, kHeight}}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
