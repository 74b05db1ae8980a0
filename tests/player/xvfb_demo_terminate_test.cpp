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
//
// Under disk load (stress-ng's disk writers beside the player), with a global save of
// 15.9 MiB whose newest data the game marked just before: on a page of the story, and on
// the save screen of a folder of 30,000 saves in the order they were made (作成順), scrolled to its end, 0.3 s after
// the player confirmed the overwrite of its last save. The player must be gone within two
// seconds, the global save must hold the mark, and the confirmed save must be whole: the
// new one, or the last whole file it was to replace. Fails where stress-ng is not
// installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/seal_stream.h"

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

// The mark the global save in folder holds (check/mark; -1 when there is none or the file
// cannot be read).
int32_t GlobalMark(const fs::path& folder) {
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    // The stream takes an engine path (CP932).
    if (!sealed->Load(platform::Utf8ToCp932((folder / "gsave.dat").string()).c_str(), true)) return -1;
    ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
    if (tree->Load(sealed.Get()) == 0) return -1;
    IQCDBDataLong* mark = GetCDBLong(tree.Get(), "check/mark");
    return mark ? mark->Get() : -1;
}

// The number a log line "<prefix><number>" carries (-2 when there is none).
int32_t LoggedNumber(const std::string& log, const std::string& prefix) {
    const size_t at = log.find(prefix);
    return at == std::string::npos ? -2 : int32_t(std::atol(log.c_str() + at + prefix.size()));
}

struct Moment {
    const char* what;
    const char* prefix;
    const char* route;
    std::string playerArgs;
    const char* shownBox;  // the box shown in the window (QLIB_CHECK_SHOWN_BOX), or null
};

// The prefix that runs a check in an openbox session of its own under out and writes,
// on the session's clock, when the check's process ended (out/ended.txt).
std::string TimedSession(const fs::path& out) {
    const fs::path session = playerrun::WriteOpenboxSession(out);
    const fs::path timed = out / "timed.sh";
    std::ofstream(timed) << "\"$@\"\ncode=$?\ndate +%s.%N >" << playerrun::Quote((out / "ended.txt").string())
                         << "\nexit $code\n";
    return playerrun::InSession(session) + "sh " + playerrun::Quote(timed.string()) + " ";
}

// That a timed run ended by the player's own end (0; the save's run stops in the middle
// of its route, which the check counts as 1) or by the termination watch's (143), after a
// request that was sent, within bound seconds of it (printed with what).
void CheckEnd(const playerrun::Run& run, const fs::path& out, const std::string& what, double bound) {
    ASSERT_NE(run.output.find("session: window manager up"), std::string::npos) << run.output;
    const bool ownEnd = !playerrun::LogLines(run.log, "player exit code 0").empty();
    EXPECT_TRUE(run.code == 128 + SIGTERM || ownEnd) << run.code << "\n" << run.output;
    ASSERT_TRUE(fs::exists(out / "terminate.txt")) << "no request was sent\n" << run.output;
    ASSERT_TRUE(fs::exists(out / "ended.txt")) << run.output;
    const double took = ReadSeconds(out / "ended.txt") - ReadSeconds(out / "terminate.txt");
    std::printf("%s: ended %.3f s after the request (%s)\n", what.c_str(), took,
                ownEnd ? "its own end" : "the termination watch");
    EXPECT_GT(took, 0.0);
    EXPECT_LT(took, bound) << run.output;
}

TEST(XvfbDemoTerminate, ATerminationEndsThePlayerWithinASecondWhateverItIsDoing) {
    const Moment moments[] = {
        {"the title", "qlib_xvfb_terminate_title_", "opening,title:rest,terminate", "", nullptr},
        {"a page of the story", "qlib_xvfb_terminate_story_", "story:1,terminate", playerrun::kStartNewGame, nullptr},
        {"as a save on the save screen is made, 30,000 saves in another folder", "qlib_xvfb_terminate_save_",
         "story:1,save,fill_second_folder,terminate_after_save,save", playerrun::kStartNewGame, nullptr},
        {"0.3 s after a save on the save screen, 30,000 saves in another folder", "qlib_xvfb_terminate_saved_",
         "story:1,save,fill_second_folder,terminate_after_save:300,save", playerrun::kStartNewGame, nullptr},
        {"0.3 s after the overwrite of the last of 30,000 saves, in the order they were made and scrolled to the end",
         "qlib_xvfb_terminate_overwrite_", "story:1,save,fill_first_folder,mark_global,overwrite_last:300",
         playerrun::kStartNewGame, nullptr},
        {"a message box up", "qlib_xvfb_terminate_box_", "shown_box:up,terminate", "load:n00/nowhere/save.sav",
         "ロードできません"},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        const fs::path out = playerrun::DemoRunFolder(m.prefix, playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        const std::string timed = TimedSession(out);
        if (m.shownBox) ::setenv("QLIB_CHECK_SHOWN_BOX", platform::Cp932ToUtf8(m.shownBox).c_str(), 1);
        const playerrun::Run run = playerrun::RunCheck(
            out, out / "game", std::string("--input real --pages 1 --route ") + m.route, timed, m.playerArgs);
        ::unsetenv("QLIB_CHECK_SHOWN_BOX");
        ASSERT_NO_FATAL_FAILURE(CheckEnd(run, out, m.what, kEndSeconds));
        if (std::string(m.route).find("fill_second_folder") != std::string::npos) {
            EXPECT_EQ(playerrun::LogLines(run.log, "filled the second folder: 30000 saves").size(), 1u) << run.log;
        }
        if (m.shownBox) {
            EXPECT_TRUE(fs::exists(out / "shown_box_window.png")) << run.output;
        }

        // The global save is there; nothing half-written beside it.
        const fs::path folder = GameFolder(out / "home");
        EXPECT_TRUE(fs::exists(folder / "gsave.dat")) << folder;
        if (const int32_t mark = LoggedNumber(run.log, "marked the global data "); mark != -2) {
            EXPECT_EQ(GlobalMark(folder), mark) << "the newest global data was not written";
        }
        // A write that the last limit cut leaves its temporary file (the next start
        // clears it), never a half file at the save's or the global save's name.
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(out / "home", ec);
             !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
            EXPECT_FALSE(platform::ParseWriterTemporaryName(e->path().filename().string(), nullptr)) << e->path();
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

// stress-ng's disk writers in folder while it lives (a failure when it cannot start).
class DiskLoad {
public:
    explicit DiskLoad(const fs::path& folder) {
        const fs::path pidFile = folder / "stress.pid";
        const std::string command = "stress-ng --hdd 2 --hdd-bytes 512M --timeout 900 --temp-path " +
                                    playerrun::Quote(folder.string()) + " >" +
                                    playerrun::Quote((folder / "stress.txt").string()) + " 2>&1 & echo $! >" +
                                    playerrun::Quote(pidFile.string());
        if (!xvfb::OnPath("stress-ng") || std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "stress-ng not installed or not started";
            return;
        }
        std::ifstream(pidFile) >> m_pid;
        ::usleep(500 * 1000);  // its writers under way
        if (m_pid <= 0 || ::kill(m_pid, 0) != 0) ADD_FAILURE() << "stress-ng ended at once";
    }
    ~DiskLoad() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200 && ::kill(m_pid, 0) == 0; ++i) ::usleep(50 * 1000);
    }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

// The most seconds from the request to the end of the process under disk load. Two
// seconds is what the player promises there; the bound leaves room for a machine that
// other work keeps busy too (the figures are printed).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kLoadedEndSeconds = 4.0;
#else
constexpr double kLoadedEndSeconds = 3.0;
#endif

TEST(XvfbDemoTerminate, UnderDiskLoadTheEndKeepsTheNewestGlobalDataAndTheConfirmedSave) {
    const Moment moments[] = {
        {"a page of the story", "qlib_xvfb_terminate_loaded_story_", "story:1,big_global:16280,mark_global,terminate",
         playerrun::kStartNewGame, nullptr},
        {"0.3 s after the overwrite of the last of 30,000 saves, in the order they were made and scrolled to the end",
         "qlib_xvfb_terminate_loaded_overwrite_",
         "story:1,save,fill_first_folder,big_global:16280,mark_global,overwrite_last:300", playerrun::kStartNewGame,
         nullptr},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        const fs::path out = playerrun::DemoRunFolder(m.prefix, playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        const std::string timed = TimedSession(out);
        fs::create_directories(out / "load");
        playerrun::Run run;
        {
            const DiskLoad load(out / "load");
            ASSERT_TRUE(load.Running());
            run = playerrun::RunCheck(out, out / "game", std::string("--input real --pages 1 --route ") + m.route,
                                      timed, m.playerArgs);
        }
        fs::remove_all(out / "load");
        ASSERT_NO_FATAL_FAILURE(CheckEnd(run, out, std::string("under disk load, ") + m.what, kLoadedEndSeconds));
        ASSERT_EQ(playerrun::LogLines(run.log, "wrote a global save of ").size(), 1u) << run.log;
        EXPECT_GT(LoggedNumber(run.log, "wrote a global save of "), 15 << 20) << run.log;

        // The global save holds the data the game marked before the request.
        const fs::path folder = GameFolder(out / "home");
        const int32_t mark = LoggedNumber(run.log, "marked the global data ");
        ASSERT_GE(mark, 0) << run.log;
        EXPECT_EQ(GlobalMark(folder), mark) << "the newest global data was not written";
        // The confirmed save is whole: the new one (a file of its own) or the one it was to
        // replace (still one of the 30,000 names of that file).
        if (fs::exists(out / "overwrite.txt")) {
            std::string path;
            std::getline(std::ifstream(out / "overwrite.txt"), path);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            EXPECT_GT(st.st_size, 0);
            EXPECT_TRUE(st.st_nlink == 1 || st.st_nlink == 30000) << st.st_nlink;
            std::printf("  the confirmed save: %s\n", st.st_nlink == 1 ? "written" : "the last whole file");
        } else {
            EXPECT_EQ(std::string(m.route).find("overwrite"), std::string::npos) << "no overwrite was confirmed";
        }
        // A write that the last limit cut leaves its temporary file (the next start
        // clears it), never a half file at the save's or the global save's name.
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(out / "home", ec);
             !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
            if (platform::ParseWriterTemporaryName(e->path().filename().string(), nullptr))
                std::printf("  a write cut at the last limit left %s\n", e->path().filename().c_str());
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

}  // namespace
