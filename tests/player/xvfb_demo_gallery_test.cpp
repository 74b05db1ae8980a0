// The demo's gallery end to end: the story is played through the first choice (which
// shows both umbrella pictures and the clearing sky and reads their scenes), then the title's
// gallery button opens the gallery: the picture thumbnail and the scene of that route
// are open, the others closed; the thumbnail opens the viewer, a click shows the second
// variant, Escape leaves it; the first scene tab, the music player's next track, and the
// close button back to the title. Screenshots are compared with the approved pictures in
// tests/data/approved/demo_gallery/, and the captured audio is checked for the first
// track from the moment the gallery opens and for music after the change of track. Each
// scene is replayed from the gallery with real X input under a window manager (openbox
// and xdotool, which scripts/install-deps --tests installs; a run without them fails).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "approval.h"
#include "audio_match.h"
#include "common/demo_story.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace {

using namespace xvfb;
namespace pc = playercheck;

constexpr int32_t kWidth = 800, kHeight = 600;

// What the gallery's lists show after one route of the story from a fresh start ("seen"
// lines of the check: the kind, the letter of the tab, its completion in per cent and a 1
// for each open thumbnail): the pictures and the scenes that route showed, no others.
// The first answer shows both umbrella pictures (one thumbnail with its variant) and the
// clearing sky; the second the run through the rain alone.
std::vector<std::string> SeenOnTheRoute(int choice) {
    if (choice == 1)
        return {"cg K 100 1", "cg T 0 0", "cg H 100 1", "scenes K 100 1", "scenes T 0 0", "scenes H 100 1"};
    return {"cg K 0 0", "cg T 100 1", "cg H 0 0", "scenes K 0 0", "scenes T 100 1", "scenes H 0 0"};
}

TEST(XvfbDemoGallery, SeenPicturesOpenInTheGalleryTheViewerStepsAVariantAndTheMusicRoomPlays) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_gallery_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const fs::path work = out / "game.work";

    // The story and then the gallery: a longer run than the others, so a longer limit.
    const playerrun::Run run = playerrun::RunCheck(
        out, game, "--pages 1 --choice 1 --limit 40000 --route opening,title,story,title_again,gallery,quit");
    ASSERT_EQ(run.code, 0) << run.output;

    // What the gallery showed: the first route's picture set and scene open, the music
    // on its first track, then the next one.
    EXPECT_EQ(playerrun::LogLines(run.log, "seen "), SeenOnTheRoute(1)) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "thumbs "), std::vector<std::string>{"K 1"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "scenes "), std::vector<std::string>{"K 1"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "track "), (std::vector<std::string>{"1", "2"})) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "title after the gallery").size(), 1u) << run.log;

    // Every picture here is our own drawing, but for the music player's title line,
    // which the system's fonts draw while the gallery runs.
    const RECT musicTitle{370, 420, 780, 480};
    for (const char* name : {"gallery", "viewer", "viewer_variant", "gallery_back", "scenes", "music"})
        LoadCapture(out, std::string(name) + "_", kWidth, kHeight);
    const fs::path approved = approval::ApprovedFolder("demo_gallery");
    for (const char* name : {"gallery", "gallery_back", "scenes", "music"})
        approval::CheckShot(out, approved, name, {0, {musicTitle}});
    for (const char* name : {"viewer", "viewer_variant"}) approval::CheckShot(out, approved, name, {0, {}});

    // The audio: the first track from the moment the gallery opened.
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
    const std::vector<float> capture = audiomatch::CaptureMono(pcm);
    // Where the sound starts, searched from the click on the gallery button to the capture
    // of the gallery at rest: a busy machine's frames make that span as long as they take.
    const auto at = [&](const std::string& mark) {
        EXPECT_TRUE(marks.count(mark)) << mark;
        return marks.count(mark) ? double(marks.at(mark)) / pc::kAudioRate : 0.0;
    };
    const std::vector<float> firstTrack = audiomatch::DecodeMono(work / "bgm_rain.ogg", 1.0);
    ASSERT_FALSE(firstTrack.empty()) << "bgm_rain.ogg";
    const auto first = audiomatch::Find(capture, firstTrack, at("gallery_click") - 0.2, at("gallery"));
    EXPECT_GT(first.correlation, 0.5) << "the click at " << at("gallery_click") << " s of the capture, the gallery at "
                                      << at("gallery") << " s";
    // After "next" the music plays on (the next track).
    const size_t music = marks.count("music") ? marks.at("music") : 0;
    EXPECT_GT(pc::LevelDb(pcm, music, music + pc::Frames(1.0)), -40.0);

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The second answer's route alone, from a fresh home: its picture and its scene open and
// nothing else, the clearing sky's scene among the closed ones, since that route never
// shows the sky.
TEST(XvfbDemoGallery, AfterTheOtherRouteOnlyItsPictureAndSceneAreOpen) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_gallery_run_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game", "--pages 0 --choice 2 --route opening,title,story,title_again,gallery,quit");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "choice "), std::vector<std::string>{"2"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "seen "), SeenOnTheRoute(2)) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "thumbs "), std::vector<std::string>{"K 0"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "no thumbnail is open").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "scenes "), std::vector<std::string>{"K 0"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "title after the gallery").size(), 1u) << run.log;
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// Every scene of the gallery replayed with real X input under a window manager (ギャラリー
// → 場面 → a tab's open scene): each plays its own pages, from its first to its last, and
// the gallery comes back after the last; neither the shared part after a branch nor the
// ending comes up. Both routes are read first (the first in a run of its own), so that
// every scene is open. The gallery that comes back shows what it showed before the replay.
TEST(XvfbDemoGallery, EachSceneReplaysItsOwnPagesAndTheGalleryComesBackAfterTheLast) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_replay_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run first = playerrun::RunCheck(out, game, "--pages 0 --choice 1");
    ASSERT_EQ(first.code, 0) << first.output << first.log;

    // The second route's name entry types 山田 太郎 with real keys too.
    const std::string family = "\xE5\xB1\xB1\xE7\x94\xB0", given = "\xE5\xA4\xAA\xE9\x83\x8E";
    std::string route = "opening,title,story,title_again";
    for (const DemoScene& scene : DemoScenes())
        route += ",gallery_scene:" + std::string(1, scene.letter) + ",story,gallery_again";
    const playerrun::Run run =
        playerrun::RunCheck(out, game,
                            "--input real --pages 0 --choice 2 --limit 100000 --family " + family + " --given " +
                                given + " --route " + route + ",gallery_close,quit",
                            playerrun::InSession(playerrun::WriteNamesSession(out, family + given)));
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    // The pages read between the click on a scene and the gallery's return.
    std::map<char, std::vector<std::string>> replayed;
    std::string letters;
    char replaying = 0;
    for (const std::string& line : playerrun::LogLines(run.log, "")) {
        if (line.rfind("replay ", 0) == 0 && line.size() == 8) {
            replaying = line[7];
            letters += replaying;
        } else if (line.rfind("gallery again after ", 0) == 0) {
            replaying = 0;
        } else if (replaying && line.rfind("page ", 0) == 0) {
            replayed[replaying].push_back(line.substr(line.find(' ', 5) + 1));
        }
    }
    std::string expectedLetters;
    for (const DemoScene& scene : DemoScenes()) {
        SCOPED_TRACE(scene.label);
        expectedLetters += scene.letter;
        EXPECT_EQ(replayed[scene.letter], scene.pages) << run.log;
        // The gallery as it was before the replay, below the tabs (the one clicked was lit
        // by the pointer resting on it): its list, its figures and its marks.
        const std::string name(1, scene.letter);
        ref_ptr<IQBg> before = LoadCapture(out, "scenes_" + name + "_", kWidth, kHeight);
        ref_ptr<IQBg> after = LoadCapture(out, "gallery_again_" + name + "_", kWidth, kHeight);
        ASSERT_TRUE(before && after);
        const int32_t belowTheTabs = 64;
        EXPECT_EQ(Differences(before.Get(), after.Get(), belowTheTabs), 0u);
    }
    EXPECT_EQ(letters, expectedLetters) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "gallery again after ").size(), DemoScenes().size()) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "title after the gallery").size(), 1u) << run.log;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
