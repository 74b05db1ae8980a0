// BlendRect throughput at the default screen size (1600x1200), in megapixels per
// second, next to memcpy of the same bytes as the bandwidth reference. Every case
// runs twice: with the feature word forced to 0 (portable kernels, "simd:0") and
// with the processor's own word (processor-specific kernels, "simd:1");
// BM_BlendRectSideBySide interleaves the two for a load-independent ratio.
//
// BM_FrameSideBySide times, interleaved within every iteration, one frame of the
// blend with the start-up kernels, the same with the portable kernels, a plain
// copy of the frame (memcpy) and, where pixman is built in, pixman's OVER of the
// premultiplied same pixels; its counters are the ratios (see README).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(QLIB_BENCH_PIXMAN)
#include <pixman.h>
#endif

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
    benchutil::SideBySide(
        state, [&] { benchmark::DoNotOptimize(BlendRect(p.dstSurface, 0, 0, &p.srcSurface, all, op, opacity, keep)); });
}

// ---- One frame of each contender, interleaved ---------------------------------

struct Frame {
    std::vector<uint32_t> src, dstInit;
    std::vector<uint32_t> dstFast, dstPortable, dstCopy;
#if defined(QLIB_BENCH_PIXMAN)
    std::vector<uint32_t> srcPremul, dstPixman;
    pixman_image_t* pixSrc = nullptr;
    pixman_image_t* pixDst = nullptr;
#endif
    explicit Frame(benchutil::PixelMix mix) {
        src = benchutil::MakePixels(kPixels, mix, 11);
        dstInit = benchutil::MakePixels(kPixels, benchutil::PixelMix::kRandom, 12);
        for (auto& p : dstInit) p |= 0xFF000000u;  // an opaque back buffer
        dstFast = dstPortable = dstCopy = dstInit;
#if defined(QLIB_BENCH_PIXMAN)
        srcPremul.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) srcPremul[i] = Premultiplied(src[i]);
        dstPixman = dstInit;
        pixSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, srcPremul.data(), kWidth * 4);
        pixDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dstPixman.data(), kWidth * 4);
#endif
    }
    ~Frame() {
#if defined(QLIB_BENCH_PIXMAN)
        pixman_image_unref(pixSrc);
        pixman_image_unref(pixDst);
#endif
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    static uint32_t Premultiplied(uint32_t p) {
        const uint32_t a = p >> 24;
        uint32_t out = a << 24;
        for (int k = 0; k < 24; k += 8) out |= ((((p >> k) & 255u) * a + 127) / 255) << k;
        return out;
    }
    static PixelSurface Surface(std::vector<uint32_t>& v) {
        return PixelSurface{v.data(), kWidth * 4, kWidth, kHeight};
    }
};

// Checks, before timing, that the calls do what they are timed for: the blend
// returns true and changes the frame; the start-up kernels give the bytes of the
// table without AVX2 (the path they stand for); pixman's OVER gives
// s + d (255 - sA) / 255 within one level on sampled pixels.
std::string CheckFrame(Frame& f, int32_t op, int32_t opacity, bool keep) {
    PixelSurface srcView{f.src.data(), kWidth * 4, kWidth, kHeight};
    std::vector<uint32_t> a = f.dstInit, b = f.dstInit;
    PixelKernelTable twin{};
    InstallPixelKernelsC(twin);
    InstallPixelKernelsAsm(twin, DetermineStartupCpuFeatures() & ~CPUF_AVX2);
    const PixelKernelTable saved = g_PixelKernelTable;
    const bool okA = BlendRect(Frame::Surface(a), 0, 0, &srcView, PixelRect{0, 0, kWidth, kHeight}, op, opacity, keep);
    g_PixelKernelTable = twin;
    const bool okB = BlendRect(Frame::Surface(b), 0, 0, &srcView, PixelRect{0, 0, kWidth, kHeight}, op, opacity, keep);
    g_PixelKernelTable = saved;
    if (!okA || !okB) return "BlendRect refused the frame";
    if (a == f.dstInit) return "BlendRect left the frame unchanged";
    if (a != b) return "start-up kernels differ from the kernels they stand for";
#if defined(QLIB_BENCH_PIXMAN)
    if (op == BlendOp::Alpha && opacity == 255) {
        std::vector<uint32_t> p = f.dstInit;
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, p.data(), kWidth * 4);
        pixman_image_composite32(PIXMAN_OP_OVER, f.pixSrc, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_unref(dst);
        for (size_t i = 0; i < p.size(); i += 997) {
            const uint32_t s = f.srcPremul[i], d = f.dstInit[i], sa = s >> 24;
            for (int k = 0; k < 32; k += 8) {
                const double want = ((s >> k) & 255u) + ((d >> k) & 255u) * (255.0 - sa) / 255.0;
                if (std::fabs(static_cast<double>((p[i] >> k) & 255u) - want) > 1.0) return "pixman OVER check failed";
            }
        }
    }
#endif
    return {};
}

// Arguments: op, opacity, keep destination alpha, pixel mix (0 random, 1 sprite
// runs, 2 thirds mixed pixel by pixel).
void BM_FrameSideBySide(benchmark::State& state) {
    ClearForcedCpuFeatures();
    InitPixelKernels();
    RestartPixelKernels();
    const int32_t op = static_cast<int32_t>(state.range(0));
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    const bool keep = state.range(2) != 0;
    const auto mix = static_cast<benchutil::PixelMix>(state.range(3));
    Frame f(mix);
    const std::string problem = CheckFrame(f, op, opacity, keep);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    state.SetLabel(benchutil::MixName(mix));
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    const PixelKernelTable fast = g_PixelKernelTable;
    PixelSurface srcView{f.src.data(), kWidth * 4, kWidth, kHeight};
    const PixelRect all{0, 0, kWidth, kHeight};
    const PixelSurface dFast = Frame::Surface(f.dstFast), dPortable = Frame::Surface(f.dstPortable);
    enum { kFast, kPortable, kCopy, kPixman, kCount };
    double seconds[kCount] = {};
    for (auto _ : state) {
        double t0 = benchutil::Now();
        benchmark::DoNotOptimize(BlendRect(dFast, 0, 0, &srcView, all, op, opacity, keep));
        benchmark::ClobberMemory();
        double t1 = benchutil::Now();
        seconds[kFast] += t1 - t0;

        g_PixelKernelTable = portable;
        t0 = benchutil::Now();
        benchmark::DoNotOptimize(BlendRect(dPortable, 0, 0, &srcView, all, op, opacity, keep));
        benchmark::ClobberMemory();
        t1 = benchutil::Now();
        g_PixelKernelTable = fast;
        seconds[kPortable] += t1 - t0;

        t0 = benchutil::Now();
        std::memcpy(f.dstCopy.data(), f.src.data(), kPixels * 4);
        benchmark::ClobberMemory();
        t1 = benchutil::Now();
        seconds[kCopy] += t1 - t0;
#if defined(QLIB_BENCH_PIXMAN)
        t0 = benchutil::Now();
        pixman_image_composite32(PIXMAN_OP_OVER, f.pixSrc, nullptr, f.pixDst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
        t1 = benchutil::Now();
        seconds[kPixman] += t1 - t0;
#endif
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["blend_ms"] = seconds[kFast] / n * 1e3;
    state.counters["copy_ms"] = seconds[kCopy] / n * 1e3;
    // Fraction of the speed of a plain copy of the frame (1 = as fast as memcpy).
    state.counters["of_copy"] = seconds[kCopy] / seconds[kFast];
    // How many times faster than the portable kernels.
    state.counters["vs_portable"] = seconds[kPortable] / seconds[kFast];
#if defined(QLIB_BENCH_PIXMAN)
    state.counters["pixman_ms"] = seconds[kPixman] / n * 1e3;
    // How many times faster than pixman's OVER (above 1: ahead).
    state.counters["vs_pixman"] = seconds[kPixman] / seconds[kFast];
#endif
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

BENCHMARK(BM_FrameSideBySide)
    ->ArgNames({"op", "opacity", "keep", "mix"})
    ->ArgsProduct({{2}, {255, 128}, {0}, {0, 1, 2}})
    ->ArgsProduct({{21}, {255}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
