// BlendRect throughput at the default screen size (1600x1200), in megapixels per
// second, next to memcpy of the same bytes as the bandwidth reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel/kernel_install.h"
#include "pixel/rect_dispatch.h"

namespace {

constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

struct Pictures {
    std::vector<uint32_t> src, dst;
    PixelSurface srcSurface, dstSurface;
    Pictures() : src(kPixels), dst(kPixels) {
        std::mt19937 rng(42);
        for (auto& p : src) p = rng();
        for (auto& p : dst) p = rng() | 0xFF000000u;
        srcSurface = PixelSurface{src.data(), kWidth * 4, kWidth, kHeight};
        dstSurface = PixelSurface{dst.data(), kWidth * 4, kWidth, kHeight};
    }
};

void Report(benchmark::State& state) {
    state.counters["Mpx"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}

void BM_Memcpy(benchmark::State& state) {
    Pictures p;
    for (auto _ : state) {
        std::memcpy(p.dst.data(), p.src.data(), kPixels * 4);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_BlendRect(benchmark::State& state) {
    InitPixelKernels();
    Pictures p;
    const int32_t op = static_cast<int32_t>(state.range(0));
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    const bool keep = state.range(2) != 0;
    const PixelRect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        benchmark::DoNotOptimize(BlendRect(p.dstSurface, 0, 0, &p.srcSurface, all, op, opacity, keep));
        benchmark::ClobberMemory();
    }
    Report(state);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// Straight alpha (op 2) at full and half opacity; layer overlay (op 21), the
// picture blit's overlay mode, onto a picture without and with alpha.
BENCHMARK(BM_BlendRect)
    ->ArgNames({"op", "opacity", "keep"})
    ->Args({2, 255, 0})
    ->Args({2, 128, 0})
    ->Args({21, 255, 0})
    ->Args({21, 128, 0})
    ->Args({21, 255, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
