// Throughput of the rectangle fill and the box blur, in megapixels per second,
// next to memcpy of the same bytes (the bandwidth limit).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "pixel/blur_rect.h"
#include "pixel/cpu_features.h"
#include "pixel/fill_surface.h"
#include "pixel/kernel_install.h"

namespace {

// The generator is seeded afresh with the same constant in each call, so equal sizes give equal
// pictures and runs can be compared. The alpha byte is random as well.
std::vector<uint32_t> RandomPixels(size_t n) {
    std::mt19937 rng(7);
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng();
    return v;
}

// The argument is the pixel count of one iteration, not of the whole run:
// kIsIterationInvariantRate multiplies by the iteration count and divides by the time. For
// 1600x1200, 1.92 megapixels over 100 iterations in 0.1 s gives 1920. SetBytesProcessed does no
// such scaling, so the iterations are multiplied in by hand there.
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
        // The colour changes on each pass, so a fill never rewrites the values already in the
        // buffer.
        FillSurfaceRect(s, 0, 0, w, h, colour++);
        // Nothing reads the pixels afterwards. Letting the pointer escape and then clobbering
        // memory makes the compiler treat the stores as observed, so it cannot drop them.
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
// The two sizes match the pictures of the fill and the blur benchmarks, so each has a copy of the
// same byte count to compare with.
BENCHMARK(BM_MemcpyReference)->Args({1600, 1200})->Args({512, 512})->Unit(benchmark::kMicrosecond);

// Arguments: radius (window {-r, -r, r, r}), alpha pass (0/1).
void BM_BlurRect(benchmark::State& state) {
    InitPixelKernels();
    const int w = 512, h = 512, r = static_cast<int>(state.range(0));
    const bool alpha = state.range(1) != 0;
    const auto original = RandomPixels(static_cast<size_t>(w) * h);
    // The blur works in place and px is not refilled, so each iteration blurs the result of the
    // one before.
    std::vector<uint32_t> px = original;
    const PixelSurface s{px.data(), w * 4, w, h};
    for (auto _ : state) {
        // A refused call would do little work and look very fast, so a false return marks the run
        // as an error.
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

// ---- portable against processor-specific kernels, side by side ----------------
//
// Each case runs once with the table of portable kernels and once with the table
// the processor's feature word selects, interleaved within every iteration so both
// see the same machine load. Reported: the two times per run and their ratio
// (portable time / processor-specific time; above 1 the processor-specific
// kernels are faster).

// benchutil::SideBySide, adding the processor-specific throughput.
void SideBySide(benchmark::State& state, int64_t pixels, const std::function<void(const PixelKernelTable&)>& run) {
    const benchutil::SideBySideSeconds seconds = benchutil::SideBySide(state, run);
    const double n = static_cast<double>(state.iterations());
    // The seconds are a total over all iterations, hence the factor n: 262144 pixels, 100
    // iterations and 0.05 s give about 524. A measured time of zero reports 0 instead of dividing
    // by it.
    state.counters["simd_MP/s"] = seconds.simd > 0 ? static_cast<double>(pixels) * n / seconds.simd / 1e6 : 0;
}

// Blur of a 512 x 512 picture through BlurRect (radius 1 and 4: 16-bit sums;
// radius 8 and 20: 32-bit sums).
void BM_BlurSideBySide(benchmark::State& state) {
    const int w = 512, h = 512, r = static_cast<int>(state.range(0));
    const bool alpha = state.range(1) != 0;
    std::vector<uint32_t> px = RandomPixels(static_cast<size_t>(w) * h);
    const PixelSurface s{px.data(), w * 4, w, h};
    // BlurRect takes no table, so the lambda ignores its argument; the two turns differ only
    // through the table in force while it is called.
    SideBySide(state, int64_t{w} * h, [&](const PixelKernelTable&) {
        benchmark::DoNotOptimize(BlurRect(s, PixelRect{0, 0, w, h}, BlurWindow{-r, -r, r, r}, alpha));
    });
}
// With both window ends included, radius 4 sums 9 x 9 = 81 pixels, at most 81 x 255 = 20655, which
// fits 16 bits. Radius 8 sums 289, up to 73695, which does not.
BENCHMARK(BM_BlurSideBySide)
    ->ArgNames({"radius", "alpha"})
    ->ArgsProduct({{1, 4, 8, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One row kernel over 1200 rows of 1600 pixels (the screen).
enum RowCase {
    // The values are the benchmark's argument and index kRowCaseNames, so both lists must keep the
    // same order; 3 is TintRow in each. kRowCaseCount must stay last because it sets the
    // registered range.
    kFillRow,
    kFillRowLarge,
    kSetColorRow,
    kTintRow,
    kColorFillRowAlpha,
    kColorFillRowPremul,
    kMaskColorRow64,
    kMaskColorRow64Alpha,
    kMaskColorRow64Premul,
    kPixel24ToPixelRow,
    kPixelTo565DitherRow,
    kColorKeyRow,
    kDeltaDecodeRow4,
    kReconstructRow,
    kLzssDecodeRing,
    kRowCaseCount
};
// The length comes from the initializer and is not checked against kRowCaseCount. A case added
// without a name here would make SetLabel read past the end.
const char* const kRowCaseNames[] = {"FillRow",           "FillRowLarge",        "SetColorRow",
                                     "TintRow",           "ColorFillRowAlpha",   "ColorFillRowPremul",
                                     "MaskColorRow64",    "MaskColorRow64Alpha", "MaskColorRow64Premul",
                                     "Pixel24ToPixelRow", "PixelTo565DitherRow", "ColorKeyRow",
                                     "DeltaDecodeRow4",   "ReconstructRow",      "LzssDecodeRing"};

void BM_RowSideBySide(benchmark::State& state) {
    const int w = 1600, h = 1200;
    const auto which = static_cast<RowCase>(state.range(0));
    state.SetLabel(kRowCaseNames[which]);
    std::mt19937 rng(11);
    std::vector<uint32_t> px = RandomPixels(static_cast<size_t>(w) * h), px2 = px;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4 + 64);
    // The remainder by 65 gives 0 to 64 inclusive, the mask levels of the MaskColorRow64 kernels.
    // The same bytes also serve as 24-bit source pixels and as delta planes.
    for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 65);
    std::vector<uint16_t> words(static_cast<size_t>(w) * h);
    std::vector<uint8_t> ring(4096);
    const uint8_t* planes[4] = {bytes.data(), bytes.data() + w, bytes.data() + 2 * w, bytes.data() + 3 * w};
    // One mode per eight pixels, 200 for a row of 1600, each from 0 to 31. ReconstructRow is given
    // the same w / 8 count, so a new width should stay a multiple of eight.
    std::vector<uint8_t> modes(w / 8);
    for (auto& m : modes) m = static_cast<uint8_t>(rng() % 32);
    // LZSS stream: random bytes (every byte string decodes) with a flag byte of
    // four literals and four matches now and then.
    std::vector<uint8_t> lzss(static_cast<size_t>(w) / 2);
    for (size_t i = 0; i < lzss.size(); ++i) lzss[i] = static_cast<uint8_t>(i % 9 == 0 ? 0xAA : rng());
    std::vector<uint8_t> lzssOut(static_cast<size_t>(w) * 300);
    SideBySide(state, int64_t{w} * h, [&](const PixelKernelTable& t) {
        for (int y = 0; y < h; ++y) {
            uint32_t* row = px.data() + static_cast<size_t>(y) * w;
            const uint8_t* mask = bytes.data() + static_cast<size_t>(y) * w;
            // The switch runs once per row inside the timed code, at the same cost for both
            // tables.
            switch (which) {
                case kFillRow: t.FillRow(row, w, 0xFF336699u); break;
                case kFillRowLarge: t.FillRowLarge(row, w, 0xFF336699u); break;
                case kSetColorRow: t.SetColorRow(row, w, 0x336699u); break;
                case kTintRow: t.TintRow(row, w, 0x336699u, 77); break;
                case kColorFillRowAlpha: t.ColorFillRowAlpha(row, w, 0x336699u, 77); break;
                case kColorFillRowPremul: t.ColorFillRowPremul(row, w, 0x336699u, 77); break;
                case kMaskColorRow64: t.MaskColorRow64(row, mask, w, 0x80336699u); break;
                case kMaskColorRow64Alpha: t.MaskColorRow64Alpha(row, mask, w, 0x80336699u); break;
                case kMaskColorRow64Premul: t.MaskColorRow64Premul(row, mask, w, 0x336699u); break;
                case kPixel24ToPixelRow: t.Pixel24ToPixelRow(row, bytes.data() + static_cast<size_t>(y) * w, w); break;
                case kPixelTo565DitherRow:
                    t.PixelTo565DitherRow(words.data() + static_cast<size_t>(y) * w, row, w, 0, y);
                    break;
                case kColorKeyRow: t.ColorKeyRow(row, w, 0x336699u); break;
                case kDeltaDecodeRow4:
                    t.DeltaDecodeRow4(row, reinterpret_cast<const uint8_t*>(px2.data() + static_cast<size_t>(y) * w),
                                      planes, w);
                    break;
                case kReconstructRow:
                    // The second px2 row wraps round: for y = 1199, (1199 + 1) % 1200 is 0, so the
                    // pointer stays inside the buffer and differs from the row passed first.
                    t.ReconstructRow(px2.data() + static_cast<size_t>(y) * w, row, w, w / 8, modes.data(), 8,
                                     px2.data() + static_cast<size_t>((y + 1) % h) * w, 0, 0, 1);
                    break;
                case kLzssDecodeRing:
                    // Each of the 1200 passes decodes the whole 800-byte stream, yet the rate
                    // still counts 1600 pixels per pass. For this case the ratio of the times is
                    // meaningful, not the megapixel figure.
                    benchmark::DoNotOptimize(t.LzssDecodeRing(lzssOut.data(), static_cast<uint32_t>(lzssOut.size()),
                                                              lzss.data(), static_cast<uint32_t>(lzss.size()),
                                                              ring.data(), 0, nullptr));
                    break;
                // A new enum value without its own case would land here and time an empty loop.
                default: break;
            }
        }
    });
}
// DenseRange includes its upper bound, so the last argument is one below the count: 0 to 14 for
// the fifteen kernels.
BENCHMARK(BM_RowSideBySide)->DenseRange(0, kRowCaseCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
