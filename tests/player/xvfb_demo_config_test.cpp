// The demo game in a real X server (Xvfb), played through its menu bar: on the third page
// the configuration is opened from the game menu and the text speed changed, then the
// sheet's sound page from the sound menu, and the sound muted and unmuted from it; on
// the fifth page a quick save goes into the first slot from the save menu; two pages later
// the load menu's quick-load submenu offers that slot with its date and loads it, and the
// story goes on from the saved page to its ending. Screenshots (the open menus with the
// bar, the sheet's pages, the quick-save notice, the loaded page) are compared with the
// approved pictures in tests/data/approved/demo_config/, and the captured audio shows the
// music gone while muted. Skipped where Xvfb is not installed.
// (The music volume's slider is left alone: the dialogs' sliders do not take the synthetic
// pointer presses of the test's X server.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approval.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace {

using namespace xvfb;
namespace pc = playercheck;

constexpr int32_t kWidth = 800, kHeight = 600;

TEST(XvfbDemoConfig, SettingsAndQuickSaveAndLoadThroughTheMenuBar) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_config_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        "--pages 1 --route story:3,settings,volume,story:5,menu_qsave,story:7,menu_qload,story,title_again,quit", "",
        playerrun::kStartNewGame);
    ASSERT_EQ(run.code, 0) << run.output;

    // The settings as stored after each sheet closed with OK.
    EXPECT_EQ(playerrun::LogLines(run.log, "text_speed "), std::vector<std::string>{"normal"}) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "mute "), (std::vector<std::string>{"1", "0"})) << run.log;

    // The quick save offered for loading with its date, and the load back on its page.
    const std::vector<std::string> saved = playerrun::LogLines(run.log, "quick saved ");
    const std::vector<std::string> loaded = playerrun::LogLines(run.log, "quick loaded ");
    ASSERT_EQ(saved.size(), 1u) << run.log;
    EXPECT_EQ(loaded, saved) << run.log;
    const std::vector<std::string> slot = playerrun::LogLines(run.log, "quick-load slot ");
    ASSERT_EQ(slot.size(), 1u) << run.log;
    EXPECT_EQ(slot[0].rfind("no. 1    [20", 0), 0u) << slot[0];
    const std::vector<std::string> pages = playerrun::LogLines(run.log, "page ");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().substr(pages.back().find(' ') + 1), "―― おわり ――");

    // The music a second before the menus were opened and after a second and a half of
    // the mute.
    pc::Pcm pcm;
    ASSERT_TRUE(pc::ReadDiskAudio(run.audio, &pcm));
    const pc::Marks marks = pc::ReadMarks(out / "marks.txt");
    ASSERT_TRUE(marks.count("volume_before") && marks.count("volume_after")) << run.log;
    const size_t before = marks.at("volume_before"), after = marks.at("volume_after");
    const double levelBefore = pc::LevelDb(pcm, before - pc::Frames(1.0), before);
    const double levelAfter = pc::LevelDb(pcm, after - pc::Frames(1.0), after);
    EXPECT_GT(levelBefore, -40.0);
    EXPECT_LT(levelAfter, levelBefore - 30.0) << levelBefore << " " << levelAfter;

    // The pictures. The menus and dialogs are drawn with the system's fonts; the story's
    // text too. Menu shots are the whole window, the bar included.
    // (The quick-load menu shows the save's date, which changes with every run: its
    // entry was checked in the log above.)
    for (const char* name : {"config_menu", "volume_menu", "mute_menu", "qsave_menu"}) {
        std::error_code ec;
        fs::copy_file(out / (std::string(name) + "_menus.png"), out / (std::string(name) + "_bar_window.png"),
                      fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << name;
    }
    const fs::path approved = approval::ApprovedFolder("demo_config");
    const RECT textWindow{0, 390, kWidth, kHeight};
    const RECT everything{0, 0, kWidth, kHeight + 40};
    for (const char* name : {"config_menu_bar", "volume_menu_bar", "mute_menu_bar", "qsave_menu_bar"})
        approval::CheckShot(out, approved, name, {0, {everything}});
    for (const char* name : {"config_view", "config_sound"})
        approval::CheckShot(out, approved, name, {0, {RECT{150, 100, 650, 500}, textWindow}});
    // (qsave_done holds the notice as it fades: not compared.)
    LoadCapture(out, "qload_done_", kWidth, kHeight);
    approval::CheckShot(out, approved, "qload_done", {0, {textWindow}});

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
