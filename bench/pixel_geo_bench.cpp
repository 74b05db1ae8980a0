// Throughput of the stretch blend (800x600 -> 1600x1200) and the affine blit
// (a 30-degree rotation at 1600x1200), in destination megapixels per second,
// next to memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "pixel/affine_blend.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/stretch_blend.h"

namespace {

constexpr int kDstW = 1600, kDstH = 1200;
constexpr int kSrcW = 800, kSrcH = 600;

struct Picture {
    std::vector<uint32_t> pixels;
    PixelSurface view;
    Picture(int w, int h, uint32_t seed) : pixels(static_cast<size_t>(w) * h) {
        std::mt19937 rng(seed);
        for (auto& p : pixels) p = rng();
        view = PixelSurface{pixels.data(), w * 4, w, h};
    }
};

void SetRate(benchmark::State& state, double pixelsPerCall) {
    state.counters["MP/s"] =
        benchmark::Counter(pixelsPerCall * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(pixelsPerCall * 4) * state.iterations());
}

// Arguments: op, opacity, flags.
void BM_StretchBlend800x600To1600x1200(benchmark::State& state) {
    InitPixelKernels();
    Picture src(kSrcW, kSrcH, 1), dst(kDstW, kDstH, 2);
    const int op = static_cast<int>(state.range(0));
    const int opacity = static_cast<int>(state.range(1));
    const uint32_t flags = static_cast<uint32_t>(state.range(2));
    for (auto _ : state) {
        const bool ok = StretchBlendRect(dst.view, PixelRect{0, 0, kDstW, kDstH}, PixelRect{0, 0, kDstW, kDstH},
                                         &src.view, PixelRect{0, 0, kSrcW, kSrcH}, op, opacity, false, flags);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    SetRate(state, static_cast<double>(kDstW) * kDstH);
}
BENCHMARK(BM_StretchBlend800x600To1600x1200)
    ->ArgNames({"op", "opacity", "flags"})
    ->Args({0, 255, 0})   // nearest copy
    ->Args({2, 255, 0})   // nearest alpha blend
    ->Args({11, 128, 0})  // nearest premultiplied over with opacity
    ->Args({0, 255, 1})   // bilinear copy
    ->Args({11, 255, 1})  // bilinear premultiplied over
    ->Unit(benchmark::kMillisecond);

// A 1600x1200 source rotated by 30 degrees about the centre of a 1600x1200
// destination; the rate counts the pixels the parallelogram covers.
void BM_AffineRotate30At1600x1200(benchmark::State& state) {
    InitPixelKernels();
    Picture src(kDstW, kDstH, 3), dst(kDstW, kDstH, 4);
    const int op = static_cast<int>(state.range(0));
    const int opacity = static_cast<int>(state.range(1));
    const uint32_t flags = static_cast<uint32_t>(state.range(2));
    const double a = 30.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = (kDstW - 1) / 2.0, cy = (kDstH - 1) / 2.0;
    // Rotate about the picture centre: x' = c(x - cx) - s(y - cy) + cx, and so on.
    const double m[6] = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
    // Count the covered pixels once, on a marked copy.
    double covered = 0;
    {
        Picture probeSrc(kDstW, kDstH, 5);
        for (auto& p : probeSrc.pixels) p = 0xFFFFFFFFu;
        Picture probe(kDstW, kDstH, 6);
        std::memset(probe.pixels.data(), 0, probe.pixels.size() * 4);
        AffineBlendRectF(probe.view, PixelRect{0, 0, kDstW, kDstH}, &probeSrc.view, PixelRect{0, 0, kDstW, kDstH}, m, 0,
                         255, nullptr, false, 0, false, 0);
        for (uint32_t p : probe.pixels) covered += p != 0;
    }
    for (auto _ : state) {
        const bool ok =
            AffineBlendRectF(dst.view, PixelRect{0, 0, kDstW, kDstH}, &src.view, PixelRect{0, 0, kDstW, kDstH}, m, op,
                             opacity, nullptr, false, flags, false, 0);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    SetRate(state, covered);
    state.counters["covered"] = covered;
}
BENCHMARK(BM_AffineRotate30At1600x1200)
    ->ArgNames({"op", "opacity", "flags"})
    ->Args({0, 255, 0})   // nearest copy
    ->Args({2, 255, 0})   // nearest alpha blend
    ->Args({0, 255, 1})   // bilinear copy
    ->Args({11, 128, 1})  // bilinear premultiplied over with opacity
    ->Unit(benchmark::kMillisecond);

// The bandwidth reference: memcpy of one 1600x1200 picture.
void BM_Memcpy1600x1200(benchmark::State& state) {
    Picture src(kDstW, kDstH, 7), dst(kDstW, kDstH, 8);
    for (auto _ : state) {
        std::memcpy(dst.pixels.data(), src.pixels.data(), dst.pixels.size() * 4);
        benchmark::ClobberMemory();
    }
    SetRate(state, static_cast<double>(kDstW) * kDstH);
}
BENCHMARK(BM_Memcpy1600x1200)->Unit(benchmark::kMillisecond);

// ---- portable against processor-specific rows, side by side ---------------------
//
// The same call with the portable table and with the table the processor's word
// selects, interleaved within every iteration; reported: both times and their
// ratio (portable / processor-specific; above 1 the processor-specific rows win).

// Stretch 800x600 -> 1600x1200 through every row with a processor-specific
// version: op, opacity, flags.
void BM_StretchSideBySide(benchmark::State& state) {
    Picture src(kSrcW, kSrcH, 1), dst(kDstW, kDstH, 2);
    const int op = static_cast<int>(state.range(0));
    const int opacity = static_cast<int>(state.range(1));
    const uint32_t flags = static_cast<uint32_t>(state.range(2));
    benchutil::SideBySide(state, [&] {
        benchmark::DoNotOptimize(StretchBlendRect(dst.view, PixelRect{0, 0, kDstW, kDstH},
                                                  PixelRect{0, 0, kDstW, kDstH}, &src.view,
                                                  PixelRect{0, 0, kSrcW, kSrcH}, op, opacity, false, flags));
    });
}
BENCHMARK(BM_StretchSideBySide)
    ->ArgNames({"op", "opacity", "flags"})
    ->Args({0, 255, 0})
    ->Args({0, 128, 0})
    ->Args({2, 255, 0})
    ->Args({11, 255, 0})
    ->Args({0, 255, 1})
    ->Args({0, 128, 1})
    ->Args({11, 255, 1})
    ->Args({11, 128, 1})
    ->Unit(benchmark::kMillisecond);

// The 30-degree rotation through the affine rows: op, opacity, flags.
void BM_AffineSideBySide(benchmark::State& state) {
    Picture src(kDstW, kDstH, 3), dst(kDstW, kDstH, 4);
    const int op = static_cast<int>(state.range(0));
    const int opacity = static_cast<int>(state.range(1));
    const uint32_t flags = static_cast<uint32_t>(state.range(2));
    const double a = 30.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = (kDstW - 1) / 2.0, cy = (kDstH - 1) / 2.0;
    const double m[6] = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
    benchutil::SideBySide(state, [&] {
        benchmark::DoNotOptimize(AffineBlendRectF(dst.view, PixelRect{0, 0, kDstW, kDstH}, &src.view,
                                                  PixelRect{0, 0, kDstW, kDstH}, m, op, opacity, nullptr, false, flags,
                                                  false, 0));
    });
}
BENCHMARK(BM_AffineSideBySide)
    ->ArgNames({"op", "opacity", "flags"})
    ->Args({0, 255, 0})
    ->Args({0, 128, 0})
    ->Args({0, 255, 1})
    ->Args({0, 128, 1})
    ->Args({11, 255, 1})
    ->Args({11, 128, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
