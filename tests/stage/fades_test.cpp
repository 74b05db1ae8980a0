// The fades between two pictures: exact ends, worked values of each fade, and the
// misuse that must not fail.
#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "stage/block_fade.h"
#include "stage/cross_fade.h"
#include "stage/panel_fade.h"
#include "stage/raster_fade.h"
#include "stage/rotate_fade.h"
#include "stage/shading_off_fade.h"
#include "stage/wipe.h"
#include "stage_fakes.h"

namespace {

ref_ptr<IQBg> OldPicture(int32_t w, int32_t h) {
    return MakePicture(w, h, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>((x * 7) & 0xff) | static_cast<uint32_t>((y * 9) & 0xff) << 8 | 0x00300000u;
    });
}
ref_ptr<IQBg> NewPicture(int32_t w, int32_t h) {
    return MakePicture(w, h, [](int32_t x, int32_t y) { return ((x / 4 + y / 4) % 2 ? 0x00f0e0d0u : 0x00102040u); });
}

struct FadeCase {
    const char* name;
    std::function<IQFaderPlugin*(IQBg* old, IQBg* cur)> make;
};

std::vector<FadeCase> AllFades() {
    return {
        {"cross", [](IQBg*, IQBg*) { return new SfCrossFade(0); }},
        {"cross rule",
         [](IQBg*, IQBg*) {
             auto rule = MakePicture(
                 5, 3, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 50 + y * 10) * 0x010101u; });
             return new SfCrossFade(rule.Get(), 40, false, 4);
         }},
        {"shadeoff 0", [](IQBg*, IQBg*) { return new SfShadingOffFade(0, false); }},
        {"shadeoff 1", [](IQBg*, IQBg*) { return new SfShadingOffFade(1, false); }},
        {"shadeoff 2", [](IQBg*, IQBg*) { return new SfShadingOffFade(2, false); }},
        {"block", [](IQBg*, IQBg*) { return new SfBlockFade(10, 10, 5, 0.9f, true, "up"); }},
        {"block flat", [](IQBg*, IQBg*) { return new SfBlockFade(7, 0, 20, 0.95f, false, ""); }},
        {"wipe", [](IQBg*, IQBg*) { return new SfWipe(8, "both_h", 3); }},
        {"wipe other", [](IQBg*, IQBg*) { return new SfWipe(40, "", 0); }},
        {"raster", [](IQBg*, IQBg*) { return new SfRasterFade(1500, 150, 500, 40); }},
        {"panel", [](IQBg*, IQBg*) { return new SfPanelFade(2); }},
        {"rotate", [](IQBg*, IQBg*) { return new SfRotateFade(SfRotateFade::ParseFlags("n", "n", "f", "n"), 0.5f); }},
        {"rotate both",
         [](IQBg*, IQBg*) { return new SfRotateFade(SfRotateFade::ParseFlags("b", "b", "t", "n"), 1.0f); }},
        {"zoom",
         [](IQBg* old, IQBg* cur) {
             ZoomPlane from, to;
             from.picture.Reset(old);
             to.picture.Reset(cur);
             return new SfZoomFade(from, to);
         }},
    };
}

// Runs a fade as the scene fader calls it, drawing the frame at `elapsed` of `total`.
void RunFade(IQFaderPlugin* f, IQBg* old, IQBg* cur, IQBg* dest, uint32_t total, uint32_t elapsed) {
    f->SetOldScene(total, old);
    f->Update(total, 0, cur);
    f->SetNewScene(total, old, cur);
    f->Update(total, elapsed, cur);
    dest->Fill(0x00ff00ff, nullptr);
    f->Draw(dest, nullptr, cur);
}

}  // namespace

using FadeInvariant = StageFixture;

TEST_F(FadeInvariant, EveryFadeStartsOnTheOldSceneAndEndsOnTheNewOne) {
    auto old = OldPicture(40, 30), cur = NewPicture(40, 30), dest = Solid(40, 30, 0);
    for (const FadeCase& c : AllFades()) {
        SCOPED_TRACE(c.name);
        ref_ptr<IQFaderPlugin> f(c.make(old.Get(), cur.Get()));
        RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 1000, 0);
        EXPECT_EQ(DiffCount(dest.Get(), old.Get()), 0) << "start";
        for (uint32_t e : {250u, 500u, 750u}) {
            f->Update(1000, e, cur.Get());
            f->Draw(dest.Get(), nullptr, cur.Get());
            EXPECT_GT(DiffCount(dest.Get(), old.Get()), 0) << e;
            EXPECT_GT(DiffCount(dest.Get(), cur.Get()), 0) << e;
        }
        f->Update(1000, 1000, cur.Get());
        f->Draw(dest.Get(), nullptr, cur.Get());
        EXPECT_EQ(DiffCount(dest.Get(), cur.Get()), 0) << "end";
        f->End();
    }
}

TEST_F(FadeInvariant, MisuseNeverFails) {
    auto old = OldPicture(40, 30), cur = NewPicture(40, 30), dest = Solid(40, 30, 0), small = Solid(3, 2, 0);
    for (const FadeCase& c : AllFades()) {
        SCOPED_TRACE(c.name);
        for (uint32_t total : {0u, 1u, 2u, 3u, 5u}) {
            ref_ptr<IQFaderPlugin> f(c.make(old.Get(), cur.Get()));
            RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), total, total / 2);
            f->Update(total, total + 10, cur.Get());  // past the end
            f->Draw(dest.Get(), nullptr, cur.Get());
            if (std::string(c.name) != "zoom") {
                EXPECT_EQ(DiffCount(dest.Get(), cur.Get()), 0) << total;
            }
        }
        ref_ptr<IQFaderPlugin> f(c.make(old.Get(), cur.Get()));
        RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 1000, 500);
        f->Draw(dest.Get(), nullptr, small.Get());  // a new scene of another size
        f->Draw(dest.Get(), nullptr, nullptr);      // none at all
        ref_ptr<IQFaderPlugin> g(c.make(old.Get(), cur.Get()));
        g->Update(1000, 500, cur.Get());  // no old scene
        g->Draw(dest.Get(), nullptr, cur.Get());
    }
}

TEST(ShadingOff, BoxBlurOfUniformPictures) {
    for (auto [in, out] : {std::pair<uint32_t, uint32_t>{255, 254}, {100, 99}, {0, 0}}) {
        auto src = Solid(20, 15, in * 0x01010101u), dst = Solid(20, 15, 0x12345678);
        SfShadingOffFade::BoxBlur(dst.Get(), src.Get());
        EXPECT_EQ(Px(dst.Get(), 5, 5), out * 0x01010101u);
        EXPECT_EQ(Px(dst.Get(), 13, 8), out * 0x01010101u);
        EXPECT_EQ(Px(dst.Get(), 4, 5), 0x12345678u) << "the margin stays";
    }
    // The margin fill repeats the interior's edge outward.
    auto b = MakePicture(14, 13, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16 + y); });
    SfShadingOffFade::FillMargins(b.Get());
    EXPECT_EQ(Px(b.Get(), 0, 0), Px(b.Get(), 5, 5));
    EXPECT_EQ(Px(b.Get(), 13, 12), Px(b.Get(), 7, 6));
    EXPECT_EQ(Px(b.Get(), 0, 6), Px(b.Get(), 5, 6));
    EXPECT_EQ(Px(b.Get(), 6, 12), Px(b.Get(), 6, 6));
}

TEST(ShadingOff, StagesOfTheModes) {
    auto u = [](int32_t mode, uint32_t T, uint32_t e) {
        ref_ptr<SfShadingOffFade> f(new SfShadingOffFade(mode, false));
        f->Update(T, e, nullptr);
        return std::tuple<uint32_t, uint32_t, int32_t>{f->GetStage(), f->GetStageAlpha(), f->GetAlpha()};
    };
    EXPECT_EQ(u(0, 1000, 0), (std::tuple<uint32_t, uint32_t, int32_t>{0, 0, 0}));
    EXPECT_EQ(std::get<0>(u(0, 1000, 1000)), 3u);
    EXPECT_EQ(std::get<2>(u(0, 1000, 1000)), 255);
    EXPECT_EQ(std::get<0>(u(2, 1000, 1000)), 4u);
    EXPECT_EQ(std::get<0>(u(1, 1000, 500)), 2u);  // p = 750, q = 333
    EXPECT_EQ(std::get<2>(u(1, 1000, 500)), 191);
}

using ShadingOffDraw = StageFixture;
TEST_F(ShadingOffDraw, Mode0LastStageDrawsUnderTheNewScene) {
    auto old = OldPicture(24, 16), cur = NewPicture(24, 16), a = Solid(24, 16, 0), b = Solid(24, 16, 0);
    ref_ptr<SfShadingOffFade> f(new SfShadingOffFade(0, false));
    f->SetNewScene(20, old.Get(), cur.Get());
    ASSERT_EQ(f->GetBuffers().size(), 3u);
    uint32_t e = 0;
    for (; e < 20; ++e) {
        f->Update(20, e, cur.Get());
        if (f->GetStage() == 3) break;
    }
    ASSERT_LT(e, 20u);
    EXPECT_LT(f->GetAlpha(), 255);
    a->Fill(0x00ff00ff, nullptr);
    b->Fill(0x0000ff00, nullptr);
    f->Draw(a.Get(), nullptr, cur.Get());
    f->Draw(b.Get(), nullptr, cur.Get());
    EXPECT_EQ(DiffCount(a.Get(), b.Get()), 0) << "the previous frame must not show through";
}

TEST(BlockFade, GridOrderAndParameters) {
    auto old = OldPicture(40, 30);
    ref_ptr<SfBlockFade> up(new SfBlockFade(10, 100, 20, 0.5f, true, "UP"));
    EXPECT_EQ(up->GetDirection(), 1);
    up->SetNewScene(1000, old.Get(), nullptr);
    ASSERT_EQ(up->GetBlocks().size(), 12u);
    const auto& b = up->GetBlocks();
    EXPECT_LT(b[8].start, b[0].start) << "the bottom row starts first";
    EXPECT_EQ(b[5].source[3].x, 20);
    EXPECT_EQ(b[5].source[3].y, 20);
    for (const auto& k : b) EXPECT_LE(k.start + k.duration, 1000);
    EXPECT_EQ(SfBlockFade(10, 0, 0, 2.0f, true, "").GetTimeRatio(), 1.0f);
    EXPECT_EQ(SfBlockFade(10, 0, 0, -1.0f, true, "").GetTimeRatio(), 0.0f);
    ref_ptr<SfBlockFade> zero(new SfBlockFade(0, 0, 0, 0.5f, true, ""));
    zero->SetNewScene(1000, old.Get(), nullptr);
    EXPECT_TRUE(zero->GetBlocks().empty());
}

TEST(BlockFade, BlocksThatHaveNotStartedShowTheOldSceneExactly) {
    // A spread under 20 ms: no jitter. "right": column c starts at 247 * c.
    auto old = OldPicture(40, 30), cur = NewPicture(40, 30), dest = Solid(40, 30, 0);
    for (bool rotate : {false, true}) {
        ref_ptr<SfBlockFade> f(new SfBlockFade(10, 100, 20, 0.01f, rotate, "right"));
        RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 1000, 100);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(Px(dest.Get(), x, y), x < 10 ? Px(cur.Get(), x, y) : Px(old.Get(), x, y))
                    << x << "," << y << " rotate " << rotate;
    }
}

// An Update places every block as it stands at that moment, whatever the Updates
// before it: the progress goes on, back and jumps, past the end and before the start,
// turned and flat, and each time the blocks match those of a fade updated only then.
TEST(BlockFade, EachUpdatePlacesTheBlocksAsAFreshOneWould) {
    auto old = OldPicture(40, 30);
    for (bool rotate : {true, false}) {
        ref_ptr<SfBlockFade> stepped(new SfBlockFade(10, 100, 20, 0.5f, rotate, "right"));
        stepped->SetNewScene(1000, old.Get(), nullptr);
        for (uint32_t e : {0u, 300u, 1000u, 600u, 1200u, 0u, 450u, 450u, 999u, 100u}) {
            stepped->Update(1000, e, nullptr);
            ref_ptr<SfBlockFade> fresh(new SfBlockFade(10, 100, 20, 0.5f, rotate, "right"));
            fresh->SetNewScene(1000, old.Get(), nullptr);
            fresh->Update(1000, e, nullptr);
            const auto& a = stepped->GetBlocks();
            const auto& b = fresh->GetBlocks();
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].opacity, b[i].opacity) << "block " << i << " at " << e << " rotate " << rotate;
                for (int c = 0; c < (rotate ? 4 : 1); ++c)
                    EXPECT_TRUE(a[i].corners[c].x == b[i].corners[c].x && a[i].corners[c].y == b[i].corners[c].y)
                        << "block " << i << " corner " << c << " at " << e << " rotate " << rotate;
            }
        }
    }
}

namespace {

// A picture of noise, the generator's state in *seed.
ref_ptr<IQBg> NoisePicture(uint32_t* seed, int32_t w, int32_t h) {
    return MakePicture(w, h, [seed](int32_t, int32_t) {
        *seed = *seed * 1103515245u + 12345u;
        return (*seed >> 8) & 0x00FFFFFFu;
    });
}

// What a frame of turned blocks should show within area (all of want when null): the
// new scene, then each block's quad blit from the old scene over it in turn.
void DrawBlocksOneByOne(IQBg* want, IQBg* old, IQBg* cur, const SfBlockFade& f, const RECT* area) {
    want->Blt(cur, 0, 0, 255, nullptr, nullptr, area, 0);
    for (const SfBlockFade::Block& b : f.GetBlocks()) {
        POINT src[4];
        for (int c = 0; c < 4; ++c) src[c] = {b.source[c].x, b.source[c].y - 1};
        want->BltQuad(old, src, b.corners, b.opacity, area, false, 0);
    }
}

}  // namespace

// A frame of turned blocks is the new scene with each block's quad blit over it in
// turn (the fade draws band by band, the blocks a batch at a time and the ones that
// have not started as copies of rows): a block size whose rows step two columns from
// the first pixel to the second (2, so that an unstarted block reads one column past
// itself), odd and even sizes, a clip that cuts blocks on the left, every point of
// the fade.
TEST(BlockFade, TurnedFramesAreEachBlocksQuadBlitInTurn) {
    uint32_t seed = 5;
    auto noise = [&seed](int32_t w, int32_t h) { return NoisePicture(&seed, w, h); };
    constexpr int32_t kW = 203, kH = 157;
    auto old = noise(kW, kH), cur = noise(kW, kH), dest = Solid(kW, kH, 0), want = Solid(kW, kH, 0);
    for (int32_t size : {2, 9, 10, 8})
        for (const char* dir : {"right", "down"})
            for (bool clipped : {false, true}) {
                const RECT clip{13, 5, 190, 150};
                const RECT area = clipped ? clip : RECT{0, 0, kW, kH};
                ref_ptr<SfBlockFade> f(new SfBlockFade(size, 40, 12, 0.6f, true, dir));
                f->SetOldScene(1000, old.Get());
                f->Update(1000, 0, cur.Get());
                f->SetNewScene(1000, old.Get(), cur.Get());
                for (uint32_t e = 50; e < 1000; e += 150) {
                    f->Update(1000, e, cur.Get());
                    dest->Fill(0x00ff00ff, nullptr);
                    f->Draw(dest.Get(), clipped ? &clip : nullptr, cur.Get());
                    want->Fill(0x00ff00ff, nullptr);
                    DrawBlocksOneByOne(want.Get(), old.Get(), cur.Get(), *f, &area);
                    int32_t unmoved = 0;
                    for (const SfBlockFade::Block& b : f->GetBlocks()) unmoved += b.opacity == 255;
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x)
                            ASSERT_EQ(Px(dest.Get(), x, y), Px(want.Get(), x, y))
                                << x << "," << y << " size " << size << " " << dir << (clipped ? " clipped" : "")
                                << " at " << e << " (" << unmoved << " blocks not started)";
                }
            }
}

// A block fade used again (a new scene set up on an old scene of other sizes, with
// as many blocks; then a narrower old scene under the same blocks) draws each
// frame as each block's quad blit from the old scene it has then: nothing it keeps
// from frame to frame (the blocks' source corners, which of them the batch takes)
// outlives the scene it was made for.
TEST(BlockFade, AFadeUsedAgainOnOtherScenesDrawsEachAsItsQuadBlits) {
    uint32_t seed = 9;
    auto noise = [&seed](int32_t w, int32_t h) { return NoisePicture(&seed, w, h); };
    ref_ptr<SfBlockFade> f(new SfBlockFade(10, 40, 12, 0.6f, true, "down"));
    auto check = [&](IQBg* old, const char* what) {
        int32_t w = 0, h = 0;
        old->GetSize(&w, &h);
        auto cur = noise(w, h), dest = Solid(w, h, 0), want = Solid(w, h, 0);
        for (uint32_t e : {300u, 500u}) {
            f->Update(1000, e, cur.Get());
            f->Draw(dest.Get(), nullptr, cur.Get());
            DrawBlocksOneByOne(want.Get(), old, cur.Get(), *f, nullptr);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(Px(dest.Get(), x, y), Px(want.Get(), x, y))
                        << x << "," << y << " " << what << " at " << e;
        }
    };
    // 157 x 203 and 203 x 157 in blocks of 10 are both 336 blocks.
    auto tall = noise(157, 203), wide = noise(203, 157);
    for (IQBg* old : {tall.Get(), wide.Get()}) {
        f->SetOldScene(1000, old);
        f->Update(1000, 0, nullptr);
        f->SetNewScene(1000, old, nullptr);
        check(old, old == wide.Get() ? "wide" : "tall");
    }
    // The wide scene's blocks over a narrower old scene: the blocks of its last
    // columns read outside it (and take the quad blit), the ones before inside.
    auto other = noise(165, 157);
    f->SetOldScene(1000, other.Get());
    check(other.Get(), "the wide scene's blocks over a narrower old scene");
}

TEST(Wipe, StripTimesBandsAndOddWidths) {
    auto old = OldPicture(8, 6);
    ref_ptr<SfWipe> down(new SfWipe(1, "down", 0));
    down->SetNewScene(700, old.Get(), nullptr);
    ASSERT_EQ(down->GetStrips().size(), 6u);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(down->GetStrips()[i].start, i * 100);
        EXPECT_EQ(down->GetStrips()[i].end, i * 100 + 100);
        EXPECT_EQ(down->GetStrips()[i].y, i);
    }
    ref_ptr<SfWipe> blind(new SfWipe(1, "down", 4));
    blind->SetNewScene(700, old.Get(), nullptr);
    const int32_t order[6] = {3, 2, 1, 0, 5, 4};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(blind->GetStrips()[i].y, order[i]);
    // An odd width: every column gets a strip.
    auto odd = OldPicture(7, 4);
    for (const char* dir : {"both_h", "both_h2"}) {
        ref_ptr<SfWipe> w(new SfWipe(2, dir, 0));
        w->SetNewScene(1000, odd.Get(), nullptr);
        std::vector<int> seen(7, 0);
        for (const auto& s : w->GetStrips()) ++seen[s.x];
        for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(seen[x], 1) << dir << " column " << x;
    }
    ref_ptr<SfWipe> other(new SfWipe(0, "diagonal", 0));  // width 0 counts as 1
    other->SetNewScene(1000, old.Get(), nullptr);
    EXPECT_EQ(other->GetDirection(), 0);
    EXPECT_EQ(other->GetStrips().size(), 9u);
    EXPECT_EQ(other->GetStrips()[0].start, 1000);
}

TEST(Wipe, TheFrontMovesDown) {
    auto old = OldPicture(8, 6), cur = NewPicture(8, 6), dest = Solid(8, 6, 0);
    ref_ptr<SfWipe> f(new SfWipe(1, "down", 0));
    RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 700, 300);
    for (int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(Px(dest.Get(), 2, y), y < 3 ? Px(cur.Get(), 2, y) : Px(old.Get(), 2, y)) << y;
}

TEST(RasterFade, ShiftsOpacityAndFlash) {
    ref_ptr<SfRasterFade> f(new SfRasterFade(1500, 150, 500, 800));
    f->Update(1000, 0, nullptr);
    EXPECT_EQ(f->OldShift(3, 30), 0);
    EXPECT_EQ(f->NewOpacity(), 0);
    EXPECT_EQ(f->FlashStrength(), 0);
    f->Update(1000, 502, nullptr);  // level 128.01
    EXPECT_GT(f->FlashStrength(), 75);
    f->Update(256, 128, nullptr);  // level exactly 127.5 .. the flash rises
    f->Update(255, 128, nullptr);
    EXPECT_EQ(f->GetLevel(), 128.0f);
    EXPECT_EQ(f->FlashStrength(), 80);
    // Odd and even rows swing in opposite directions; the top rows swing furthest.
    f->Update(1000, 700, nullptr);
    const float phase = f->GetPhase();
    const int32_t i = 20, h = 30;
    const float s = std::sin(i / 150.0f * 3.141592f * 2.0f + phase);
    EXPECT_NEAR(f->OldShift(i, h),
                500 * (1 - std::cos(f->GetLevel() * 1000 / 255000.0f * 3.141592f * 0.5f)) * s *
                    ((1 - i / 30.0f) * 0.1f + i / 30.0f),
                1.5);
    ref_ptr<SfRasterFade> still(new SfRasterFade(0, 0, 0, 0));
    still->Update(1000, 500, nullptr);
    EXPECT_EQ(still->OldShift(5, 30), 0);
    EXPECT_EQ(still->NewShift(5, 30), 0);
}

using PanelFade = StageFixture;
TEST_F(PanelFade, GridGeometry) {
    auto big = Solid(1600, 1200, 0x00808080);
    ref_ptr<SfPanelFade> f(new SfPanelFade(0));
    f->SetOldScene(1000, big.Get());
    EXPECT_EQ(f->GetSide(), 200);
    EXPECT_EQ(f->GetPanels().size(), 48u);
    EXPECT_EQ(f->GetSpread(), 500);
    // Latest start first; the top-left panel starts at spread / 49.
    EXPECT_EQ(f->GetPanels().back().start, 500 / 49);
    EXPECT_EQ(f->GetPanels().back().centreX, 100);
    EXPECT_EQ(f->GetPanels().front().start, 48 * 500 / 49);
    auto wide = Solid(1280, 720, 0x00808080);
    ref_ptr<SfPanelFade> g(new SfPanelFade(8));
    g->SetOldScene(1000, wide.Get());
    EXPECT_EQ(g->GetSide(), 160);
    EXPECT_EQ(g->GetPanels().size(), 40u);
    EXPECT_EQ(g->GetGrid()->GetSizePtr()->cy, 800);
    EXPECT_EQ(Px(g->GetGrid(), 10, 39) & 0xffffff, 0u);
    EXPECT_EQ(Px(g->GetGrid(), 10, 40) & 0xffffff, 0x808080u);
    EXPECT_EQ(SfPanelFade::Rank(-1, 0, 0), 1);
}

TEST_F(PanelFade, PanelsThatHaveNotStartedCoverTheOldScene) {
    auto old = OldPicture(32, 24), cur = NewPicture(32, 24), dest = Solid(32, 24, 0);
    ref_ptr<SfPanelFade> f(new SfPanelFade(0));
    RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 1000, 5);  // no panel has started
    EXPECT_EQ(DiffCount(dest.Get(), old.Get()), 0);
    f->Update(1000, 60, cur.Get());  // a few panels are moving
    f->Draw(dest.Get(), nullptr, cur.Get());
    EXPECT_EQ(Px(dest.Get(), 31, 23), Px(old.Get(), 31, 23));
}

TEST(RotateFade, FlagsAndTheQuadRowRule) {
    EXPECT_EQ(SfRotateFade::ParseFlags("n", "n", "f", "n"), 0x11);
    EXPECT_EQ(SfRotateFade::ParseFlags("B", "p", "T", "b"), 0x30 | 2 | 4 | 0x40);
    EXPECT_EQ(SfRotateFade::ParseFlags("x", "", "f", nullptr), 0);
    // An unturned, unscaled scene through the quad blit lands exactly where it is.
    auto src = OldPicture(16, 12), dest = Solid(16, 12, 0);
    POINT dst[4];
    SfRotateFade::Corners(16, 12, 0.0f, 1.0f, dst);
    EXPECT_EQ(dst[3].x, 16);
    EXPECT_EQ(dst[3].y, 12);
    const POINT up[4] = {{0, -1}, {16, -1}, {0, 11}, {16, 11}};
    dest->BltQuad(src.Get(), up, dst, 255, nullptr, false, 0);
    EXPECT_EQ(DiffCount(dest.Get(), src.Get()), 0);
}

TEST(ZoomFade, TravellingRectangle) {
    ZoomPlane from, to;
    to.zoomX = to.zoomY = 2.0f;
    to.x = 100;
    ref_ptr<SfZoomFade> f(new SfZoomFade(from, to));
    f->Update(1000, 500, nullptr);
    const RECT r = f->Frame(100, 60, 100, 60);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 90);
    EXPECT_EQ((r.left + r.right) / 2, 50 + 50);
    f->Update(1000, 1000, nullptr);
    EXPECT_EQ(f->Frame(100, 60, 100, 60).left, 50 - 100 + 100);
}

// The zoom fade centres on the display's logical screen, not on the picture it draws into.
class ZoomFadeScreen : public StageFixture {};

TEST_F(ZoomFadeScreen, CentresOnTheLogicalScreen) {
    class LogicalDisplay : public FakeDisplay {
    public:
        HRESULT GetLogicalSize(int32_t* w, int32_t* h, int32_t*) override {
            *w = 40;
            *h = 30;
            return QLIB_S_OK;
        }
    };
    ref_ptr<LogicalDisplay> display(new LogicalDisplay);
    QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
    ZoomPlane from, to;
    to.picture = Solid(40, 30, 0x00ff0000);
    ref_ptr<SfZoomFade> f(new SfZoomFade(from, to));
    f->Update(1000, 1000, nullptr);
    auto dest = Solid(80, 60, 0x0000ff00);
    f->Draw(dest.Get(), nullptr, to.picture.Get());
    QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
    for (auto [x, y, colour] : {std::tuple{0, 0, 0xff0000u}, {39, 29, 0xff0000u}, {40, 30, 0u}, {79, 59, 0u}})
        EXPECT_EQ(Px(dest.Get(), x, y) & 0xffffff, colour) << x << "," << y;
}

TEST(RasterFade, RowsBlendAndTheFlashAdds) {
    auto old = Solid(16, 8, 0x00000000), cur = Solid(16, 8, 0x00406080), dest = Solid(16, 8, 0);
    ref_ptr<SfRasterFade> f(new SfRasterFade(1500, 150, 0, 0));
    RunFade(f.Get(), old.Get(), cur.Get(), dest.Get(), 255, 128);
    ASSERT_EQ(f->FlashStrength(), 80);
    const int w = f->NewOpacity() * 128;
    for (int32_t y : {0, 7}) {
        const uint32_t p = Px(dest.Get(), 5, y);
        for (int ch : {0, 8, 16}) {
            const int c = (0x406080 >> ch) & 0xff;
            const int expect = std::min(255, 2 * ((c * w) >> 16) + 80);
            EXPECT_EQ(static_cast<int>((p >> ch) & 0xff), expect) << y << " ch " << ch;
        }
    }
}

TEST_F(ShadingOffDraw, BuffersHoldThreeElevenAndNineteenPasses) {
    auto flat = Solid(20, 14, 0x00ffffff), other = Solid(20, 14, 0);
    ref_ptr<SfShadingOffFade> f(new SfShadingOffFade(0, false));
    f->SetNewScene(1000, flat.Get(), other.Get());
    ASSERT_EQ(f->GetBuffers().size(), 3u);
    uint32_t v = 255;
    int passes = 0;
    for (size_t i = 0; i < 3; ++i) {
        for (; passes < (i == 0 ? 3 : i == 1 ? 11 : 19); ++passes) v = (v * 121 * 541) >> 16;
        IQBg* b = f->GetBuffers()[i].Get();
        EXPECT_EQ(b->GetSizePtr()->cx, 31);
        EXPECT_EQ(Px(b, 10, 10) & 0xff, v) << i;
        EXPECT_EQ(Px(b, 5, 5) & 0xff, v) << i;
    }
}
