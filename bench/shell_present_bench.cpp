// Presenting the back buffer: a full 1600 x 1200 frame and a frame whose dirty area is
// 5% of it, through the accelerated and the software presenter; and, in an 800 x 600
// window, a small changed part (a 32 x 32 cursor, a line of text) shown alone with
// PresentChanged, at the pace a display refreshes. Without a display the benchmark runs
// on SDL's dummy or offscreen driver (SDL_VIDEODRIVER), where the software path is what is
// measured; under a real display both are (SDL_RENDER_DRIVER=opengl keeps the OpenGL
// renderer on a software rasteriser). The times are the process's CPU time, every thread's:
// a driver's own threads count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace {

constexpr int32_t kWidth = 1600, kHeight = 1200;

struct Shown {
    std::unique_ptr<platform::NativeWindow> window;
    std::unique_ptr<platform::Presenter> presenter;
};

Shown Open(benchmark::State& state, bool accelerated, int32_t width, int32_t height) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    Shown s;
    s.window = platform::CreateNativeWindow("bench", 0, 0, width, height, 0);
    if (!s.window) {
        state.SkipWithError("no window");
        return s;
    }
    s.window->Show(true);
    s.presenter = platform::CreatePresenter(s.window.get(), accelerated);
    if (!s.presenter || !s.presenter->SetFrameSize(width, height)) {
        state.SkipWithError("no presenter of this kind");
        s.presenter.reset();
        return s;
    }
    state.SetLabel(s.presenter->RendererName());
    return s;
}

void Present(benchmark::State& state, bool accelerated, int dirtyPercent) {
    Shown s = Open(state, accelerated, kWidth, kHeight);
    if (!s.presenter) return;
    platform::Presenter* presenter = s.presenter.get();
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
}

// A part of an 800 x 600 frame changes and is shown alone, once the presenter may show
// a frame again (as the display waits for it); the first frame is shown whole.
void PresentPart(benchmark::State& state, bool accelerated, const platform::ScreenRect& part) {
    constexpr int32_t w = 800, h = 600;
    Shown s = Open(state, accelerated, w, h);
    if (!s.presenter) return;
    platform::Presenter* presenter = s.presenter.get();
    std::vector<uint32_t> pixels(size_t(w) * h, 0xFF336699u);
    const platform::ScreenRect whole{0, 0, w, h};
    presenter->Upload(pixels.data(), w * 4, whole);
    presenter->Present(whole, whole, false);
    const uint32_t before = presenter->GetShown().parts;
    for (auto _ : state) {
        state.PauseTiming();
        while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
        state.ResumeTiming();
        uint32_t* p = &pixels[size_t(part.top) * w + size_t(part.left)];
        for (int32_t y = part.top; y < part.bottom; ++y, p += w)
            for (int32_t x = 0; x < part.right - part.left; ++x) p[x] ^= 0x00FFFFFFu;
        presenter->Upload(&pixels[size_t(part.top) * w + size_t(part.left)], w * 4, part);
        presenter->PresentChanged(whole, whole, false, {part}, false);
    }
    if (presenter->GetShown().parts == before && presenter->IsAccelerated())
        state.SetLabel(presenter->RendererName() + " (shown whole)");
}

const platform::ScreenRect kCursor{700, 520, 732, 552}, kTextLine{40, 460, 760, 490};

void BM_PresentSoftwareFull(benchmark::State& s) { Present(s, false, 100); }
void BM_PresentSoftwareDirty5(benchmark::State& s) { Present(s, false, 5); }
void BM_PresentAcceleratedFull(benchmark::State& s) { Present(s, true, 100); }
void BM_PresentAcceleratedDirty5(benchmark::State& s) { Present(s, true, 5); }
void BM_PresentSoftwareCursor(benchmark::State& s) { PresentPart(s, false, kCursor); }
void BM_PresentSoftwareTextLine(benchmark::State& s) { PresentPart(s, false, kTextLine); }
void BM_PresentAcceleratedCursor(benchmark::State& s) { PresentPart(s, true, kCursor); }
void BM_PresentAcceleratedTextLine(benchmark::State& s) { PresentPart(s, true, kTextLine); }
BENCHMARK(BM_PresentSoftwareFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentSoftwareDirty5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentAcceleratedFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentAcceleratedDirty5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentSoftwareCursor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentSoftwareTextLine)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentAcceleratedCursor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentAcceleratedTextLine)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
