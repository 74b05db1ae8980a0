// Time of one frame of every scene fade on a 1600 x 1200 screen at progress 0.25, 0.5
// and 0.75 (the argument, in percent), beside a plain full-frame copy of the same size
// (BM_FullFrameCopy). Each fade is set up once as the scene fader does it (old scene,
// first update, new scene); the timed loop is Update + Draw of the whole screen,
// interleaved with a full-frame copy timed on its own: the counter "copies" is the
// median frame over the median copy of the same run (the goal is at most 10). The
// frame is checked before the timing: it must differ from both scenes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "stage/block_fade.h"
#include "stage/cross_fade.h"
#include "stage/panel_fade.h"
#include "stage/raster_fade.h"
#include "stage/rotate_fade.h"
#include "stage/scene_fader.h"
#include "stage/shading_off_fade.h"
#include "stage/wipe.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;
constexpr uint32_t kTotal = 1000;

ref_ptr<IQBg> Scene(uint32_t seed) {
    ref_ptr<IQBg> bg = CreateBg(kW, kH, false, false);
    std::mt19937 rng(seed);
    uint32_t* p = bg->GetPixels();
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            p[size_t(y) * kW + x] = (rng() & 0x003f3f3f) + (seed ? 0x00804020u : 0x00206080u);
    return bg;
}

struct Scenes {
    ref_ptr<IQBg> from = Scene(0), to = Scene(1), dest = CreateBg(kW, kH, false, false);
};
Scenes& Pictures() {
    static Scenes s;
    return s;
}

// A rule that sweeps from the top-left corner to the bottom-right one.
ref_ptr<IQBg> DiagonalRule() {
    ref_ptr<IQBg> rule = CreateBg(kW, kH, false, false);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            rule->GetPixels()[size_t(y) * kW + x] = uint32_t((x + y) * 255 / (kW + kH)) * 0x010101u;
    return rule;
}

bool Differs(IQBg* a, IQBg* b) {
    const uint32_t* pa = a->GetPixels();
    const uint32_t* pb = b->GetPixels();
    size_t n = 0;
    for (size_t i = 0; i < size_t(kW) * kH; i += 97) n += (pa[i] & 0xffffff) != (pb[i] & 0xffffff);
    return n > 100;
}

void RunFade(benchmark::State& state, const std::function<IQFaderPlugin*()>& make) {
    Scenes& s = Pictures();
    ref_ptr<IQFaderPlugin> f(make());
    const uint32_t elapsed = kTotal * uint32_t(state.range(0)) / 100;
    f->SetOldScene(kTotal, s.from.Get());
    f->Update(kTotal, 0, s.to.Get());
    f->SetNewScene(kTotal, s.from.Get(), s.to.Get());
    f->Update(kTotal, elapsed, s.to.Get());
    f->Draw(s.dest.Get(), nullptr, s.to.Get());
    if (!Differs(s.dest.Get(), s.from.Get()) || !Differs(s.dest.Get(), s.to.Get())) {
        state.SkipWithError("the frame is not a mixture of the two scenes");
        return;
    }
    ref_ptr<IQBg> copy = CreateBg(kW, kH, false, false);
    std::vector<double> frames, copies;
    for (auto _ : state) {
        const double t0 = benchutil::Now();
        copy->Blt(s.to.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
        const double t1 = benchutil::Now();
        f->Update(kTotal, elapsed, s.to.Get());
        f->Draw(s.dest.Get(), nullptr, s.to.Get());
        benchmark::ClobberMemory();
        const double t2 = benchutil::Now();
        copies.push_back(t1 - t0);
        frames.push_back(t2 - t1);
        state.SetIterationTime(t2 - t1);
    }
    if (Differs(copy.Get(), s.to.Get())) state.SkipWithError("the copy differs");
    state.counters["copies"] = benchutil::Median(frames) / benchutil::Median(copies);
}

void BM_FullFrameCopy(benchmark::State& state) {
    Scenes& s = Pictures();
    for (auto _ : state) {
        s.dest->Blt(s.to.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    if (Differs(s.dest.Get(), s.to.Get())) state.SkipWithError("the copy differs");
}
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMillisecond);

#define FADE_BENCH(name, expr)                \
    void BM_##name(benchmark::State& state) { \
        RunFade(state, [] { return expr; });  \
    }                                         \
    BENCHMARK(BM_##name)->Arg(25)->Arg(50)->Arg(75)->UseManualTime()->Unit(benchmark::kMillisecond)

FADE_BENCH(CrossFade, new SfCrossFade(0));
FADE_BENCH(CrossFadeRule, new SfCrossFade(DiagonalRule().Get(), 64, false, 0));
FADE_BENCH(ShadingOff0, new SfShadingOffFade(0, false));
FADE_BENCH(ShadingOff1, new SfShadingOffFade(1, false));
FADE_BENCH(ShadingOff2, new SfShadingOffFade(2, false));
FADE_BENCH(BlockRotate, new SfBlockFade(10, 100, 20, 0.5f, true, "right"));
FADE_BENCH(BlockFlat, new SfBlockFade(10, 100, 20, 0.5f, false, "right"));
FADE_BENCH(Wipe, new SfWipe(kW, "down", 0));
FADE_BENCH(WipeBlind, new SfWipe(20, "both_h", 16));
FADE_BENCH(Raster, new SfRasterFade(1500, 150, 500, kW));
FADE_BENCH(Panel, new SfPanelFade(2));
FADE_BENCH(Rotate, new SfRotateFade(SfRotateFade::ParseFlags("n", "n", "f", "n"), 0.5f));
FADE_BENCH(RotateBoth, new SfRotateFade(SfRotateFade::ParseFlags("b", "b", "f", "n"), 0.5f));
FADE_BENCH(Zoom, ([] {
               ZoomPlane a, b;
               a.picture = Pictures().from;
               b.picture = Pictures().to;
               b.zoomX = b.zoomY = 1.5f;
               b.x = 200;
               return new SfZoomFade(a, b);
           }()));

}  // namespace

int main(int argc, char** argv) {
    QLibAddStageFactoryRows();
    QLibInterfaceMng mng;
    return benchutil::RunBenchmarks(argc, argv);
}
