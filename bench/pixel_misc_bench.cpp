// Throughput of the rectangle fill and the box blur, in megapixels per second,
// next to memcpy of the same bytes (the bandwidth limit).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel/blur_rect.h"
#include "pixel/fill_surface.h"
#include "pixel/kernel_install.h"

namespace {

std::vector<uint32_t> RandomPixels(size_t n) {
    std::mt19937 rng(7);
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng();
    return v;
}

void SetPixelRate(benchmark::State& state, int64_t pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void BM_FillSurfaceRect(benchmark::State& state) {
    InitPixelKernels();
    const int w = 1600, h = 1200;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    const PixelSurface s{px.data(), w * 4, w, h};
    uint32_t colour = 0xFF336699u;
    for (auto _ : state) {
        FillSurfaceRect(s, 0, 0, w, h, colour++);
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t{w} * h);
}
BENCHMARK(BM_FillSurfaceRect)->Unit(benchmark::kMicrosecond);

void BM_MemcpyReference(benchmark::State& state) {
    const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    const auto src = RandomPixels(pixels);
    std::vector<uint32_t> dst(pixels);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), pixels * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, static_cast<int64_t>(pixels));
}
BENCHMARK(BM_MemcpyReference)->Args({1600, 1200})->Args({512, 512})->Unit(benchmark::kMicrosecond);

// Arguments: radius (window {-r, -r, r, r}), alpha pass (0/1).
void BM_BlurRect(benchmark::State& state) {
    InitPixelKernels();
    const int w = 512, h = 512, r = static_cast<int>(state.range(0));
    const bool alpha = state.range(1) != 0;
    const auto original = RandomPixels(static_cast<size_t>(w) * h);
    std::vector<uint32_t> px = original;
    const PixelSurface s{px.data(), w * 4, w, h};
    for (auto _ : state) {
        if (!BlurRect(s, PixelRect{0, 0, w, h}, BlurWindow{-r, -r, r, r}, alpha)) state.SkipWithError("not blurred");
        benchmark::DoNotOptimize(px.data());
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t{w} * h);
}
BENCHMARK(BM_BlurRect)
    ->ArgNames({"radius", "alpha"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
