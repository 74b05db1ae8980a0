// Loading from the title in the demo game, played under Xvfb by tools/player_check: the
// story is saved while its choice is up, read to its end, and back on the title the
// title's load button opens the load screen, which loads that save: the choice returns
// with the text window and its buttons, and the story goes on from it. Screenshots are
// compared with the approved pictures in tests/data/approved/demo_title_load/
// (scripts/approve-player-shots "XvfbDemoTitleLoad.*"). Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approval.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;

TEST(XvfbDemoTitleLoad, TheTitleLoadsASaveMadeAtTheChoiceAndTheStoryGoesOn) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_title_load_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    // The first route's fifteen pages end the story; page 16 is the first one after the
    // choice, read again after the load.
    const playerrun::Run run =
        playerrun::RunCheck(out, game,
                            "--pages 16 --choice 1 --route "
                            "opening,title,story:choice,save,story,title_again,titleload:1,story:16,quit");
    ASSERT_EQ(run.code, 0) << run.output << run.log;

    EXPECT_EQ(playerrun::LogLines(run.log, "saved "), std::vector<std::string>{"1 (choice)"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "title load button").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{"(choice) with the text window"})
        << run.log;
    // After the load the story went on from the choice as the first time: the same
    // answer leads to the same page.
    std::vector<std::string> texts;
    for (const std::string& line : playerrun::LogLines(run.log, "page "))
        texts.push_back(line.substr(line.find(' ') + 1));
    ASSERT_EQ(texts.size(), 16u) << run.log;
    EXPECT_EQ(texts[15], texts[7]) << run.log;

    // The title with its three buttons, and the choice after the load with the text
    // window and its buttons under it.
    for (const char* name : {"title_load", "loaded"}) LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    const fs::path approved = approval::ApprovedFolder("demo_title_load");
    approval::CheckShot(out, approved, "title_load", {0, {RECT{280, 370, 520, 560}}});
    approval::CheckShot(out, approved, "loaded", {0, {RECT{150, 220, 650, 350}, RECT{360, 560, 790, 595}}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
