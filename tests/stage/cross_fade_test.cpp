/*
 * Checks the fade from an old scene to a new one: its weight table, its easing curves and the
 * pixels it draws. SetOldScene comes first, as it also sizes the rule map to the old scene; Update
 * then turns the elapsed time into a level that falls from 255 to 0, and Draw mixes both scenes
 * into the target. The old scene's weight is the level times 128, so 0x7f80 is all old and 0 all
 * new. Without a rule one weight serves the whole picture; with one, the table gives a weight for
 * each grey value.
 */
#include "stage/cross_fade.h"

#include <cmath>

#include "stage_fakes.h"

namespace {

// The mix of one channel as the blend defines it.
int Mix(int o, int c, int w) {
    // The floor matters when the new value is the larger: o = 0, c = 255, w = 0x7f80 gives
    // -127.002, floored to -128, so v is 255 - 256 = -1 and needs the clamp to 0.
    int v = c + 2 * static_cast<int>(std::floor((o - c) * static_cast<double>(w) / 65536.0));
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

ref_ptr<IQBg> Gradient(int32_t w, int32_t h) {
    // At 7 x 5 the two ramps reach 180 and 160 without wrapping, so no two pixels are equal and a
    // shifted row or column shows.
    return MakePicture(w, h, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>((x * 30) & 0xff) | static_cast<uint32_t>((y * 40) & 0xff) << 8 | 0x00c00000u;
    });
}

}  // namespace

TEST(CrossFadeTable, WorkedValues) {
    uint16_t t[256];
    SfCrossFade::BuildTable(t, 255, 32);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(t[i], 0x7f80) << i;
    // One step of the ramp is 0xff00 / 32 = 2040, which leaves 63240; the shifts make that 247 *
    // 128 = 0x7b80, just under the full 0x7f80.
    EXPECT_EQ(t[255], ((0xff00 - 0xff00 / 32) >> 8) << 7);
    // softness 1: a hard edge at the level
    SfCrossFade::BuildTable(t, 100, 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i < 100 ? 0x7f80 : 0) << i;
    // Level 0 is the end of the fade, so even a ramp this wide must leave the old scene no weight.
    SfCrossFade::BuildTable(t, 0, 255);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;
    // softness 0 is taken as 1 instead of dividing by zero
    SfCrossFade::BuildTable(t, 100, 0);
    EXPECT_EQ(t[99], 0x7f80);
    EXPECT_EQ(t[100], 0);
}

TEST(CrossFadeEase, LevelsAlongTheCurves) {
    EXPECT_EQ(Ease(4, 1000, 500, 255, 0), 127);
    EXPECT_EQ(Ease(0, 300, 150, 0, 255), 127);
    // Halfway, curves 1, 2 and 3 fit 1 - 0.5 * 0.5 = 0.75, sin 45 = 0.707 and 1 - cos 45 = 0.293,
    // cut down to whole numbers.
    EXPECT_EQ(Ease(1, 1000, 500, 0, 100), 75);
    EXPECT_EQ(Ease(2, 1000, 500, 0, 100), 70);
    EXPECT_EQ(Ease(3, 1000, 500, 0, 100), 29);
    // Curve 7 holds its start value until the whole time is over, then jumps.
    EXPECT_EQ(Ease(7, 1000, 999, 255, 0), 255);
    EXPECT_EQ(Ease(7, 1000, 1000, 255, 0), 0);
    EXPECT_EQ(Ease(0, 0, 0, 255, 0), 0);
}

TEST(CrossFade, PlainBlendMatchesTheFormulaOnAnOddClip) {
    auto oldS = Gradient(7, 5), cur = Solid(7, 5, 0x00204060), dest = Solid(7, 5, 0);
    ref_ptr<SfCrossFade> f(new SfCrossFade(0));
    f->SetOldScene(1000, oldS.Get());
    f->Update(1000, 300, cur.Get());
    const int level = f->GetLevel();
    EXPECT_EQ(level, Ease(0, 1000, 300, 255, 0));
    const RECT clip{1, 1, 6, 4};  // odd width
    f->Draw(dest.Get(), &clip, cur.Get());
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const uint32_t d = Px(dest.Get(), x, y);
            // The clip's right and bottom are exclusive: x 1 to 5 and y 1 to 3 are mixed, and the
            // rest must keep its zero fill.
            if (x < 1 || x >= 6 || y < 1 || y >= 4) {
                ASSERT_EQ(d, 0u) << x << "," << y;
                continue;
            }
            const uint32_t o = Px(oldS.Get(), x, y), c = Px(cur.Get(), x, y);
            for (int ch = 0; ch < 32; ch += 8)
                ASSERT_EQ((d >> ch) & 0xff, static_cast<uint32_t>(Mix((o >> ch) & 0xff, (c >> ch) & 0xff, level * 128)))
                    << x << "," << y << " ch " << ch;
        }
}

TEST(CrossFade, EndsAreExactAndTotalZeroShowsTheNewScene) {
    auto oldS = Gradient(6, 4), cur = Solid(6, 4, 0x00102030), dest = Solid(6, 4, 0);
    ref_ptr<SfCrossFade> f(new SfCrossFade(0));
    f->SetOldScene(500, oldS.Get());
    f->Update(500, 0, cur.Get());
    f->Draw(dest.Get(), nullptr, cur.Get());
    // Mix at full weight would fall short (192 over 16 gives 16 + 2 * 87 = 190), so the first
    // frame has to be the old scene itself.
    EXPECT_EQ(DiffCount(dest.Get(), oldS.Get()), 0);
    f->Update(500, 500, cur.Get());
    f->Draw(dest.Get(), nullptr, cur.Get());
    EXPECT_EQ(DiffCount(dest.Get(), cur.Get()), 0);

    ref_ptr<SfCrossFade> z(new SfCrossFade(0));
    z->SetOldScene(0, oldS.Get());
    z->Update(0, 0, cur.Get());
    // The target still holds the new scene from the draw above; once cleared, it can match only if
    // this fade draws.
    dest->Fill(0, nullptr);
    z->Draw(dest.Get(), nullptr, cur.Get());
    EXPECT_EQ(DiffCount(dest.Get(), cur.Get()), 0);
}

using CrossFadeRule = StageFixture;
TEST_F(CrossFadeRule, BuiltFromAPictureItsGreyLevels) {
    auto pic = MakePicture(3, 2, [](int32_t x, int32_t y) { return (x + y) % 2 ? 0x00ffffffu : 0u; });
    ref_ptr<SfCrossFade> f(new SfCrossFade(pic.Get(), 8, false, 0));
    auto oldS = Solid(3, 2, 0);
    f->SetOldScene(100, oldS.Get());
    ASSERT_TRUE(f->GetRule());
    EXPECT_EQ(f->GetRule()->GetBits()[0], 0);
    EXPECT_GE(f->GetRule()->GetBits()[1], 254);
}

TEST_F(CrossFadeRule, OrderInversionAndTiling) {
    // A 4x1 rule tiled over 8x2: values 0, 85, 170, 255 repeating.
    ref_ptr<IQAlphaMap> rule4(new QLibAlphaMap);
    ASSERT_EQ(rule4->Create(4, 1), QLIB_S_OK);
    for (int32_t x = 0; x < 4; ++x) rule4->GetBits()[x] = static_cast<uint8_t>(x * 85);
    auto oldS = Solid(8, 2, 0x00ffffff), cur = Solid(8, 2, 0x00000000), dest = Solid(8, 2, 0x00123456);
    for (bool invert : {false, true}) {
        ref_ptr<SfCrossFade> f(new SfCrossFade(rule4.Get(), 1, invert, 0));
        f->SetOldScene(1000, oldS.Get());
        ASSERT_TRUE(f->GetRule());
        EXPECT_EQ(f->GetRule()->GetSize()->cx, 8);
        EXPECT_EQ(f->GetRule()->GetSize()->cy, 2);
        const uint8_t* r = f->GetRule()->GetBits();
        const int32_t pitch = f->GetRule()->GetPitch();
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const int v = (x % 4) * 85;
                ASSERT_EQ(r[y * pitch + x], invert ? 255 - v : v);
            }
        // Level 127: rule values above the level show the new scene already.
        f->Update(1000, 500, cur.Get());
        ASSERT_EQ(f->GetLevel(), 127);
        f->Draw(dest.Get(), nullptr, cur.Get());
        for (int32_t x = 0; x < 8; ++x) {
            const int v = (x % 4) * 85;
            // Softness 1 makes the table a step: below 127 all old, from 127 on all new. So 85
            // stays white and 170 turns black; inverted, the two change places.
            const bool showsNew = (invert ? 255 - v : v) >= 127;
            EXPECT_EQ(Px(dest.Get(), x, 1) & 0xffffff, showsNew ? 0u : 0xffffffu) << x << " invert " << invert;
        }
    }
}

TEST(CrossFade, EmptyRuleAndAMissingNewSceneDoNotFail) {
    ref_ptr<IQAlphaMap> empty(new QLibAlphaMap);
    auto oldS = Solid(4, 4, 0x00ffffff), cur = Solid(4, 4, 0x00000000), dest = Solid(4, 4, 0x00777777);
    ref_ptr<SfCrossFade> f(new SfCrossFade(empty.Get(), 0, false, 0));
    f->SetOldScene(100, oldS.Get());
    f->Update(100, 50, cur.Get());
    f->Draw(dest.Get(), nullptr, cur.Get());  // plain form
    // Level 127 mixes white over black to 2 * 63 = 126 (0x7e), which differs from the 0x77 fill.
    EXPECT_NE(Px(dest.Get(), 0, 0) & 0xffffff, 0x777777u);
    // A new scene of another size: the old scene stays.
    auto small = Solid(2, 2, 0);
    f->Draw(dest.Get(), nullptr, small.Get());
    EXPECT_EQ(DiffCount(dest.Get(), oldS.Get()), 0);
    f->Draw(dest.Get(), nullptr, nullptr);
    EXPECT_EQ(DiffCount(dest.Get(), oldS.Get()), 0);
}
