// The player's start on the demo game with 0, 1,000, 10,000 and 30,000 automatic saves in its
// AUTOSAVE folder: the menu bar's automatic-save submenu, its refresh and the desktop's
// recent saves all list that folder while the game starts. The four counts run in turn
// in every iteration, so the empty folder's figures (the baseline) are measured the same
// way at the same time.
//
// Counters, for each count N (0, 1000, 10000, 30000):
//   start_ms_N       from the call of the player's entry function to its first frame
//   title_ms_N       from the call to the title screen's first frame (the opening's timed
//                    sequence of several seconds included)
//   read_MB_N        the bytes the process read from the call to the title's first frame
//                    ("rchar": disk and page cache alike)
//   entries_N        the entries of the automatic-save submenu at the title
//   start_over_ms_N  start_ms_N less start_ms_0 (goal at 10,000 and 30,000: under 1000)
//   read_over_MB_N   read_MB_N less read_MB_0
//
// Every run is a process of its own (this program started again), as every start of the
// player is: nothing it learnt of the files in one run helps the next. The saves are
// copies of one automatic save the player wrote (its own save writer, with the page's
// thumbnail), named as the player names automatic saves, one second apart. The
// recently-used list goes into the run's own temporary folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/title_parts.h"
#include "game/shell/menubar.h"
#include "player_bench_game.h"
#include "scenario/auto_save.h"
#include "scenario/scenario_player.h"
#include "storage/host_path.h"

extern char** environ;

namespace {

using namespace playerbench;

constexpr int32_t kCounts[] = {0, 1000, 10000, 30000};
constexpr char kChildFlag[] = "--autosave-start-run";

// What this process has read so far ("rchar" of /proc/self/io); 0 when not told.
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

struct Figures {
    std::string error;
    double startMs = 0, titleMs = 0;
    uint64_t bytes = 0;
    int32_t entries = 0;
};

// Runs the player on the game with the save root given (kept between runs) and its own
// settings, instance and data folders; step is called every frame.
int RunWithSaves(const fs::path& game, const fs::path& saves, FrameProbe::Step step) {
    TempFolder user("autosave-bench-user-");
    for (const char* sub : {"settings", "run", "data"}) fs::create_directories(user.Path() / sub);
    fs::permissions(user.Path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    PlayerHooks hooks;
    hooks.gameFolder = game.string();
    hooks.settingsFolder = (user.Path() / "settings").string();
    hooks.saveFolder = saves.string();
    hooks.instanceFolder = (user.Path() / "run").string();
    hooks.dataFolder = (user.Path() / "data").string();
    const uint32_t start = platform::MilliSeconds();
    ref_ptr<FrameProbe> probe;
    hooks.onStarted = [&](AppClass* app) {
        probe.Reset(new FrameProbe(app, start, step));
        if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(probe.Get(), 100000);
    };
    const char* argv[] = {"player", "--window"};
    return RunPlayer(2, argv, hooks);
}

// The entries of the automatic-save submenu of the game's menu bar (-1 without a bar).
int32_t AutoSaveEntries() {
    AVGMenubar* bar = GetGameMenubar();
    if (!bar) return -1;
    IQCDBNode* menu = bar->FindSubmenu(nullptr, menubar::kAutoSaveMenu);
    int32_t n = 0;
    while (menu && menu->FindChild(std::to_string(n).c_str())) ++n;
    return n;
}

// Writes one automatic save of a new game's first page to record; an error text or "".
std::string MakeRecord(const fs::path& game, const fs::path& saves, const fs::path& record) {
    std::string error = "the game did not show its first page";
    bool asked = false;
    int32_t frames = 0;
    RunWithSaves(game, saves, [&](AppClass*, uint32_t now) {
        if (now > 120000) return false;
        if (!NewGameShowsText(&asked) || ++frames < 60) return true;
        IQScPlayer* player = GetScenarioPlayer();
        if (QLibFailed(player->MakeThumbnailQuiet())) return true;
        if (QLibFailed(player->SaveGameFile(record.string().c_str(), "autosave"))) return true;
        error.clear();
        return false;
    });
    return error;
}

// A save root whose AUTOSAVE folder holds count copies of the record, one second apart.
std::string MakeSaves(const fs::path& record, const fs::path& root, int32_t count) {
    const fs::path folder = root / "AUTOSAVE";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const time_t first = 1735700000;  // 2025-01-01
    for (int32_t i = 0; i < count && !ec; ++i) {
        const time_t t = first + i;
        const std::string name = autosave::FileName("autosave", platform::ToFileTime(platform::FileStamp{t, 0}), 0);
        const fs::path file = folder / name;
        fs::copy_file(record, file, fs::copy_options::overwrite_existing, ec);
        utimbuf times{t, t};
        if (!ec && ::utime(file.c_str(), &times) != 0) return "the time of " + file.string() + " could not be set";
    }
    return ec ? "the saves could not be made: " + ec.message() : std::string();
}

Figures RunToTitle(const fs::path& game, const fs::path& saves) {
    Figures f;
    bool first = true;
    f.error = "the title screen did not show";
    const uint64_t before = BytesRead();
    const uint64_t start = MicroSeconds();
    RunWithSaves(game, saves, [&](AppClass*, uint32_t now) {
        if (first) {
            f.startMs = double(MicroSeconds() - start) / 1000.0;
            first = false;
        }
        if (FindJob<TitleParts>(QLibGetRootJob())) {
            f.titleMs = double(MicroSeconds() - start) / 1000.0;
            f.bytes = BytesRead() - before;
            f.entries = AutoSaveEntries();
            f.error.clear();
            return false;
        }
        return now < 120000;
    });
    return f;
}

std::string Serialize(const Figures& f) {
    return playerbench::WriteRunFigures(f.error, f.startMs, f.titleMs, f.bytes, f.entries);
}

Figures Parse(const std::string& text) {
    Figures f;
    f.error = playerbench::ReadRunFigures(text, f.startMs, f.titleMs, f.bytes, f.entries);
    return f;
}

// Runs this program again for one run (mode "make": the record; "start": a start); its
// figures.
Figures RunChild(const std::string& mode, const fs::path& game, const fs::path& saves, const fs::path& record) {
    char resultTemplate[] = "/tmp/autosave-bench-XXXXXX";
    const int fd = mkstemp(resultTemplate);
    if (fd < 0) return Figures{"no result file could be made"};
    close(fd);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self,           kChildFlag,      mode,          game.string(),
                                     saves.string(), record.string(), resultTemplate};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Figures f;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        f.error = "the run could not be started";
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(resultTemplate);
        f = Parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        if (f.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            f.error = "the run ended with status " + std::to_string(status);
    }
    std::remove(resultTemplate);
    return f;
}

void BM_StartWithAutosaves(benchmark::State& state) {
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    static TempFolder shared("autosave-bench-saves-");
    const fs::path record = shared.Path() / "record.sav";
    if (!fs::exists(record)) {
        const Figures made = RunChild("make", game, shared.Path() / "maker", record);
        if (!made.error.empty()) {
            state.SkipWithError(("making the record: " + made.error).c_str());
            return;
        }
    }
    std::map<int32_t, fs::path> roots;
    for (int32_t count : kCounts) {
        roots[count] = shared.Path() / ("saves" + std::to_string(count));
        if (fs::exists(roots[count])) continue;
        const std::string error = MakeSaves(record, roots[count], count);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (int32_t count : kCounts) (void)RunChild("start", game, roots[count], record);  // warm-up: files into the cache
    std::map<int32_t, Figures> sum;
    int64_t runs = 0;
    for (auto _ : state) {
        for (int32_t count : kCounts) {
            const Figures f = RunChild("start", game, roots[count], record);
            if (!f.error.empty()) {
                state.SkipWithError((std::to_string(count) + " automatic saves: " + f.error).c_str());
                return;
            }
            if (count > 0 && f.entries <= 0) {
                state.SkipWithError((std::to_string(count) + " automatic saves: the submenu lists none").c_str());
                return;
            }
            Figures& s = sum[count];
            s.startMs += f.startMs;
            s.titleMs += f.titleMs;
            s.bytes += f.bytes;
            s.entries = f.entries;
        }
        ++runs;
    }
    const double n = double(std::max<int64_t>(runs, 1));
    const Figures& base = sum[0];
    for (int32_t count : kCounts) {
        const Figures& s = sum[count];
        const std::string c = std::to_string(count);
        state.counters["start_ms_" + c] = s.startMs / n;
        state.counters["title_ms_" + c] = s.titleMs / n;
        state.counters["read_MB_" + c] = double(s.bytes) / n / (1024.0 * 1024.0);
        state.counters["entries_" + c] = s.entries;
        if (count == 0) continue;
        state.counters["start_over_ms_" + c] = (s.startMs - base.startMs) / n;
        state.counters["read_over_MB_" + c] = double(int64_t(s.bytes) - int64_t(base.bytes)) / n / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_StartWithAutosaves)->Unit(benchmark::kMillisecond)->Iterations(3);

// A run started by the benchmark: mode, game, save root, record, result file.
int ChildMain(int argc, char** argv) {
    if (argc < 7) return 2;
    Figures f;
    if (std::strcmp(argv[2], "make") == 0)
        f.error = MakeRecord(argv[3], argv[4], argv[5]);
    else
        f = RunToTitle(argv[3], argv[4]);
    std::ofstream(argv[6]) << Serialize(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return playerbench::HeadlessBenchmarkMain(argc, argv, kChildFlag, ChildMain); }
