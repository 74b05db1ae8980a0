// The window system going away under the demo game, under Xvfb with openbox and real X
// input: six pages of a fresh run read, the sound muted from the menu bar and the window
// moved by the window manager, then another program destroys the window (xdotool
// windowclose), the X server closes the player's connection (xkill -id, as it does for
// the client of a window the user picks), or the X server itself ends (as a session's
// logout ends it). Each time the player must end as a termination request ends it: by its
// own end (or the termination watch's), with one line in the system log naming the
// cause, the window's new place in the settings, and a global save that the next start,
// in a new X server, shows: the pages read marked read (their skip buttons usable) and
// the sound still muted. Fails where Xvfb, openbox, xdotool or xkill is not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

// The pages the first run reads (it stops on the next one, unread).
constexpr int32_t kPagesRead = 6;

// The skip button's state on each page of a run's log, "1 off 2 off ..." up to page last.
std::string SkipStates(const std::string& log, int32_t last) {
    std::string states;
    for (int32_t page = 1; page <= last; ++page) {
        const std::vector<std::string> lines = playerrun::LogLines(log, "skip " + std::to_string(page) + " ");
        states += (states.empty() ? "" : " ") + std::to_string(page) + " " + (lines.empty() ? "?" : lines.back());
    }
    return states;
}

std::string Expected(const char* state, int32_t last) {
    std::string states;
    for (int32_t page = 1; page <= last; ++page)
        states += (states.empty() ? "" : " ") + std::to_string(page) + " " + state;
    return states;
}

TEST(XvfbDemoXGone, TheWindowOrTheXServerGoingAwayEndsThePlayerWithWhatItKeeps) {
    ASSERT_TRUE(OnPath("xkill")) << "xkill not installed (scripts/install-deps installs it)";
    const std::string closed = platform::Cp932ToUtf8("ウィンドウが他のプログラムによって閉じられたため");
    const std::string lost = platform::Cp932ToUtf8("Xサーバーとの接続が切れたため");
    const struct {
        const char* what;
        const char* prefix;
        const char* how;  // the x_gone step's argument
        const std::string& logged;
    } cases[] = {
        {"another program destroys the window", "qlib_xvfb_x_gone_windowclose_", "windowclose", closed},
        {"the X server closes the player's connection", "qlib_xvfb_x_gone_xkill_", "xkill", lost},
        {"the X server ends", "qlib_xvfb_x_gone_server_", "server", lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = playerrun::DemoRunFolder(c.prefix, playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        // The story's name dialog is typed into with the default names (山田 太郎).
        const std::string session =
            playerrun::InSession(playerrun::WriteNamesSession(out, "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E"));
        const playerrun::Run run =
            playerrun::RunCheck(out, out / "game",
                                "--input real --pages 1 --route story:" + std::to_string(kPagesRead + 1) +
                                    ",mute,move_window:200:150,x_gone:" + c.how,
                                session, playerrun::kStartNewGame);
        ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
        ASSERT_EQ(playerrun::LogLines(run.log, std::string("x gone ") + c.how).size(), 1u) << run.log;
        // The player's own end, or the termination watch's (as after SIGTERM); never
        // Xlib's (status 1, no end written).
        const bool ownEnd = !playerrun::LogLines(run.log, "player exit code 0").empty();
        EXPECT_TRUE(ownEnd || run.code == 128 + SIGTERM) << run.code << "\n" << run.output;
        EXPECT_EQ(SkipStates(run.log, kPagesRead), Expected("off", kPagesRead)) << "a fresh run\n" << run.log;
        EXPECT_EQ(playerrun::LogLines(run.log, "mute 1").size(), 1u) << run.log;

        // One line naming the cause; the window's new place in the settings.
        const fs::path home = out / "home";
        const std::string systemLog = playerrun::FilesNamed(home, "system.log");
        EXPECT_EQ(playerrun::Count(systemLog, c.logged), 1u) << systemLog;
        EXPECT_EQ(playerrun::Count(systemLog, c.logged == closed ? lost : closed), 0u) << systemLog;
        const std::vector<std::string> place = playerrun::LogLines(run.log, "window at ");
        ASSERT_EQ(place.size(), 1u) << run.log;
        // An end the termination watch cut at its limit (a machine too busy to end in
        // time) writes the global save alone, as after SIGTERM.
        const std::string settings = playerrun::FilesNamed(home, "config.cfg");
        if (ownEnd)
            EXPECT_NE(settings.find("pos=" + place[0]), std::string::npos) << place[0] << "\n" << settings;
        else
            std::printf("%s: the termination watch ended the player, the settings not written\n", c.what);
        // The first run's output stays beside the next one's.
        std::error_code ec;
        fs::rename(out / "output.txt", out / "first_output.txt", ec);
        fs::rename(out / "log.txt", out / "first_log.txt", ec);

        // The next start, in a new X server, shows what the first kept.
        const playerrun::Run next = playerrun::RunCheck(
            out, out / "game",
            "--input real --pages 1 --route mute_state,story:" + std::to_string(kPagesRead) + ",quit", session,
            playerrun::kStartNewGame);
        EXPECT_EQ(next.code, 0) << next.output;
        EXPECT_EQ(playerrun::LogLines(next.log, "mute 1").size(), 1u) << "the mute was not kept\n" << next.log;
        EXPECT_EQ(SkipStates(next.log, kPagesRead), Expected("on", kPagesRead)) << "the pages read were not kept\n"
                                                                                << next.log;
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

}  // namespace
