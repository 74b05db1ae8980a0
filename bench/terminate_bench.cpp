// The end after a termination request (SIGTERM) with the load screen open on a folder of
// 3 and of 30,000 saves, in the player on the demo game: a new game is started, its first
// page saved once and the record given the other names of "SAVEDATA01" as links, then the
// game's "load" request opens the load screen on that folder (the last save's). Once the
// list has shown for a few frames the process raises SIGTERM, and the run ends as the
// request ends it.
//
//   end_ms    from the request to the return of the player's entry function (the list's
//             teardown and the rest of the end; the player promises one second, two on a
//             busy disk, whatever the folder holds)
//   items     the entries the list held
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "game/game_player.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/save_list_menu.h"
#include "player_bench_game.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

namespace {

using namespace playerbench;

// Frames the list shows before the request.
constexpr int32_t kShownFrames = 10;

struct Figures {
    std::string error;
    double endMs = 0;
    int32_t items = 0;
};

// Gives the record saves - 1 more names in the folder, as links (each a save of its own
// name; a copy each would take gigabytes).
bool FillFolder(const std::string& record, const std::string& folder, int32_t saves) {
    std::error_code ec;
    const fs::path first = QLibHostPath((folder + "/" + BenchSaveName(0)).c_str());
    fs::rename(QLibHostPath(record.c_str()), first, ec);
    for (int32_t i = 1; i < saves && !ec; ++i)
        fs::create_hard_link(first, QLibHostPath((folder + "/" + BenchSaveName(i)).c_str()), ec);
    return !ec;
}

Figures RunEnd(const fs::path& game, int32_t saves) {
    Figures f;
    enum class Phase { Story, Opening, Shown, Ending } phase = Phase::Story;
    bool asked = false;
    int32_t shown = 0;
    uint64_t requestAt = 0, returnedAt = 0;
    RunPlayerWith(
        game,
        [&](AppClass*, uint32_t now) {
            if (now > 120000) {
                f.error = "the run took too long";
                return false;
            }
            IQScPlayer* player = GetScenarioPlayer();
            switch (phase) {
                case Phase::Story: {
                    if (!NewGameShowsText(&asked)) return true;
                    const std::string folder =
                        GetSaveFolderPath(SaveStoreOf(game::MakeGameServices()), SaveFolder::First, true);
                    if (folder.empty()) {
                        f.error = "there is no save folder";
                        return false;
                    }
                    const std::string record = folder + "/first.tmp";
                    if (QLibFailed(player->SaveGameFile(record.c_str(), nullptr))) return true;  // no checkpoint yet
                    if (!FillFolder(record, folder, saves)) {
                        f.error = "the saves could not be made";
                        return false;
                    }
                    player->GetGlobalCDB()->CreateLong("system/save/lastsavefolder")->Set(0);
                    player->PostRequest("load", nullptr);
                    phase = Phase::Opening;
                    return true;
                }
                case Phase::Opening: {
                    AvgSaveDataListMenu* list = FindJob<AvgSaveDataListMenu>(QLibGetRootJob());
                    if (!list || !list->IsAttached()) return true;
                    f.items = list->GetItemCount();
                    phase = Phase::Shown;
                    return true;
                }
                case Phase::Shown:
                    if (++shown < kShownFrames) return true;
                    phase = Phase::Ending;
                    requestAt = MicroSeconds();
                    std::raise(SIGTERM);
                    return true;
                case Phase::Ending: return true;  // the request ends the run
            }
            return false;
        },
        {}, nullptr, &returnedAt);
    if (f.error.empty() && requestAt == 0) f.error = "the run ended before the request";
    if (f.error.empty() && f.items != saves)
        f.error = "the list holds " + std::to_string(f.items) + " saves, not " + std::to_string(saves);
    f.endMs = double(returnedAt - requestAt) / 1000.0;
    return f;
}

void BM_EndWithTheLoadScreenOpen(benchmark::State& state) {
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    Figures worst;
    for (auto _ : state) {
        const Figures f = RunEnd(game, int32_t(state.range(0)));
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            return;
        }
        worst.endMs = std::max(worst.endMs, f.endMs);
        worst.items = f.items;
    }
    state.counters["end_ms"] = worst.endMs;
    state.counters["items"] = worst.items;
}
BENCHMARK(BM_EndWithTheLoadScreenOpen)->Arg(3)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    playerbench::UseHeadlessDrivers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
