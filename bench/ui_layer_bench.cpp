// The user-interface layer's cost per frame on an 800 x 600 window: with no menus or
// dialogs (the layer does nothing), with the menu bar shown (new frame, build, render
// into draw lists), with a menu open, and drawing the bar's lists through the software
// renderer. Runs on SDL's dummy driver without a display. The goal with the bar shown is
// under 0.5 ms per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/presenter.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_menu.h"
#include "platform/window.h"

namespace {

struct Setup {
    std::unique_ptr<platform::NativeWindow> window;
    std::unique_ptr<platform::Presenter> presenter;
    bool ok = false;
    Setup() {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 0);
        window = platform::CreateNativeWindow("bench", 0, 0, 800, 600, 0);
        if (!window) return;
        presenter = platform::CreatePresenter(window.get(), false);
        ok = presenter && presenter->SetFrameSize(800, 600);
    }
    ~Setup() {
        if (window) platform::Menus().SetMenu(window.get(), nullptr);
    }
};

std::shared_ptr<platform::Menu> GameMenu() {
    auto menu = std::make_shared<platform::Menu>();
    const char* titles[] = {"ファイル(&F)", "表示(&V)", "ゲーム(&G)", "設定(&S)", "ヘルプ(&H)"};
    uint32_t id = 1;
    for (const char* t : titles) {
        platform::MenuItem title;
        title.kind = platform::MenuItem::Kind::Submenu;
        title.text = t;
        for (int i = 0; i < 8; ++i) {
            platform::MenuItem item;
            item.text = "クイックセーブ\tF5";
            item.id = id++;
            item.checked = i == 2;
            item.radio = i >= 4;
            title.items.push_back(item);
        }
        menu->items.push_back(title);
    }
    return menu;
}

void LayerHidden(benchmark::State& state) {
    Setup s;
    if (!s.ok) return state.SkipWithError("no window");
    for (auto _ : state) benchmark::DoNotOptimize(platform::PrepareUiFrame(s.window.get()));
}
BENCHMARK(LayerHidden);

// New frame, build and render into draw lists, with the bar shown.
void LayerBarShown(benchmark::State& state) {
    Setup s;
    if (!s.ok) return state.SkipWithError("no window");
    platform::Menus().SetMenu(s.window.get(), GameMenu());
    for (int i = 0; i < 3; ++i) platform::PrepareUiFrame(s.window.get());
    for (auto _ : state) platform::PrepareUiFrame(s.window.get());
}
BENCHMARK(LayerBarShown)->Unit(benchmark::kMicrosecond);

// The same with the first menu open (more lists to build).
void LayerMenuOpen(benchmark::State& state) {
    Setup s;
    if (!s.ok) return state.SkipWithError("no window");
    platform::Menus().SetMenu(s.window.get(), GameMenu());
    platform::Menus().ActivateMenuBar(s.window.get());
    for (int i = 0; i < 4; ++i) platform::PrepareUiFrame(s.window.get());
    if (!platform::Menus().IsMenuOpen(s.window.get())) return state.SkipWithError("the menu did not open");
    for (auto _ : state) platform::PrepareUiFrame(s.window.get());
}
BENCHMARK(LayerMenuOpen)->Unit(benchmark::kMicrosecond);

// A whole present of an 800 x 600 frame through the software presenter, without and
// with the bar drawn over it: the difference is what drawing the bar's lists costs.
void Present(benchmark::State& state, bool bar) {
    Setup s;
    if (!s.ok) return state.SkipWithError("no window");
    if (bar) platform::Menus().SetMenu(s.window.get(), GameMenu());
    platform::PrepareUiFrame(s.window.get());
    std::vector<uint32_t> pixels(800 * 600, 0xFF336699u);
    s.presenter->Upload(pixels.data(), 800 * 4, platform::ScreenRect{0, 0, 800, 600});
    int32_t cw = 0, ch = 0;
    s.window->GetClientSize(&cw, &ch);
    for (auto _ : state)
        s.presenter->Present(platform::ScreenRect{0, 0, 800, 600}, platform::ScreenRect{0, 0, cw, ch}, false);
}
void PresentWithoutBar(benchmark::State& state) { Present(state, false); }
void PresentWithBar(benchmark::State& state) { Present(state, true); }
BENCHMARK(PresentWithoutBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(PresentWithBar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
