// Throughput of the picture blits on the default 1600 x 1200 screen, in megapixels
// per second (the "Mpix/s" counter), next to memcpy of the same bytes as the
// bandwidth limit:
//   - a full-screen blit of a picture with alpha onto the opaque back buffer at
//     opacity 255 and 128 (the loops every sprite ends in);
//   - 200 blits of 256 x 256 sprites onto the back buffer;
//   - FillRect of the whole screen (the draw target's clear);
//   - BltQuad of a full-screen picture rotated by 30 degrees.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "image/bg.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;

ref_ptr<IQBg> MakePicture(int32_t w, int32_t h, bool alpha, uint32_t seed) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    bg->Create(w, h, alpha, false);
    std::mt19937 rng(seed);
    uint32_t* p = bg->GetPixels();
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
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

void SetRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpix/s"] =
        benchmark::Counter(pixelsPerIteration * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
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

void BM_OverBltOntoAlpha(benchmark::State& state) {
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
    for (POINT& p : at) p = POINT{int32_t(rng() % (kW - 128)) - 64, int32_t(rng() % (kH - 128)) - 64};
    for (auto _ : state) {
        for (const POINT& p : at) back->Blt(sprite.Get(), p.x, p.y, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, 200.0 * 256 * 256);
}
BENCHMARK(BM_Sprites256);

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
    auto rot = [&](double x, double y) {
        return POINT{int32_t(cx + (x - cx) * c - (y - cy) * s), int32_t(cy + (x - cx) * s + (y - cy) * c)};
    };
    const POINT dst[4] = {rot(0, 0), rot(kW, 0), rot(0, kH), rot(kW, kH)};
    const POINT srcPts[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    for (auto _ : state) {
        back->BltQuad(src.Get(), srcPts, dst, 255, nullptr, false, 0);
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kW) * kH);  // pixels of the source picture drawn (about as many land on screen)
}
BENCHMARK(BM_BltQuadRotate30);

}  // namespace

BENCHMARK_MAIN();
