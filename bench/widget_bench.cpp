// Widgets in the root job's frame: a grid of N groups, each a button with a strip look,
// a slider, a nine-part panel redrawn at its size and a box, on an 800 x 600 target.
// Frames per second and heap allocations per frame (counted by this program's global
// operator new) while
//   idle   nothing moves: a steady frame must allocate nothing;
//   drag   a slider is dragged back and forth: the value, the knob and its area
//          change every frame;
//   hover  the pointer goes from button to button: the focus and two looks change
//          every frame (a new look rebuilds the parts sprite's set of state names).
// Each run checks the state it ends in.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_count.h"
#include "common/fake_mouse.h"
#include "core/interface_mng.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "sprite/box_sprite.h"
#include "sprite/button.h"
#include "sprite/pattern_sprite.h"
#include "sprite/root_job.h"
#include "sprite/slider.h"
#include "sprite/widget_factories.h"
#include "storage/cdb_node.h"

namespace {

struct Setup {
    Setup() {
        QLibAddWidgetFactoryRows();
        mng = new QLibInterfaceMng();  // kept for the whole program
    }
    QLibInterfaceMng* mng;
};

// A four-frame strip of w x h frames with its "PgxInfo" and a "%zoom" middle.
ref_ptr<IQBg> Strip(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w * 4, h, true, false);
    for (int f = 0; f < 4; ++f) {
        const RECT r{w * f, 0, w * (f + 1), h};
        bg->Fill(0xFF203040u + uint32_t(f) * 0x202020u, &r);
    }
    ref_ptr<IQCDBNode> tree = MakeRef<QLibCDBNode>();
    tree->CreateLong("PgxInfo/width")->Set(w);
    tree->CreateLong("PgxInfo/height")->Set(h);
    tree->CreateLong("PgxInfo/num")->Set(4);
    IQCDBDataLongArray* zoom = tree->CreateLongArray("LayerInfo/%zoom/0/rect");
    zoom->Set(4, 0), zoom->Set(4, 1), zoom->Set(w - 4, 2), zoom->Set(h - 4, 3);
    IUnknown* raw = nullptr;
    tree->SaveToBuffer(&raw);
    ref_ptr<IQBuffer> saved;
    saved.Reset(static_cast<IQBuffer*>(raw));
    if (raw) raw->Release();
    bg->SetAttachment("info", saved.Get());
    return bg;
}

// n groups in a grid of 100 x 60 cells on an 800 x 600 root target.
struct Scene {
    explicit Scene(int n) {
        static Setup setup;
        root.Reset(new QLibRootJob);
        const SIZE size{800, 600};
        root->Initialize(&size);
        const RECT screen{0, 0, 800, 600};
        root->SetScreenRects(&screen, &screen);
        mouse.Reset(new FakeMouse);
        input.Reset(new QLibInput);
        root->SetInputDevices(mouse.Get(), input.Get());
        ref_ptr<IQBg> strip = Strip(40, 16);
        const int32_t frames[6] = {0, 1, 2, 3, -1, -1};
        for (int i = 0; i < n; ++i) {
            const int32_t x = (i % 8) * 100, y = (i / 8 % 10) * 60;
            ref_ptr<QLibSpritePattern> look(new QLibSpritePattern(strip.Get(), 0, frames));
            ref_ptr<QLibBasicButton> button(new QLibBasicButton(look.Get()));
            button->SetPosition(x, y, 0);
            ref_ptr<QLibSpriteParts> bar(new QLibSpriteParts), knob(new QLibSpriteParts);
            bar->SetSize(90, 10);
            knob->SetSize(10, 10);
            ref_ptr<QLibBasicSlider> slider(new QLibBasicSlider(bar.Get(), knob.Get(), false));
            slider->SetRangeX(0, 80, 1);  // one value per pixel of free track
            slider->SetPosition(x, y + 20, 0);
            ref_ptr<QLibSpritePatternEx> panel(new QLibSpritePatternEx(strip.Get(), 0, frames, false));
            panel->SetParts("off");
            panel->SetSize(90, 24);
            panel->SetPosition(x, y + 32, 0);
            ref_ptr<QLibSpriteBox> box(new QLibSpriteBox);
            box->SetSize(8, 8);
            box->SetColor(0x80FF8040u);
            box->SetPosition(x + 90, y, 0);
            for (QLibJob* job : {static_cast<QLibJob*>(button.Get()), static_cast<QLibJob*>(slider.Get()),
                                 static_cast<QLibJob*>(panel.Get()), static_cast<QLibJob*>(box.Get())})
                root->AddChild(job, i);
            buttons.push_back(button);
            sliders.push_back(slider);
            kept.push_back(panel);
            kept.push_back(box);
        }
        for (int i = 0; i < 4; ++i) Frame();  // first draws, pictures made, arrays grown
    }
    ~Scene() { root->CloseAll(), root->ProcessFrame(); }

    void Frame() {
        root->ProcessFrame();
        mouse->moved = false;
        if (mouse->buttons[0] & QLIB_MOUSE_DOWN) mouse->buttons[0] = QLIB_MOUSE_HELD;
    }
    void MoveTo(int32_t x, int32_t y) {
        mouse->pos = POINT{x, y};
        mouse->moved = true;
    }

    ref_ptr<QLibRootJob> root;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<QLibInput> input;
    std::vector<ref_ptr<QLibBasicButton>> buttons;
    std::vector<ref_ptr<QLibBasicSlider>> sliders;
    std::vector<ref_ptr<QLibJob>> kept;
};

// Runs frames, with step(i) before frame i; reports frames/s and allocations per frame.
template <class Step>
void RunFrames(benchmark::State& state, Scene& scene, Step step) {
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        step(frames);
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        scene.Frame();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = benchmark::Counter(frames ? double(allocations) / double(frames) : 0.0);
}

void BM_WidgetFrameIdle(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    RunFrames(state, scene, [](int64_t) {});
    if (scene.root->GetFocus() != nullptr || scene.root->GetDirtyRects()->GetBounds() != nullptr)
        state.SkipWithError("an idle frame changed something");
}
BENCHMARK(BM_WidgetFrameIdle)->Arg(10)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_WidgetFrameDrag(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    QLibBasicSlider* slider = scene.sliders.front().Get();
    scene.MoveTo(50, 25);
    scene.Frame();
    scene.mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD;
    scene.Frame();
    int32_t lastX = 0;
    RunFrames(state, scene, [&](int64_t i) {
        lastX = 5 + int32_t(i % 80);
        scene.MoveTo(lastX, 25);
    });
    int32_t value = -1;
    slider->GetValueX(&value);
    if (!slider->IsPicking() || value != lastX - 5) state.SkipWithError("the knob did not follow the pointer");
}
BENCHMARK(BM_WidgetFrameDrag)->Arg(10)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_WidgetFrameHover(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    int64_t last = 0;
    RunFrames(state, scene, [&](int64_t i) {
        last = i % 2;
        scene.MoveTo(int32_t(last) * 100 + 20, 8);
    });
    if (scene.root->GetFocus() != scene.buttons[size_t(last)].Get()) state.SkipWithError("the focus did not follow");
}
BENCHMARK(BM_WidgetFrameHover)->Arg(10)->Arg(80)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
