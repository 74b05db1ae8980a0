// What the player benchmarks share: the demo game built once per process into a
// temporary folder (by the demo builder program), and one run of the player program's
// entry function on it with its own settings, save and instance folders, driven by a
// job in the player's root job that is called once per frame.
#pragma once
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/job.h"
#include "game/game_player.h"
#include "game/save_scan.h"
#include "game/shell/app_class.h"
#include "game/shell/player_main.h"
#include "game/text_window.h"
#include "image/png_saver.h"
#include "platform/clock.h"
#include "scenario/scenario_player.h"
#include "shell/display.h"
#include "sprite/root_job.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "tools/find_job.h"

namespace playerbench {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const char* prefix) {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The demo game, built once per process; empty when it could not be built.
inline fs::path DemoGame() {
    static TempFolder folder("player-bench-demo-");
    static const fs::path game = [] {
        if (folder.Path().empty()) return fs::path();
        const fs::path out = folder.Path() / "game";
        const std::string command =
            std::string("'") + DEMO_BUILDER_PATH + "' '" + DEMO_FOLDER + "' '" + out.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 && fs::exists(out / "data.qac") ? out : fs::path();
    }();
    return game;
}

// Runs the player headless (SDL's dummy video and sound), as the tests run, unless the
// environment names the drivers: without a display a run would end before its first frame.
inline void UseHeadlessDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// The main function of a benchmark whose runs are processes of their own, headless: the
// program started again with childFlag first runs childMain instead of the benchmarks.
inline int HeadlessBenchmarkMain(int argc, char** argv, const char* childFlag, int (*childMain)(int, char**)) {
    // The runs inherit it.
    UseHeadlessDrivers();
    if (argc > 1 && std::strcmp(argv[1], childFlag) == 0) return childMain(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A run's figures as the one line its process hands back: "ok" and the values, or
// "error" and why.
template <class... T>
std::string WriteRunFigures(const std::string& error, const T&... values) {
    if (!error.empty()) return "error " + error;
    std::ostringstream out;
    out << "ok";
    ((out << ' ' << values), ...);
    return out.str();
}

// Reads what WriteRunFigures wrote into values; returns why it could not (empty when read).
template <class... T>
std::string ReadRunFigures(const std::string& text, T&... values) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word != "ok") return text.empty() ? std::string("the run wrote nothing") : text;
    (in >> ... >> values);
    return in ? std::string() : "the run's figures could not be read: " + text;
}

// A monotonic clock in microseconds.
inline uint64_t MicroSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// The file name of the i-th save of a benchmark's folder, as the game names a save of
// that time (each i below 100,000 its own name).
inline std::string BenchSaveName(int32_t i) {
    platform::CalendarTime t{};
    t.year = 2025;
    t.month = 1 + i / (28 * 24 * 60) % 12;
    t.day = 1 + i / (24 * 60) % 28;
    t.hour = i / 60 % 24;
    t.minute = i % 60;
    t.second = i / 10 % 60;
    return SaveFileName(t, i % 10);
}

// The resident memory of the process in bytes (0 when it cannot be read).
inline uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// A job that calls its step once per frame with the milliseconds since the run began;
// the step answers false when the run may end (the job then asks the player to quit).
class FrameProbe : public QLibJob {
public:
    using Step = std::function<bool(AppClass*, uint32_t)>;
    FrameProbe(AppClass* app, uint32_t start, Step step) : m_app(app), m_start(start), m_step(std::move(step)) {}
    void Update() override {
        QLibJob::Update();
        if (m_done) return;
        if (!m_step(m_app, platform::MilliSeconds() - m_start)) {
            m_done = true;
            m_app->RequestQuit(0);
        }
    }

private:
    AppClass* m_app;
    uint32_t m_start;
    Step m_step;
    bool m_done = false;
};

// Runs the player on the game in a window (its own settings, saves and instance lock in
// a temporary folder) with the step called every frame; the player's exit code.
// startedMs (when given) receives the milliseconds from the call until the window and
// the root job existed, returnedUs the time (MicroSeconds) the player's entry function
// returned, before the temporary folder goes.
inline int RunPlayerWith(const fs::path& game, FrameProbe::Step step, std::vector<std::string> extraArgs = {},
                         uint32_t* startedMs = nullptr, uint64_t* returnedUs = nullptr) {
    TempFolder user("player-bench-user-");
    for (const char* sub : {"settings", "saves", "run"}) fs::create_directories(user.Path() / sub);
    fs::permissions(user.Path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    PlayerHooks hooks;
    hooks.gameFolder = game.string();
    hooks.settingsFolder = (user.Path() / "settings").string();
    hooks.saveFolder = (user.Path() / "saves").string();
    hooks.instanceFolder = (user.Path() / "run").string();
    const uint32_t start = platform::MilliSeconds();
    ref_ptr<FrameProbe> probe;
    hooks.onStarted = [&](AppClass* app) {
        if (startedMs) *startedMs = platform::MilliSeconds() - start;
        probe.Reset(new FrameProbe(app, start, step));
        if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(probe.Get(), 100000);
    };
    std::vector<std::string> args = {"player", "--window"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int code = RunPlayer(int(argv.size()), argv.data(), hooks);
    if (returnedUs) *returnedUs = MicroSeconds();
    return code;
}

// Writes the back buffer as drawn so far as a PNG file (for a look at a run).
inline void SaveShot(AppClass* app, const char* path) {
    IQDrawTarget* target = app->GetDisplay() ? app->GetDisplay()->GetDrawTarget() : nullptr;
    IQBg* bg = target ? target->GetBg() : nullptr;
    if (!bg) return;
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (file->Open(path, "wb")) MakeRef<QLibPNGSaver>()->Save(file.Get(), bg, nullptr);
}

using jobtree::FindJob;

// Called once per frame in a run: starts a new game from the title screen and answers
// true once its first page shows text (asked keeps whether the new game was asked for).
inline bool NewGameShowsText(bool* asked) {
    IQScPlayer* player = GetScenarioPlayer();
    IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
    if (!*asked) {
        if (system && system->CreateLong("titlescreen/exec")->Get() == 1) {
            system->CreateString("titlescreen/commandname")->Set("newgame");
            *asked = true;
        }
        return false;
    }
    AVG_TextWindow* text = FindJob<AVG_TextWindow>(QLibGetRootJob());
    return text && text->IsAttached() && !text->GetLastText().empty();
}

}  // namespace playerbench
