// The demo game's menu bar by keyboard alone, played with real X input: an X server
// (Xvfb) with a window manager (openbox), every key sent through the X server's XTEST
// extension by xdotool (tools/player_check_menubar.h), on the third page of the story:
// Alt, the arrows, Enter, Escape and the letters (two titles share S) act on the bar as a
// desktop's menu bar does, none of them reaches the game, and a menu stays under its
// title while its submenu opens. The window with the bar lit, a menu open and the two
// submenus open is compared with the approved pictures in tests/data/approved/demo_menubar/
// (scripts/approve-player-shots "XvfbDemoMenuBar.*"). A question of the game asked from the
// bar gets the keyboard back once the bar's keys let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approval.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;

TEST(XvfbDemoMenuBar, TheBarsKeysWorkAsOnADesktopAndNeverReachTheGame) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_menubar_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";

    const fs::path session = playerrun::WriteOpenboxSession(out);
    const playerrun::Run run = playerrun::RunCheck(out, game, "--pages 3 --route story:3,menubar_keys,quit",
                                                   playerrun::InSession(session), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_EQ(run.code, 0) << run.output;

    // Every stage, in order, and the page the keys left alone.
    const std::vector<std::string> stages = playerrun::LogLines(run.log, "menubar keys: ");
    const std::vector<std::string> expected = {
        "Alt lights the first title",
        "Down opens its menu",
        "Escape closes the menu, the title lit",
        "Escape leaves the bar",
        "Alt+S lights セーブ",
        "S lights サウンド",
        "Down opens サウンド",
        "Right opens ヘルプ",
        "Left opens サウンド again",
        "Enter mutes",
        "Alt+S",
        "S",
        "Enter opens サウンド",
        "Enter unmutes",
        "Alt+L opens ロード",
        "Down",
        "Right opens the quick loads",
        "Escape closes them",
        "Escape closes ロード",
        "Escape leaves",
        "Alt+V opens 表示",
        "Right opens the screen modes",
        "Alt leaves the bar",
        "the page at rest",
        "done",
    };
    EXPECT_EQ(stages, expected) << run.log;

    // As approved: the whole window, bar included.
    const fs::path approved = approval::ApprovedFolder("demo_menubar");
    const RECT textWindow{0, 390, kWidth, kHeight + 40};  // below the bar's strip
    for (const char* name : {"menubar_lit", "menubar_open", "menubar_quickload", "menubar_screenmode"}) {
        std::error_code ec;
        fs::copy_file(out / (std::string(name) + "_menus.png"), out / (std::string(name) + "_bar_window.png"),
                      fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << name;
        // The bar's strip and the menus hold text of the system's fonts.
        approval::CheckShot(out, approved, std::string(name) + "_bar", {0, {RECT{0, 0, kWidth, 330}, textWindow}});
    }

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A question of the game with the menu bar's keys over it: Alt lights the bar, which
// keeps the keys from the question; a second Alt, or Escape, leaves the bar, and Enter
// then answers the question with the button that had the keyboard before (no arrow key
// first), while the Escape that left the bar never reached the question.
TEST(XvfbDemoMenuBar, AQuestionHasTheKeyboardBackOnceTheBarLetsGo) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_menubar_question_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run run =
        playerrun::RunCheck(out, game, "--pages 3 --route story:3,menubar_question:alt,menubar_question:escape,quit",
                            playerrun::InSession(playerrun::WriteOpenboxSession(out)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    const std::vector<std::string> stages = playerrun::LogLines(run.log, "menubar keys: ");
    std::vector<std::string> expected;
    for (const char* leave :
         {"Alt leaves the bar, the question still up", "Escape leaves the bar, the question still up"})
        expected.insert(expected.end(), {"Alt+G opens ゲーム", "N asks whether to start a new game",
                                         "Alt lights the bar over the question", leave,
                                         "Enter answers the question with いいえ", "the page at rest", "done"});
    EXPECT_EQ(stages, expected) << run.log;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// The same question on a machine too busy to keep up (each frame 100 ms longer): the box
// leaves 600 ms after its answer, fewer frames than the bar's keys are watched for. Enter
// answers it with いいえ, the page staying, and Y, asked again, starts a new game: its
// first page, then the name entry (typed), then the next page.
TEST(XvfbDemoMenuBar, AQuestionFromTheBarIsAnsweredOnAMachineTooBusyToKeepUp) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_menubar_busy_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const std::string family = "\xE5\xB1\xB1\xE7\x94\xB0", given = "\xE5\xA4\xAA\xE9\x83\x8E";  // 山田 太郎
    const playerrun::Run run = playerrun::RunCheck(
        out, game,
        "--input real --frame-pause 100 --pages 0 --family " + family + " --given " + given +
            " --route story:1,menubar_question:escape,menubar_question:yes,story:2,quit",
        playerrun::InSession(playerrun::WriteNamesSession(out, family + given)), playerrun::kStartNewGame);
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "menubar keys: "),
              (std::vector<std::string>{
                  "Alt+G opens ゲーム", "N asks whether to start a new game", "Alt lights the bar over the question",
                  "Escape leaves the bar, the question still up", "Enter answers the question with いいえ",
                  "the page at rest", "done", "Alt+G opens ゲーム", "N asks whether to start a new game",
                  "Y starts a new game", "done"}))
        << run.log;
    // The names were asked for in the new game, which went on to its second page.
    EXPECT_EQ(playerrun::LogLines(run.log, "names "), std::vector<std::string>{"山田 太郎"}) << run.log;
    std::vector<std::string> pages;
    for (const std::string& p : playerrun::LogLines(run.log, "page ")) pages.push_back(p.substr(p.find(' ') + 1));
    EXPECT_EQ(pages, (std::vector<std::string>{"その日は、朝から雲が低かった。", "放課後、急に雨が降り出した。"}))
        << run.log;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace

// The automatic save the story makes before its first choice is on the menu bar at once:
// listed under オートセーブされたデータ, and 最後のオートセーブ can load it.
TEST(XvfbDemoMenuBar, AnAutomaticSaveIsOnTheBarRightAfterItWasMade) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_menubar_auto_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    const fs::path game = out / "game";
    const playerrun::Run run =
        playerrun::RunCheck(out, game, "--route story:choice,menubar_autosaves,quit", "", playerrun::kStartNewGame);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(playerrun::LogLines(run.log, "menubar autosaves: "),
              std::vector<std::string>{"1 listed, the last one enabled"})
        << run.log;
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}
