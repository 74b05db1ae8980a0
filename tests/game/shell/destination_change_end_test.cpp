// A change of save destination ended at many points by a termination request (SIGTERM)
// or a kill (SIGKILL), in a real player process (the player's entry function in a child,
// its frames, its termination watch and its settings file), with a save of one gibibyte
// among the saves: after every end, the settings name a folder that holds every save and
// the newest global save, a request that comes while saves are copied ends the player
// within two seconds, and no end, not even a kill, leaves a temporary copy in the new
// folder (a copy has no name until it is whole). And a change to a folder that holds
// this game's own older global save, in the same real player: its marks are in force
// after the change and at the next start there, and its file is kept and told.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/archive_file.h"
#include "common/read_file.h"
#include "common/temp_folder.h"
#include "game/shell/app_class.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_fakes.h"
#include "game/shell/player_main.h"
#include "platform/glyphs.h"
#include "platform/imgui/ui_context.h"
#include "platform/message_box.h"
#include "platform/profile_file.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "sprite/root_job.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"
#include "storage/seal_stream.h"

namespace {

namespace fs = std::filesystem;

double NowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr off_t kBigBytes = off_t(1) << 30;
const char* const kBigSave = "SAVEDATA01/save202612011230450.sav";
const char* const kSmallSaves[] = {"SAVEDATA01/inf.dat", "SAVEDATA02/save202612011230451.sav",
                                   "AUTOSAVE/auto202612011230452.sav", "QUICKSAVE/qsave01.sav",
                                   "QUICKSAVE/qsave02.sav"};
// The bound a request during a copy must meet: two seconds, with room for a loaded
// machine (the figures measured are printed; an idle machine takes well under one).
constexpr double kRequestBoundSeconds = 4.0;

// What the child tells the parent through shared memory.
struct Shared {
    std::atomic<int> phase{0};    // 1: the run's global data written, 2: the sheet confirmed, 3: the sheet closed
    std::atomic<int> running{0};  // players whose game runs (two players on one folder)
};

// The byte at offset of the big save: its position, so that a block out of place shows.
char BigByte(off_t at) { return char((at >> 20) * 31 + (at & 0xFF)); }

bool WriteBigSave(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(size_t(1) << 20);
    bool ok = true;
    for (off_t at = 0; ok && at < kBigBytes; at += off_t(block.size())) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = BigByte(at + off_t(i));
        ok = ::pwrite(fd, block.data(), block.size(), at) == ssize_t(block.size());
    }
    return ::close(fd) == 0 && ok;
}

// Whether path holds the big save: its size, its bytes at a few places and its time.
bool HoldsBigSave(const std::string& path, const fs::file_time_type& made) {
    std::error_code ec;
    if (fs::last_write_time(path, ec) != made || ec) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size != kBigBytes) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool same = true;
    for (const off_t at : {off_t(0), off_t(123456789), kBigBytes / 2 + 7, kBigBytes - 1}) {
        char c = 0;
        same = same && ::pread(fd, &c, 1, at) == 1 && c == BigByte(at);
    }
    ::close(fd);
    return same;
}

// The global tree of the global save at name (null when there is none or it cannot be read).
ref_ptr<QLibCDBNode> GlobalTreeOf(const std::string& name) {
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    if (!fs::exists(name) || !sealed->Load(name.c_str(), true)) return {};
    ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
    if (tree->Load(sealed.Get()) == 0) return {};
    return tree;
}

// The run number the global save in folder holds (-1: none or unreadable).
int32_t GlobalRun(const std::string& folder) {
    ref_ptr<QLibCDBNode> tree = GlobalTreeOf(folder + "/gsave.dat");
    return tree ? ReadCDBLong(tree.Get(), "check/run") : -1;
}

// The size of the copy the player (process pid) is making in folder (native), 0 when
// none: the file it writes there, which has no name until it is whole where the file
// system makes unnamed files (the process's descriptors show it either way).
off_t CopyUnderWay(pid_t pid, const std::string& folder) {
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd/";
    DIR* dir = ::opendir(descriptors.c_str());
    if (!dir) return 0;
    off_t size = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string link = descriptors + entry->d_name;
        char to[4096];
        const ssize_t n = ::readlink(link.c_str(), to, sizeof to - 1);
        if (n <= 0 || std::string(to, size_t(n)).compare(0, folder.size() + 1, folder + "/") != 0) continue;
        struct stat st {};
        if (::stat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = std::max(size, off_t(st.st_size));
    }
    ::closedir(dir);
    return size;
}

// The temporary files of the player's writers in folder (native).
size_t TemporaryFiles(const std::string& folder) {
    std::error_code ec;
    size_t found = 0;
    for (const auto& e : fs::directory_iterator(folder, ec))
        found += platform::ParseWriterTemporaryName(e.path().filename().string(), nullptr);
    return found;
}

// The settings sheet of the running player, closed as a user changes the save
// destination on its system page: the folder picked (target), OK. False when it was
// cancelled; anything it tells ends the process with 30 (nothing may go wrong).
bool ChangeDestination(const std::string& target) {
    ConfigDialogEnv env = ConfigDialogEnv::FromApp();
    env.createDialog = [](const platform::DialogDesc& desc) {
        auto sheet = std::make_unique<configtest::FakeDialog>(desc);
        sheet->Click(1406);
        sheet->Click(platform::kDialogOk);
        return std::unique_ptr<platform::Dialog>(std::move(sheet));
    };
    env.pickFolder = [target](const std::string&) { return target; };
    env.showError = [](const std::string& text) {
        std::fprintf(stderr, "told: %s\n", platform::Cp932ToUtf8(text).c_str());
        std::_Exit(30);
    };
    AVGConfigDlg sheet(std::move(env));
    sheet.DoModal("system");
    return !sheet.IsCancelled();
}

// The job of the child's player: once the game runs, marks the global data with the run's
// number and writes it, then changes the save destination on the settings sheet (a
// folder picked, OK), then lets the game run a while and ends it.
class ChangeInAFrame : public QLibJob {
public:
    ChangeInAFrame(AppClass* app, int32_t run, std::string target, Shared* shared)
        : m_app(app), m_run(run), m_target(std::move(target)), m_shared(shared) {}
    void Update() override {
        QLibJob::Update();
        AvgScenario* player = m_app->GetPlayer();
        if (!player || !player->GetGlobalCDB()) return;
        if (m_closed) {
            if (++m_framesAfter == 60) m_app->RequestQuit(0);
            return;
        }
        if (m_began) return;
        m_began = true;
        WriteCDBLong(player->GetGlobalCDB(), "check/run", m_run);
        if (QLibFailed(player->SaveGlobalData())) std::_Exit(31);
        m_shared->phase.store(1);
        m_shared->phase.store(2);
        if (!ChangeDestination(m_target)) std::_Exit(32);
        m_shared->phase.store(3);
        m_closed = true;
    }

private:
    AppClass* m_app;
    int32_t m_run;
    std::string m_target;
    Shared* m_shared;
    bool m_began = false, m_closed = false;
    int m_framesAfter = 0;
};

// The job of a child's player that meets a folder holding the game's own older global
// save: once the game runs, the global data with a mark and a value is written, its file
// copied into the folder (and to older, for the parent to compare), the mark dropped, the
// value changed and the data written again; then the save destination changes to the
// folder on the settings sheet. What the player then holds and the boxes it showed are
// written to report; the game runs a while and ends.
class MergeInAFrame : public QLibJob {
public:
    MergeInAFrame(AppClass* app, std::string source, std::string target, std::string older, std::string report,
                  platform::MessageBoxCapture* boxes)
        : m_app(app),
          m_source(std::move(source)),
          m_target(std::move(target)),
          m_older(std::move(older)),
          m_report(std::move(report)),
          m_boxes(boxes) {}
    void Update() override {
        QLibJob::Update();
        AvgScenario* player = m_app->GetPlayer();
        if (!player || !player->GetGlobalCDB()) return;
        if (m_closed) {
            if (++m_framesAfter == 30) m_app->RequestQuit(0);
            return;
        }
        m_closed = true;
        IQCDBNode* global = player->GetGlobalCDB();
        WriteCDBLong(global, "test/seen_cg_only_there", 1);
        WriteCDBLong(global, "labels/story.end", 40);
        WriteCDBLong(global, "flags/route", 1);
        if (QLibFailed(player->SaveGlobalData())) std::_Exit(31);
        std::error_code ec;
        fs::copy_file(m_source + "/gsave.dat", m_target + "/gsave.dat", ec);
        fs::copy_file(m_source + "/gsave.dat", m_older, ec);
        if (ec) std::_Exit(34);
        global->RemoveNode("test");
        WriteCDBLong(global, "labels/story.end", 12);
        WriteCDBLong(global, "flags/route", 2);
        if (QLibFailed(player->SaveGlobalData())) std::_Exit(31);
        m_boxes->Clear();
        // The boxes are recorded, and kept in the system log as the player keeps those it
        // shows.
        platform::MessageBoxSink recorded;
        recorded = platform::SetMessageBoxSink([&recorded](const char* caption, const char* text, void* owner) {
            recorded(caption, text, owner);
            platform::EchoMessageBox(caption, text);
        });
        const bool changed = ChangeDestination(m_target);
        platform::SetMessageBoxSink(std::move(recorded));
        if (!changed) std::_Exit(32);
        std::ofstream report(m_report, std::ios::binary);
        report << "mark " << ReadCDBLong(global, "test/seen_cg_only_there") << "\nread "
               << ReadCDBLong(global, "labels/story.end") << "\nroute " << ReadCDBLong(global, "flags/route") << "\n";
        for (const platform::MessageBoxCapture::Box& box : m_boxes->Boxes()) report << "box " << box.text << '\0';
    }

private:
    AppClass* m_app;
    std::string m_source, m_target, m_older, m_report;
    platform::MessageBoxCapture* m_boxes;
    bool m_closed = false;
    int m_framesAfter = 0;
};

// The job of a child's player that ends it at its first frame with the game running: 0
// when the global data holds the mark the folder's older global save had, 35 otherwise.
class LookForMark : public QLibJob {
public:
    explicit LookForMark(AppClass* app) : m_app(app) {}
    void Update() override {
        QLibJob::Update();
        AvgScenario* player = m_app->GetPlayer();
        if (!player || !player->GetGlobalCDB()) return;
        std::_Exit(ReadCDBLong(player->GetGlobalCDB(), "test/seen_cg_only_there") == 1 ? 0 : 35);
    }

private:
    AppClass* m_app;
};

// The job of one of two players on one save folder: once both games run, at its turn
// (the shared phase) it marks a page of its own as read, writes the global data and
// passes the turn on; once both have written, the player ends (and writes at its end).
class MarkInTurn : public QLibJob {
public:
    MarkInTurn(AppClass* app, Shared* shared, int turn, const char* mark)
        : m_app(app), m_shared(shared), m_turn(turn), m_mark(mark) {}
    void Update() override {
        QLibJob::Update();
        AvgScenario* player = m_app->GetPlayer();
        if (!player || !player->GetGlobalCDB()) return;
        if (!m_running) {
            m_running = true;
            m_shared->running.fetch_add(1);
        }
        if (m_shared->running.load() < 2) return;
        if (!m_written && m_shared->phase.load() == m_turn) {
            WriteCDBLong(player->GetGlobalCDB(), m_mark, 10);
            if (QLibFailed(player->SaveGlobalData())) std::_Exit(31);
            m_written = true;
            m_shared->phase.fetch_add(1);
        }
        if (m_written && !m_quit && m_shared->phase.load() >= 2) {
            m_quit = true;
            m_app->RequestQuit(0);
        }
    }

private:
    AppClass* m_app;
    Shared* m_shared;
    int m_turn;
    const char* m_mark;
    bool m_running = false, m_written = false, m_quit = false;
};

// Where the parent ends the child.
enum class Point { kBeforeTheSheet, kCopy10, kCopy50, kCopy90, kAfterTheBigSave, kAfterTheSheet };
const char* PointName(Point p) {
    switch (p) {
        case Point::kBeforeTheSheet: return "before the sheet";
        case Point::kCopy10: return "a tenth of the big save copied";
        case Point::kCopy50: return "half the big save copied";
        case Point::kCopy90: return "nine tenths of the big save copied";
        case Point::kAfterTheBigSave: return "the big save copied";
        case Point::kAfterTheSheet: return "the sheet closed";
    }
    return "";
}

class DestinationChangeEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qlibtest::WriteArchiveFile(folder.Path("game/data.qac"), {{"title.txt", "game"}}));
        std::ofstream(folder.Path("game/config.org"), std::ios::binary)
            << "[setting]\r\nscreen=window\r\n[game]\r\nscreen=320,240\r\n";
        hooks.gameFolder = folder.Path("game");
        hooks.settingsFolder = folder.Path("settings");
        hooks.instanceFolder = folder.Path("run");
        hooks.dataFolder = folder.Path("data");
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        shared = new (memory) Shared;
    }
    void TearDown() override {
        if (shared) ::munmap(shared, sizeof(Shared));
    }
    std::string Named() {
        return platform::ReadProfileString(folder.Path("settings/config.cfg"), "config", "savedest", "");
    }
    // Runs the player in a child to its end, started calling the hooks' onStarted; what
    // the child ended with (waitpid's status).
    int RunToTheEnd(const std::function<void(AppClass*)>& started) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(120);
            hooks.onStarted = started;
            const char* argv[] = {"player"};
            const int code = RunPlayer(1, argv, hooks);
            platform::EndGlyphWarmUp();
            platform::EndUiGlyphBuild();
            std::_Exit(code);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return status;
    }

    qlibtest::TempFolder folder;
    platform::MessageBoxCapture boxes;
    PlayerHooks hooks;
    Shared* shared = nullptr;
};

TEST_F(DestinationChangeEnd, TheSettingsAlwaysNameAFolderWithEverySaveAndTheNewestGlobalSave) {
    const std::string first = folder.Path("saves0");
    ASSERT_TRUE(WriteBigSave(first + "/" + kBigSave)) << "no room for a save of 1 GiB";
    fs::last_write_time(first + "/" + kBigSave, fs::file_time_type::clock::now() - std::chrono::hours(50));
    const fs::file_time_type made = fs::last_write_time(first + "/" + kBigSave);
    for (const char* f : kSmallSaves) {
        fs::create_directories(fs::path(first + "/" + f).parent_path());
        std::ofstream(first + "/" + f, std::ios::binary) << "the save " << f;
    }
    fs::create_directories(folder.Path("settings"));
    std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary)
        << "[setting]\r\nscreen=window\r\n[config]\r\nsavedest=" << first << "\r\n";

    const struct {
        Point point;
        int signal;
    } ends[] = {
        {Point::kBeforeTheSheet, SIGTERM},  {Point::kCopy10, SIGTERM},          {Point::kCopy50, SIGKILL},
        {Point::kCopy50, SIGTERM},          {Point::kCopy90, SIGKILL},          {Point::kCopy90, SIGTERM},
        {Point::kCopy10, SIGKILL},          {Point::kAfterTheBigSave, SIGKILL}, {Point::kAfterTheSheet, SIGTERM},
        {Point::kAfterTheBigSave, SIGTERM}, {Point::kAfterTheSheet, SIGKILL},
    };
    std::vector<std::string> requestTimes;
    double slowest = 0;
    int32_t run = 0;
    for (const auto& end : ends) {
        ++run;
        const std::string source = Named();
        const std::string target = folder.Path("saves" + std::to_string(run));
        SCOPED_TRACE(std::string(PointName(end.point)) + ", " + strsignal(end.signal) + ", " + source + " to " +
                     target);
        fs::create_directories(target);
        shared->phase.store(0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(300);
            ref_ptr<ChangeInAFrame> job;
            hooks.onStarted = [&](AppClass* app) {
                job.Reset(new ChangeInAFrame(app, run, target, shared));
                QLibGetRootJob()->AddChild(job.Get(), 20000);
            };
            const char* argv[] = {"player"};
            const int code = RunPlayer(1, argv, hooks);
            platform::EndGlyphWarmUp();
            platform::EndUiGlyphBuild();
            std::_Exit(code == 0 ? 0 : 33);
        }
        // Waits for the point, then ends the child.
        const std::string copying = target + "/SAVEDATA01";
        bool atPoint = false, exited = false, duringCopy = false;
        int status = 0;
        while (!atPoint) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            const off_t copied = CopyUnderWay(child, copying);
            switch (end.point) {
                case Point::kBeforeTheSheet: atPoint = shared->phase.load() >= 1; break;
                case Point::kCopy10: atPoint = copied >= kBigBytes / 10; break;
                case Point::kCopy50: atPoint = copied >= kBigBytes / 2; break;
                case Point::kCopy90: atPoint = copied >= kBigBytes / 10 * 9; break;
                case Point::kAfterTheBigSave: atPoint = fs::exists(target + "/" + kBigSave); break;
                case Point::kAfterTheSheet: atPoint = shared->phase.load() >= 3; break;
            }
            duringCopy = copied > 0;
            if (!atPoint) ::usleep(2000);
        }
        ASSERT_FALSE(exited) << "the player ended by itself before the point (status " << status << ")";
        const double sent = NowSeconds();
        ASSERT_EQ(::kill(child, end.signal), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const double seconds = NowSeconds() - sent;
        if (end.signal == SIGTERM) {
            // 30 an error was told, 31 the global data could not be written, 32 the sheet
            // was cancelled, 33 the run failed; the watch ends with 128 + SIGTERM.
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + SIGTERM) << WEXITSTATUS(status);
            char line[160];
            std::snprintf(line, sizeof line, "%s%s: %.3f s", PointName(end.point),
                          duringCopy ? " (during the copy)" : "", seconds);
            requestTimes.push_back(line);
            if (duringCopy) {
                slowest = std::max(slowest, seconds);
                EXPECT_LT(seconds, kRequestBoundSeconds) << "the request during the copy was taken late";
            }
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        // A copy cut short, even by a kill, left nothing half-made.
        EXPECT_EQ(TemporaryFiles(copying), 0u) << "a temporary copy was left";

        // The settings name a folder with every save and the newest global save.
        const std::string named = Named();
        EXPECT_TRUE(named == source || named == target) << named;
        EXPECT_TRUE(HoldsBigSave(named + "/" + kBigSave, made)) << "the big save is not whole in " << named;
        for (const char* f : kSmallSaves)
            EXPECT_EQ(qlibtest::ReadFile(named + "/" + f), std::string("the save ") + f) << f << " in " << named;
        const int32_t newest = std::max(GlobalRun(source), GlobalRun(target));
        EXPECT_EQ(GlobalRun(named), newest) << named << " lacks the newest global save";
        if (end.point >= Point::kAfterTheSheet) {
            EXPECT_EQ(named, target) << "the change was not made";
        }
        if (end.point >= Point::kCopy10 && end.point <= Point::kCopy90) {
            EXPECT_EQ(named, source) << "the change was made before its copy was whole";
        }
        if (end.point >= Point::kCopy10) {
            EXPECT_EQ(newest, run) << "the run's global data was written nowhere";
        }

        // The folder not named goes (the disk holds two big saves at the most).
        fs::remove_all(named == source ? target : source);
        if (HasFailure()) break;
    }
    std::string measured;
    for (const std::string& line : requestTimes) measured += "\n  " + line;
    std::printf("termination requests:%s\nslowest during a copy: %.3f s (bound %.1f s)\n", measured.c_str(), slowest,
                kRequestBoundSeconds);
    // The last folder is a start's: the player starts there, nothing to tell.
    boxes.Clear();
    const std::string named = Named();
    const int status = RunToTheEnd([](AppClass* app) { app->RequestQuit(0); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Named(), named);
}

// A player that changes its save destination to a folder holding its own older global
// save, with a mark the game's data lacks and a value that differs from the game's: after
// the change the mark is in force in memory, in the folder's new global save and at the
// next start there; the folder's older file is kept whole under a name that says so, and
// the player is told once, in a box and one line of the system log.
TEST_F(DestinationChangeEnd, AFolderWithTheGamesOwnOlderGlobalSaveKeepsItsMarks) {
    const std::string source = folder.Path("saves0"), target = folder.Path("saves1");
    fs::create_directories(source);
    fs::create_directories(target);
    fs::create_directories(folder.Path("settings"));
    std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary)
        << "[setting]\r\nscreen=window\r\n[config]\r\nsavedest=" << source << "\r\n";
    const std::string older = folder.Path("older.dat"), report = folder.Path("report.txt");
    ref_ptr<MergeInAFrame> job;
    int status = RunToTheEnd([&](AppClass* app) {
        job.Reset(new MergeInAFrame(app, source, target, older, report, &boxes));
        QLibGetRootJob()->AddChild(job.Get(), 20000);
    });
    // 1 the run failed, 30 an error was told, 31 the global data could not be written, 32
    // the sheet was cancelled, 34 the folder's file could not be made.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Named(), target);

    // In force in memory once the sheet closed: the folder's mark, the read mark read
    // further there, the game's value.
    const std::string reported = qlibtest::ReadFile(report);
    EXPECT_EQ(reported.substr(0, reported.find("box ")), "mark 1\nread 40\nroute 2\n");
    // The older file, whole, under a name that says so; told once.
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(target))
        if (e.path().extension() == ".partly-merged") kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(qlibtest::ReadFile(kept[0]), qlibtest::ReadFile(older));
    const std::string heading =
        "新しい保存先にあったこのゲームのグローバルセーブデータの既読・ギャラリーなどの記録を、"
        "これまでの記録に加えました。";
    std::vector<std::string> told;
    for (size_t at = reported.find("box "); at != std::string::npos; at = reported.find("box ", at + 1)) {
        const size_t end = reported.find('\0', at);
        told.push_back(reported.substr(at + 4, end - at - 4));
        at = end;
    }
    ASSERT_EQ(told.size(), 1u) << reported;
    EXPECT_EQ(told[0], heading +
                           "\n値の違う1件（flags/route）はこれまでの値を使うため、"
                           "そのファイルは次の名前で残しました。\n" +
                           kept[0]);
    const std::string systemLog = qlibtest::ReadFile(folder.Path("settings/system.log"));
    size_t lines = 0;
    for (size_t at = systemLog.find(platform::Cp932ToUtf8(heading)); at != std::string::npos;
         at = systemLog.find(platform::Cp932ToUtf8(heading), at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << systemLog;
    EXPECT_NE(systemLog.find(kept[0]), std::string::npos) << systemLog;

    // The folder's global save holds the union, and the next start there has it.
    ref_ptr<QLibCDBNode> written = GlobalTreeOf(target + "/gsave.dat");
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadCDBLong(written.Get(), "test/seen_cg_only_there"), 1);
    EXPECT_EQ(ReadCDBLong(written.Get(), "labels/story.end"), 40);
    EXPECT_EQ(ReadCDBLong(written.Get(), "flags/route"), 2);
    ref_ptr<LookForMark> look;
    status = RunToTheEnd([&](AppClass* app) {
        look.Reset(new LookForMark(app));
        QLibGetRootJob()->AddChild(look.Get(), 20000);
    });
    // 35 the mark was not there.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Named(), target);
}

// Two players on one save folder (two users of a shared folder; the folder used from two
// machines), each with its settings and instance of its own, both started before either
// wrote: each marks a page of its own as read and writes, in turn, and both end. The
// folder's global save then holds both marks, and a next start there has them.
TEST_F(DestinationChangeEnd, TwoPlayersOnOneFolderKeepEachOthersReadMarks) {
    const std::string together = folder.Path("shared");
    fs::create_directories(together);
    const char* const marks[] = {"labels/story.first", "labels/story.second"};
    pid_t children[2] = {-1, -1};
    for (int turn = 0; turn < 2; ++turn) {
        // The second starts once the first runs its game (two starts at once would share
        // the start's own work, which is not what this looks at).
        while (turn == 1 && shared->running.load() < 1) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[0], &status, WNOHANG), 0) << "the first player ended early: " << status;
            ::usleep(2000);
        }
        const std::string own = folder.Path("user" + std::to_string(turn));
        fs::create_directories(own + "/settings");
        std::ofstream(own + "/settings/config.cfg", std::ios::binary)
            << "[setting]\r\nscreen=window\r\n[config]\r\nsavedest=" << together << "\r\n";
        std::fflush(nullptr);
        children[turn] = ::fork();
        ASSERT_GE(children[turn], 0);
        if (children[turn] == 0) {
            ::alarm(120);
            hooks.settingsFolder = own + "/settings";
            hooks.instanceFolder = own + "/run";
            hooks.dataFolder = own + "/data";
            ref_ptr<MarkInTurn> job;
            hooks.onStarted = [&](AppClass* app) {
                job.Reset(new MarkInTurn(app, shared, turn, marks[turn]));
                QLibGetRootJob()->AddChild(job.Get(), 20000);
            };
            const char* argv[] = {"player"};
            const int code = RunPlayer(1, argv, hooks);
            platform::EndGlyphWarmUp();
            platform::EndUiGlyphBuild();
            std::_Exit(code);
        }
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // 31 the global data could not be written; SIGALRM: the two never took their turns.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status));
    }
    EXPECT_EQ(shared->phase.load(), 2);
    ref_ptr<QLibCDBNode> written = GlobalTreeOf(together + "/gsave.dat");
    ASSERT_TRUE(written) << "no global save in the shared folder";
    for (const char* mark : marks) EXPECT_EQ(ReadCDBLong(written.Get(), mark), 10) << mark;
}

}  // namespace
