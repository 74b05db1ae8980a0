// Lanczos-3 resampling: the weight tables, every destination pixel against a model
// written straight from the formula, the bands and the failure results.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image/lanczos.h"
#include "image_test_util.h"

using namespace imagetest;

namespace {

// The kernel is sinc(d) times sinc(d / 3). At 0 both quotients would be 0 / 0, so their limit 1 is
// returned. Callers pass absolute distances. For d = 1.5 the factors are 0.63662 and -0.21221,
// which gives -0.13509.
double ModelL(double d) {
    if (d == 0.0) return 1.0;
    if (d >= 3.0) return 0.0;
    const double a = 3.14159265358979323846 * d;
    return (std::sin(a / 3.0) / (a / 3.0)) * (std::sin(a) / a);
}

// One destination pixel from the formula: weights computed per tap (no table),
// every tap in -2..2 (enlarging) or T0..T1 (reducing) visited, outside ones left out.
uint32_t ModelPixel(IQBg* src, int32_t dw, int32_t x, int32_t y) {
    const int32_t sw = src->GetSizePtr()->cx, sh = src->GetSizePtr()->cy;
    // The widths alone set the scale, and it serves both axes; the heights only bound the source
    // rows. It is rounded to float before it is widened, so the double arithmetic below starts
    // from the float value. Equal widths count as reducing, at r = 1.
    const float r = float(sw) / float(dw);
    const bool enlarge = sw < dw;
    // Truncation goes towards zero on both sides, so the range stays symmetric: r = 1.5 gives
    // -3..3, while r = 1.49 gives 2.98 and so -2..2.
    const int32_t t0 = enlarge ? -2 : int32_t(std::trunc(-2.0f * r));
    const int32_t t1 = enlarge ? 2 : int32_t(std::trunc(2.0f * r));
    const double rd = r;
    const int32_t bx = int32_t(std::floor((x + 0.5) * rd)), by = int32_t(std::floor((y + 0.5) * rd));
    auto weight = [&](int32_t dest, int32_t centre, int32_t t) -> float {
        // Enlarging measures the distance in source pixels from the exact mapped centre, so the
        // weight depends on the destination index and not on the centre argument.
        if (enlarge) {
            const double c = (dest + 0.5) * rd, b = std::floor(c);
            return float(ModelL(std::fabs((b + t) + 0.5 - c)));
        }
        // Reducing measures in destination pixels, from the middle of the destination pixel that
        // holds the centre source pixel. With r = 4 and centre 6, e is floor(6.5 / 4) + 0.5 = 1.5,
        // and tap 0 lies at |1.625 - 1.5| = 0.125.
        const double e = std::floor((centre + 0.5) / rd) + 0.5;
        return float(ModelL(std::fabs((centre + t + 0.5) / rd - e)));
    };
    // The sums are float and the rows run outermost. ExpectModel compares for equality, so a
    // change of precision or of summing order can move a truncated channel by one.
    float sb = 0, sg = 0, sr = 0, sum = 0;
    for (int32_t j = t0; j <= t1; ++j)
        for (int32_t k = t0; k <= t1; ++k) {
            const int32_t sx = bx + k, sy = by + j;
            // A tap outside the source adds to neither the colours nor the weight sum, so the
            // division below rescales what is left at the borders.
            if (sx < 0 || sx >= sw || sy < 0 || sy >= sh) continue;
            const float w = weight(x, bx, k) * weight(y, by, j);
            const uint32_t p = Px(src, sx, sy);
            sb += w * float(Ch(p, 0));
            sg += w * float(Ch(p, 1));
            sr += w * float(Ch(p, 2));
            sum += w;
        }
    // With every tap outside the source the sum stays 0; the division is skipped and the pixel
    // comes out black.
    if (sum != 0.0f) {
        sb /= sum;
        sg /= sum;
        sr /= sum;
    }
    // Negative weights can push a channel below 0 or above 255, hence the clamp. Values in between
    // are truncated, not rounded: 127.9 becomes 127. The top byte stays 0.
    auto c = [](float v) -> uint32_t { return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v)); };
    return c(sb) | c(sg) << 8 | c(sr) << 16;
}

// No tolerance is allowed. The first mismatch ends this helper, but the calling test goes on with
// its next case.
void ExpectModel(IQBg* src, IQBg* dst) {
    const int32_t dw = dst->GetSizePtr()->cx, dh = dst->GetSizePtr()->cy;
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x)
            ASSERT_EQ(Px(dst, x, y), ModelPixel(src, dw, x, y)) << "pixel " << x << "," << y;
}

TEST(Lanczos, WeightFunction) {
    EXPECT_EQ(LanczosWeight(0.0), 1.0);
    EXPECT_EQ(LanczosWeight(3.0), 0.0);
    EXPECT_EQ(LanczosWeight(7.5), 0.0);
    // The sine of the rounded pi is not quite 0 in double precision, so this zero of the kernel
    // needs a tolerance.
    EXPECT_NEAR(LanczosWeight(1.0), 0.0, 1e-15);
    EXPECT_NEAR(LanczosWeight(0.5), 0.6079271018540267, 1e-12);
    EXPECT_NEAR(LanczosWeight(1.5), -0.1350949115231170, 1e-12);
    EXPECT_EQ(LanczosWeight(0.25), ModelL(0.25));
}

TEST(Lanczos, EnlargingTableTwiceUp) {
    ref_ptr<IQBg> src = NewBg(4, 3, false), dst = NewBg(8, 6, false);
    QLibLanczos3Blt_el blt;
    ASSERT_EQ(blt.Prepare(src.Get(), dst.Get()), QLIB_S_OK);
    EXPECT_EQ(blt.GetScale(), 0.5f);
    ASSERT_EQ(blt.GetTableStride(), 8);
    // Eight rows of eight entries: one row per destination column, of which the five taps -2..2
    // are checked.
    ASSERT_EQ(blt.GetTable().size(), 8u * 8u);
    // Row 0: c = 0.25, b = 0: distances 1.75, 0.75, 0.25, 1.25, 2.25.
    const double d0[5] = {1.75, 0.75, 0.25, 1.25, 2.25};
    // Entry t holds tap t - 2. For entry 0 the distance is |0 - 2 + 0.5 - 0.25| = 1.75.
    for (int t = 0; t < 5; ++t) EXPECT_EQ(blt.GetTable()[size_t(t)], float(ModelL(d0[t]))) << t;
    // Row 1: c = 0.75, b = 0: distances 2.25, 1.25, 0.25, 0.75, 1.75.
    const double d1[5] = {2.25, 1.25, 0.25, 0.75, 1.75};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(blt.GetTable()[8 + size_t(t)], float(ModelL(d1[t]))) << t;
}

TEST(Lanczos, ReducingTableFourTimesDown) {
    ref_ptr<IQBg> src = NewBg(64, 32, false), dst = NewBg(16, 8, false);
    QLibLanczos3Blt_rd blt;
    ASSERT_EQ(blt.Prepare(src.Get(), dst.Get()), QLIB_S_OK);
    EXPECT_EQ(blt.GetScale(), 4.0f);
    EXPECT_EQ(blt.GetFirstTap(), -8);
    EXPECT_EQ(blt.GetLastTap(), 8);
    EXPECT_EQ(blt.GetTableStride(), 20);  // trunc(5 r)
    // Source index 5: e = floor(5.5 / 4) + 0.5 = 1.5; tap t at |(5 + t + 0.5) / 4 - 1.5|.
    for (int t = -8; t <= 8; ++t) {
        // When reducing, a table row belongs to a source index, and tap t sits at t + 8 because
        // the first tap is -8. Tap 0 gives |5.5 / 4 - 1.5| = 0.125.
        const double d = std::fabs((5 + t + 0.5) / 4.0 - 1.5);
        EXPECT_EQ(blt.GetTable()[5 * 20 + size_t(t + 8)], float(ModelL(d))) << t;
    }
    // Taps for other scales.
    struct Case {
        int32_t sw, dw, t0, t1;
    } cases[] = {{200, 100, -4, 4}, {150, 100, -3, 3}, {149, 100, -2, 2}, {100, 100, -2, 2}};
    for (const Case& c : cases) {
        ref_ptr<IQBg> s = NewBg(c.sw, 4, false), d = NewBg(c.dw, 2, false);
        QLibLanczos3Blt_rd b;
        ASSERT_EQ(b.Prepare(s.Get(), d.Get()), QLIB_S_OK);
        EXPECT_EQ(b.GetFirstTap(), c.t0) << c.sw;
        EXPECT_EQ(b.GetLastTap(), c.t1) << c.sw;
        // The stride may exceed the tap count but must not be less, or neighbouring rows would
        // overlap.
        EXPECT_GE(b.GetTableStride(), c.t1 - c.t0 + 1);
    }
}

TEST(Lanczos, PixelsFollowTheFormula) {
    std::mt19937 rng(1234);
    struct Case {
        int32_t sw, sh, dw, dh;
    } cases[] = {
        {8, 6, 16, 12},     // twice up
        {64, 48, 16, 12},   // four times down
        {64, 20, 200, 60},  // enlarging by more than 1.25: taps outside near both ends
        {30, 10, 7, 40},    // destination taller than the scaled source
        {20, 20, 20, 9},    // equal widths, other height: resampled at r = 1
        {9, 5, 5, 3},
    };
    for (const Case& c : cases) {
        ref_ptr<IQBg> src = NewBg(c.sw, c.sh, true), dst = NewBg(c.dw, c.dh, false);
        FillRandom(src.Get(), rng);
        // The sources have an alpha channel while ModelPixel leaves the top byte 0, so the
        // comparison also demands that alpha is dropped.
        ASSERT_EQ(LanczosResizeBg(src.Get(), dst.Get(), 3), QLIB_S_OK);
        EXPECT_EQ(dst->GetSizePtr()->cx, c.dw);
        EXPECT_EQ(dst->GetSizePtr()->cy, c.dh);
        // ExpectModel reports only the pixel position; the trace adds which sizes were being
        // tested.
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        ExpectModel(src.Get(), dst.Get());
    }
}

TEST(Lanczos, RowsBelowTheScaledSourceAreBlack) {
    ref_ptr<IQBg> src = NewBg(30, 10, false), dst = NewBg(10, 20, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) Px(src.Get(), x, y) = 0x00808080;
    ASSERT_EQ(LanczosResizeBg(src.Get(), dst.Get()), QLIB_S_OK);
    // r = 3: row y centres on source row floor(3y + 1.5); from row 5 on every tap
    // (rows by - 6 .. by + 6) lies below the source.
    EXPECT_NE(Px(dst.Get(), 4, 2), 0u);
    // Row 5 centres on source row 16, so its topmost tap is row 10, just past the last source row
    // 9. Row 4 centres on 13 and still reaches rows 7 to 9.
    for (int y = 5; y < 20; ++y) EXPECT_EQ(Px(dst.Get(), 4, y), 0u) << y;
}

TEST(Lanczos, UniformAreasAndAlpha) {
    for (uint32_t v : {0u, 1u, 128u, 254u, 255u}) {
        ref_ptr<IQBg> src = NewBg(40, 30, true), dst = NewBg(13, 9, true);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) Px(src.Get(), x, y) = Pixel(v, v, v, 255);
        ASSERT_EQ(LanczosResizeBg(src.Get(), dst.Get()), QLIB_S_OK);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint32_t p = Px(dst.Get(), x, y);
                EXPECT_EQ(Ch(p, 3), 0u);  // the alpha byte is always 0
                // The weighted mean of equal values can land slightly under v in float arithmetic,
                // and truncation then gives v - 1.
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(Ch(p, i) == v || Ch(p, i) + 1 == v) << v << " " << Ch(p, i);
            }
    }
}

TEST(Lanczos, BandCountsGiveTheSameRows) {
    std::mt19937 rng(99);
    ref_ptr<IQBg> src = NewBg(120, 90, false);
    FillRandom(src.Get(), rng);
    // The first size reduces at r = 3 and the second enlarges at r = 0.4, so both kinds of table
    // are covered.
    for (auto [dw, dh] : {std::pair{40, 30}, std::pair{300, 90}}) {
        ref_ptr<IQBg> one = NewBg(dw, dh, false);
        ASSERT_EQ(LanczosResizeBg(src.Get(), one.Get(), 1), QLIB_S_OK);
        // Seven divides neither 30 nor 90, so those bands cannot all be of equal height. A count
        // of 0 must be accepted too.
        for (int bands : {2, 4, 7, 0}) {
            ref_ptr<IQBg> many = NewBg(dw, dh, false);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) Px(many.Get(), x, y) = 0xDEADBEEF;
            ASSERT_EQ(LanczosResizeBg(src.Get(), many.Get(), bands), QLIB_S_OK);
            EXPECT_EQ(Snapshot(many.Get()), Snapshot(one.Get())) << bands << " bands";
        }
    }
}

TEST(Lanczos, EqualSizesCopy) {
    ref_ptr<IQBg> src = NewBg(5, 4, true), dst = NewBg(5, 4, false);
    std::mt19937 rng(5);
    FillRandom(src.Get(), rng);
    ASSERT_EQ(LanczosResizeBg(src.Get(), dst.Get()), QLIB_S_OK);
    // Equal width and height give a plain copy: alpha survives, and the destination, created
    // without alpha, takes over the flag. Equal widths alone still resample and clear the alpha
    // byte.
    EXPECT_TRUE(dst->HasAlpha());
    EXPECT_EQ(Snapshot(dst.Get()), Snapshot(src.Get()));
}

TEST(Lanczos, FailuresAreReported) {
    ref_ptr<IQBg> src = NewBg(8, 8, false), dst = NewBg(4, 4, false);
    // This picture was never given a size by Create, so it has no pixels to read or write.
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    EXPECT_EQ(LanczosResizeBg(nullptr, dst.Get()), QLIB_E_FAIL);
    EXPECT_EQ(LanczosResizeBg(src.Get(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(LanczosResizeBg(empty.Get(), dst.Get()), QLIB_E_FAIL);
    EXPECT_EQ(LanczosResizeBg(src.Get(), empty.Get()), QLIB_E_FAIL);
    QLibLanczos3Blt_rd blt;
    EXPECT_EQ(blt.Resample(nullptr, dst.Get(), 1, 0), QLIB_E_FAIL);
    // The last two arguments are the band count and a band index from 0, so index 2 of 2 is out of
    // range and index 1 is the last band.
    EXPECT_EQ(blt.Resample(src.Get(), dst.Get(), 2, 2), QLIB_E_FAIL);
    EXPECT_EQ(blt.Resample(src.Get(), dst.Get(), 2, 1), QLIB_S_OK);
    // A reduction whose weight table would be absurdly large fails instead of
    // exhausting memory: 16384 -> 1 column needs 16384 rows of 81920 floats.
    ref_ptr<IQBg> wide = NewBg(16384, 2, false), dot = NewBg(1, 1, false);
    // At r = 16384 the stride is trunc(5 r) = 81920, and 16384 such rows of 4-byte floats would
    // take 5 GiB.
    EXPECT_EQ(LanczosResizeBg(wide.Get(), dot.Get()), QLIB_E_FAIL);
}

}  // namespace
