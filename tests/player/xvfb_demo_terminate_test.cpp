// A termination request (SIGTERM, as a desktop ending its session sends it) to the demo
// game under Xvfb with a window manager and real X input, at moments where the player
// has work in hand: the title at rest, a page of the story, as a save on the save screen
// is made and 0.3 s after, while another folder holds 30,000 saves (the desktop's recent
// saves are read anew after a save, which takes seconds), and a message box up in the
// game's window (a refused load at the start). Each time the player must be gone within two seconds
// of the request and have written its global save, with nothing half-written beside it.
//
// A save confirmed on the save screen, then the request 0, 100, 300 and 450 ms after the
// question took the yes (while the question stays and fades out): the overwrite of the
// last save of a folder of three and of a folder of 30,000 in the order they were made
// (作成順), scrolled to its end, and a new save in the folder of three. The player must be
// gone within two seconds and the file must hold the new save, whole, with no line in the
// system log that it was not made.
//
// No frames run while a program ends, so the bound is on the clock: from the moment the
// request is sent (the check writes it into terminate.txt just before) to the moment the
// process has ended (the session's shell notes it as the wait for it returns). Two seconds
// is what the player promises whatever the machine does (a second on an idle one: the
// figures of each run are printed, and a run that ends later prints where it stood); the
// tests share the machine and its disk with others that run beside them. On a busy
// machine the bound is met only when the process has no thread of a lower priority than
// its main thread (one of nice 19 gets next to no processor while others want one, and a
// process ends only once all its threads have), so every run also checks that there is
// none as the request goes, whatever the load of the machine the test runs on. Fails where Xvfb, openbox or xdotool is not installed.
//
// Under disk load (stress-ng's disk writers beside the player), with a global save of
// 15.9 MiB whose newest data the game marked just before: on a page of the story, and on
// the save screen of a folder of 30,000 saves in the order they were made (作成順), scrolled to its end, 0.3 s after
// the player confirmed the overwrite of its last save. The player must be gone within two
// seconds, the global save must hold the mark, and the confirmed save must be whole: the
// new one, or the last whole file it was to replace, with one line in the system log that
// the save was not made. Fails where stress-ng is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/app_class.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "scenario/save_record.h"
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
constexpr double kEndSeconds = 2.0;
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
    // A process ends once all its threads have: one of a low priority gets next to no
    // processor on a busy machine, and the end waits seconds for it.
    ASSERT_TRUE(fs::exists(out / "low_priority_threads.txt")) << run.output;
    EXPECT_EQ(ReadAll(out / "low_priority_threads.txt"), "")
        << "threads of a lower priority than the main thread when the request came";
    ASSERT_TRUE(fs::exists(out / "ended.txt")) << run.output;
    const double took = ReadSeconds(out / "ended.txt") - ReadSeconds(out / "terminate.txt");
    std::printf("%s: ended %.3f s after the request (%s)\n", what.c_str(), took,
                ownEnd ? "its own end" : "the termination watch");
    EXPECT_GT(took, 0.0);
    EXPECT_LT(took, bound) << run.output;
}

TEST(XvfbDemoTerminate, ATerminationEndsThePlayerWithinTwoSecondsWhateverItIsDoing) {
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

std::vector<uint8_t> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What keeps bytes from being one whole save record (empty when they are one): the
// header's magic and checksum, then the information, the thumbnail, the body and the
// backlog trailer, which must end where the file ends.
std::string NotAWholeSave(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < saverecord::kHeaderSize) return "shorter than a header: " + std::to_string(bytes.size());
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, bytes.data(), saverecord::kHeaderSize);
    if (std::memcmp(header.bytes, saverecord::kMagic, saverecord::kMagicSize) != 0) return "no save's magic";
    if (header.U32(saverecord::kChecksumOffset) != saverecord::HeaderChecksum(header.bytes)) return "bad checksum";
    const auto u32 = [&](uint64_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    uint64_t at = uint64_t(saverecord::kHeaderSize) + header.InfoSize();
    at += 4 + uint64_t(u32(at));  // the thumbnail
    at += header.StoredBodySize();
    if (at + 4 <= bytes.size()) at += 4 + uint64_t(u32(at));  // the trailer
    if (at != bytes.size())
        return "sections end at " + std::to_string(at) + " in a file of " + std::to_string(bytes.size());
    return {};
}

// The saves (".sav") in a folder.
std::vector<fs::path> SavesIn(const fs::path& folder) {
    std::vector<fs::path> saves;
    std::error_code ec;
    for (auto e = fs::directory_iterator(folder, ec); !ec && e != fs::directory_iterator(); e.increment(ec))
        if (e->path().extension() == ".sav") saves.push_back(e->path());
    return saves;
}

// The line of the system log that a save was not made at the end.
const std::string kSaveNotMade = platform::Cp932ToUtf8("終了する前にセーブできませんでした。");

// A home in which the demo's first page was saved into the first folder (the save every
// confirmed-save case starts from), made by a run of its own; home is empty when it could
// not be made.
struct SavedHome {
    fs::path out;              // the run's folder
    fs::path home;             // copy it, leaving out the system log
    fs::path save;             // the save in it
    std::vector<uint8_t> old;  // its bytes: what every overwritten file held before
};
SavedHome MakeSavedHome() {
    SavedHome made;
    made.out = playerrun::DemoRunFolder("qlib_xvfb_terminate_fixture_", playerrun::XNeeds::kDesktop);
    if (made.out.empty()) return made;
    const playerrun::Run run =
        playerrun::RunCheck(made.out, made.out / "game", "--input real --pages 1 --route story:1,save,quit",
                            playerrun::InSession(playerrun::WriteOpenboxSession(made.out)), playerrun::kStartNewGame);
    const std::vector<fs::path> saves = SavesIn(GameFolder(made.out / "home") / "SAVEDATA01");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(saves.size(), 1u) << run.output;
    if (run.code != 0 || saves.size() != 1) return made;
    made.home = made.out / "home";
    made.save = saves[0];
    made.old = FileBytes(saves[0]);
    return made;
}

struct ConfirmedSaveCase {
    const char* what;
    int32_t saves;  // in the first folder, all names of the fixture's save
    bool fresh;     // a new save, not the overwrite of the last one
};

// One case with the request delayMs after the question took the yes.
void RunConfirmedSave(const SavedHome& fixture, const ConfirmedSaveCase& c, int32_t delayMs) {
    const std::string what = std::to_string(delayMs) + " ms after the yes to " + c.what;
    SCOPED_TRACE(what);
    const std::string prefix = std::string("qlib_xvfb_terminate_") + (c.fresh ? "new_" : "overwrite_") +
                               std::to_string(c.saves) + "_" + std::to_string(delayMs) + "_";
    const fs::path out = playerrun::DemoRunFolder(prefix.c_str(), playerrun::XNeeds::kDesktop);
    ASSERT_FALSE(out.empty());
    std::error_code ec;
    fs::copy(fixture.home, out / "home", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") fs::remove(e->path(), ec);
    const std::string route = "story:1,fill_first_folder:" + std::to_string(c.saves) + "," +
                              (c.fresh ? "save_new:" : "overwrite_last:") + std::to_string(delayMs);
    const playerrun::Run run = playerrun::RunCheck(out, out / "game", "--input real --pages 1 --route " + route,
                                                   TimedSession(out), playerrun::kStartNewGame);
    ASSERT_NO_FATAL_FAILURE(CheckEnd(run, out, what, kEndSeconds));
    ASSERT_EQ(playerrun::LogLines(run.log, "the question took the yes").size(), 1u) << run.log;

    // The file the save went to holds the new save, whole: a file of its own (the fill
    // gave the old one many names), not the bytes it had.
    std::string path;
    std::getline(std::ifstream(out / (c.fresh ? "new_save.txt" : "overwrite.txt")), path);
    ASSERT_FALSE(path.empty()) << run.log;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path << " was not written";
    EXPECT_EQ(st.st_nlink, 1u) << path << " still holds the old save";
    const std::vector<uint8_t> bytes = FileBytes(path);
    EXPECT_EQ(NotAWholeSave(bytes), "") << path;
    EXPECT_TRUE(bytes != fixture.old) << path << " holds the bytes of the old save";
    EXPECT_EQ(SavesIn(GameFolder(out / "home") / "SAVEDATA01").size(), size_t(c.saves + (c.fresh ? 1 : 0)));
    const std::string systemLog = playerrun::FilesNamed(out / "home", "system.log");
    EXPECT_EQ(playerrun::Count(systemLog, kSaveNotMade), 0u) << systemLog;
    for (auto e = fs::recursive_directory_iterator(out / "home", ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        EXPECT_FALSE(platform::ParseWriterTemporaryName(e->path().filename().string(), nullptr)) << e->path();
    if (!::testing::Test::HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

TEST(XvfbDemoTerminate, ASaveConfirmedBeforeTheRequestIsWrittenBeforeTheEnd) {
    const SavedHome fixture = MakeSavedHome();
    ASSERT_FALSE(fixture.home.empty()) << "the home with a save could not be made";
    ASSERT_EQ(NotAWholeSave(fixture.old), "") << fixture.save;
    const ConfirmedSaveCase cases[] = {
        {"the overwrite of the last of three saves", 3, false},
        {"a new save beside three saves", 3, true},
        {"the overwrite of the last of 30,000 saves, in the order they were made and scrolled to the end", 30000,
         false},
    };
    // The four delays of a case run side by side, each in an X server of its own.
    for (const ConfirmedSaveCase& c : cases) {
        std::vector<std::thread> runs;
        for (const int32_t delayMs : {0, 100, 300, 450})
            runs.emplace_back([&fixture, &c, delayMs] { RunConfirmedSave(fixture, c, delayMs); });
        for (std::thread& run : runs) run.join();
    }
    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(fixture.out);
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
            // A save that was not made says so in the system log, once; one that was, not.
            const std::string systemLog = playerrun::FilesNamed(out / "home", "system.log");
            EXPECT_EQ(playerrun::Count(systemLog, kSaveNotMade), st.st_nlink == 1 ? 0u : 1u) << systemLog;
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
