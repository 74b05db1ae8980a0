// The folder page of the load screen on a folder of 10,000, 30,000 and 100,000 saves, against
// the same page on an empty folder, in the player on the demo game. Every run is a process
// of its own (this program started again), so that its memory is its own: a new game is
// started, "SAVEDATA01" is made the folder of saves (or left empty), the game's "load"
// request opens the load screen on its list of folders, "SAVEDATA01" is opened from it
// as the player's double click opens it, the page rests for a while and then scrolls a
// page per frame to the end and back. The runs with and without saves alternate, so the
// baseline is measured the same way at the same time. A third run opens the folder once
// its saves' bytes have been dropped from the system's file cache, as after a restart.
//
//   peak_growth_MB   the highest resident memory from the request to the end of the
//                    run, above the empty folder's
//   peak_growth_per_save_KB   the same per save (goal: at most 1 KB at every count)
//   peak_MB / empty_peak_MB   those highs above the memory at the request
//   folders_ms       from the request to the frame whose list of folders tells what
//                    "SAVEDATA01" holds (the 400 ms opening fade included)
//   open_ms          from the folder's opening to the frame that shows the page (goal,
//                    with folders_ms: under a second each)
//   first_frame_ms   that frame (the folder read and the page built)
//   open_ms_per_1000_saves, folders_ms_per_1000_saves   open_ms and folders_ms per
//                    thousand saves: the same at every count when the times are linear
//   thumbnails_ms    from the folder's opening until the entries in view show their
//                    thumbnails
//   scroll_max_ms    the slowest frame while scrolling (thumbnails come and go)
//   read_MB          the bytes the read calls handed over from the request until the
//                    entries in view show their thumbnails (the "rchar" of /proc/self/io),
//                    above the empty folder's
//   read_per_save_B  the same per save
//   disk_read_MB     the same read from the disk in the run on a cold cache ("read_bytes"),
//                    above the empty folder's; cold_folders_ms, cold_open_ms its times
//
// The 30,000 files are copies of one record the player saved (its own save writer),
// named as the game names saves; the folder of 10,000 holds links to the first 10,000,
// the folder of 100,000 (more than the game saves into a folder) links to the 30,000
// in turn, under names of their own. A run whose memory grows more than 2 GB above its
// start ends at once and the benchmark reports that, rather than filling the machine.
// The run of 100,000 saves is done once (its three runs take minutes each); a filter
// of "BM_SavePage/10000/" picks the 10,000 alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_player.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/save_items.h"
#include "game/screens/save_list_menu.h"
#include "game/text_window.h"
#include "player_bench_game.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

extern char** environ;

namespace {

using namespace playerbench;

// The saves the player's save writer makes copies of; a larger folder links to them.
constexpr int32_t kMostSaves = 30000;
constexpr int32_t kRestFrames = 60;
constexpr int32_t kSceneFrames = 120;
constexpr uint64_t kGrowthCap = uint64_t(2) << 30;
constexpr char kChildFlag[] = "--save-page-run";

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when missing.
uint64_t StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return uint64_t(std::strtoull(line.c_str() + n + 1, nullptr, 10)) * 1024u;
    return 0;
}

// Sets the process's high-water mark back to its present resident memory.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// What one run measured.
struct Figures {
    std::string error;
    double foldersMs = 0, firstFrameMs = 0, openMs = 0, thumbnailsMs = 0, scrollMaxMs = 0;
    uint64_t startBytes = 0, peakBytes = 0;
    // What the read calls handed over and what came from the disk until the page was shown.
    uint64_t readBytes = 0, diskBytes = 0;
    int32_t items = 0, shownThumbnails = 0;
};

// A figure of /proc/self/io ("rchar", "read_bytes"); 0 when missing.
uint64_t IoBytes(const char* key) {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    const std::string wanted = std::string(key) + ":";
    while (io >> name >> value)
        if (name == wanted) return value;
    return 0;
}

// Drops the cached bytes of every file of a folder, so that the next run reads them from
// the disk; false when one could not be dropped.
bool DropCachedFiles(const std::string& folder) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const int dropped = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
        if (dropped != 0) return false;
    }
    return !ec;
}

std::string Serialize(const Figures& f) {
    return playerbench::WriteRunFigures(f.error, f.foldersMs, f.firstFrameMs, f.openMs, f.thumbnailsMs, f.scrollMaxMs,
                                        f.startBytes, f.peakBytes, f.readBytes, f.diskBytes, f.items,
                                        f.shownThumbnails);
}

Figures Parse(const std::string& text) {
    Figures f;
    f.error =
        playerbench::ReadRunFigures(text, f.foldersMs, f.firstFrameMs, f.openMs, f.thumbnailsMs, f.scrollMaxMs,
                                    f.startBytes, f.peakBytes, f.readBytes, f.diskBytes, f.items, f.shownThumbnails);
    return f;
}

// The entries of the page whose thumbnail is on screen.
int32_t ShownThumbnails(AvgSaveDataListMenu* list) {
    int32_t shown = 0;
    for (int32_t i = list->GetFirstVisible(); i <= list->GetLastVisible(); ++i) {
        auto* item = dynamic_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
        AvgSaveThumbSprite* thumb = item ? item->GetThumbSprite() : nullptr;
        IQBg* picture = nullptr;
        if (!thumb || thumb->GetParent() != item || thumb->GetBg(&picture, nullptr) != QLIB_S_OK || !picture) continue;
        picture->Release();
        ++shown;
    }
    return shown;
}

// One run in this process. make: save the first page, copy it into saves files of
// savesFolder and end. Otherwise savesFolder (when not empty) becomes "SAVEDATA01", which
// holds saves files, and the page is opened on it.
Figures RunPage(const fs::path& game, const std::string& savesFolder, int32_t saves, bool make) {
    Figures f;
    enum class Phase { Story, Folders, Opening, Resting, ScrollingDown, ScrollingUp } phase = Phase::Story;
    bool asked = false;
    uint64_t requestAt = 0, openAt = 0, last = 0;
    int32_t rested = 0;
    bool atEnd = false;
    int32_t storyFrames = 0;
    uint32_t shownAt = 0;
    uint64_t readAtRequest = 0, diskAtRequest = 0;
    RunPlayerWith(game, [&](AppClass* app, uint32_t now) {
        // Ten minutes, and more for a folder of more saves (its scroll takes a frame a page).
        if (now > 600000 + uint32_t(saves) * 10) {
            f.error = "the run took too long";
            return false;
        }
        if (phase >= Phase::Folders) {
            const uint64_t t = MicroSeconds();
            const double frame = double(t - last) / 1000.0;
            last = t;
            app->SetFramePeriods(0, 0);
            if (phase >= Phase::ScrollingDown) f.scrollMaxMs = std::max(f.scrollMaxMs, frame);
            if (phase == Phase::Opening) f.firstFrameMs = frame;
            const uint64_t resident = StatusBytes("VmRSS");
            if (resident > f.startBytes + kGrowthCap) {
                f.error = "the page took more than 2 GB (" + std::to_string((resident - f.startBytes) >> 20) +
                          " MB above the start)";
                return false;
            }
        }
        IQScPlayer* player = GetScenarioPlayer();
        QLibJob* root = QLibGetRootJob();
        AvgSaveDataListMenu* list = phase >= Phase::Opening ? FindJob<AvgSaveDataListMenu>(root) : nullptr;
        switch (phase) {
            case Phase::Story: {
                if (!NewGameShowsText(&asked)) return true;
                // The record's thumbnail shows the page once its scene is in, not the black
                // it fades in from.
                if (make && ++storyFrames < kSceneFrames) return true;
                const std::string folder =
                    GetSaveFolderPath(SaveStoreOf(game::MakeGameServices()), SaveFolder::First, true);
                if (folder.empty()) {
                    f.error = "there is no save folder";
                    return false;
                }
                std::error_code ec;
                if (make) {
                    const std::string record = folder + "/first.tmp";
                    // The record carries a thumbnail of the screen, as a save from the menu does.
                    if (QLibFailed(player->MakeThumbnailQuiet())) return true;
                    if (QLibFailed(player->SaveGameFile(record.c_str(), nullptr))) return true;  // no checkpoint yet
                    for (int32_t i = 0; i < saves && !ec; ++i)
                        fs::copy_file(QLibHostPath(record.c_str()), fs::path(savesFolder) / BenchSaveName(i),
                                      fs::copy_options::overwrite_existing, ec);
                    if (ec) f.error = "the saves could not be made: " + ec.message();
                    return false;
                }
                if (!savesFolder.empty()) {
                    const fs::path host = QLibHostPath(folder.c_str());
                    fs::remove(host, ec);
                    if (!ec) fs::create_directory_symlink(savesFolder, host, ec);
                    if (ec) {
                        f.error = "the folder of saves could not be put in place: " + ec.message();
                        return false;
                    }
                }
                // The load screen opens on its list of folders.
                player->GetGlobalCDB()->CreateLong("system/save/lastsavefolder")->Set(-1);
                if (!ResetPeak()) {
                    f.error = "the high-water mark could not be reset (/proc/self/clear_refs)";
                    return false;
                }
                f.startBytes = StatusBytes("VmRSS");
                readAtRequest = IoBytes("rchar");
                diskAtRequest = IoBytes("read_bytes");
                player->PostRequest("load", nullptr);
                app->SetFramePeriods(0, 0);
                requestAt = last = MicroSeconds();
                phase = Phase::Folders;
                return true;
            }
            case Phase::Folders: {
                // Until the folder's entry tells its count, then it is opened.
                AvgSaveFolderListMenu* folders = FindJob<AvgSaveFolderListMenu>(root);
                if (!folders || !folders->IsAttached()) return true;
                AvgSaveMenuItem2* first = nullptr;
                for (int32_t i = 0; i < folders->GetItemCount() && !first; ++i)
                    if (AvgSaveMenuItem2* item = folders->GetSaveItem(i); item && item->GetItemNumber() == 0)
                        first = item;
                if (!first || first->GetInfoText2().empty()) return true;
                f.foldersMs = double(last - requestAt) / 1000.0;
                first->Notify(AvgUICallbackStatus{"exec", {}, {0}, -1});
                openAt = MicroSeconds();
                phase = Phase::Opening;
                return true;
            }
            case Phase::Opening:
                if (!list || !list->IsAttached()) return true;
                f.openMs = double(last - openAt) / 1000.0;
                f.items = list->GetItemCount();
                shownAt = now;
                phase = Phase::Resting;
                return true;
            case Phase::Resting: {
                if (!list) break;
                // Until the entries in view show their thumbnails (or ten seconds), then a
                // while longer.
                const int32_t inView =
                    list->GetItemCount() == 0 ? 0 : list->GetLastVisible() - list->GetFirstVisible() + 1;
                f.shownThumbnails = ShownThumbnails(list);
                if (f.shownThumbnails < inView && now - shownAt < 10000) {
                    f.thumbnailsMs = double(MicroSeconds() - openAt) / 1000.0;
                    return true;
                }
                if (rested++ == 0) {
                    f.readBytes = IoBytes("rchar") - readAtRequest;
                    f.diskBytes = IoBytes("read_bytes") - diskAtRequest;
                }
                if (rested < kRestFrames) return true;
                phase = Phase::ScrollingDown;
                return true;
            }
            case Phase::ScrollingDown: {
                if (!list) break;
                // A page a frame until the end is the target, then until the list is there
                // (a scroll asked for every frame would start its easing again every frame).
                const int32_t target = list->GetScrollTarget();
                if (!atEnd) list->ScrollDown(10);
                atEnd = atEnd || list->GetScrollTarget() == target;
                if (atEnd && list->GetScrollPosition() == list->GetScrollTarget() &&
                    list->GetLastVisible() >= list->GetItemCount() - 1) {
                    phase = Phase::ScrollingUp;
                    atEnd = false;
                }
                return true;
            }
            case Phase::ScrollingUp:
                if (!list) break;
                if (list->GetScrollTarget() != 0) {
                    list->ScrollUp(10);
                } else if (list->GetScrollPosition() == 0) {
                    f.peakBytes = StatusBytes("VmHWM");
                    return false;
                }
                return true;
        }
        f.error = "the page went away";
        return false;
    });
    if (make || !f.error.empty()) return f;
    const int32_t expected = savesFolder.empty() ? 0 : saves;
    if (f.items != expected)
        f.error = "the page holds " + std::to_string(f.items) + " saves, not " + std::to_string(expected);
    else if (expected != 0 && f.shownThumbnails == 0)
        f.error = "no thumbnail was shown on the page";
    else if (f.peakBytes == 0)
        f.error = "the run did not end on the page";
    return f;
}

// Runs this program again for one run; its figures.
Figures RunChild(const fs::path& game, const std::string& savesFolder, int32_t saves, const char* mode) {
    char resultTemplate[] = "/tmp/save-page-bench-XXXXXX";
    const int fd = mkstemp(resultTemplate);
    if (fd < 0) return Figures{"no result file could be made"};
    close(fd);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self,           kChildFlag,           mode, game.string(), savesFolder,
                                     resultTemplate, std::to_string(saves)};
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
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        f = Parse(text);
        if (f.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            f.error = "the run ended with status " + std::to_string(status);
    }
    std::remove(resultTemplate);
    return f;
}

// The folder of the most saves, made once per process; empty (and error set) when it
// could not be made.
std::string MostSavesFolder(const fs::path& game, std::string* error) {
    static TempFolder shared("save-page-bench-saves-");
    static std::string made;
    static std::string failure;
    if (made.empty() && failure.empty()) {
        const std::string saves = (shared.Path() / "saves").string();
        fs::create_directories(saves);
        const Figures f = RunChild(game, saves, kMostSaves, "make");
        if (f.error.empty())
            made = saves;
        else
            failure = f.error;
    }
    *error = failure;
    return made;
}

// A folder of count saves: links to the first count saves of the folder of the most, or
// beyond its count to its saves in turn (at most a few links to a file).
std::string SavesFolder(const fs::path& game, int32_t count, std::string* error) {
    const std::string most = MostSavesFolder(game, error);
    if (most.empty() || count == kMostSaves) return most;
    const std::string folder = most + "-" + std::to_string(count);
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (int32_t i = 0; i < count && !ec; ++i) {
        const fs::path link = fs::path(folder) / BenchSaveName(i);
        if (!fs::exists(link)) fs::create_hard_link(fs::path(most) / BenchSaveName(i % kMostSaves), link, ec);
    }
    if (ec) {
        *error = "the folder of " + std::to_string(count) + " saves could not be made: " + ec.message();
        return {};
    }
    return folder;
}

void BM_SavePage(benchmark::State& state) {
    const int32_t count = int32_t(state.range(0));
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    std::string error;
    const std::string saves = SavesFolder(game, count, &error);
    if (saves.empty()) {
        state.SkipWithError(("making the saves: " + error).c_str());
        return;
    }
    std::vector<double> growth;
    Figures worst, worstEmpty, cold;
    double readMB = 0, diskMB = 0;
    for (auto _ : state) {
        const Figures empty = RunChild(game, "", 0, "open");
        const Figures full = RunChild(game, saves, count, "open");
        const bool dropped = DropCachedFiles(saves);
        const Figures coldRun = dropped ? RunChild(game, saves, count, "open") : Figures{"the cache was not dropped"};
        for (const Figures* f : {&empty, &full, &coldRun})
            if (!f->error.empty()) {
                const std::string which = f == &empty  ? "empty folder: "
                                          : f == &full ? std::to_string(count) + " saves: "
                                                       : std::to_string(count) + " saves on a cold cache: ";
                state.SkipWithError((which + f->error).c_str());
                return;
            }
        const double emptyPeak = double(empty.peakBytes - empty.startBytes);
        const double fullPeak = double(full.peakBytes - full.startBytes);
        growth.push_back((fullPeak - emptyPeak) / (1024.0 * 1024.0));
        worst.foldersMs = std::max(worst.foldersMs, full.foldersMs);
        worst.openMs = std::max(worst.openMs, full.openMs);
        worst.firstFrameMs = std::max(worst.firstFrameMs, full.firstFrameMs);
        worst.thumbnailsMs = std::max(worst.thumbnailsMs, full.thumbnailsMs);
        worst.scrollMaxMs = std::max(worst.scrollMaxMs, full.scrollMaxMs);
        worst.peakBytes = std::max<uint64_t>(worst.peakBytes, full.peakBytes - full.startBytes);
        worstEmpty.peakBytes = std::max<uint64_t>(worstEmpty.peakBytes, empty.peakBytes - empty.startBytes);
        worstEmpty.openMs = std::max(worstEmpty.openMs, empty.openMs);
        worstEmpty.foldersMs = std::max(worstEmpty.foldersMs, empty.foldersMs);
        cold.foldersMs = std::max(cold.foldersMs, coldRun.foldersMs);
        cold.openMs = std::max(cold.openMs, coldRun.openMs);
        readMB = std::max(readMB, (double(full.readBytes) - double(empty.readBytes)) / (1024.0 * 1024.0));
        diskMB = std::max(diskMB, (double(coldRun.diskBytes) - double(empty.diskBytes)) / (1024.0 * 1024.0));
    }
    const double peakGrowth = *std::max_element(growth.begin(), growth.end());
    state.counters["peak_growth_MB"] = peakGrowth;
    state.counters["peak_growth_per_save_KB"] = peakGrowth * 1024.0 / double(count);
    state.counters["peak_MB"] = double(worst.peakBytes) / (1024.0 * 1024.0);
    state.counters["empty_peak_MB"] = double(worstEmpty.peakBytes) / (1024.0 * 1024.0);
    state.counters["folders_ms"] = worst.foldersMs;
    state.counters["empty_folders_ms"] = worstEmpty.foldersMs;
    state.counters["open_ms"] = worst.openMs;
    state.counters["empty_open_ms"] = worstEmpty.openMs;
    state.counters["open_ms_per_1000_saves"] = worst.openMs * 1000.0 / double(count);
    state.counters["folders_ms_per_1000_saves"] = worst.foldersMs * 1000.0 / double(count);
    state.counters["first_frame_ms"] = worst.firstFrameMs;
    state.counters["thumbnails_ms"] = worst.thumbnailsMs;
    state.counters["scroll_max_ms"] = worst.scrollMaxMs;
    state.counters["read_MB"] = readMB;
    state.counters["read_per_save_B"] = readMB * 1024.0 * 1024.0 / double(count);
    state.counters["disk_read_MB"] = diskMB;
    state.counters["cold_folders_ms"] = cold.foldersMs;
    state.counters["cold_open_ms"] = cold.openMs;
}
BENCHMARK(BM_SavePage)->Arg(10000)->Arg(kMostSaves)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SavePage)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A run started by the benchmark: mode, game, saves folder, result file, count of saves.
int ChildMain(int argc, char** argv) {
    if (argc < 7) return 2;
    const std::string mode = argv[2];
    const Figures f = RunPage(argv[3], argv[4], int32_t(std::atoi(argv[6])), mode == "make");
    std::ofstream(argv[5]) << Serialize(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return playerbench::HeadlessBenchmarkMain(argc, argv, kChildFlag, ChildMain); }
