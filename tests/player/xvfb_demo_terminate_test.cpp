// A termination request (SIGTERM, as a desktop ending its session sends it) to the demo
// game under Xvfb with a window manager and real X input, at moments where the player
// has work in hand: the title at rest, a page of the story, as a save on the save screen
// is made and 0.3 s after, while another folder holds 30,000 saves (the desktop's recent
// saves are read anew after a save, which takes seconds), and a message box up in the
// game's window (a refused load at the start). Each time the player must be gone within one second of
// the request and have written its global save, with nothing half-written beside it.
//
// No frames run while a program ends, so the bound is on the clock: from the moment the
// request is sent (the check writes it into terminate.txt just before) to the moment the
// process has ended (the session's shell notes it as the wait for it returns). One second
// is what the player promises; a run that ends later prints where it stood. The figures
// of each run are printed. Fails where Xvfb, openbox or xdotool is not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/shell/app_class.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

// The most seconds from the request to the end of the process. A sanitizer build's
// process checks its memory for leaks as it exits, which takes about a second more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kEndSeconds = 3.0;
#else
constexpr double kEndSeconds = 1.0;
#endif

// The game's folder of saves and global save under a home, as the player makes it.
fs::path GameFolder(const fs::path& home) {
    return home / "Documents" / "My Games" / platform::Cp932ToUtf8(kAppMaker) / platform::Cp932ToUtf8(kAppProduct);
}

double ReadSeconds(const fs::path& file) {
    std::ifstream in(file);
    double seconds = 0;
    in >> seconds;
    return seconds;
}

struct Moment {
    const char* what;
    const char* prefix;
    const char* route;
    std::string playerArgs;
    const char* shownBox;  // the box shown in the window (QLIB_CHECK_SHOWN_BOX), or null
};

TEST(XvfbDemoTerminate, ATerminationEndsThePlayerWithinASecondWhateverItIsDoing) {
    const Moment moments[] = {
        {"the title", "qlib_xvfb_terminate_title_", "opening,title:rest,terminate", "", nullptr},
        {"a page of the story", "qlib_xvfb_terminate_story_", "story:1,terminate", playerrun::kStartNewGame, nullptr},
        {"as a save on the save screen is made, 30,000 saves in another folder", "qlib_xvfb_terminate_save_",
         "story:1,save,fill_second_folder,terminate_after_save,save", playerrun::kStartNewGame, nullptr},
        {"0.3 s after a save on the save screen, 30,000 saves in another folder", "qlib_xvfb_terminate_saved_",
         "story:1,save,fill_second_folder,terminate_after_save:300,save", playerrun::kStartNewGame, nullptr},
        {"a message box up", "qlib_xvfb_terminate_box_", "shown_box:up,terminate", "load:n00/nowhere/save.sav",
         "ロードできません"},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        const fs::path out = playerrun::DemoRunFolder(m.prefix, playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        const fs::path session = playerrun::WriteOpenboxSession(out);
        // The end of the check's process, on the session's clock.
        const fs::path timed = out / "timed.sh";
        std::ofstream(timed) << "\"$@\"\ncode=$?\ndate +%s.%N >" << playerrun::Quote((out / "ended.txt").string())
                             << "\nexit $code\n";
        if (m.shownBox) ::setenv("QLIB_CHECK_SHOWN_BOX", platform::Cp932ToUtf8(m.shownBox).c_str(), 1);
        const playerrun::Run run = playerrun::RunCheck(
            out, out / "game", std::string("--input real --pages 1 --route ") + m.route,
            playerrun::InSession(session) + "sh " + playerrun::Quote(timed.string()) + " ", m.playerArgs);
        ::unsetenv("QLIB_CHECK_SHOWN_BOX");
        ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
        // The player's own end (0; the save's run stops in the middle of its route, which
        // the check counts as 1) or the termination watch's (143).
        const bool ownEnd = !playerrun::LogLines(run.log, "player exit code 0").empty();
        EXPECT_TRUE(run.code == 128 + SIGTERM || ownEnd) << run.code << "\n" << run.output;
        ASSERT_TRUE(fs::exists(out / "terminate.txt")) << "no request was sent\n" << run.output;
        ASSERT_TRUE(fs::exists(out / "ended.txt")) << run.output;
        const double took = ReadSeconds(out / "ended.txt") - ReadSeconds(out / "terminate.txt");
        std::printf("%s: ended %.3f s after the request (%s)\n", m.what, took,
                    ownEnd ? "its own end" : "the termination watch");
        EXPECT_GT(took, 0.0);
        EXPECT_LT(took, kEndSeconds) << run.output;
        if (std::string(m.route).find("save") != std::string::npos) {
            EXPECT_EQ(playerrun::LogLines(run.log, "filled the second folder: 30000 saves").size(), 1u) << run.log;
        }
        if (m.shownBox) {
            EXPECT_TRUE(fs::exists(out / "shown_box_window.png")) << run.output;
        }

        // The global save is there; nothing half-written beside it.
        const fs::path folder = GameFolder(out / "home");
        EXPECT_TRUE(fs::exists(folder / "gsave.dat")) << folder;
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(out / "home", ec);
             !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
            EXPECT_FALSE(platform::ParseWriterTemporaryName(e->path().filename().string(), nullptr)) << e->path();
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

}  // namespace
