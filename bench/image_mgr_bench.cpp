// Lanczos resampling on 1, 2 and all cores, next to the averaging shrink, and the
// image manager's cache hit with 10 to 10,000 cached pictures.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "image/bg.h"
#include "image/bg_mng.h"
#include "image/bg_resize.h"
#include "image/lanczos.h"

namespace {

ref_ptr<IQBg> RandomBg(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    bg->Create(w, h, false, false);
    std::mt19937 rng(7);
    uint32_t* p = bg->GetPixels();
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) p[i] = rng() & 0xFFFFFF;
    return bg;
}

// Arguments: source w, h, destination w, h, threads (0 = one per core).
void BM_Lanczos(benchmark::State& state) {
    ref_ptr<IQBg> src = RandomBg(int32_t(state.range(0)), int32_t(state.range(1)));
    ref_ptr<IQBg> dst = RandomBg(int32_t(state.range(2)), int32_t(state.range(3)));
    const int32_t threads = int32_t(state.range(4));
    for (auto _ : state) {
        HRESULT hr = LanczosResizeBg(src.Get(), dst.Get(), threads);
        benchmark::DoNotOptimize(hr);
    }
    const double pixels = double(state.range(2)) * double(state.range(3));
    state.counters["Mpx/s"] =
        benchmark::Counter(pixels * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Lanczos)
    ->ArgNames({"sw", "sh", "dw", "dh", "threads"})
    ->Args({1600, 1200, 320, 240, 1})
    ->Args({1600, 1200, 320, 240, 2})
    ->Args({1600, 1200, 320, 240, 0})
    ->Args({400, 300, 1600, 1200, 1})
    ->Args({400, 300, 1600, 1200, 2})
    ->Args({400, 300, 1600, 1200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference: the block-average shrink of the same reduction.
void BM_ShrinkAverage1600x1200To320x240(benchmark::State& state) {
    ref_ptr<IQBg> src = RandomBg(1600, 1200);
    const SIZE size{320, 240};
    for (auto _ : state) {
        IQBg* out = nullptr;
        ShrinkBgAverage(src.Get(), &size, &out);
        if (out) out->Release();
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(320.0 * 240.0 * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShrinkAverage1600x1200To320x240)->Unit(benchmark::kMillisecond);

// Load of a cached name with 10, 1,000 and 10,000 pictures in the cache, all
// within the limit (a load trims only when the trim could evict something).
void BM_BgMngCacheHit(benchmark::State& state) {
    const int entries = int(state.range(0));
    ref_ptr<QLibBgMng> mng = MakeRef<QLibBgMng>();
    mng->SetCacheLimit(0xFFFFFFFFu);
    mng->SetBasePath("data.qac/");
    std::vector<std::string> names;
    for (int i = 0; i < entries; ++i) {
        names.push_back("bg/picture_" + std::to_string(i) + ".png");
        ref_ptr<IQBg> bg = RandomBg(4, 4);
        mng->Register(("data.qac/" + names.back()).c_str(), bg.Get(), 0);
    }
    size_t i = 0;
    for (auto _ : state) {
        IQBg* out = nullptr;
        mng->Load(names[i].c_str(), &out, 0);
        if (out) out->Release();
        i = (i + 7) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BgMngCacheHit)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
