// Throughput of the picture blits on the default 1600 x 1200 screen, in megapixels
// per second (the "Mpix/s" counter), next to memcpy of the same bytes as the
// bandwidth limit:
//   - a full-screen blit of a picture with alpha onto the opaque back buffer at
//     opacity 255 and 128 (the loops every sprite ends in);
//   - 200 blits of 256 x 256 sprites onto the back buffer;
//   - FillRect of the whole screen (the draw target's clear);
//   - a smooth (mode 2) stretch of 800 x 600 over the screen;
//   - BltQuad of a full-screen picture rotated by 30 degrees;
//   - BM_SpriteFrameSideBySide: a full redraw (background plus 20 alpha sprites of
//     400 x 300) through the picture blit with the start-up kernels, the same with
//     the portable kernels, a memcpy of the frame and pixman (SRC then OVER), all
//     interleaved in every iteration; the counters are the ratios (see README).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if defined(QLIB_BENCH_PIXMAN)
#include <pixman.h>
#endif

#include "bench/bench_util.h"
#include "image/bg.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;

ref_ptr<IQBg> MakePicture(int32_t w, int32_t h, bool alpha, uint32_t seed) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    bg->Create(w, h, alpha, false);
    std::mt19937 rng(seed);
    uint32_t* p = bg->GetPixels();
    // The fill runs straight through w * h pixels without looking at the pitch, so it relies on
    // rows lying end to end. The alpha flag plays no part here: pictures created without alpha get
    // the same mix of top bytes.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        // One random word supplies both the choice and the colour. For example 0x12345678 is
        // divisible by 3, so it becomes 0x00345678, fully transparent with its colour bits kept.
        uint32_t v = rng();
        // A sprite-like mix: a third transparent, a third opaque, a third partial.
        switch (v % 3) {
            case 0: v &= 0x00FFFFFF; break;
            case 1: v |= 0xFF000000; break;
            default: break;
        }
        p[i] = v;
    }
    return bg;
}

// The counter holds the total in millions of pixels, and kIsRate makes the library divide it by
// the elapsed time. A full screen is 1.92 Mpix, so 100 iterations in 0.1 s show as 1920.
void SetRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpix/s"] =
        benchmark::Counter(pixelsPerIteration * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
    // Filling both buffers with values touches their memory before the timed loop starts.
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_Memcpy);

void BM_AlphaBltOntoOpaque(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), src = MakePicture(kW, kH, true, 2);
    const uint8_t opacity = uint8_t(state.range(0));
    for (auto _ : state) {
        // The back buffer is not reset between iterations, so each blit lands on the result of the
        // one before.
        back->Blt(src.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_AlphaBltOntoOpaque)->Arg(255)->Arg(128);

void BM_OpaqueBltOntoOpaque(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), src = MakePicture(kW, kH, false, 2);
    const uint8_t opacity = uint8_t(state.range(0));
    for (auto _ : state) {
        back->Blt(src.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_OpaqueBltOntoOpaque)->Arg(255)->Arg(128);

void BM_AddBltOntoOpaque(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), src = MakePicture(kW, kH, state.range(0) != 0, 2);
    for (auto _ : state) {
        // The last argument is 1 here instead of 0 and the opacity is fixed at 200. The
        // benchmark's own argument only selects whether the source is created with alpha.
        back->Blt(src.Get(), 0, 0, 200, nullptr, nullptr, nullptr, 1);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_AddBltOntoOpaque)->Arg(0)->Arg(1);

void BM_OverBltOntoAlpha(benchmark::State& state) {
    // Unlike the back buffers above, the target itself is created with alpha.
    ref_ptr<IQBg> layer = MakePicture(kW, kH, true, 1), src = MakePicture(kW, kH, true, 2);
    for (auto _ : state) {
        layer->Blt(src.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_OverBltOntoAlpha);

void BM_Sprites256(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), sprite = MakePicture(256, 256, true, 3);
    std::mt19937 rng(4);
    std::vector<POINT> at(200);
    // x falls in -64..1407 and y in -64..1007, so a sprite can hang over the left or top edge by
    // up to 64 pixels and over the right or bottom edge by up to 63. That brings clipping into the
    // measurement.
    for (POINT& p : at) p = POINT{int32_t(rng() % (kW - 128)) - 64, int32_t(rng() % (kH - 128)) - 64};
    for (auto _ : state) {
        for (const POINT& p : at) back->Blt(sprite.Get(), p.x, p.y, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    // Sprites count whole, including parts beyond the screen edge: 200 * 65536 is about 13.1 Mpix
    // per iteration.
    SetRate(state, 200.0 * 256 * 256);
}
BENCHMARK(BM_Sprites256);

// Mode 2: a picture of a quarter of the screen stretched smoothly over it.
void BM_SmoothStretchToScreen(benchmark::State& state) {
    const bool alpha = state.range(0) != 0;
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), src = MakePicture(kW / 2, kH / 2, alpha, 5);
    const SIZE size{kW, kH};
    for (auto _ : state) {
        back->Blt(src.Get(), 0, 0, 255, nullptr, &size, nullptr, 2);
        benchmark::ClobberMemory();
    }
    // The rate counts the 1.92 million pixels of the target, not the 480000 of the source.
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_SmoothStretchToScreen)->Arg(0)->Arg(1);

// 200 sprites of 256 x 256 zoomed to 384 x 384 (nearest stepping).
void BM_ScaledSprites(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), sprite = MakePicture(256, 256, true, 3);
    std::mt19937 rng(4);
    std::vector<POINT> at(200);
    // The margin is 96 here because the zoomed sprite is 384 wide: x runs from -96 to 1311, so up
    // to a quarter of it can lie outside on either side.
    for (POINT& p : at) p = POINT{int32_t(rng() % (kW - 192)) - 96, int32_t(rng() % (kH - 192)) - 96};
    const SIZE size{384, 384};
    for (auto _ : state) {
        for (const POINT& p : at) back->Blt(sprite.Get(), p.x, p.y, 255, nullptr, &size, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, 200.0 * 384 * 384);
}
BENCHMARK(BM_ScaledSprites);

void BM_FillRectScreen(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1);
    const uint8_t opacity = uint8_t(state.range(0));
    for (auto _ : state) {
        back->FillRect(0x203040, opacity, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);
}
BENCHMARK(BM_FillRectScreen)->Arg(255)->Arg(128);

void BM_BltQuadRotate30(benchmark::State& state) {
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), src = MakePicture(kW, kH, true, 2);
    const double a = 30.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = kW / 2.0, cy = kH / 2.0;
    // Rotates a point about the screen centre (800, 600) and truncates towards zero. The corner
    // (0, 0) goes to x = 800 - 692.8 + 300 = 407 and y = 600 - 400 - 519.6 = -319, so parts of the
    // picture fall off the screen.
    auto rot = [&](double x, double y) {
        return POINT{int32_t(cx + (x - cx) * c - (y - cy) * s), int32_t(cy + (x - cx) * s + (y - cy) * c)};
    };
    // Corners are listed as top left, top right, bottom left, bottom right. srcPts must keep the
    // same order, since the two arrays are matched by index.
    const POINT dst[4] = {rot(0, 0), rot(kW, 0), rot(0, kH), rot(kW, kH)};
    const POINT srcPts[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    for (auto _ : state) {
        back->BltQuad(src.Get(), srcPts, dst, 255, nullptr, false, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);  // pixels of the source picture drawn (about as many land on screen)
}
BENCHMARK(BM_BltQuadRotate30);

// ---- A whole sprite frame, side by side -----------------------------------------

constexpr int32_t kSpriteW = 400, kSpriteH = 300, kSpriteCount = 20;

// The vector must hold at least w * h pixels with no gaps between rows. The picture's rows are
// stepped by its pitch in bytes, so padding there would do no harm.
ref_ptr<IQBg> PictureOf(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool alpha) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    bg->Create(w, h, alpha, false);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(bg->GetPixels()) + size_t(y) * size_t(bg->GetPitch()),
                    pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
    return bg;
}

// Argument: the sprites' pixel mix (1 runs, 2 mixed pixel by pixel, 0 random).
void BM_SpriteFrameSideBySide(benchmark::State& state) {
    // These calls come before the table is copied into fast below, so that copy holds the start-up
    // kernels.
    ClearForcedCpuFeatures();
    InitPixelKernels();
    RestartPixelKernels();
    const auto mix = static_cast<benchutil::PixelMix>(state.range(0));
    const std::vector<uint32_t> background = benchutil::MakePixels(size_t(kW) * kH, benchutil::PixelMix::kRandom, 21);
    ref_ptr<IQBg> bgPicture = PictureOf(background, kW, kH, false);
    std::vector<ref_ptr<IQBg>> sprites;
    // The raw pixels are kept beside the pictures because the pixman build premultiplies its own
    // copies from them.
    std::vector<std::vector<uint32_t>> spritePixels;
    std::vector<POINT> at;
    std::mt19937 rng(22);
    for (int k = 0; k < kSpriteCount; ++k) {
        spritePixels.push_back(benchutil::MakePixels(size_t(kSpriteW) * kSpriteH, mix, 100 + uint32_t(k)));
        sprites.push_back(PictureOf(spritePixels.back(), kSpriteW, kSpriteH, true));
        // x stays within 0..1199 and y within 0..899, so each sprite lies wholly on the screen and
        // no variant has clipping to do.
        at.push_back(POINT{int32_t(rng() % (kW - kSpriteW)), int32_t(rng() % (kH - kSpriteH))});
    }
    // Both targets start from the same seed, so old contents cannot cause a difference in the
    // comparison below.
    ref_ptr<IQBg> back = MakePicture(kW, kH, false, 1), backPortable = MakePicture(kW, kH, false, 1);
    // The background covers the whole target first, which makes each frame independent of the
    // last. Sprites may overlap, so their order matters, and the pixman loop has to follow it.
    auto drawFrame = [&](IQBg* target) {
        target->Blt(bgPicture.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        for (int k = 0; k < kSpriteCount; ++k)
            target->Blt(sprites[size_t(k)].Get(), at[size_t(k)].x, at[size_t(k)].y, 255, nullptr, nullptr, nullptr, 0);
    };
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    // This is a copy by value: the global table is overwritten for the portable draws and restored
    // from here.
    const PixelKernelTable fast = g_PixelKernelTable;
    // The frame must come out the same through both kernel sets, and differ from
    // the background alone.
    drawFrame(back.Get());
    g_PixelKernelTable = portable;
    drawFrame(backPortable.Get());
    // Restoring comes before the checks, so an early return does not leave the portable kernels
    // installed for later benchmarks.
    g_PixelKernelTable = fast;
    const size_t bytes = size_t(kW) * kH * 4;
    if (std::memcmp(back->GetPixels(), backPortable->GetPixels(), bytes) != 0) {
        state.SkipWithError("the frame differs between the kernel sets");
        return;
    }
    if (std::memcmp(back->GetPixels(), bgPicture->GetPixels(), bytes) == 0) {
        state.SkipWithError("the sprites drew nothing");
        return;
    }
    std::vector<uint32_t> copyTarget(size_t(kW) * kH);
#if defined(QLIB_BENCH_PIXMAN)
    std::vector<uint32_t> pixTargetPixels(size_t(kW) * kH);
    // pixman uses the caller's memory for the bits and does not free it, so the vectors must
    // outlive the images. The stride is in bytes: 1600 * 4 = 6400.
    pixman_image_t* pixTarget = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, pixTargetPixels.data(), kW * 4);
    pixman_image_t* pixBackground =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, const_cast<uint32_t*>(background.data()), kW * 4);
    std::vector<std::vector<uint32_t>> premul;
    std::vector<pixman_image_t*> pixSprites;
    for (const auto& sp : spritePixels) {
        // When premul grows, its inner vectors are moved and keep their buffers, so the pointers
        // already given to pixman stay valid.
        premul.emplace_back(sp.size());
        for (size_t i = 0; i < sp.size(); ++i) {
            const uint32_t p = sp[i], a = p >> 24;
            uint32_t out = a << 24;
            // pixman's OVER expects colour already multiplied by alpha. Adding 127 rounds to
            // nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100. The result never
            // exceeds 255, so no channel spills into the next.
            for (int k = 0; k < 24; k += 8) out |= ((((p >> k) & 255u) * a + 127) / 255) << k;
            premul.back()[i] = out;
        }
        pixSprites.push_back(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteW, kSpriteH, premul.back().data(), kSpriteW * 4));
    }
#endif
    enum { kFast, kPortable, kCopy, kPixman, kCount };
    double seconds[kCount] = {};
    // Running every variant in each iteration spreads slow spells of the machine over all of them,
    // which keeps the ratios steady.
    for (auto _ : state) {
        double t0 = benchutil::Now();
        drawFrame(back.Get());
        benchmark::ClobberMemory();
        seconds[kFast] += benchutil::Now() - t0;

        // The table is swapped before the clock is read and swapped back after the second reading,
        // so neither copy is timed. The next iteration's first draw needs the fast table back in
        // place.
        g_PixelKernelTable = portable;
        t0 = benchutil::Now();
        drawFrame(backPortable.Get());
        benchmark::ClobberMemory();
        seconds[kPortable] += benchutil::Now() - t0;
        g_PixelKernelTable = fast;

        t0 = benchutil::Now();
        // This copies 1.92 million pixels once, while a drawn frame handles those plus 20 * 120000
        // sprite pixels, 4.32 million in all.
        std::memcpy(copyTarget.data(), background.data(), bytes);
        benchmark::ClobberMemory();
        seconds[kCopy] += benchutil::Now() - t0;
#if defined(QLIB_BENCH_PIXMAN)
        t0 = benchutil::Now();
        // SRC replaces the target with the background, as the first blit of drawFrame does, before
        // the sprites go over it.
        pixman_image_composite32(PIXMAN_OP_SRC, pixBackground, nullptr, pixTarget, 0, 0, 0, 0, 0, 0, kW, kH);
        for (int k = 0; k < kSpriteCount; ++k)
            pixman_image_composite32(PIXMAN_OP_OVER, pixSprites[size_t(k)], nullptr, pixTarget, 0, 0, 0, 0,
                                     at[size_t(k)].x, at[size_t(k)].y, kSpriteW, kSpriteH);
        benchmark::ClobberMemory();
        seconds[kPixman] += benchutil::Now() - t0;
#endif
    }
    state.SetLabel(benchutil::MixName(mix));
    // The library's own time covers all variants together, so the time per frame of each comes
    // from these sums divided by the iterations.
    const double n = double(state.iterations());
    state.counters["frame_ms"] = seconds[kFast] / n * 1e3;
    state.counters["portable_ms"] = seconds[kPortable] / n * 1e3;
    state.counters["copy_ms"] = seconds[kCopy] / n * 1e3;
    // Above 1 the start-up kernels are faster: 12 ms against 4 ms gives 3.
    state.counters["vs_portable"] = seconds[kPortable] / seconds[kFast];
#if defined(QLIB_BENCH_PIXMAN)
    state.counters["pixman_ms"] = seconds[kPixman] / n * 1e3;
    state.counters["vs_pixman"] = seconds[kPixman] / seconds[kFast];
    // The images are released while the vectors holding their pixels are still alive.
    for (pixman_image_t* im : pixSprites) pixman_image_unref(im);
    pixman_image_unref(pixBackground);
    pixman_image_unref(pixTarget);
#endif
}
BENCHMARK(BM_SpriteFrameSideBySide)->ArgName("mix")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
