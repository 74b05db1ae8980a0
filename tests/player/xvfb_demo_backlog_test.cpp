// The backlog in the demo game, played in a real X server (Xvfb) as a user would
// (tools/player_check, route "backlog"): ten pages read, the backlog opened with the
// mouse wheel, the list of pages, scrolled back with the wheel, a page's voice replayed
// with its button (found in SDL's disk audio capture), and the game resumed from that
// page, which is the next page the story shows (where the run ends). Screenshots are compared with the
// approved pictures in tests/data/approved/demo_backlog/. Skipped without Xvfb.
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

// The text after the prefix of the log's first line that starts with it.
std::string FirstLine(const std::string& log, const std::string& prefix) {
    const std::vector<std::string> lines = playerrun::LogLines(log, prefix);
    return lines.empty() ? std::string() : lines.front();
}

TEST(XvfbDemoBacklog, OpensScrollsReplaysAVoiceAndResumesTheStoryFromAnEarlierPage) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_backlog_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const fs::path work = out / "game.work";

    const playerrun::Run run = playerrun::RunCheck(out, game, "--pages 11 --route story:10,backlog,story:11,quit", "",
                                                   playerrun::kStartNewGame);
    ASSERT_EQ(run.code, 0) << run.output;

    // Ten pages read, the backlog, then the story resumed at the page chosen there.
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_EQ(pages.size(), 11u) << run.log;
    const std::string resumed = FirstLine(run.log, "backlog resume ");
    ASSERT_FALSE(resumed.empty()) << run.log;
    EXPECT_EQ(FirstLine(run.log, "page 11 "), resumed) << run.log;
    // An earlier page: one of the ten read before.
    bool earlier = false;
    for (int i = 1; i <= 10; ++i) earlier |= FirstLine(run.log, "page " + std::to_string(i) + " ") == resumed;
    EXPECT_TRUE(earlier) << run.log;

    // The pictures: the one-page mode as opened, the list, the list scrolled back, the
    // resume question, and the page resumed.
    const fs::path approved = approval::ApprovedFolder("demo_backlog");
    const RECT header{0, 0, kWidth, 60}, textWindow{0, 360, kWidth, kHeight}, list{48, 0, 704, kHeight};
    for (const char* name : {"backlog_page", "backlog_list", "backlog_scrolled", "backlog_question", "page11"})
        LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    approval::CheckShot(out, approved, "backlog_page", {0, {header, textWindow}});
    approval::CheckShot(out, approved, "backlog_list", {0, {header, list}});
    approval::CheckShot(out, approved, "backlog_scrolled", {0, {header, list}});
    approval::CheckShot(out, approved, "backlog_question", {0, {header, list}});
    approval::CheckShot(out, approved, "page11", {0, {RECT{0, 390, kWidth, kHeight}}});

    // The replayed voice sounds after its button was clicked: it starts between the click
    // and the frame that found the mixer playing it (the audio captured up to there, and
    // the mixer's next periods), however long the player took to start it.
    const std::string voice = FirstLine(run.log, "backlog replay ");
    ASSERT_FALSE(voice.empty()) << run.log;
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
    ASSERT_TRUE(marks.count("backlog_replay")) << run.log;
    ASSERT_TRUE(marks.count("backlog_voice_heard")) << run.log;
    const std::vector<float> capture = audiomatch::CaptureMono(pcm);
    const std::vector<float> sound = audiomatch::DecodeMono(work / (voice + ".ogg"), 1.0);
    ASSERT_FALSE(sound.empty()) << voice;
    const double clicked = double(marks.at("backlog_replay")) / pc::kAudioRate;
    const double heard = double(marks.at("backlog_voice_heard")) / pc::kAudioRate;
    const audiomatch::Match found = audiomatch::Find(capture, sound, clicked - 0.2, heard + 0.5);
    if (found.correlation <= 0.5) {
        // Where it did sound, if at all, for the failure's message.
        const audiomatch::Match later = audiomatch::Find(capture, sound, clicked, clicked + 10.0);
        ADD_FAILURE() << voice << ": correlation " << found.correlation << " between the click at " << clicked
                      << " s and " << heard << " s, where it was heard; the best match in the 10 s after the click "
                      << later.correlation << " at " << later.seconds << " s";
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
