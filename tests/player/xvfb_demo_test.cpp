// The end-to-end run of the demo game: the demo builder makes the game, the player plays
// it in a real X server (Xvfb) as a user would (tools/player_check): the opening, the
// title, the protagonist's name typed into the name dialog, the pages with their voices,
// the first choice, its ending and back to the title. Screenshots at fixed points are
// compared with the approved pictures in tests/data/approved/demo/ (see approval.h and
// scripts/approve-player-shots), and the audio SDL's disk driver captured is checked for
// the music and the voices where they should play. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approval.h"
#include "audio_match.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace {

using namespace xvfb;
namespace pc = playercheck;

constexpr int32_t kWidth = 800, kHeight = 600;

// The page of the log whose text is text (CP932), or 0.
int PageOf(const std::string& log, const std::string& text) {
    for (const std::string& line : playerrun::LogLines(log, "page ")) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.substr(space + 1) == text) return std::stoi(line.substr(0, space));
    }
    return 0;
}

// Where the voice file starts in the capture on the page of the log whose text is text:
// after the page before it was read (the click that brings the page) and by half a
// second after the page came up. A scene fade between the pages starts the voice before
// the page shows, and the check holds that fade for some frames to capture it while the
// voice plays on: how early the voice starts depends on how fast the machine draws.
audiomatch::Match VoiceOnItsPage(const std::string& log, const pc::Marks& marks, const std::vector<float>& capture,
                                 const fs::path& voice, const std::string& text) {
    const int page = PageOf(log, text);
    const std::string before = "page" + std::to_string(page - 1), shown = "shown" + std::to_string(page);
    EXPECT_GT(page, 1) << text;
    EXPECT_TRUE(marks.count(before) && marks.count(shown)) << before << " " << shown;
    if (page <= 1 || !marks.count(before) || !marks.count(shown)) return {};
    const std::vector<float> sound = audiomatch::DecodeMono(voice, 1.0);
    EXPECT_FALSE(sound.empty()) << voice;
    return audiomatch::Find(capture, sound, double(marks.at(before)) / pc::kAudioRate,
                            double(marks.at(shown)) / pc::kAudioRate + 0.5);
}

TEST(XvfbDemo, PlaysFromTheOpeningThroughNameEntryVoicesAndAChoiceToItsEndingAndBackToTheTitle) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const fs::path work = out / "game.work";

    // 山田 太郎, the first choice item; pages 1 (before the name entry) and 5 (two
    // characters, a voice and the entered name) are captured.
    const playerrun::Run run = playerrun::RunCheck(
        out, game, "--pages 1,5 --choice 1 --family \xE5\xB1\xB1\xE7\x94\xB0 --given \xE5\xA4\xAA\xE9\x83\x8E");
    ASSERT_EQ(run.code, 0) << run.output;

    // The story as played: the names taken, the first choice, its ending last.
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>{"山田 太郎"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "choice "), std::vector<std::string>{"1"}) << run.log;
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_GE(pages.size(), 10u) << run.log;
    EXPECT_EQ(pages.back().substr(pages.back().find(' ') + 1), "―― おわり ――");
    const int share = PageOf(run.log, "栞は少し驚いて、それから笑った。");  // the first item's branch
    EXPECT_GT(share, 0) << run.log;
    // The choice's question is the story window's page right before the choice.
    EXPECT_EQ(PageOf(run.log, "どうする？"), share - 1) << run.log;
    EXPECT_LT(run.log.find("page " + std::to_string(share - 1) + " "), run.log.find("choice ")) << run.log;
    EXPECT_EQ(PageOf(run.log, "雨の中へ走り出す。背中に声が届いた。"), 0) << run.log;

    // The screenshots: what the window showed, as approved (approval.h): our own drawing
    // exactly, the title's JPEG picture within a shade, text of the system's fonts within
    // the glyph tolerance in the areas that hold it.
    // (The name dialog is drawn over the game's picture in the window only.)
    for (const char* name : {"opening", "title", "page1", "fade", "page5", "choice", "end", "title_again"})
        LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    const fs::path approved = approval::ApprovedFolder("demo");
    const RECT textWindow{0, 390, kWidth, kHeight};  // name plate, text, button labels
    const RECT titleText{180, 140, 620, 300}, startButton{290, 440, 510, 510};
    approval::CheckShot(out, approved, "opening", {0, {RECT{200, 340, 600, 460}}});
    approval::CheckShot(out, approved, "title", {4, {titleText, startButton}});
    approval::CheckShot(out, approved, "name", {0, {RECT{200, 250, 600, 350}, textWindow}});
    // (fade: the first scene fade after the first page, held half-way.)
    for (const char* name : {"page1", "fade", "page5", "end"})
        approval::CheckShot(out, approved, name, {0, {textWindow}});
    approval::CheckShot(out, approved, "choice", {0, {RECT{150, 220, 650, 350}, textWindow}});
    approval::CheckShot(out, approved, "title_again", {4, {titleText, startButton}});

    // The audio: the opening's voice under the brand picture, the title music under the
    // title, the story's music from the first page and the ending's on its page, the
    // characters' voices on their pages and not on the first page.
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
    const std::vector<float> capture = audiomatch::CaptureMono(pcm);
    auto seconds = [&](const std::string& mark) {
        EXPECT_TRUE(marks.count(mark)) << mark;
        return marks.count(mark) ? double(marks.at(mark)) / pc::kAudioRate : 0.0;
    };
    // Where the sound starts, searched from `before` seconds ahead of the mark to `after`
    // seconds past it.
    auto found = [&](const char* file, const std::string& mark, double before, double after = 0) {
        const std::vector<float> sound = audiomatch::DecodeMono(work / file, 1.0);
        EXPECT_FALSE(sound.empty()) << file;
        const double at = seconds(mark);
        return audiomatch::Find(capture, sound, at - before, at + after);
    };
    // (The opening comes first: its voice anywhere before the opening's picture was at
    // rest and captured, which on a busy machine is seconds later than on an idle one.)
    EXPECT_GT(found("sys_tova01.ogg", "opening", seconds("opening")).correlation, 0.5);
    EXPECT_GT(found("BGM90.ogg", "title", 6.0).correlation, 0.5);
    const size_t page1 = marks.count("page1") ? marks.at("page1") : 0;
    EXPECT_GT(pc::LevelDb(pcm, page1 - pc::Frames(0.5), page1), -40.0);
    EXPECT_GT(found("bgm_rain.ogg", "page1", 6.0).correlation, 0.5);
    // The clearing sky's music from the page that starts it.
    const int sky = PageOf(run.log, "雨上がりの空に、薄く虹がかかっていた。");
    ASSERT_GT(sky, 0) << run.log;
    EXPECT_GT(found("bgm_ending.ogg", "page" + std::to_string(sky), 6.0).correlation, 0.5);
    const struct {
        const char* text;
        const char* voice;
    } voiced[] = {{"「傘、忘れたの？」", "shiori_001.ogg"},
                  {"「わたしは海斗の傘に入れてもらうから。じゃあね！」", "mitsuki_002.ogg"}};
    for (const auto& v : voiced) {
        EXPECT_GT(VoiceOnItsPage(run.log, marks, capture, work / v.voice, v.text).correlation, 0.5) << v.voice;
        EXPECT_LT(found(v.voice, "page1", 2.5).correlation, 0.2) << v.voice;
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// On a machine too busy to keep up (every frame a tenth of a second longer), the name
// dialog takes seconds, and the page under it stays on the screen, at rest, while the
// player finishes with the dialog: the names typed are still the ones taken, and that
// page is not read a second time as the next one. The voice that comes with the scene
// fade is still found on its page.
TEST(XvfbDemo, OnAMachineTooBusyToKeepUpTheNamesTypedAreTakenAndEachPageIsReadOnce) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_slow_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        "--frame-pause 100 --route opening,title,story:4,quit --family \xE5\xB1\xB1\xE7\x94\xB0 --given "
        "\xE5\xA4\xAA\xE9\x83\x8E");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>{"山田 太郎"}) << run.log;
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_EQ(pages.size(), 4u) << run.log;
    for (int page : {1, 2, 3, 4}) EXPECT_EQ(PageOf(run.log, pages[size_t(page - 1)].substr(2)), page) << run.log;

    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    EXPECT_GT(VoiceOnItsPage(run.log, pc::ReadMarks(out / "marks.txt"), audiomatch::CaptureMono(pcm),
                             out / "game.work" / "shiori_001.ogg", "「傘、忘れたの？」")
                  .correlation,
              0.5);

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
