// The dirty-rectangle grid of one frame: 1000 rectangles and sprite areas added to a
// 1600 × 1200 grid of 16 × 32 cells, then merged into row-band runs. Reported per frame.
#include <benchmark/benchmark.h>

#include <random>

#include "shell/draw_target.h"

namespace {

void BM_DirtyGridFrame(benchmark::State& state) {
    ref_ptr<QLibMultiRects> m(new QLibMultiRects);
    RECT area{0, 0, 1600, 1200};
    SIZE cell{16, 32};
    m->Init(&area, &cell);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, 1599), y(0, 1199), size(1, 200);
    std::vector<RECT> rects(1000);
    std::vector<SpriteDrawState> sprites(1000);
    for (size_t i = 0; i < rects.size(); ++i) {
        const int l = x(rng), t = y(rng);
        rects[i] = RECT{l, t, l + size(rng), t + size(rng)};
        sprites[i].x = float(x(rng)) + 0.5f;
        sprites[i].y = float(y(rng)) + 0.25f;
        sprites[i].width = size(rng);
        sprites[i].height = size(rng);
    }
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        m->Clear();
        for (size_t i = 0; i < count; ++i) {
            m->AddRect(&rects[i]);
            m->AddSprite(&sprites[i]);
        }
        benchmark::DoNotOptimize(m->GetCount());
        benchmark::DoNotOptimize(m->GetBounds());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count) * 2);
}
BENCHMARK(BM_DirtyGridFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The merge alone over a grid with every other cell dirty (the worst case for runs).
void BM_DirtyGridMergeCheckerboard(benchmark::State& state) {
    ref_ptr<QLibMultiRects> m(new QLibMultiRects);
    RECT area{0, 0, 1600, 1200};
    SIZE cell{16, 32};
    m->Init(&area, &cell);
    for (auto _ : state) {
        state.PauseTiming();
        m->Clear();
        for (int r = 0; r < 38; ++r)
            for (int c = (r & 1); c < 100; c += 2) {
                RECT piece{c * 16 + 1, r * 32 + 1, c * 16 + 15, r * 32 + 30};
                m->AddRect(&piece);
            }
        state.ResumeTiming();
        benchmark::DoNotOptimize(m->GetCount());
    }
}
BENCHMARK(BM_DirtyGridMergeCheckerboard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
