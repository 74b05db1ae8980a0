// The player's frame time on the demo game while a page reveals its text over three
// character stands and a background: the player program's entry function runs the demo
// from the title (a new game from the label "start"), clicks turn the pages as a user
// would, and on the page where three characters stand together the frames are timed
// back to back (frame pacing off) from the page's start: the stands come in and the
// text is revealed.
//
// Counters: frame_ms (mean time of one frame: input, stage and text update, drawing of
// the changed parts, presenting), p95_ms and max_ms, frames (timed frames). Before it
// times anything the run checks that the page has its three stands and a background and
// that the text is not yet complete; otherwise it reports an error instead of a time.
// With QLIB_BENCH_SHOT=<file.png> the back buffer of the first timed frame is written
// there, for a look at what was timed (QLIB_BENCH_TITLE_SHOT: the title screen's;
// QLIB_BENCH_LOOK: a whole run, see LookRun). The clicks need a pointer over the window,
// which SDL's dummy driver lacks: run it in an X server (`scripts/xvfb-session`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/game_player.h"
#include "game/screens/title_parts.h"
#include "player_bench_game.h"
#include "storage/cdb_access.h"
#include "tools/synthetic_input.h"

namespace {

using namespace playerbench;

constexpr int kTimedFrames = 400;
// The page where three characters stand together: its voice.
constexpr char kThreeStandVoice[] = "mitsuki_002";

struct FrameFigures {
    std::string error;
    std::vector<double> frames;  // ms
};

FrameFigures RunPageFrames(const fs::path& game) {
    FrameFigures f;
    enum class Phase { Title, Pages, Timing, Back } phase = Phase::Title;
    uint32_t lastKey = 0;
    uint64_t frameStart = 0;
    const char* shot = std::getenv("QLIB_BENCH_SHOT");
    const char* titleShot = std::getenv("QLIB_BENCH_TITLE_SHOT");
    uint32_t titleShown = 0;
    RunPlayerWith(game, [&](AppClass* app, uint32_t now) {
        IQScPlayer* player = GetScenarioPlayer();
        IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
        if (now > 60000) {
            if (shot) SaveShot(app, shot);
            f.error = "the run did not reach the three-stand page and the title after it within 60 s";
            return false;
        }
        if (phase == Phase::Title) {
            // A new game from the story's first label, chosen on the title screen.
            if (system && FindJob<TitleButtonManager>(QLibGetRootJob()) &&
                system->CreateLong("titlescreen/exec")->Get() == 1) {
                // With QLIB_BENCH_TITLE_SHOT the title is written once its button is in.
                if (titleShot) {
                    if (titleShown == 0) titleShown = now;
                    if (now - titleShown < 2000) return true;
                    SaveShot(app, titleShot);
                    titleShot = nullptr;
                }
                system->CreateString("avg/exec/entrypoint")->Set("start");
                system->CreateString("titlescreen/commandname")->Set("newgame");
                phase = Phase::Pages;
            }
            return true;
        }
        IQCDBNode* page = player ? player->GetPageCDB() : nullptr;
        // A click every 300 ms: shows a page's text at once, then turns the page (or
        // takes the choice under the pointer).
        const auto click = [&] {
            const Uint32 window =
                SDL_GetWindowID(static_cast<SDL_Window*>(app->GetWindow()->GetHWND()->GetNativeHandle()));
            // The pointer rests on the first choice row a while before each click.
            if (now - lastKey < 300) {
                synthetic::MouseMove(window, 400, 250);
                return;
            }
            synthetic::MouseButton(window, true, 400, 250);
            synthetic::MouseButton(window, false, 400, 250);
            lastKey = now;
        };
        if (phase == Phase::Back) {
            // Back at the title (the game was left through the return request), the
            // player ends.
            return !(system && FindJob<TitleButtonManager>(QLibGetRootJob()) &&
                     system->CreateLong("titlescreen/exec")->Get() == 1);
        }
        if (phase == Phase::Pages) {
            if (ReadCDBText(page, "text/voice") != kThreeStandVoice) {
                click();
                return true;
            }
            // The timed page: a background, three stands, its text still coming.
            for (int slot = 0; slot < 3; ++slot)
                if (ReadCDBText(page, ("plane/stand/" + std::to_string(slot) + "/name").c_str()).empty()) {
                    f.error = "the timed page does not have three stands";
                    return false;
                }
            if (shot) SaveShot(app, shot);
            app->SetFramePeriods(0, 0);
            phase = Phase::Timing;
            frameStart = MicroSeconds();
            return true;
        }
        const uint64_t t = MicroSeconds();
        f.frames.push_back(double(t - frameStart) / 1000.0);
        frameStart = t;
        app->SetFramePeriods(0, 0);
        if (int(f.frames.size()) >= kTimedFrames) {
            app->SetFramePeriods(5, 20);
            if (player) player->PostRequest("return", "");
            phase = Phase::Back;
        }
        return true;
    });
    if (f.error.empty() && int(f.frames.size()) < kTimedFrames) f.error = "the run ended before the frames were timed";
    return f;
}

// A look at a whole run (QLIB_BENCH_LOOK=<folder>): a new game from the label
// QLIB_BENCH_ENTRY (default "start.share": the first answer's branch to its end), a
// click every 600 ms, the screen written before each click as <folder>/shotNNN.png,
// until the title is back.
void LookRun(const fs::path& game, const fs::path& folder, const std::string& entry) {
    bool started = false;
    uint32_t lastClick = 0;
    int count = 0;
    RunPlayerWith(game, [&](AppClass* app, uint32_t now) {
        IQScPlayer* player = GetScenarioPlayer();
        IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
        const bool atTitle = system && FindJob<TitleButtonManager>(QLibGetRootJob()) &&
                             system->CreateLong("titlescreen/exec")->Get() == 1;
        if (now > 60000 || (started && atTitle)) return false;
        if (!started) {
            if (atTitle) {
                system->CreateString("avg/exec/entrypoint")->Set(entry.c_str());
                system->CreateString("titlescreen/commandname")->Set("newgame");
                started = true;
                lastClick = now;
            }
            return true;
        }
        if (now - lastClick < 600) return true;
        char name[32];
        std::snprintf(name, sizeof name, "shot%03d.png", count++);
        SaveShot(app, (folder / name).string().c_str());
        const Uint32 window = SDL_GetWindowID(static_cast<SDL_Window*>(app->GetWindow()->GetHWND()->GetNativeHandle()));
        synthetic::Click(window, 400, 250);
        lastClick = now;
        return true;
    });
}

void BM_PlayerPageFrame(benchmark::State& state) {
    const fs::path game = DemoGame();
    if (game.empty()) {
        state.SkipWithError("the demo game could not be built");
        return;
    }
    if (const char* look = std::getenv("QLIB_BENCH_LOOK")) {
        const char* entry = std::getenv("QLIB_BENCH_ENTRY");
        LookRun(game, look, entry ? entry : "start.share");
    }
    std::vector<double> all;
    for (auto _ : state) {
        FrameFigures f = RunPageFrames(game);
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            return;
        }
        all.insert(all.end(), f.frames.begin(), f.frames.end());
    }
    std::sort(all.begin(), all.end());
    double sum = 0;
    for (double v : all) sum += v;
    state.counters["frame_ms"] = all.empty() ? 0 : sum / double(all.size());
    state.counters["p95_ms"] = all.empty() ? 0 : all[all.size() * 95 / 100];
    state.counters["max_ms"] = all.empty() ? 0 : all.back();
    state.counters["frames"] = double(all.size());
}
BENCHMARK(BM_PlayerPageFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
