// The save and load screen on a folder of 1,000 saves, in the player on the demo game:
// a new game is started, its first page is saved once and the record copied into 1,000
// save files of "SAVEDATA01", then the game's "load" request opens the load screen,
// which goes straight to that folder (the last save's). Frames run unthrottled from the
// request on.
//
//   first_frame_ms  the frame in which the save list is built and first shown (the
//                   stall after the opening fade; goal: under 100 ms on an idle machine)
//   open_ms         from the request to that frame (two frames, the 400 ms fade, the
//                   stall)
//   scroll_max_ms   the slowest frame while the list scrolls a page per frame through
//                   the whole folder (thumbnails fill in as they come into view)
//   scroll_avg_ms   the mean frame while scrolling
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_player.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/save_list_menu.h"
#include "game/text_window.h"
#include "player_bench_game.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

namespace {

using namespace playerbench;

constexpr int32_t kSaves = 1000;
constexpr int32_t kScrollFrames = 600;

struct Figures {
    std::string error;
    double firstFrameMs = 0, openMs = 0, scrollMaxMs = 0, scrollAvgMs = 0;
    int32_t items = 0;
};

// Copies one record into kSaves files of the folder, each with its own save name.
bool FillFolder(const std::string& record, const std::string& folder) {
    std::error_code ec;
    for (int32_t i = 0; i < kSaves; ++i) {
        fs::copy_file(QLibHostPath(record.c_str()), QLibHostPath((folder + "/" + BenchSaveName(i)).c_str()),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return true;
}

Figures RunOpen(const fs::path& game) {
    Figures f;
    enum class Phase { Story, Opening, Scrolling } phase = Phase::Story;
    bool asked = false;
    uint64_t requestAt = 0, last = 0;
    std::vector<double> scroll;
    RunPlayerWith(game, [&](AppClass* app, uint32_t now) {
        if (now > 120000) {
            f.error = "the run took too long";
            return false;
        }
        IQScPlayer* player = GetScenarioPlayer();
        QLibJob* root = QLibGetRootJob();
        switch (phase) {
            case Phase::Story: {
                if (!NewGameShowsText(&asked)) return true;
                const std::string folder =
                    GetSaveFolderPath(SaveStoreOf(game::MakeGameServices()), SaveFolder::First, true);
                const std::string record = folder + "/first.tmp";
                if (folder.empty()) {
                    f.error = "there is no save folder";
                    return false;
                }
                if (QLibFailed(player->SaveGameFile(record.c_str(), nullptr))) return true;  // no checkpoint yet
                if (!FillFolder(record, folder)) {
                    f.error = "the saves could not be made";
                    return false;
                }
                std::error_code ec;
                fs::remove(QLibHostPath(record.c_str()), ec);
                player->GetGlobalCDB()->CreateLong("system/save/lastsavefolder")->Set(0);
                player->PostRequest("load", nullptr);
                app->SetFramePeriods(0, 0);
                requestAt = last = MicroSeconds();
                phase = Phase::Opening;
                return true;
            }
            case Phase::Opening: {
                const uint64_t t = MicroSeconds();
                const double frame = double(t - last) / 1000.0;
                last = t;
                app->SetFramePeriods(0, 0);
                AvgSaveDataListMenu* list = FindJob<AvgSaveDataListMenu>(root);
                if (!list || !list->IsAttached()) return true;
                f.firstFrameMs = frame;
                f.openMs = double(t - requestAt) / 1000.0;
                f.items = list->GetItemCount();
                phase = Phase::Scrolling;
                return true;
            }
            case Phase::Scrolling: {
                const uint64_t t = MicroSeconds();
                scroll.push_back(double(t - last) / 1000.0);
                last = t;
                app->SetFramePeriods(0, 0);
                AvgSaveDataListMenu* list = FindJob<AvgSaveDataListMenu>(root);
                if (!list) {
                    f.error = "the list went away";
                    return false;
                }
                list->ScrollDown(10);
                return int32_t(scroll.size()) < kScrollFrames;
            }
        }
        return false;
    });
    if (f.error.empty() && f.items != kSaves)
        f.error = "the list holds " + std::to_string(f.items) + " saves, not " + std::to_string(kSaves);
    if (!scroll.empty()) {
        double sum = 0;
        for (double v : scroll) sum += v;
        f.scrollAvgMs = sum / double(scroll.size());
        f.scrollMaxMs = *std::max_element(scroll.begin(), scroll.end());
    }
    return f;
}

void BM_SaveScreenOpen1000(benchmark::State& state) {
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    Figures worst;
    for (auto _ : state) {
        const Figures f = RunOpen(game);
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            return;
        }
        worst.firstFrameMs = std::max(worst.firstFrameMs, f.firstFrameMs);
        worst.openMs = std::max(worst.openMs, f.openMs);
        worst.scrollMaxMs = std::max(worst.scrollMaxMs, f.scrollMaxMs);
        worst.scrollAvgMs = std::max(worst.scrollAvgMs, f.scrollAvgMs);
    }
    state.counters["first_frame_ms"] = worst.firstFrameMs;
    state.counters["open_ms"] = worst.openMs;
    state.counters["scroll_max_ms"] = worst.scrollMaxMs;
    state.counters["scroll_avg_ms"] = worst.scrollAvgMs;
}
BENCHMARK(BM_SaveScreenOpen1000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    playerbench::UseHeadlessDrivers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
