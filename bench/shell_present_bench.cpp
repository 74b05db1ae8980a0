// Presenting the back buffer: a full 1600 x 1200 frame and a frame whose dirty area is
// 5% of it, through the accelerated and the software presenter. Without a display the
// benchmark runs on SDL's dummy or offscreen driver (SDL_VIDEODRIVER), where the
// software path is what is measured; under a real display both are.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/presenter.h"
#include "platform/window.h"

namespace {

constexpr int32_t kWidth = 1600, kHeight = 1200;

void Present(benchmark::State& state, bool accelerated, int dirtyPercent) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto window = platform::CreateNativeWindow("bench", 0, 0, kWidth, kHeight, 0);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    auto presenter = platform::CreatePresenter(window.get(), accelerated);
    if (!presenter || !presenter->SetFrameSize(kWidth, kHeight)) {
        state.SkipWithError("no presenter of this kind");
        return;
    }
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF336699u);
    // A band across the whole width whose height makes the dirty share.
    const int32_t dirtyHeight = kHeight * dirtyPercent / 100;
    const platform::ScreenRect dirty{0, (kHeight - dirtyHeight) / 2, kWidth, (kHeight - dirtyHeight) / 2 + dirtyHeight};
    const platform::ScreenRect whole{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        pixels[size_t(dirty.top) * kWidth] ^= 1u;  // the frame changes
        presenter->Upload(pixels.data(), kWidth * 4, dirty);
        presenter->Present(whole, whole, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kWidth) * dirtyHeight);
    state.SetLabel(presenter->IsAccelerated() ? "accelerated" : "software");
    presenter.reset();
}

void BM_PresentSoftwareFull(benchmark::State& s) { Present(s, false, 100); }
void BM_PresentSoftwareDirty5(benchmark::State& s) { Present(s, false, 5); }
void BM_PresentAcceleratedFull(benchmark::State& s) { Present(s, true, 100); }
void BM_PresentAcceleratedDirty5(benchmark::State& s) { Present(s, true, 5); }
BENCHMARK(BM_PresentSoftwareFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentSoftwareDirty5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentAcceleratedFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentAcceleratedDirty5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
