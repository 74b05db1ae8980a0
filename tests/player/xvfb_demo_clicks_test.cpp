// Clicks with real X input, each of which must be taken: an X server (Xvfb) with a
// window manager (openbox), every click and key sent through the server's XTEST
// extension by xdotool (tools/player_check --input real, its step "clicks"), each click
// an instant one (the press and the release back to back, in one frame of the player),
// but the clicks during the system menu's fade, which are held as a person holds them
// (xdotool's mousedown, a pause, its mouseup), for each hold of a table.
// Each case runs many times, half of them at once (right after what comes before it)
// and half after a pause: the name dialog's OK right after the names that enable it
// are typed, the dialog's キャンセル from elsewhere, a game's button right after the
// menu bar is left with Escape twice, and a game's button from elsewhere. The game's
// button is the text window's MENU on a page and ロード on the title. Skipped where
// Xvfb is not installed; fails when the window manager or xdotool is missing
// (scripts/install-deps --tests installs them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int32_t kWidth = 800, kHeight = 600;

// The session's keys type the names the step types (UTF-8): 山田 太郎.
fs::path WriteSession(const fs::path& out) {
    return playerrun::WriteNamesSession(out, "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E");
}

// Runs the step on the screen the route leaves; every click of every case is taken, the
// first ones' captures show what they brought, and nothing is logged lost.
void ExpectEveryClickTaken(const fs::path& out, const playerrun::Run& run, int trials,
                           const std::vector<std::string>& cases) {
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    const std::string all = std::to_string(trials) + " of " + std::to_string(trials) + " taken";
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(playerrun::LogLines(run.log, "clicks " + c + " at once: "), std::vector<std::string>{all}) << run.log;
        EXPECT_EQ(playerrun::LogLines(run.log, "clicks " + c + " after a pause: "), std::vector<std::string>{all})
            << run.log;
        // The dialog is drawn over the game's picture, in the window alone.
        for (const char* first : {"_0_", "_1_"}) {
            const std::string name = "clicks_" + c + first;
            if (c == "names" || c == "dialog") {
                ref_ptr<IQBg> window = LoadPng(out / (name + "window.png"));
                ASSERT_TRUE(window) << name;
                EXPECT_EQ(window->GetSizePtr()->cx, kWidth) << name;
            } else {
                LoadCapture(out, name, kWidth, kHeight);
            }
        }
    }
    EXPECT_TRUE(playerrun::LogLines(run.log, "clicks: lost ").empty()) << run.log;
    EXPECT_EQ(run.code, 0) << run.output;
}

// On the story's second page: the name dialog over it, and the text window's MENU
// (which opens the system menu, closed again with Escape), also while the system menu
// fades out after Escape or its 閉じる, held for each of the holds below: the release
// comes during the fade or after it.
TEST(XvfbDemoClicks, EveryClickOnAPageIsTakenAtOnceAndAfterAPause) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_clicks_page_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const std::vector<std::string> cases = {"names", "dialog", "bar", "sprite", "fade"};
    // Milliseconds between the press and the release of a click during the fade (which
    // lasts 150 ms): an instant click, then clicks as people make them.
    const std::vector<int> holds = {0, 50, 150, 400};
    std::string holdList;
    for (int h : holds) holdList += (holdList.empty() ? "" : "+") + std::to_string(h);
    constexpr int kTrials = 24;  // each hold three times at once and three times after a pause
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game",
                            "--input real --pages 2 --limit 120000 --route story:2,clicks:" + std::to_string(kTrials) +
                                ":names+dialog+bar+sprite+fade:" + holdList + ",quit",
                            playerrun::InSession(WriteSession(out)), playerrun::kStartNewGame);
    ExpectEveryClickTaken(out, run, kTrials, cases);
    const std::string perHold = std::to_string(2 * kTrials / int(holds.size()));
    for (int h : holds)
        EXPECT_EQ(playerrun::LogLines(run.log, "clicks fade held " + std::to_string(h) + " ms: "),
                  std::vector<std::string>{perHold + " of " + perHold + " taken"})
            << run.log;
    EXPECT_TRUE(fs::exists(out / "clicks_names_typed_window.png"));
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// On the title: its ロード, which ends the title for the load screen (left again with
// Escape), right after the menu bar and from elsewhere.
TEST(XvfbDemoClicks, EveryClickOnTheTitlesLoadButtonIsTaken) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_clicks_title_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const playerrun::Run run = playerrun::RunCheck(
        out, out / "game", "--input real --limit 80000 --route opening,title:rest,clicks:5:bar+sprite,quit",
        playerrun::InSession(WriteSession(out)));
    ExpectEveryClickTaken(out, run, 5, {"bar", "sprite"});
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

// A right click on a save right after its screen's question was answered with Escape,
// the pointer resting where the double click that asked it was: the save's menu opens
// over the screen, which stays, for a right press held as a person holds it and for a
// quick one. The save screen first (on a page with a save, whose overwrite is asked),
// then the load screen from the title of the next start, on that save.
TEST(XvfbDemoClicks, ARightClickOnASaveAfterItsQuestionOpensTheSavesMenu) {
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_clicks_pointed_", playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    struct Case {
        const char* screen;
        std::string route;
        const char* start;
        const char* rows;  // the save's menu
    };
    const Case cases[] = {
        {"save", "--pages 1 --route story:1,save,pointed:save,quit", playerrun::kStartNewGame,
         "セーブする 削除 名前の変更 セーブ画面閉じる"},
        {"load", "--pages 0 --route opening,title:rest,pointed:load,quit", "",
         "ロードする 削除 名前の変更 ロード画面閉じる"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const playerrun::Run run = playerrun::RunCheck(out, out / "game", "--input real --limit 40000 " + c.route,
                                                       playerrun::InSession(WriteSession(out)), c.start);
        ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
        const std::string menu = std::string("menu ") + c.rows;
        EXPECT_EQ(playerrun::LogLines(run.log, "pointed " + std::string(c.screen) + " held "),
                  (std::vector<std::string>{"120 ms: " + menu, "120 ms: the screen stays", "0 ms: " + menu,
                                            "0 ms: the screen stays"}))
            << run.log;
        EXPECT_EQ(run.code, 0) << run.output;
        for (const char* shot : {"_question_", "_120_", "_0_"})
            LoadCapture(out, "pointed_" + std::string(c.screen) + shot, kWidth, kHeight);
    }
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
