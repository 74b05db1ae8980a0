// The player's start-up on the demo game, run through the player program's entry
// function in a window (SDL's dummy video driver when no display is set): from the
// call to the first frame (everything loaded before anything shows: window, archives,
// fonts, tables, settings, sounds), then on through the opening to the title screen's
// first frame, and the resident memory once the title shows.
//
// Counters: window_ms (call until the window and the root job exist: settings,
// window, display, sound device), startup_ms (call to the first frame), title_load_ms (the frame in which the
// title screen loads its pictures, music and voice), to_title_ms (startup_ms +
// title_load_ms: the player's own work before the title shows, goal under 300 ms with
// a warm disk cache), wall_title_ms (call to the first title frame, the opening's
// timed sequence of several seconds included), rss_mb (resident memory once the title
// shows, goal under 200 MB). A warm-up run comes first, so the files are in the cache;
// it is also the process's first start of the player, which alone pays for loading the
// window system's and graphics driver's libraries, as every real start of the player
// does: first_window_ms and first_to_title_ms are its figures (for the benchmark that
// runs first in the process; pick one with --benchmark_filter for the other's).
// BM_PlayerStartupToTitleSoftware runs the player with "-no3d" (the software presenter).
// software_presenter is 1 when the frames went through the software presenter (chosen,
// or picked because OpenGL draws through a software rasteriser: llvmpipe under Xvfb),
// and the label names the renderer that drew.
// QLIB_BENCH_OPENING_SHOT=<file.png> writes the opening's brand picture as shown.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/screens/title_parts.h"
#include "platform/presenter.h"
#include "player_bench_game.h"
#include "shell/gd3d9.h"

namespace {

using namespace playerbench;

struct StartupFigures {
    bool ok = false;
    double windowMs = 0, startupMs = 0, titleLoadMs = 0, wallTitleMs = 0, rssMb = 0;
    bool software = false;
    std::string renderer;
};

// Which presenter the player's display draws through, and its renderer.
void NotePresenter(AppClass* app, StartupFigures* f) {
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!display) return;
    platform::Presenter* p =
        display->GetAccelerated() ? display->GetAccelerated()->GetPresenter() : display->GetSoftwarePresenter();
    f->software = p && !p->IsAccelerated();
    f->renderer = p ? p->RendererName() : "none";
}

// One run to the title's first frame; the player quits there.
StartupFigures RunToTitle(const fs::path& game, const std::vector<std::string>& args) {
    StartupFigures f;
    uint32_t previous = 0, window = 0;
    bool first = true;
    const char* openingShot = std::getenv("QLIB_BENCH_OPENING_SHOT");
    RunPlayerWith(
        game,
        [&](AppClass* app, uint32_t now) {
            if (first) {
                f.startupMs = now;
                first = false;
            }
            // With QLIB_BENCH_OPENING_SHOT the opening's brand is written once it shows.
            if (openingShot && now - f.startupMs >= 1500) {
                SaveShot(app, openingShot);
                openingShot = nullptr;
            }
            if (FindJob<TitleParts>(QLibGetRootJob())) {
                f.wallTitleMs = now;
                f.titleLoadMs = now - previous;
                f.rssMb = double(ResidentBytes()) / (1024.0 * 1024.0);
                NotePresenter(app, &f);
                f.ok = true;
                return false;
            }
            previous = now;
            return now < 30000;  // gives up after 30 s
        },
        args, &window);
    f.windowMs = window;
    return f;
}

void RunStartups(benchmark::State& state, const std::vector<std::string>& args) {
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    const StartupFigures first = RunToTitle(game, args);  // warm-up: the files into the cache
    if (!first.ok) {
        state.SkipWithError("the title screen did not show");
        return;
    }
    StartupFigures sum;
    int64_t runs = 0;
    for (auto _ : state) {
        const StartupFigures f = RunToTitle(game, args);
        if (!f.ok) {
            state.SkipWithError("the title screen did not show");
            return;
        }
        sum.windowMs += f.windowMs;
        sum.startupMs += f.startupMs;
        sum.titleLoadMs += f.titleLoadMs;
        sum.wallTitleMs += f.wallTitleMs;
        sum.rssMb = std::max(sum.rssMb, f.rssMb);
        ++runs;
    }
    const double n = double(std::max<int64_t>(runs, 1));
    state.counters["window_ms"] = sum.windowMs / n;
    state.counters["startup_ms"] = sum.startupMs / n;
    state.counters["title_load_ms"] = sum.titleLoadMs / n;
    state.counters["to_title_ms"] = (sum.startupMs + sum.titleLoadMs) / n;
    state.counters["wall_title_ms"] = sum.wallTitleMs / n;
    state.counters["rss_mb"] = sum.rssMb;
    state.counters["first_window_ms"] = first.windowMs;
    state.counters["first_to_title_ms"] = first.startupMs + first.titleLoadMs;
    state.counters["software_presenter"] = first.software ? 1 : 0;
    state.SetLabel(first.renderer);
}

void BM_PlayerStartupToTitle(benchmark::State& state) { RunStartups(state, {}); }
BENCHMARK(BM_PlayerStartupToTitle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayerStartupToTitleSoftware(benchmark::State& state) { RunStartups(state, {"-no3d"}); }
BENCHMARK(BM_PlayerStartupToTitleSoftware)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
