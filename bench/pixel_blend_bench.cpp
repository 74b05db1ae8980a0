// BlendRect throughput at the default screen size (1600x1200), in megapixels per
// second, next to memcpy of the same bytes as the bandwidth reference. Every case
// runs twice: with the feature word forced to 0 (portable kernels, "simd:0") and
// with the processor's own word (processor-specific kernels, "simd:1");
// BM_BlendRectSideBySide interleaves the two for a load-independent ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "pixel/cpu_features.h"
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

// Restarts the kernel library with the portable kernels only, or with the word
// the processor reports.
void SelectKernels(bool simd) {
    InitPixelKernels();
    if (simd)
        ClearForcedCpuFeatures();
    else
        SetForcedCpuFeatures(0);
    RestartPixelKernels();
}

void BM_BlendRect(benchmark::State& state) {
    SelectKernels(state.range(3) != 0);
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

// The same case with both kernel sets in turn (see benchutil::SideBySide).
void BM_BlendRectSideBySide(benchmark::State& state) {
    ClearForcedCpuFeatures();
    Pictures p;
    const int32_t op = static_cast<int32_t>(state.range(0));
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    const bool keep = state.range(2) != 0;
    const PixelRect all{0, 0, kWidth, kHeight};
    benchutil::SideBySide(state, [&] {
        benchmark::DoNotOptimize(BlendRect(p.dstSurface, 0, 0, &p.srcSurface, all, op, opacity, keep));
    });
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// Straight alpha (op 2) at full and half opacity; layer overlay (op 21), the
// picture blit's overlay mode, onto a picture without and with alpha; then one
// case of each other family with processor-specific rows.
BENCHMARK(BM_BlendRect)
    ->ArgNames({"op", "opacity", "keep", "simd"})
    ->ArgsProduct({{2}, {255, 128}, {0}, {0, 1}})
    ->ArgsProduct({{21}, {255, 128}, {0, 1}, {0, 1}})
    ->ArgsProduct({{0, 3, 11, 12}, {255, 128}, {0}, {0, 1}})
    ->ArgsProduct({{4, 5, 6, 8, 10}, {255, 128}, {0}, {0, 1}})
    ->ArgsProduct({{16, 19, 23, 24, 25, 29}, {255}, {0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BlendRectSideBySide)
    ->ArgNames({"op", "opacity", "keep"})
    ->ArgsProduct({{2, 21}, {255, 128}, {0, 1}})
    ->ArgsProduct({{0, 3, 11, 12, 4, 5, 6, 8, 10}, {255, 128}, {0}})
    ->ArgsProduct({{16, 19, 23, 24, 25, 29}, {255}, {0}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
