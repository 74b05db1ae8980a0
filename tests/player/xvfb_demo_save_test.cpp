// The save and load screens in the demo game, played under Xvfb by tools/player_check:
// the story is saved at two pages through the game's save screen (first folder, the
// entry for a new save, the question, the notice), then the load screen loads the older
// save and the story must go on from that page. Screenshots are compared with the
// approved pictures in tests/data/approved/demo_save/ (scripts/approve-player-shots
// "XvfbDemoSave.*"). Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approval.h"
#include "image/png_saver.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "storage/stream.h"
#include "tools/demo_builder/demo_save.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;

// Paints the rectangles of a capture black: what changes from run to run (the dates of
// the saves) is left out of the comparison.
void Blank(const fs::path& out, const std::string& name, const std::vector<RECT>& areas) {
    const fs::path file = out / (name + "_window.png");
    ref_ptr<IQBg> picture = LoadPng(file);
    ASSERT_TRUE(picture) << file;
    for (const RECT& r : areas)
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) picture->GetRows()[y][x] = 0xFF000000u;
    ref_ptr<QLibFileStream> stream = MakeRef<QLibFileStream>();
    ASSERT_TRUE(stream->Open(file.string().c_str(), "wb"));
    ASSERT_TRUE(QLibSucceeded(MakeRef<QLibPNGSaver>()->Save(stream.Get(), picture.Get(), nullptr)));
}

// The date line of the save list's entry at index (two columns, oldest first).
RECT DateLine(int32_t index) {
    using namespace demo_builder;
    const int32_t x = kSaveListX + (index % 2) * (kSaveEntryW + kSaveGap);
    const int32_t y = kSaveListY + (index / 2) * (kSaveEntryH + kSaveGap);
    return RECT{x + 8, y + 58, x + kSaveEntryW - 4, y + 84};
}

TEST(XvfbDemoSave, SavesAtTwoPagesAndLoadsTheOlderSaveWhereTheStoryGoesOn) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "xvfb-run / Xvfb not installed";
    const fs::path out = OutputFolder("qlib_xvfb_demo_save_");
    const fs::path game = out / "game";
    ASSERT_TRUE(playerrun::BuildDemo(game));

    const playerrun::Run run = playerrun::RunCheck(
        out, game, "--pages 6 --route opening,title,story:6,save,story:8,save,load:1,story,title_again,quit");
    ASSERT_EQ(run.code, 0) << run.output;

    // Two saves, the first made on page 6; the load brought that page back and the story
    // was read on from it to its ending.
    const std::vector<std::string> saved = playerrun::LogLines(run.log, "saved ");
    ASSERT_EQ(saved.size(), 2u) << run.log;
    const std::string first = saved[0].substr(saved[0].find(' ') + 1);
    EXPECT_EQ(first, "「わたしは海斗の傘に入れてもらうから。じゃあね！」");
    EXPECT_EQ(playerrun::LogLines(run.log, "resumed "), std::vector<std::string>{first}) << run.log;
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().substr(pages.back().find(' ') + 1), "―― おわり ――");

    // The screens as approved: the save page of an empty folder (only the new entry), the
    // load page with both saves (their dates blanked), the story back on the saved page.
    for (const char* name : {"save1_page", "load_page", "loaded"}) LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    Blank(out, "load_page", {DateLine(0), DateLine(1)});
    const fs::path approved = approval::ApprovedFolder("demo_save");
    const RECT heading{0, 0, kWidth, 90};  // title, name plate, buttons and sort buttons
    const RECT list{0, 90, 540, 560};      // the entries' texts
    approval::CheckShot(out, approved, "save1_page", {0, {heading, list}});
    approval::CheckShot(out, approved, "load_page", {0, {heading, list}});
    approval::CheckShot(out, approved, "loaded", {0, {RECT{0, 390, kWidth, kHeight}}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
