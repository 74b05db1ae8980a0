// Runs the player in a real X server (Xvfb) on a small game made by the test (the demo's
// screens and windows, with the test's own story, backgrounds, music and voice) and plays
// it as a user: the opening, the title, a new game with a name typed into the name
// dialog, the pages, the choice, the ending, back to the title, and the quit. The pages
// read, the names the game took, the screenshots and the captured audio are checked.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "image/image_factories.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "small_game.h"
#include "tools/player_check_audio.h"

namespace {

using namespace xvfb;
namespace pc = playercheck;

// The small game in game: the demo's loose files, then the test's own over them, packed
// as the main archive; the demo's settings template and further archives beside it.
bool MakeGame(const fs::path& out, const fs::path& game) {
    // The parts pictures are made through the interface manager.
    QLibAddImageFactoryRows();
    QLibInterfaceMng mng;
    const fs::path demo = out / "demo", root = out / "root";
    if (!playerrun::BuildDemo(demo)) return false;
    fs::path work = demo;
    work += ".work";
    std::error_code ec;
    fs::create_directories(game, ec);
    for (const auto& entry : fs::directory_iterator(demo, ec))
        if (entry.is_regular_file() && entry.path().filename() != "data.qac")
            fs::copy_file(entry.path(), game / entry.path().filename(), ec);
    smallgame::WriteConfig(game);
    if (!smallgame::CopyDemoFiles(work, root)) return false;
    smallgame::WriteScenario(root);
    return smallgame::WriteMedia(root) && smallgame::WriteTitlePictures(root) &&
           playerrun::Pack(game / "data.qac", root);
}

TEST(XvfbPlayer, SmallGameFromTheOpeningToTheEndingAndBackToTheTitle) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path out = OutputFolder("qlib_xvfb_player_");
    const fs::path game = out / "game";
    ASSERT_TRUE(MakeGame(out, game));

    // The route stops the story on the greeting page and reads on from it: the page is
    // read once.
    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        std::string("--route opening,title,story:2,story,title_again,quit --pages 1,2,3 --family ") +
            smallgame::kFamilyUtf8 + " --given " + smallgame::kGivenUtf8);
    ASSERT_EQ(run.code, 0) << run.output;

    // The story as read: the name dialog first, the greeting with the typed given name
    // in place of the story's own, the first choice item's branch, the ending.
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>{"山田 太郎"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "choice "), std::vector<std::string>{"1"}) << run.log;
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    const std::vector<std::string> expected = {"1 朝の光が差している。", "2 「おはよう、＜湊＠名＞くん」",
                                               "3 庭に出た。", "4 ―― おわり ――"};
    EXPECT_EQ(pages, expected) << run.log;

    // Every screenshot reached the window as drawn (the name dialog is drawn over the
    // game's picture in the window only).
    for (const char* name : {"opening", "title", "page1", "page2", "choice", "page3", "end", "title_again"})
        LoadCapture(out, std::string(name) + "_", smallgame::kWidth, smallgame::kHeight);
    std::map<std::string, ref_ptr<IQBg>> shot;
    for (const char* name : {"opening", "title", "page1", "page2", "choice", "page3", "title_again"}) {
        shot[name] = LoadPng(out / (std::string(name) + "_backbuffer.png"));
        ASSERT_TRUE(shot[name]) << name;
    }
    IQBg *opening = shot["opening"].Get(), *title = shot["title"].Get(), *page1 = shot["page1"].Get();
    IQBg *page2 = shot["page2"].Get(), *choice = shot["choice"].Get(), *page3 = shot["page3"].Get();
    IQBg* again = shot["title_again"].Get();
    ref_ptr<IQBg> name = LoadPng(out / "name_window.png");
    ref_ptr<IQBg> underName = LoadPng(out / "name_backbuffer.png");
    ASSERT_TRUE(name && underName);
    // The opening and the title are different screens; the title after the ending is the
    // title again.
    EXPECT_GT(Differences(opening, title), 10000u);
    EXPECT_LT(Differences(title, again), 2000u);
    // The pages show their backgrounds above the text window, the text window its text.
    EXPECT_TRUE(Near(At(page1, 400, 100), smallgame::kMorning, 4)) << std::hex << At(page1, 400, 100);
    EXPECT_TRUE(Near(At(page1, 400, 50), 0xE0E0E0, 4)) << std::hex << At(page1, 400, 50);
    EXPECT_TRUE(Near(At(page3, 400, 100), smallgame::kGarden, 4)) << std::hex << At(page3, 400, 100);
    EXPECT_GT(Differences(page1, page2), 200u);  // another text (and a name plate)
    // The name dialog covers part of the game's picture, the choice rows part of the
    // greeting page.
    EXPECT_GT(Differences(name.Get(), underName.Get()), 5000u);
    EXPECT_GT(Differences(choice, page2), 5000u);

    // The audio: the story's music (a steady tone) under the pages, and the voice (a
    // higher tone) on the greeting only.
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
    for (const char* point : {"shown1", "shown2", "shown3", "page1", "page2", "page3"})
        ASSERT_TRUE(marks.count(point)) << point;
    // The music: the last 0.2 s before the page's capture (the page has been on the screen
    // longer, as captures wait for the screen to rest, and the reader has not clicked on yet).
    auto beforeCapture = [&](const char* point, double hz) {
        const size_t at = marks.at(point);
        return pc::ToneDb(pcm, at - pc::Frames(0.2), at, hz);
    };
    // The voice: from the moment the page came up to its capture, which may come well
    // after the 1.5 s voice (a capture waits for the wait cursor's animation to come round).
    auto whileShown = [&](const char* shown, const char* capture, double hz) {
        return pc::ToneDb(pcm, marks.at(shown), marks.at(capture), hz);
    };
    EXPECT_GT(beforeCapture("page1", smallgame::kMusicHz), -30.0);
    EXPECT_LT(whileShown("shown1", "page1", smallgame::kVoiceHz), -50.0);
    EXPECT_GT(whileShown("shown2", "page2", smallgame::kVoiceHz), -30.0);
    EXPECT_GT(beforeCapture("page3", smallgame::kMusicHz), -30.0);
    EXPECT_LT(whileShown("shown3", "page3", smallgame::kVoiceHz), -50.0);

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
