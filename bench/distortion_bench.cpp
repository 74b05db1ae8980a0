// Time of one frame of the distortion effect on a 1600 x 1200 screen: the grid moved
// (MovePoints) and every cell drawn as a quad from the screen beneath, at full
// strength (alpha 255) and half strength (the undistorted screen laid over at 127),
// for cells of 100 pixels (the effect line's default) and 200 pixels; beside a plain
// full-frame copy of the same size (BM_FullFrameCopy). After the loop the frame is
// checked: the distorted frame must differ from the screen it was drawn from.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_util.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "stage/effect_yugami.h"
#include "stage/scene_fader.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;

ref_ptr<IQBg> Screen() {
    ref_ptr<IQBg> bg = CreateBg(kW, kH, false, false);
    std::mt19937 rng(7);
    uint32_t* p = bg->GetPixels();
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            p[size_t(y) * kW + x] = ((x / 40 + y / 40) & 1 ? 0x00c08040u : 0x00204080u) + (rng() & 0x0f0f0f);
    return bg;
}

struct Pictures {
    ref_ptr<IQBg> screen = Screen(), dest = CreateBg(kW, kH, false, false);
};
Pictures& Pics() {
    static Pictures p;
    return p;
}

size_t DiffSamples(IQBg* a, IQBg* b) {
    size_t n = 0;
    for (size_t i = 0; i < size_t(kW) * kH; i += 97)
        n += (a->GetPixels()[i] & 0xffffff) != (b->GetPixels()[i] & 0xffffff);
    return n;
}

void BM_FullFrameCopy(benchmark::State& state) {
    Pictures& p = Pics();
    for (auto _ : state) {
        p.dest->Blt(p.screen.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    if (DiffSamples(p.dest.Get(), p.screen.Get()) != 0) state.SkipWithError("the copy differs");
}
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMillisecond);

// range(0): cell size; range(1): the effector's alpha.
void BM_Distortion(benchmark::State& state) {
    Pictures& p = Pics();
    const int32_t cell = int32_t(state.range(0));
    ref_ptr<QLibEffectDistortion> sprite(new QLibEffectDistortion(cell, cell, 1.0f, 1.0f));
    sprite->SetAlpha(uint8_t(state.range(1)));
    QLibEffectDistortion::DistortionPlugin* plugin = sprite->GetDistortion();
    plugin->Attach(sprite.Get());
    plugin->BuildGrid(kW, kH);
    int32_t t = 0;
    for (auto _ : state) {
        t += 16;
        plugin->MovePoints(1000 + t);
        plugin->Draw(p.dest.Get(), nullptr, p.screen.Get());
        benchmark::ClobberMemory();
    }
    plugin->Detach();
    state.counters["quads"] = double((plugin->GetColumns() - 1) * (plugin->GetRows() - 1));
    if (DiffSamples(p.dest.Get(), p.screen.Get()) < 100) state.SkipWithError("the frame is not distorted");
}
BENCHMARK(BM_Distortion)
    ->Args({100, 255})
    ->Args({100, 128})
    ->Args({200, 255})
    ->Args({200, 128})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QLibAddStageFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<QLibCounter> clock(new QLibCounter);
    QLibIfSingleton<IQCounter>::Set(IQCounter::IID, clock.Get());
    const int result = benchutil::RunBenchmarks(argc, argv);
    QLibIfSingleton<IQCounter>::Set(IQCounter::IID, nullptr);
    return result;
}
