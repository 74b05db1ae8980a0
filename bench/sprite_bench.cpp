// The sprite frame pipeline, each case beside a plain copy of a full 1600 x 1200 frame
// timed in the same loop ("ratio" = case time / copy time):
//   FullRedraw        a 1600 x 1200 background and 20 alpha sprites of 400 x 300, all
//                     redrawn every frame;
//   Sprites2000       2,000 small alpha sprites, 1% of them moving each frame (frame
//                     time with the blits, and without them: "pipeline_ms" is the same
//                     frame with sprites that draw nothing);
//   DirtyPass5000     the walk and the dirty pass over 5,000 moving sprites, untransformed
//                     (0) and transformed (1), without drawing;
// and every case reports the heap allocations of a steady frame ("allocs_per_frame",
// the goal is 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "alloc_count.h"
#include "bench_util.h"
#include "core/interface_mng.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"

namespace {

using benchutil::Now;

constexpr int32_t kWidth = 1600, kHeight = 1200;

struct Setup {
    Setup() {
        QLibAddSpriteFactoryRows();
        mng = new QLibInterfaceMng();  // kept for the whole program
    }
    QLibInterfaceMng* mng;
};

void EnsureSetup() { static Setup setup; }

ref_ptr<IQBg> Picture(int32_t w, int32_t h, bool alpha, uint32_t seed) {
    ref_ptr<IQBg> bg = CreateBg(w, h, alpha, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bg->GetPixels()[size_t(y) * size_t(w) + size_t(x)] =
                (alpha ? uint32_t((x + y + seed) & 0xFF) << 24 : 0xFF000000u) | uint32_t(x * 3 + seed) << 16 |
                uint32_t(y * 5) << 8 | uint32_t(x ^ y);
    return bg;
}

// A sprite that takes part in the whole pipeline but draws nothing.
class NullSprite : public QLibSprite {
public:
    NullSprite() { SetFlags(JobFlags::Sprite | JobFlags::Draws); }
};

// A target whose frames get the dirty pass but no draw pass.
class DirtyOnlyTarget : public QLibDrawTarget2D {
public:
    uint32_t GetType() override { return 2; }
};

// The baseline: one plain copy of a full frame.
struct FrameCopy {
    std::vector<uint32_t> from = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF102030u);
    std::vector<uint32_t> to = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    void Run() {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        ++from[0];
    }
};

// Times frame() and the frame copy interleaved; reports both, their ratio and the
// allocations of the timed frames.
template <class F>
void Interleaved(benchmark::State& state, F&& frame) {
    FrameCopy copy;
    double frameSeconds = 0, copySeconds = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t a0 = g_allocations.load();
        double t0 = Now();
        frame();
        frameSeconds += Now() - t0;
        allocations += g_allocations.load() - a0;
        t0 = Now();
        copy.Run();
        copySeconds += Now() - t0;
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = frameSeconds / n * 1e3;
    state.counters["copy_ms"] = copySeconds / n * 1e3;
    state.counters["ratio"] = copySeconds > 0 ? frameSeconds / copySeconds : 0;
    state.counters["allocs_per_frame"] = double(allocations) / n;
}

ref_ptr<QLibRootJob> MakeRoot() {
    ref_ptr<QLibRootJob> root(new QLibRootJob);
    const SIZE size{kWidth, kHeight};
    root->Initialize(&size);
    const RECT screen{0, 0, kWidth, kHeight};
    root->SetScreenRects(&screen, &screen);
    return root;
}

void BM_FullRedraw(benchmark::State& state) {
    EnsureSetup();
    ref_ptr<QLibRootJob> root = MakeRoot();
    ref_ptr<IQBg> bgPicture = Picture(kWidth, kHeight, false, 1);
    ref_ptr<QLibSpriteBg> background(new QLibSpriteBg);
    background->SetBg(bgPicture.Get());
    root->AddChild(background.Get(), 0);
    std::vector<ref_ptr<QLibSpriteBg>> sprites;
    ref_ptr<IQBg> picture = Picture(400, 300, true, 7);
    for (int i = 0; i < 20; ++i) {
        ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
        s->SetBg(picture.Get());
        s->SetPosition((i % 5) * 300, (i / 5) * 220, 0);
        s->SetAlpha(uint8_t(128 + i * 5));
        root->AddChild(s.Get(), 1 + i);
        sprites.push_back(s);
    }
    root->ProcessFrame();
    root->ProcessFrame();
    IQBg* back = root->GetCurrentTarget()->GetBg();
    Interleaved(state, [&]() {
        background->Invalidate();  // everything is redrawn
        root->ProcessFrame();
    });
    // The picture holds the scene: the corner without sprites is the background's.
    if (back->GetPixels()[size_t(kHeight - 1) * kWidth + kWidth - 1] !=
        bgPicture->GetPixels()[size_t(kHeight - 1) * kWidth + kWidth - 1])
        state.SkipWithError("the background was not drawn");
    state.SetItemsProcessed(int64_t(state.iterations()) * (int64_t(kWidth) * kHeight + 20 * 400 * 300));
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

template <class S>
void ManySprites(benchmark::State& state, int count, int movingPerFrame, bool drawn) {
    EnsureSetup();
    ref_ptr<QLibRootJob> root = MakeRoot();
    ref_ptr<IQBg> picture = Picture(32, 32, true, 3);
    std::vector<ref_ptr<QLibSprite>> sprites;
    for (int i = 0; i < count; ++i) {
        ref_ptr<S> s(new S);
        if constexpr (std::is_same_v<S, QLibSpriteBg>) s->SetBg(picture.Get());
        s->SetSize(32, 32);
        s->SetPosition((i * 37) % (kWidth - 32), (i * 53) % (kHeight - 32), 0);
        root->AddChild(s.Get(), i);
        sprites.push_back(ref_ptr<QLibSprite>(s));
    }
    root->ProcessFrame();
    root->ProcessFrame();
    size_t next = 0;
    int32_t step = 0;
    Interleaved(state, [&]() {
        ++step;
        for (int k = 0; k < movingPerFrame; ++k) {
            QLibSprite* s = sprites[next].Get();
            next = (next + 97) % sprites.size();
            s->SetPosition((int32_t(next) * 37 + step * 3) % (kWidth - 32),
                           (int32_t(next) * 53 + step) % (kHeight - 32), 0);
        }
        root->ProcessFrame();
    });
    if (root->GetDrawables().size() != size_t(count)) state.SkipWithError("not every sprite was collected");
    state.SetLabel(drawn ? "with blits" : "pipeline only");
}

void BM_Sprites2000(benchmark::State& s) { ManySprites<QLibSpriteBg>(s, 2000, 20, true); }
void BM_Sprites2000PipelineOnly(benchmark::State& s) { ManySprites<NullSprite>(s, 2000, 20, false); }
BENCHMARK(BM_Sprites2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites2000PipelineOnly)->Unit(benchmark::kMillisecond);

void BM_DirtyPass5000(benchmark::State& state) {
    EnsureSetup();
    const bool transformed = state.range(0) != 0;
    ref_ptr<QLibRootJob> root(new QLibRootJob);
    ref_ptr<DirtyOnlyTarget> target(new DirtyOnlyTarget);
    const SIZE size{kWidth, kHeight};
    target->Create(&size);
    const SIZE small{16, 16};
    root->Initialize(&small);  // the regions; then the drawing target is replaced
    root->SetDrawTarget(target.Get(), true);
    std::vector<ref_ptr<NullSprite>> sprites;
    QLibSpriteMatrix m;
    m.SetRotation(0.3f, 0, 0);
    m.SetScale(1.5f, 0.75f);
    for (int i = 0; i < 5000; ++i) {
        ref_ptr<NullSprite> s(new NullSprite);
        s->SetSize(24, 24);
        s->SetPosition((i * 37) % kWidth, (i * 53) % kHeight, 0);
        if (transformed) m.Build(s.Get());
        root->AddChild(s.Get(), i % 64);
        sprites.push_back(s);
    }
    root->ProcessFrame();
    int32_t step = 0;
    Interleaved(state, [&]() {
        ++step;
        for (auto& s : sprites) {
            const float* p = s->GetPosition();
            const float moved[3] = {p[0] + ((step & 1) ? 1.0f : -1.0f), p[1], p[2]};
            s->SetPosition(moved);
        }
        root->ProcessFrame();
        target->GetMultiRects()->Clear();
    });
    if (root->GetDrawables().size() != 5000u) state.SkipWithError("not every sprite was collected");
    state.SetLabel(transformed ? "transformed" : "untransformed");
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_DirtyPass5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
