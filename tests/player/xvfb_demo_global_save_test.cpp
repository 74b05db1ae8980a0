// The demo game played by a user whose global save cannot be written, under Xvfb with a
// window manager and real X input (xdotool): the game's folder read-only to the user, and
// the user's documents on a full disk. A new game starts, the box that says the global
// save could not be written comes up in the game's window while the game's frames go on,
// Enter answers it, the first page is read, the system menu's "ゲーム中断" (whose save of
// the interrupted game fails there too, told and left without) brings the title back,
// and a termination request then ends the player within a few hundred
// frames. Nothing is left half-written in the game's folder. Fails where Xvfb, openbox,
// xdotool, setpriv or unshare is not installed, or where no file system can be mounted
// for the full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/app_class.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"
#include "unwritable_home.h"

namespace {

using namespace xvfb;
using namespace unwritablehome;

constexpr int32_t kWidth = 800, kHeight = 600;

// The line of a text (lines end at any CR or LF) that holds piece; empty when none does.
std::string LineWith(const std::string& text, const std::string& piece) {
    const size_t at = text.find(piece);
    if (at == std::string::npos) return {};
    const size_t start = text.find_last_of("\r\n", at) + 1;  // 0 when it is the first line
    return text.substr(start, text.find_first_of("\r\n", at) - start);
}

// One case played through (its failures returning from here, the next case still played);
// why is the cause the box gives.
void Play(const Case& c, const std::string& why) {
    const std::string failed = platform::Cp932ToUtf8("グローバルセーブデータを保存できませんでした");
    const fs::path out = playerrun::DemoRunFolder(c.prefix, playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    const std::string under = c.prepare(out);
    const fs::path session = playerrun::WriteOpenboxSession(out);
    // The box is shown as the player shows it, for the run's Enter to answer.
    ::setenv("QLIB_CHECK_SHOWN_BOX", failed.c_str(), 1);
    const playerrun::Run run =
        playerrun::RunCheck(out, out / "game",
                            "--input real --pages 1 --limit 20000 --route "
                            "shown_box,story:1,abort_menu,abort_unsaved:leave,title_again,terminate",
                            playerrun::InSession(session) + under, playerrun::kStartNewGame);
    ::unsetenv("QLIB_CHECK_SHOWN_BOX");
    const std::string listing = c.listing(out);
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    // The termination ends the run through its frames (the player's code, 0) or through
    // the termination watch (143); the run gives up (3) when the player goes on.
    EXPECT_TRUE(run.code == 0 || run.code == 128 + SIGTERM) << run.code << "\n" << run.output;

    // The box, once, naming the cause and the file; answered; the frames went on while it
    // was up.
    const std::string box =
        "shown message box \"" + platform::Cp932ToUtf8("エラー") + "\": " + failed +
        platform::Cp932ToUtf8("。\n" + why + "\n既読の記録や文字速度・音量などの設定は保存されません。\n") +
        (GameFolder(out / "home") / "gsave.dat").string() + "\n";
    const size_t at = run.output.find(box);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("shown message box", at + 1), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("answered message box"), std::string::npos) << run.output;
    const std::vector<std::string> up = playerrun::LogLines(run.log, "shown box up for ");
    ASSERT_EQ(up.size(), 1u) << run.log;
    EXPECT_GE(std::atoi(up[0].c_str()), 30) << run.log;

    // Played on, back at the title, then ended by the termination.
    EXPECT_EQ(playerrun::LogLines(run.log, "page ").size(), 1u) << run.log;
    for (const char* done : {"done: shown_box", "done: story:1", "done: abort_menu", "done: abort_unsaved:leave",
                             "done: title_again", "terminate"})
        EXPECT_EQ(playerrun::LogLines(run.log, done).size(), 1u) << done << "\n" << run.log;

    // The box drawn in the game's window over its picture; the title without it.
    ref_ptr<IQBg> shownBack = LoadPng(out / "shown_box_backbuffer.png");
    ref_ptr<IQBg> shownWindow = LoadPng(out / "shown_box_window.png");
    ASSERT_TRUE(shownBack && shownWindow) << "the box's capture is missing";
    EXPECT_GT(Differences(shownBack.Get(), shownWindow.Get()), 10000u);
    LoadCapture(out, "title_again_", kWidth, kHeight);

    // The system log keeps the box; nothing half-written in the game's folder.
    std::string systemLog;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") systemLog += ReadAll(e->path());
    EXPECT_NE(systemLog.find(failed), std::string::npos) << systemLog;
    // One line for the box of four lines, with the cause and the file on it.
    const std::string line = LineWith(systemLog, failed);
    EXPECT_NE(line.find(platform::Cp932ToUtf8(why)), std::string::npos) << systemLog;
    EXPECT_NE(line.find(platform::Cp932ToUtf8("既読の記録")), std::string::npos) << systemLog;
    EXPECT_NE(line.find((GameFolder(out / "home") / "gsave.dat").string()), std::string::npos) << systemLog;
    for (const std::string& name : Names(listing)) EXPECT_EQ(name.back(), '/') << name;

    if (!::testing::Test::HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

TEST(XvfbDemoGlobalSave, AGlobalSaveThatCannotBeWrittenIsAnsweredAndPlayedToTheTitleWithRealXInput) {
    ASSERT_TRUE(OnPath("setpriv")) << "setpriv not installed";
    ASSERT_TRUE(OnPath("unshare")) << "unshare not installed";
    const struct {
        Case c;
        const char* why;
    } cases[] = {
        {{"the game's folder read-only", "qlib_xvfb_demo_gsave_readonly_", ReadOnlyFolder, ReadOnlyListing},
         "セーブデータのフォルダに書き込む権限がありません。"},
        {{"the documents on a full disk", "qlib_xvfb_demo_gsave_full_", FullDisk, FullDiskListing},
         "ディスクの空き容量が足りません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c.what);
        Play(c.c, c.why);
    }
}

}  // namespace
