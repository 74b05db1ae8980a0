// The demo game's ゲーム中断 when the interrupted game cannot be saved, under Xvfb with a
// window manager and real X input (xdotool): the game's folder read-only to the user,
// and the user's documents on a full disk. Three pages are read, the system menu's
// "ゲーム中断" is chosen and confirmed: the game's box says the interrupted game could not
// be saved, why and where; the question that follows opens on "no", which stays on the
// same page, and the story reads on; F1's quick save fails there too and its box says
// why and where; the second ゲーム中断 "yes" leaves without the save and the title comes
// back. Each failure is one line of the system log, the task list keeps
// no resume task for a save that is not there, and nothing is left half-written in the
// game's folder. Fails where Xvfb, openbox, xdotool, setpriv or unshare is not
// installed, or where no file system can be mounted for the full disk.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "unwritable_home.h"

namespace {

using namespace xvfb;
using namespace unwritablehome;

// The lines of a text that hold a piece.
size_t LinesWith(const std::string& text, const std::string& piece) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(piece) != std::string::npos;
    return n;
}

// One case played through (its failures returning from here, the next case still played).
void Play(const Case& c, const std::string& why) {
    const fs::path out = playerrun::DemoRunFolder(c.prefix, playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const std::string under = c.prepare(out);
    // The name entry after the first page types 山田 太郎 with real keys.
    const std::string family = "\xE5\xB1\xB1\xE7\x94\xB0", given = "\xE5\xA4\xAA\xE9\x83\x8E";
    const fs::path session = playerrun::WriteNamesSession(out, family + given);
    // The global save fails there too: its box is answered first.
    ::setenv("QLIB_CHECK_SHOWN_BOX", platform::Cp932ToUtf8("グローバルセーブデータを保存できませんでした").c_str(), 1);
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game",
                            "--input real --pages 1 --limit 30000 --family " + family + " --given " + given +
                                " --route "
                                "shown_box,story:3,abort_menu,abort_unsaved:stay,story:4,qsave_failed,"
                                "abort_menu,abort_unsaved:leave,title_again,terminate",
                            playerrun::InSession(session) + under, playerrun::kStartNewGame);
    ::unsetenv("QLIB_CHECK_SHOWN_BOX");
    const std::string listing = c.listing(out);
    ASSERT_NE(run.output.find("session: keys for the names"), std::string::npos) << run.output;
    EXPECT_TRUE(run.code == 0 || run.code == 128 + SIGTERM) << run.code << "\n" << run.output;
    for (const char* done : {"done: story:3", "done: abort_unsaved:stay", "done: story:4", "done: qsave_failed",
                             "done: abort_unsaved:leave", "done: title_again"})
        EXPECT_EQ(playerrun::LogLines(run.log, done).size(), 1u) << done << "\n" << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "done: abort_menu").size(), 2u) << run.log;

    // Both times the box named the cause and the folder of the interrupted game.
    const fs::path autosave = GameFolder(out / "home") / "AUTOSAVE";
    const std::string told =
        "中断したゲームをセーブできませんでした。" + why + platform::Utf8ToCp932(autosave.string());
    const fs::path quick = GameFolder(out / "home") / "QUICKSAVE";
    const std::string quickTold =
        "クイックセーブデータ 1番にセーブできませんでした。" + why + platform::Utf8ToCp932(quick.string());
    EXPECT_EQ(playerrun::LogLines(run.log, "box "), (std::vector<std::string>{told, quickTold, told})) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "quick save failed on ").size(), 1u) << run.log;
    // The question opened on "no"; "no" stayed on the page the abort left.
    EXPECT_EQ(playerrun::LogLines(run.log, "focus "), (std::vector<std::string>{"no", "no"})) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "stayed on ").size(), 1u) << run.log;
    EXPECT_EQ(playerrun::LogLines(run.log, "left unsaved").size(), 1u) << run.log;
    // No resume task for an interrupted game that is not on disk.
    EXPECT_EQ(playerrun::LogLines(run.log, "resume tasks: "), (std::vector<std::string>{"0", "0"})) << run.log;
    for (const char* shot :
         {"abort_unsaved_box", "abort_unsaved_question", "abort_unsaved_stayed", "qsave_failed_box", "title_again"})
        EXPECT_TRUE(fs::exists(out / (std::string(shot) + "_window.png"))) << shot;

    // One line of the system log for each failure, with the cause and the folder on it.
    const std::string systemLog = platform::Utf8ToCp932(SystemLogs(out / "home"));
    EXPECT_EQ(LinesWith(systemLog, "中断したゲームをセーブできませんでした。"), 2u) << systemLog;
    EXPECT_EQ(LinesWith(systemLog, "中断したゲームをセーブできませんでした。" + why + " " +
                                       platform::Utf8ToCp932(autosave.string())),
              2u)
        << systemLog;
    EXPECT_EQ(LinesWith(systemLog, "クイックセーブデータ 1番にセーブできませんでした。" + why + " " +
                                       platform::Utf8ToCp932(quick.string())),
              1u)
        << systemLog;
    // The desktop lists no interrupted game.
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "recently-used.xbel") {
            EXPECT_EQ(ReadAll(e->path()).find("load_abortdata"), std::string::npos) << e->path();
        }
    // Nothing half-written in the game's folder.
    for (const std::string& name : Names(listing)) EXPECT_EQ(name.back(), '/') << name;

    if (!::testing::Test::HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

TEST(XvfbDemoAbortSave, AnInterruptedGameThatCannotBeSavedIsToldAndLeftOnlyWhenThePlayerSaysSoWithRealXInput) {
    ASSERT_TRUE(OnPath("setpriv")) << "setpriv not installed";
    ASSERT_TRUE(OnPath("unshare")) << "unshare not installed";
    const Case readOnly{"the game's folder read-only", "qlib_xvfb_demo_abort_readonly_", ReadOnlyFolder,
                        ReadOnlyListing};
    const Case fullDisk{"the documents on a full disk", "qlib_xvfb_demo_abort_full_", FullDisk, FullDiskListing};
    {
        SCOPED_TRACE(readOnly.what);
        Play(readOnly, "セーブデータのフォルダに書き込む権限がありません。");
    }
    {
        SCOPED_TRACE(fullDisk.what);
        Play(fullDisk, "ディスクの空き容量が足りません。");
    }
}

}  // namespace
