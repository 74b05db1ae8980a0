// Building the demo game: the demo builder run as a program on the repository's
// demo folder into a temporary folder, the whole build per iteration (goal: well
// under 20 s on two cores). Each run must succeed and leave the archive behind.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static void BM_DemoBuild(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "demo-build-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path game = fs::path(pattern) / "game";
    const std::string command =
        std::string("'") + DEMO_BUILDER_PATH + "' '" + DEMO_FOLDER + "' '" + game.string() + "' >/dev/null";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (status != 0 || !fs::exists(game / "data.qac")) {
            state.SkipWithError("the demo builder failed");
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(pattern, ec);
}
BENCHMARK(BM_DemoBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
