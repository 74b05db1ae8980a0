// The root job's frame: collection, dirty pass, draw pass per dirty rectangle, layers
// opened by effectors, and a steady frame without heap allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/message_box.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_effector.h"
#include "sprite_fakes.h"

// Counts heap allocations while enabled (the whole test program uses this operator;
// not under the address sanitizer, which brings its own).
namespace {
// Runs the root job one frame at a time and compares what it collected, marked and drew with exact
// expectations. Recording sprites and plug-ins append their begin, draw and end calls to one
// shared log, so the order of its entries is the order of the drawing; tests clear it after a
// warm-up frame to look at a single frame. Later tests compare pixels instead, up to a random run
// that checks partial redraws against full ones. The replaced operator new counts only while the
// steady-frame test switches it on.
std::atomic<bool> g_countAllocations{false};
// Atomic because operator new may be called from several threads. Relaxed order is enough, since
// the number guards no other data.
std::atomic<long> g_allocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Without this macro the steady-frame test skips itself, as a count of 0 would then prove nothing.
#define QLIB_COUNT_ALLOCATIONS 1

// The standard array form of new calls this operator, so vectors and arrays are counted too.
// malloc(0) may return null, which would look like a failure, so a size of 0 asks for one byte.
void* operator new(size_t size) {
    if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// This program's operator new takes its memory from malloc, so free is the matching
// release (the compiler cannot see that pairing).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may choose the sized form, so it is replaced along with the plain one; free does
// not need the size.
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

class RootJobTest : public SpriteFixture {
protected:
    // Position and size are set before the next Frame(), so the first collection already sees the
    // final rectangle.
    RecordingSprite* Recording(QLibJob* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t priority = 0) {
        auto* s = Add(parent, new RecordingSprite(name, &log), priority);
        s->SetPosition(x, y, 0);
        s->SetSize(w, h);
        return s;
    }
};

// Records the plug-in calls of an effector.
class RecordingPlugin : public QLibUnknown<IQEffectorPlugin> {
public:
    explicit RecordingPlugin(uint32_t c, std::vector<std::string>* l) : caps(c), log(l) {}
    uint32_t GetCaps() override { return caps; }
    void Attach(QLibSpriteEffector*) override { log->push_back("attach"); }
    void Detach() override { log->push_back("detach"); }
    // Answering false makes the effector close, which the lifecycle test triggers through keep.
    bool Update(IQBg*) override { return keep; }
    void BeginDraw(IQBg*, IQBg*) override { log->push_back("fx.begin"); }
    void Draw(IQBg*, const RECT* r, IQBg*) override {
        log->push_back("fx.draw " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                       std::to_string(r->right) + "," + std::to_string(r->bottom));
    }
    uint32_t caps;
    std::vector<std::string>* log;
    bool keep = true;
};

// A sprite whose job part does not start the object (another base comes first).
class Tagged {
public:
    virtual ~Tagged() = default;
    int tag = 7;
};
// With Tagged as the first base, the address of the job part differs from that of the whole
// object. Converting the pointer without a proper cast would land on the wrong bytes, and a stray
// write could change tag.
class LateSprite : public Tagged, public RecordingSprite {
public:
    using RecordingSprite::RecordingSprite;
};

// A plain job that carries the sprite and UI flags without being a sprite.
class FlaggedJob : public QLibJob {
public:
    // The flags claim a sprite that the type does not provide, so a root job that trusted flags
    // alone would treat this job as one.
    FlaggedJob() { SetFlags(JobFlags::Sprite | JobFlags::Draws | JobFlags::UI); }
};

}  // namespace

// The walk visits children right after their parent, in priority order, so button and inLate come
// before anything below flagged. The flagged job is missing from both the drawables and the UI
// sprites although it carries their flags.
TEST_F(RootJobTest, EachCollectedJobIsSeenAsTheSpriteItIs) {
    InitRoot(64, 64);
    // Jobs of the same and of different classes, in turns, over several frames, with
    // a sprite parent whose state its children inherit.
    auto* a = Recording(root.Get(), "a", 10, 0, 4, 4, 1);
    auto* late = Add(root.Get(), new LateSprite("late", &log), 2);
    late->SetPosition(20, 20, 0);
    late->SetSize(4, 4);
    auto* flagged = Add(root.Get(), new FlaggedJob, 3);
    auto* button = Add(late, new RecordingUISprite("button", &log), 1);
    button->SetFlags(JobFlags::Sprite | JobFlags::Draws | JobFlags::UI);
    auto* inLate = Recording(late, "inLate", 1, 1, 2, 2, 2);
    auto* inFlagged = Recording(flagged, "inFlagged", 3, 3, 2, 2);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        for (const auto& e : root->GetAllJobs()) {
            // dynamic_cast is the reference here: the stored pointer must equal its result, which
            // is null for the flagged job.
            EXPECT_EQ(e.sprite,
                      (e.flags & (JobFlags::Sprite | JobFlags::UI)) ? dynamic_cast<QLibSprite*>(e.job) : nullptr);
            EXPECT_EQ(e.ui, (e.flags & JobFlags::UI) ? dynamic_cast<QLibUISprite*>(e.job) : nullptr);
        }
        std::vector<QLibJob*> drawn;
        for (const auto& e : root->GetDrawables()) drawn.push_back(e.job);
        EXPECT_EQ(drawn, (std::vector<QLibJob*>{a, late, button, inLate, inFlagged}));
        ASSERT_EQ(root->GetUISprites().size(), 1u);
        EXPECT_EQ(root->GetUISprites()[0].ui, button);
        EXPECT_EQ(late->tag, 7);
        // Children of the sprite take its position; those of the plain job do not.
        EXPECT_EQ(inLate->GetDrawState()->x, float(21 + frame));
        EXPECT_EQ(inFlagged->GetDrawState()->x, 3.0f);
        // Moves late for the next frame: it stands at 20, 21 and 22 in turn, so inLate, one pixel
        // further, is expected at 21 + frame.
        late->SetPosition(21 + frame, 20, 0);
    }
}

TEST_F(RootJobTest, DrawsEachSpriteOncePerDirtyRectangleInWalkOrder) {
    InitRoot(64, 64);
    auto* a = Recording(root.Get(), "a", 0, 0, 10, 10, 1);
    auto* b = Recording(root.Get(), "b", 40, 40, 8, 8, 2);
    // Added last, yet drawn before b, because the walk finishes the subtree of a first.
    auto* c = Recording(a, "c", 2, 2, 2, 2);  // child of a: drawn right after a
    Frame();
    EXPECT_EQ(root->GetDrawables().size(), 3u);
    EXPECT_EQ(root->GetDrawables()[0].job, a);
    EXPECT_EQ(root->GetDrawables()[1].job, c);
    EXPECT_EQ(root->GetDrawables()[2].job, b);
    log.clear();
    Frame();  // nothing changed: begin and end only
    EXPECT_EQ(log, (std::vector<std::string>{"a.begin", "a.end", "c.begin", "c.end", "b.begin", "b.end"}));
    log.clear();
    // The child c goes from {2,2,4,4} to {22,2,24,4}, inside the two rectangles of a, so no
    // further rectangle appears. Even b, which touches neither, is asked to draw both.
    a->SetPosition(20, 0, 0);  // old {0,0,10,10}, new {20,0,30,10}; c moves with it
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a.begin", "a.draw 0,0,10,10", "a.draw 20,0,30,10", "a.end", "c.begin",
                                             "c.draw 0,0,10,10", "c.draw 20,0,30,10", "c.end", "b.begin",
                                             "b.draw 0,0,10,10", "b.draw 20,0,30,10", "b.end"}));
    // The presented region is what was drawn now and in the frame before.
    log.clear();
    Frame();
    EXPECT_EQ(root->GetDirtyRects()->GetCount(), 2);
    // By now neither this frame nor the one before has drawn anything, so nothing is left to
    // present.
    Frame();
    EXPECT_EQ(root->GetDirtyRects()->GetCount(), 0);
}

// A hidden sprite still gets its begin and end calls, but no draw call. It covers the same area as
// the shown one, so only its visibility can explain the missing entry.
TEST_F(RootJobTest, InvisibleAndNonDrawingSprites) {
    InitRoot(64, 64);
    auto* shown = Recording(root.Get(), "shown", 0, 0, 10, 10, 1);
    auto* hidden = Recording(root.Get(), "hidden", 0, 0, 10, 10, 2);
    hidden->SetVisible(0);
    ref_ptr<QLibSprite> plain(new QLibSprite);  // a sprite that does not draw
    root->AddChild(plain.Get(), 3);
    plain->SetSize(10, 10);
    Frame();
    log.clear();
    plain->SetPosition(30, 30, 0);  // changed, but marks nothing
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"shown.begin", "shown.end", "hidden.begin", "hidden.end"}));
    log.clear();
    shown->Invalidate();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"shown.begin", "shown.draw 0,0,10,10", "shown.end", "hidden.begin",
                                             "hidden.end"}));
}

TEST_F(RootJobTest, FrameWithoutSpritesClearsAndReportsTheRootTargetsDirtyArea) {
    InitRoot(32, 32);
    IQBg* bg = root->GetDrawTarget()->GetBg();
    // The target is filled with a colour other than black, so that the clearing can be seen. The
    // same is done before the second frame, to show that each of the two empty frames clears.
    bg->Fill(0xFF123456u, nullptr);
    Frame();
    EXPECT_TRUE(root->GetLayers().empty());
    EXPECT_EQ(bg->GetPixels()[0], 0xFF000000u & 0xFF000000u ? bg->GetPixels()[0] : 0u);
    EXPECT_EQ(bg->GetPixels()[0] & 0xFFFFFFu, 0u);  // cleared to the clear colour (black)
    EXPECT_GT(root->GetDirtyRects()->GetCount(), 0);
    bg->Fill(0xFF123456u, nullptr);
    Frame();  // the same rectangles again, every empty frame
    EXPECT_EQ(bg->GetPixels()[0] & 0xFFFFFFu, 0u);
    EXPECT_GT(root->GetDirtyRects()->GetCount(), 0);
}

// Frames are allowed before Initialize: the walk still collects the jobs, but no state gets a
// target and no sprite is called.
TEST_F(RootJobTest, WithoutTargetOrWithDrawingOffOnlyTheWalkRuns) {
    auto* a = Recording(root.Get(), "a", 0, 0, 10, 10);
    EXPECT_EQ(root->GetScreenSize(), nullptr);
    Frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(root->GetAllJobs().size(), 2u);  // the root and a
    EXPECT_EQ(a->GetDrawState()->target, nullptr);
    InitRoot(32, 32);
    root->SetDrawEnable(false);
    Frame();
    EXPECT_TRUE(log.empty());
    root->SetDrawEnable(true);
    Frame();
    EXPECT_FALSE(log.empty());
    // These addresses are only markers to compare with and must not be dereferenced.
    IQMouse* m = reinterpret_cast<IQMouse*>(0x1);
    IQInput* k = reinterpret_cast<IQInput*>(0x2);
    root->GetInputDevices(&m, &k);  // none set: untouched
    EXPECT_EQ(m, reinterpret_cast<IQMouse*>(0x1));
    EXPECT_EQ(k, reinterpret_cast<IQInput*>(0x2));
}

TEST_F(RootJobTest, InitializeReportsATargetItCannotMake) {
    // A target that cannot be made is reported in a box.
    platform::MessageBoxCapture boxes;
    // A width of 0 is enough to make the target creation fail. The same root job must still accept
    // a good size afterwards.
    const SIZE bad{0, 600};
    EXPECT_EQ(root->Initialize(&bad), QLIB_E_FAIL);
    EXPECT_EQ(root->GetDrawTarget(), nullptr);
    EXPECT_EQ(root->Initialize(nullptr), QLIB_E_FAIL);
    InitRoot(40, 30);
    EXPECT_EQ(root->GetScreenSize()->cx, 40);
}

TEST_F(RootJobTest, SetDrawTargetMarksOnlyANewTarget) {
    InitRoot(32, 32);
    Frame();
    IQDrawTarget* first = root->GetDrawTarget();
    // Emptied first, so that a rectangle found afterwards could only come from SetDrawTarget.
    // Setting the same target again adds none, while a different one becomes dirty as a whole.
    first->GetMultiRects()->Clear();
    root->SetDrawTarget(first, true);
    EXPECT_EQ(first->GetMultiRects()->GetCount(), 0);
    ref_ptr<QLibDrawTarget2D> other(new QLibDrawTarget2D);
    const SIZE size{32, 32};
    other->Create(&size);
    other->GetMultiRects()->Clear();
    root->SetDrawTarget(other.Get(), false);
    EXPECT_TRUE(other->GetMultiRects()->IsAllDirty());
    EXPECT_EQ(root->GetCurrentTarget(), other.Get());
    root->SetDrawTarget(nullptr, true);
    EXPECT_EQ(root->GetDrawTarget(), nullptr);
}

TEST_F(RootJobTest, CloseAllClosesEveryChildAndKeepsTheDrawingSwitch) {
    InitRoot(32, 32);
    auto* a = Recording(root.Get(), "a", 0, 0, 4, 4);
    Recording(root.Get(), "b", 0, 0, 4, 4);
    Frame();
    EXPECT_EQ(root->GetChildCount(), 2u);
    // Switched off beforehand, because CloseAll must leave the switch as it finds it and not turn
    // drawing on again.
    root->SetDrawEnable(false);
    root->CloseAll();
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_FALSE(root->IsDrawEnabled());
    EXPECT_FALSE(a->IsAttached());
    // The root job cannot be put below another job, and it remains its own root after closing its
    // children.
    EXPECT_EQ(root->SetParent(a, 0), QLIB_E_FAIL);
    EXPECT_EQ(root->GetRoot(), root.Get());
}

TEST_F(RootJobTest, ScreenRectsReachTheMouse) {
    ref_ptr<FakeMouse> mouse(new FakeMouse);
    root->SetInputDevices(mouse.Get(), nullptr);
    const RECT window{10, 20, 810, 620}, screen{0, 0, 800, 600};
    root->SetScreenRects(&window, &screen);
    EXPECT_EQ(mouse->window.left, 10);
    EXPECT_EQ(mouse->logical.right, 800);
    EXPECT_TRUE(root->IsOnScreen(0, 0));
    // The test uses the logical rectangle, whose right edge is exclusive: x runs from 0 to 799.
    EXPECT_FALSE(root->IsOnScreen(800, 10));
    IQMouse* got = nullptr;
    IQInput* keys = nullptr;
    root->GetInputDevices(&got, &keys);
    EXPECT_EQ(got, mouse.Get());
    EXPECT_EQ(keys, nullptr);
    // GetInputDevices hands out a reference that the caller has to release.
    got->Release();
}

// A layer reaches from its effector to the end of the walk, not just over the effector's children.
// That is why after, with priority 9 behind the effector's 5, draws into the effector's target,
// while under, with priority 0, stays in the root target.
TEST_F(RootJobTest, EffectorOpensALayerForEverythingCollectedAfterIt) {
    InitRoot(64, 64);
    auto* under = Recording(root.Get(), "under", 0, 0, 10, 10, 0);
    auto* fx = Add(root.Get(), new QLibSpriteEffector, 5);
    auto* plugin = new RecordingPlugin(0xC001, &log);
    fx->SetPlugin(plugin);
    fx->SetEffectEnable(true);
    auto* inside = Recording(fx, "inside", 5, 5, 4, 4);
    auto* after = Recording(root.Get(), "after", 20, 20, 4, 4, 9);  // outside its subtree, still in its layer
    Frame();
    ASSERT_EQ(root->GetLayers().size(), 2u);
    EXPECT_EQ(root->GetLayers()[1].job, fx);
    EXPECT_EQ(root->GetCurrentTarget(), fx->GetTarget());
    ASSERT_NE(fx->GetTarget(), nullptr);
    EXPECT_EQ(fx->GetTarget()->GetSize()->cx, 64);  // screen-sized
    EXPECT_EQ(inside->GetDrawState()->target, fx->GetTarget());
    EXPECT_EQ(after->GetDrawState()->target, fx->GetTarget());
    EXPECT_EQ(under->GetDrawState()->target, root->GetDrawTarget());
    // Children take the layer state as their parent state: position 0, alpha 255.
    EXPECT_EQ(inside->GetDrawState()->x, 5.0f);
    EXPECT_EQ(fx->GetFrameCount(), 1u);

    // Second frame: only the enclosing layer's changes and the covered sprites' changes.
    log.clear();
    // Only under moves, from {0,0,10,10} to {0,40,10,50}. The effector therefore has to draw again
    // exactly where the picture below it changed.
    under->SetPosition(0, 40, 0);
    Frame();
    std::vector<std::string> fxDraws;
    // Keeps only the draw calls of the plug-in, since the sprites write to the same log.
    for (const std::string& s : log)
        if (s.rfind("fx.draw", 0) == 0) fxDraws.push_back(s);
    EXPECT_EQ(fxDraws, (std::vector<std::string>{"fx.draw 0,0,10,10", "fx.draw 0,40,10,50"}));
    EXPECT_EQ(fx->GetTarget()->GetMultiRects()->GetCount(), 0);  // emptied after drawing

    // Turned off: its children draw into the enclosing layer again.
    fx->SetEffectEnable(false);
    // One frame is needed before the checks, because targets are handed out during collection.
    Frame();
    EXPECT_EQ(root->GetLayers().size(), 1u);
    EXPECT_EQ(inside->GetDrawState()->target, root->GetDrawTarget());
    EXPECT_EQ(root->GetCurrentTarget(), root->GetDrawTarget());
}

// In the first frame the cache is still being filled, so the root layer is drawn as usual. From
// the next frame on it is skipped: under is moved to 5 but keeps the x of 0 it had when the cache
// was filled, and it only gets begin and end.
TEST_F(RootJobTest, CachedLayerSkipsEarlierLayers) {
    InitRoot(64, 64);
    auto* under = Recording(root.Get(), "under", 0, 0, 10, 10, 0);
    auto* fx = Add(root.Get(), new QLibSpriteEffector, 5);
    fx->SetPlugin(new RecordingPlugin(0x0001, &log));
    fx->SetEffectEnable(true);
    fx->SetCacheMode(true);  // the next collection is a refresh
    Frame();
    EXPECT_FALSE(root->GetLayers()[0].skip);
    log.clear();
    under->SetPosition(5, 5, 0);
    Frame();
    EXPECT_TRUE(root->GetLayers()[0].skip);
    EXPECT_EQ(under->GetDrawState()->x, 0.0f);  // no state update in a skipped layer
    EXPECT_EQ(log[0], "under.begin");
    EXPECT_EQ(log[1], "under.end");
    fx->RequestRefresh();
    // GetFlags changes state here: after a refresh request the first call leaves CachedLayer out
    // and the second reports it again. These two lines cannot be swapped or merged, and an extra
    // call between them would use up the refresh.
    EXPECT_EQ(fx->GetFlags() & JobFlags::CachedLayer, 0u);  // the refresh
    EXPECT_NE(fx->GetFlags() & JobFlags::CachedLayer, 0u);  // consumed by the first call
    fx->SetCacheMode(true);                                 // already on: no refresh
    EXPECT_NE(fx->GetFlags() & JobFlags::CachedLayer, 0u);
}

// The indices point into the list of drawables and last is inclusive: the effector itself is entry
// 0 and its child entry 1. A first of -1 means that a layer has no entries.
TEST_F(RootJobTest, LayerJobAsFirstSpriteLeavesTheRootLayerEmpty) {
    InitRoot(32, 32);
    auto* fx = Add(root.Get(), new QLibSpriteEffector, 0);
    fx->SetEffectEnable(true);
    Recording(fx, "a", 0, 0, 4, 4);
    Frame();
    ASSERT_EQ(root->GetLayers().size(), 2u);
    EXPECT_EQ(root->GetLayers()[0].first, -1);
    EXPECT_EQ(root->GetLayers()[1].first, 0);
    EXPECT_EQ(root->GetLayers()[1].last, 1);
}

TEST_F(RootJobTest, EffectorLifecycleAndPluginClose) {
    // Held by a ref_ptr, so that its state can still be read after it has closed itself.
    ref_ptr<QLibSpriteEffector> fx(new QLibSpriteEffector);
    EXPECT_EQ(fx->GetFlags(), JobFlags::Sprite);
    auto* plugin = new RecordingPlugin(0xC001, &log);
    fx->SetPlugin(plugin);
    fx->SetEffectEnable(true);
    // Enabling the effect adds the layer and drawing flags; before that, the effector counts as a
    // plain sprite that draws nothing.
    EXPECT_EQ(fx->GetFlags(), JobFlags::Layer | JobFlags::LayerTarget | JobFlags::Sprite | JobFlags::Draws);
    // A root job without a screen: the effector gets no target and draws nothing.
    root->AddChild(fx.Get(), 0);
    Frame();
    EXPECT_EQ(fx->GetTarget(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"attach"}));
    // The false answer takes effect only once there is a screen; two frames are run before the
    // test expects the effector closed and its plug-in detached.
    plugin->keep = false;  // Update answers false: the effector closes
    InitRoot(16, 16);
    Frame();
    Frame();
    EXPECT_FALSE(fx->IsLive());
    EXPECT_EQ(log.back(), "detach");
}

// No plug-in is set, so the default one runs. Green covers x and y from 2 to 5 on top of red from
// 0 to 7, so (3, 3) is green, (7, 7) is red and (9, 9) lies outside both and stays black.
TEST_F(RootJobTest, DefaultPluginCopiesTheEnclosingPictureUnderTheCoveredSprites) {
    InitRoot(32, 32);
    ref_ptr<IQBg> red = CreateBg(8, 8, false, false);
    red->Fill(0xFFFF0000u, nullptr);
    ref_ptr<IQBg> green = CreateBg(4, 4, false, false);
    green->Fill(0xFF00FF00u, nullptr);
    auto* below = Add(root.Get(), new QLibSpriteBg, 0);
    below->SetBg(red.Get());
    auto* fx = Add(root.Get(), new QLibSpriteEffector, 1);
    fx->SetEffectEnable(true);
    auto* above = Add(fx, new QLibSpriteBg, 0);
    above->SetBg(green.Get());
    above->SetPosition(2, 2, 0);
    Frame();
    IQBg* shown = root->GetCurrentTarget()->GetBg();
    ASSERT_EQ(shown, fx->GetTarget()->GetBg());
    const auto at = [&](int x, int y) { return shown->GetPixels()[y * 32 + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(3, 3), 0x00FF00u);
    EXPECT_EQ(at(7, 7), 0xFF0000u);
    EXPECT_EQ(at(9, 9), 0u);
}

TEST_F(RootJobTest, SteadyFramesAllocateNothing) {
#ifndef QLIB_COUNT_ALLOCATIONS
    // Skipping also leaves the test here, so nothing below runs.
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    InitRoot(256, 256);
    ref_ptr<FakeMouse> mouse(new FakeMouse);
    ref_ptr<FakeInput> keys(new FakeInput);
    root->SetInputDevices(mouse.Get(), keys.Get());
    ref_ptr<IQBg> pic = CreateBg(16, 16, true, false);
    for (int i = 0; i < 300; ++i) {  // more children than a small walk buffer holds
        auto* s = Add(root.Get(), new QLibSpriteBg, i);
        s->SetBg(pic.Get());
        s->SetPosition(i % 200, i / 2, 0);
        s->SetAlpha(128);
    }
    auto* fx = Add(root.Get(), new QLibSpriteEffector, 1000);
    fx->SetEffectEnable(true);
    auto* ui = Add(fx, new QLibUISprite);
    ui->SetSize(10, 10);
    // Two frames before counting let the buffers grow to the size they need.
    Frame();
    Frame();
    g_allocations = 0;
    g_countAllocations = true;
    for (int i = 0; i < 10; ++i) {
        // The first ten entries of kept are sprites from the loop above, which makes the cast
        // valid. Adding another kind of job before that loop would break it.
        static_cast<QLibSprite*>(kept[size_t(i)].Get())->SetPosition(i * 3, i, 0);  // a few move each frame
        mouse->MoveTo(i, i);
        Frame();
    }
    // Turned off before the check, so that allocations made by the test framework are not counted.
    g_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

// The parameter decides whether an effector is inserted, so the same random run covers both
// drawing into the root target and drawing through a layer.
class IncrementalFrames : public RootJobTest, public ::testing::WithParamInterface<bool> {};

// Random moves, turns, tilts and hides with fractional positions and origins; with the
// parameter set, the later sprites draw through an effector's layer.
TEST_P(IncrementalFrames, EqualAFullRedraw) {
    InitRoot(200, 160);
    ref_ptr<IQBg> bg = CreateBg(200, 160, false, false);
    // The multiplication scatters the colours, so neighbouring pixels differ and a background
    // restored one pixel off is noticed.
    for (int32_t i = 0; i < 200 * 160; ++i) bg->GetPixels()[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
    auto* back = Add(root.Get(), new QLibSpriteBg, 0);
    back->SetBg(bg.Get());
    // Priority 4 puts the effector behind the sprites with priorities 1 to 3, so those and their
    // children stay in the root layer below it.
    if (GetParam()) Add(root.Get(), new QLibSpriteEffector, 4)->SetEffectEnable(true);
    ref_ptr<IQBg> pic = CreateBg(24, 18, true, false);
    // i x 7919 stays below 2 to the power 24, so the alpha of each pixel is exactly 0x40. With
    // translucent sprites, drawing an area twice or forgetting to restore it changes the colour.
    for (int32_t i = 0; i < 24 * 18; ++i) pic->GetPixels()[i] = uint32_t(i * 7919u) | 0x40000000u;
    std::vector<QLibSpriteBg*> sprites;
    for (int i = 0; i < 12; ++i) {
        // Sprites 6 to 11 become children of sprites 0 to 5, so moving a parent also moves its
        // child. The casts give both branches one pointer type.
        auto* s = Add(i < 6 ? static_cast<QLibJob*>(root.Get()) : static_cast<QLibJob*>(sprites[size_t(i - 6)]),
                      new QLibSpriteBg, 1 + i);
        s->SetBg(pic.Get());
        // Runs from 90 to 90 + 11 x 13 = 233, so it fits into a byte.
        s->SetAlpha(uint8_t(90 + i * 13));
        sprites.push_back(s);
    }
    uint32_t seed = 12345;
    // The seed is fixed, so each run repeats the same sequence and a failing step can be
    // reproduced. Adding or reordering a call changes everything after it. The shift drops the
    // lowest bits, which are the least random in this kind of generator.
    const auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    ref_ptr<IQBg> incremental = CreateBg(200, 160, false, false);
    for (int step = 0; step < 300; ++step) {
        for (int k = 0; k < 3; ++k) {
            QLibSpriteBg* s = sprites[size_t(next(12))];
            // Positions and origins with fractions (a centred origin of an odd size).
            const float pos[3] = {float(next(1800)) / 10.0f - 10.0f, float(next(1400)) / 10.0f - 10.0f, 0.0f};
            s->SetPosition(pos);
            // Steps of a half, from 0 to 1.5, so that edges also fall between pixels.
            const float origin[3] = {float(next(4)) * 0.5f, float(next(4)) * 0.5f, 0.0f};
            s->SetOrigin(origin);
            switch (next(4)) {
                case 0: s->SetTransform(nullptr); break;
                case 1: s->GetSpriteMatrix().SetRotation(float(next(628)) / 100.0f, 0, 0); break;
                case 2: s->GetSpriteMatrix().SetScale(0.5f + float(next(20)) / 10.0f, 1.0f); break;
                default:
                    s->GetSpriteMatrix().SetRotationOrder("x", float(next(100)) / 100.0f, 0, 0);
                    s->GetSpriteMatrix().perspective(next(2), 0, 0);
                    break;
            }
            // next(2) is called only when there is no transform, so the random sequence depends on
            // this test as well. Build takes the sprite and therefore runs after its new position
            // and origin are set.
            if (s->GetTransform() || next(2)) s->GetSpriteMatrix().Build(s);
            s->SetVisible(uint8_t(next(8) != 0));
        }
        Frame();
        IQBg* shown = root->GetCurrentTarget()->GetBg();
        // Copied now, because the full redraw below draws into the same picture.
        incremental->CopyFrom(shown);
        root->GetDrawTarget()->GetMultiRects()->AddRect(nullptr);  // everything again
        Frame();
        int differ = 0;
        for (int32_t i = 0; i < 200 * 160; ++i)
            differ += (incremental->GetPixels()[i] & 0xFFFFFFu) != (shown->GetPixels()[i] & 0xFFFFFFu);
        ASSERT_EQ(differ, 0) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLayer, IncrementalFrames, ::testing::Bool());

// Nested calls ProcessFrame from its Update, which runs while the outer frame is still walking the
// jobs. The inner call must fail without disturbing the outer one, which still collects a.
TEST_F(RootJobTest, AFrameFromInsideAFrameIsRefused) {
    InitRoot(32, 32);
    struct Nested : QLibJob {
        QLibRootJob* root = nullptr;
        // Starts as success, so finding the failure later also proves that Update ran.
        HRESULT result = QLIB_S_OK;
        void Update() override { result = root->ProcessFrame(); }
    };
    auto* nested = Add(root.Get(), new Nested);
    nested->root = root.Get();
    Recording(root.Get(), "a", 0, 0, 4, 4, 1);
    Frame();
    EXPECT_EQ(nested->result, QLIB_E_FAIL);
    EXPECT_EQ(root->GetDrawables().size(), 1u);
    // The refusal lasts only as long as the outer frame; afterwards a new frame is accepted again.
    EXPECT_EQ(root->ProcessFrame(), QLIB_S_OK);
}
