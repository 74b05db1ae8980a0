// Drags of the window's edge with real X input under a window manager (openbox), each
// pointer press, move and release sent through the server's XTEST extension by xdotool
// (tools/player_check --input real, its step "drags"): the manager resizes the window as
// the pointer goes, and once the drag is over the game's area keeps the size the drag
// gave it, at the game's aspect, never snapping back to its size before the drag. Fails
// when Xvfb, the window manager, xdotool, xprop or xwininfo is missing (scripts/install-deps --tests
// installs them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbDemoDrags, EveryDragOfTheWindowsEdgeKeepsItsSizeAtTheGamesAspect) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_drags_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game", "--input real --pages 2 --limit 100000 --route story:1,drags:10,quit",
                            playerrun::InSession(playerrun::WriteOpenboxSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "drags: "), std::vector<std::string>{"10 of 10 kept"}) << run.log;
    EXPECT_EQ(run.code, 0) << run.output;
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
