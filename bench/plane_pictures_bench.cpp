// The picture work of a background sprite (CreateBgSprite) on a 1600 x 1200 screen,
// for a picture of 800 x 450 (another shape: used as it is) and of 800 x 600 (the
// screen's shape: Lanczos-fitted to the screen): the fit alone (blur 0) and followed by
// the blurred background of zoom mode (blur 1, the uncached case). Each is timed beside
// a plain copy of a full 1600 x 1200 picture in the same iteration (interleaved, the
// order alternating). Counters: ms per run of each, and the ratio to the copy. After
// the loop the result is checked: its size, and not black.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_util.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "stage/plane_pictures.h"
#include "stage/scene_fader.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;

ref_ptr<IQBg> Picture(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w, h, false, false);
    std::mt19937 rng(7);
    uint32_t* p = bg->GetPixels();
    const int32_t pitch = bg->GetPitch() / 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p[size_t(y) * pitch + x] = (rng() & 0x003f3f3f) + 0x00604020u;
    return bg;
}

void BM_CreateBgPicture(benchmark::State& state) {
    const int32_t height = int32_t(state.range(0));
    const bool blur = state.range(1) != 0;
    ref_ptr<IQBg> source = Picture(800, height);
    const int32_t outW = height == 600 ? kW : 800, outH = height == 600 ? kH : height;
    ref_ptr<IQBg> full = Picture(kW, kH);
    ref_ptr<IQBg> copy = CreateBg(kW, kH, false, false);
    ref_ptr<IQBg> result;
    double seconds[2] = {0, 0};
    int first = 0;
    for (auto _ : state) {
        first ^= 1;
        for (int step = 0; step < 2; ++step) {
            const int k = step ^ first;
            const double t0 = benchutil::Now();
            if (k == 0) {
                copy->CopyFrom(full.Get());
            } else {
                result = FitPictureToScreen(source.Get(), kW, kH);
                if (blur) result = MakeFocusOutBg(result.Get());
            }
            benchmark::ClobberMemory();
            seconds[k] += benchutil::Now() - t0;
        }
    }
    const double n = double(state.iterations());
    state.counters["copy_ms"] = seconds[0] * 1000.0 / n;
    state.counters["picture_ms"] = seconds[1] * 1000.0 / n;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0;
    int32_t w = 0, h = 0;
    if (!result || result->GetSize(&w, &h) != QLIB_S_OK || w != outW || h != outH)
        return state.SkipWithError("the picture has the wrong size");
    uint32_t any = 0;
    for (int32_t y = 0; y < outH; y += 97) any |= result->GetRows()[y][outW / 2] & 0xffffff;
    if (any == 0) state.SkipWithError("the picture is black");
}
BENCHMARK(BM_CreateBgPicture)
    ->ArgNames({"height", "blur"})
    ->ArgsProduct({{450, 600}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QLibAddStageFactoryRows();
    QLibInterfaceMng mng;
    return benchutil::RunBenchmarks(argc, argv);
}
