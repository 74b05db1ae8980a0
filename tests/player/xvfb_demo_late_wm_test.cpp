// The demo game's window under a window manager that answers late (tools/late_wm.cpp), as
// a busy one does: the window is placed at the game's size first and grown by the menu
// bar's rows when the bar comes, and the manager's answers to all these requests come
// after both were asked, one at a time (tools/player_check_first_window.h lets it answer). The
// game's area must end up the game's size below the bar, and what the player draws must be
// what the X server shows: the same size, the same pixels, the text window's button row
// at the bottom whole. A manager that refuses to grow the window leaves the game a smaller
// area: the picture then fits it, nothing of it cut. A manager that holds the window's
// map request too leaves the player's frames running meanwhile: once the map comes, the
// window shows what the player draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;  // the game's

struct Settled {
    int32_t w = 0, h = 0;    // the window's size as SDL gives it
    int32_t xw = 0, xh = 0;  // as the X server has it
    int32_t cw = 0, ch = 0;  // the engine's client area
    int32_t top = 0;         // the menu bar's rows
};

TEST(XvfbDemoLateWindowManager, TheGamesAreaIsItsSizeBelowTheMenuBarWhenTheAnswersComeLate) {
    const fs::path manager = ToolPath("late_wm");
    ASSERT_FALSE(manager.empty()) << "late_wm not built";
    struct Case {
        const char* name;
        const char* managerArgs;
        bool grows;  // whether the manager gives the window the bar's rows
        bool mapsLate;
    };
    const Case cases[] = {
        {"answers_late", "", true, false},
        {"refuses_growth", " --refuse-growth", false, false},
        {"maps_late", " --hold-maps", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = playerrun::DemoRunFolder(("qlib_xvfb_demo_late_wm_" + std::string(c.name) + "_").c_str(),
                                                      playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        // A manager that holds map requests holds the session's look whether it answers
        // one: it counts as up once it has named itself.
        const fs::path session = playerrun::WriteManagedSession(
            out, "", playerrun::Quote(manager.string()) + c.managerArgs, "",
            c.mapsLate ? playerrun::ManagerUp::kNamed : playerrun::ManagerUp::kAnswersAMap);
        const std::string route = std::string(c.mapsLate ? "late_map," : "") + "start_now,late_wm,quit";
        const playerrun::Run run =
            playerrun::RunCheck(out, out / "game", "--first-start box --input real --route " + route,
                                playerrun::InSession(session), playerrun::kStartNewGame);
        ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
        ASSERT_EQ(run.code, 0) << run.output;
        if (c.mapsLate) {
            const std::vector<std::string> shown = playerrun::LogLines(run.log, "late_map: shown after ");
            ASSERT_EQ(shown.size(), 1u) << run.log;
            EXPECT_GT(std::atoi(shown[0].c_str()), 0) << "the manager held no request: " << shown[0];
        }

        const std::vector<std::string> answered = playerrun::LogLines(run.log, "late_wm: answered ");
        ASSERT_EQ(answered.size(), 1u) << run.log;
        EXPECT_GT(std::atoi(answered[0].c_str()), 0) << "the manager held no request: " << answered[0];
        const std::vector<std::string> lines = playerrun::LogLines(run.log, "late_wm: window ");
        ASSERT_EQ(lines.size(), 1u) << run.log;
        Settled s;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "%dx%d (X server %dx%d), client %dx%d below %d rows", &s.w, &s.h, &s.xw,
                              &s.xh, &s.cw, &s.ch, &s.top),
                  7)
            << lines[0];
        ASSERT_GT(s.top, 10) << lines[0];
        ASSERT_LT(s.top, 60) << lines[0];
        // The player draws for the size the window has on the X server.
        EXPECT_EQ(s.w, s.xw) << lines[0];
        EXPECT_EQ(s.h, s.xh) << lines[0];
        EXPECT_EQ(s.xw, kWidth) << lines[0];
        EXPECT_EQ(s.cw, kWidth) << lines[0];
        if (c.grows) {
            EXPECT_EQ(s.xh, kHeight + s.top) << lines[0];
            EXPECT_EQ(s.ch, kHeight) << lines[0];
        } else {
            EXPECT_EQ(s.xh, kHeight) << lines[0];
            EXPECT_EQ(s.ch, kHeight - s.top) << lines[0];
        }

        // What the X server shows is what the player drew, the bar's strip and every row
        // of the picture below it ...
        ref_ptr<IQBg> screen = LoadPng(out / "settled_screen.png");
        ref_ptr<IQBg> drawn = LoadPng(out / "settled_menus.png");
        ASSERT_TRUE(screen && drawn) << "settled_screen.png or settled_menus.png missing in " << out;
        EXPECT_EQ(screen->GetSizePtr()->cx, drawn->GetSizePtr()->cx);
        ASSERT_EQ(screen->GetSizePtr()->cy, drawn->GetSizePtr()->cy)
            << "the X server shows " << screen->GetSizePtr()->cy << " rows of the " << drawn->GetSizePtr()->cy
            << " the player drew";
        if (screen->GetSizePtr()->cx == drawn->GetSizePtr()->cx) {
            EXPECT_EQ(Differences(screen.Get(), drawn.Get()), 0u);
        }
        // ... and with the bar's rows given, the picture fills the area at its own size,
        // down to the text window's button row.
        if (c.grows) LoadCapture(out, "settled_", kWidth, kHeight);

        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

}  // namespace
