// The affine blit: worked transforms, refusals, and random transforms checked
// against the exact inverse mapping.
#include "pixel/affine_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stretch_model.h"

namespace {

using geo_model::TestSurface;

constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
const PixelRect kSentinel{-77, -77, -77, -77};

bool SameRect(const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Source pixels that name their own position (alpha 0xAB marks a source pixel).
void NamePixels(TestSurface& s) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.At(x, y) = 0xAB000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
}

bool Named(uint32_t p) { return (p >> 24) == 0xABu && ((p >> 16) & 255u) == 0; }

TEST(AffineBlend, FixedHelpers) {
    EXPECT_EQ(0, FixedMul(-1, 1));  // divides, it does not shift
    EXPECT_EQ(98304, FixedMul(3 << 16, 32768));
    EXPECT_EQ(-98304, FixedMul(-(3 << 16), 32768));
    EXPECT_EQ(32768, FixedDiv(1, 2));
    EXPECT_EQ(-98304, FixedDiv(-3, 2));
    EXPECT_EQ(1, FixedIntPart(65536));
    EXPECT_EQ(0, FixedIntPart(65535));
    EXPECT_EQ(-2, FixedIntPart(-1));
    EXPECT_EQ(-2, FixedIntPart(-65536));
}

// Identity: corners on (-0.5, -0.5), (w - 0.5, -0.5), (-0.5, h - 0.5); the
// rectangle lands 1:1 at the origin, nearest and bilinear alike.
TEST(AffineBlend, IdentityDrawsOneToOne) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(1);
    for (unsigned flags : {0u, 1u, 17u}) {
        TestSurface src(9, 7, rng);
        TestSurface dst(12, 10, rng);
        const std::vector<uint32_t> before = dst.buf;
        PixelRect out = kSentinel;
        const PixelSurface sv = src.View();
        ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{0, 0, 12, 10}, &sv, PixelRect{2, 1, 7, 6}, kIdentity, 0, 255,
                                     &out, false, flags, false, 0));
        EXPECT_TRUE(SameRect(PixelRect{0, 0, 5, 5}, out));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                if (x < 5 && y < 5) {
                    ASSERT_EQ(src.At(2 + x, 1 + y), dst.At(x, y)) << x << "," << y << " flags " << flags;
                } else {
                    ASSERT_EQ(before[&dst.At(x, y) - dst.buf.data()], dst.At(x, y)) << x << "," << y;
                }
            }
    }
}

// A left side between column -1 and column 0 still draws column 0.
TEST(AffineBlend, ColumnWhoseCentreIsInsideIsDrawn) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(2);
    TestSurface src(9, 7, rng);
    NamePixels(src);
    TestSurface dst(12, 10, rng);
    const double m[6] = {1, 0, 0, 1, -0.3, 0};
    const PixelSurface sv = src.View();
    PixelRect out = kSentinel;
    ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{0, 0, 12, 10}, &sv, PixelRect{2, 1, 7, 6}, m, 0, 255, &out,
                                 false, 0, false, 0));
    EXPECT_TRUE(SameRect(PixelRect{0, 0, 5, 5}, out));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(src.At(2 + x, 1 + y), dst.At(x, y)) << x << "," << y;
}

// Enlarging twice horizontally (no rotation, dv = 0) draws through the stretch
// rows: columns 0, 1, 1, 2, 2 (the first column is cut by the clip).
TEST(AffineBlend, ScaleWithoutRotationUsesStretchRows) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(3);
    TestSurface src(3, 2, rng);
    NamePixels(src);
    TestSurface dst(8, 3, rng);
    const double m[6] = {2, 0, 0, 1, 0, 0};
    const PixelSurface sv = src.View();
    PixelRect out = kSentinel;
    ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{0, 0, 8, 3}, &sv, PixelRect{0, 0, 3, 2}, m, 0, 255, &out, false,
                                 0, false, 0));
    EXPECT_TRUE(SameRect(PixelRect{0, 0, 5, 2}, out));
    const int cols[5] = {0, 1, 1, 2, 2};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(src.At(cols[x], y), dst.At(x, y)) << x << "," << y;
}

// A quarter turn (P2.y = P0.y) takes the second step formula and the affine
// rows: destination (c, r) shows source (r, h - 1 - c).
TEST(AffineBlend, QuarterTurn) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(4);
    TestSurface src(6, 4, rng);
    NamePixels(src);
    TestSurface dst(10, 10, rng);
    const int h = 4;
    const double m[6] = {0, 1, -1, 0, h - 1, 0};
    const PixelSurface sv = src.View();
    PixelRect out = kSentinel;
    ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{0, 0, 10, 10}, &sv, PixelRect{0, 0, 6, 4}, m, 0, 255, &out,
                                 false, 0, false, 0));
    EXPECT_TRUE(SameRect(PixelRect{0, 0, 4, 6}, out));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(src.At(r, h - 1 - c), dst.At(c, r)) << c << "," << r;
}

// Corners on one horizontal line: no row has a span. False without the fill;
// with it, true, the whole effective clip filled, outRect the effective clip.
TEST(AffineBlend, FlatShapeHasNoSpan) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(5);
    TestSurface src(6, 4, rng);
    TestSurface dst(10, 8, rng);
    const PixelSurface sv = src.View();
    const double flat[6] = {0, 3, 5, 3, 2, 3};
    const std::vector<uint32_t> before = dst.buf;
    PixelRect out = kSentinel;
    EXPECT_FALSE(AffineBlendRect(dst.View(), {0, 0, 10, 8}, &sv, {0, 0, 6, 4}, flat, 0, 255, &out, false, 0, false, 0));
    EXPECT_EQ(before, dst.buf);
    EXPECT_TRUE(SameRect(kSentinel, out));
    EXPECT_TRUE(AffineBlendRect(dst.View(), {-5, 1, 9, 20}, &sv, {0, 0, 6, 4}, flat, 0, 255, &out, false, 0, true,
                                0x11223344u));
    EXPECT_TRUE(SameRect(PixelRect{0, 1, 9, 8}, out));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inClip = x < 9 && y >= 1;
            if (inClip)
                EXPECT_EQ(0x11223344u, dst.At(x, y));
            else
                EXPECT_EQ(before[&dst.At(x, y) - dst.buf.data()], dst.At(x, y));
        }
    // A degenerate shape that is not flat (all corners on a slanted line) has no span either.
    const double line[6] = {0, 0, 4, 2, 2, 1};
    EXPECT_FALSE(
        AffineBlendRect(dst.View(), {0, 0, 10, 8}, &sv, {0, 0, 6, 4}, line, 0, 255, nullptr, false, 0, false, 0));
}

// With fillOutside and keepDstAlpha the outside keeps its alpha bytes and takes
// the fill colour's colour bytes.
TEST(AffineBlend, FillOutsideKeepsAlphaWhenAsked) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(6);
    TestSurface src(6, 6, rng);
    NamePixels(src);
    TestSurface dst(16, 16, rng);
    const std::vector<uint32_t> before = dst.buf;
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double m[6] = {c, s, -s, c, 8, 3};
    const PixelSurface sv = src.View();
    PixelRect out = kSentinel;
    ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{1, 1, 15, 15}, &sv, PixelRect{0, 0, 6, 6}, m, 0, 255, &out, true,
                                 0, true, 0x00665544u));
    EXPECT_TRUE(SameRect(PixelRect{1, 1, 15, 15}, out));
    int named = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t old = before[&dst.At(x, y) - dst.buf.data()];
            const uint32_t now = dst.At(x, y);
            if (x < 1 || y < 1 || x >= 15 || y >= 15) {
                EXPECT_EQ(old, now);
            } else if ((now & 0x00ffffffu) == 0x00665544u && (now >> 24) == (old >> 24)) {
                // filled outside
            } else {
                // drawn inside with CopyKeepAlpha: source colour, destination alpha
                EXPECT_EQ(old >> 24, now >> 24);
                EXPECT_EQ(0u, (now >> 16) & 255u);
                ++named;
            }
        }
    EXPECT_GT(named, 20);
    EXPECT_EQ(0x00665544u, dst.At(1, 14) & 0x00ffffffu);
}

// Opacity 0 runs the opacity rows: Copy leaves the colour and writes alpha 0.
TEST(AffineBlend, OpacityZeroCopy) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(7);
    TestSurface src(4, 4, rng);
    TestSurface dst(6, 6, rng);
    const std::vector<uint32_t> before = dst.buf;
    const PixelSurface sv = src.View();
    ASSERT_TRUE(AffineBlendRectF(dst.View(), PixelRect{0, 0, 6, 6}, &sv, PixelRect{0, 0, 4, 4}, kIdentity, 0, 0,
                                 nullptr, false, 0, false, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(before[&dst.At(x, y) - dst.buf.data()] & 0x00ffffffu, dst.At(x, y));
}

// Calls the rows cannot take are refused before anything is written.
TEST(AffineBlend, RefusesWhatTheRowsCannotTake) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(8);
    TestSurface src(8, 8, rng);
    TestSurface dst(10, 10, rng);
    const std::vector<uint32_t> before = dst.buf;
    const PixelSurface sv = src.View();
    const PixelSurface dv = dst.View();
    const double ok[6] = {-0.5, -0.5, 7.5, -0.5, -0.5, 7.5};
    PixelRect out = kSentinel;
    // Ops without affine rows (the overlay among them) draw nothing: refused,
    // also with the outside fill.
    for (int op : {4, 10, 13, 16, 21, 31, 32, -1})
        EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, ok, op, 255, &out, false, 0, true, 1));
    // Opacities outside 0-255.
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, ok, 2, 256, &out, false, 0, true, 1));
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, ok, 2, -1, &out, false, 0, true, 1));
    // Source rectangles that are empty or leave the source.
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {3, 0, 3, 8}, ok, 0, 255, &out, false, 0, true, 1));
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {-1, 0, 8, 8}, ok, 0, 255, &out, false, 0, true, 1));
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 9}, ok, 0, 255, &out, false, 0, true, 1));
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, nullptr, {0, 0, 8, 8}, ok, 0, 255, &out, false, 0, true, 1));
    // Corners outside the 16.16 range, or not numbers.
    const double far[6] = {-0.5, -0.5, 40000.0, -0.5, -0.5, 7.5};
    const double farP3[6] = {30000.0, 30000.0, 32000.0, 30000.0, 30000.0, -32000.0};
    const double nan[6] = {std::nan(""), -0.5, 7.5, -0.5, -0.5, 7.5};
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, far, 0, 255, &out, false, 0, true, 1));
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, nan, 0, 255, &out, false, 0, true, 1));
    EXPECT_FALSE(
        AffineBlendRect(dv, {-40000, -40000, 40000, 40000}, &sv, {0, 0, 8, 8}, farP3, 0, 255, &out, false, 0, true, 1));
    // A sliver so thin (area 2^-32 pixels) that the step leaves 32 bits.
    const double u = 1.0 / 65536;
    const double sliver[6] = {0.0, 0.0, 1.0, u, 2.0 + u, 2 * u};
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, sliver, 0, 255, &out, false, 0, true, 1));
    // Clips that are empty or miss the shape.
    EXPECT_FALSE(AffineBlendRect(dv, {5, 0, 5, 10}, &sv, {0, 0, 8, 8}, ok, 0, 255, &out, false, 0, true, 1));
    const double away[6] = {20.5, 20.5, 28.5, 20.5, 20.5, 28.5};
    EXPECT_FALSE(AffineBlendRect(dv, {0, 0, 10, 10}, &sv, {0, 0, 8, 8}, away, 0, 255, &out, false, 0, true, 1));
    EXPECT_EQ(before, dst.buf);
    EXPECT_TRUE(SameRect(kSentinel, out));
}

// Every filter mode 1-15 takes the bilinear path for Copy and Premul without
// keepDstAlpha; bit 4 only widens the clamp rectangle.
TEST(AffineBlend, EveryFilterModeIsBilinear) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(14);
    TestSurface src(10, 9, rng);
    const PixelSurface sv = src.View();
    const double c = std::cos(0.4), s = std::sin(0.4);
    const double m[6] = {c * 1.3, s * 1.3, -s, c, 6, 1};
    for (int op : {0, 11}) {
        for (int opacity : {255, 90}) {
            TestSurface base(20, 18, rng);
            TestSurface first = base;
            ASSERT_TRUE(AffineBlendRectF(first.View(), PixelRect{0, 0, 20, 18}, &sv, PixelRect{1, 1, 9, 8}, m, op,
                                         opacity, nullptr, false, 1, false, 0));
            TestSurface nearest = base;
            ASSERT_TRUE(AffineBlendRectF(nearest.View(), PixelRect{0, 0, 20, 18}, &sv, PixelRect{1, 1, 9, 8}, m, op,
                                         opacity, nullptr, false, 0, false, 0));
            EXPECT_NE(first.buf, nearest.buf);
            for (unsigned mode = 2; mode < 16; ++mode) {
                TestSurface other = base;
                ASSERT_TRUE(AffineBlendRectF(other.View(), PixelRect{0, 0, 20, 18}, &sv, PixelRect{1, 1, 9, 8}, m, op,
                                             opacity, nullptr, false, mode | 32u, false, 0));
                EXPECT_EQ(first.buf, other.buf) << "mode " << mode;
            }
        }
    }
}

// Rotating a picture within its own surface reads the pixels as they were.
TEST(AffineBlend, OverlappingSourceReadsTheOriginalPixels) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(13);
    const double c = std::cos(0.7), s = std::sin(0.7);
    const double m[6] = {c, s, -s, c, 9, 1};
    for (unsigned flags : {0u, 1u, 17u}) {
        TestSurface surf(24, 20, rng);
        TestSurface original = surf;
        TestSurface expect = surf;
        const PixelSurface ov = original.View();
        const PixelSurface sv = surf.View();
        PixelRect a = kSentinel, b = kSentinel;
        ASSERT_TRUE(AffineBlendRectF(expect.View(), PixelRect{0, 0, 24, 20}, &ov, PixelRect{2, 2, 14, 12}, m, 0, 255,
                                     &a, false, flags, true, 0x01020304u));
        ASSERT_TRUE(AffineBlendRectF(surf.View(), PixelRect{0, 0, 24, 20}, &sv, PixelRect{2, 2, 14, 12}, m, 0, 255, &b,
                                     false, flags, true, 0x01020304u));
        EXPECT_TRUE(SameRect(a, b));
        EXPECT_EQ(expect.buf, surf.buf) << "flags " << flags;
    }
}

// Extreme coordinates: corners and clips at the ends of the range, the widest
// source rectangle; nothing wraps (the sanitizer build checks).
TEST(AffineBlend, ExtremeCoordinates) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(16);
    TestSurface wide(32767, 2, rng, 1, 1);
    TestSurface dst(40, 30, rng);
    const PixelSurface wv = wide.View();
    const double shrink[6] = {-0.5, -0.5, 39.5, 20.0, -0.5, 29.5};
    PixelRect out = kSentinel;
    for (unsigned flags : {0u, 1u, 17u}) {
        EXPECT_TRUE(AffineBlendRect(dst.View(), {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &wv, {0, 0, 32767, 2},
                                    shrink, 0, 255, &out, false, flags, true, 5));
        EXPECT_TRUE(SameRect(PixelRect{0, 0, 40, 30}, out));
    }
    const double far[6] = {-32766.0, -32766.0, 32766.0, 0.0, 0.0, 32766.0};  // fourth corner out of range
    EXPECT_FALSE(
        AffineBlendRect(dst.View(), {0, 0, 40, 30}, &wv, {0, 0, 32767, 2}, far, 0, 255, &out, false, 0, false, 5));
    const double near[6] = {-32766.0, -32766.0, 32766.0, -32766.0, -32766.0, 100.0};
    EXPECT_TRUE(
        AffineBlendRect(dst.View(), {0, 0, 40, 30}, &wv, {0, 0, 32767, 2}, near, 11, 30, &out, false, 1, false, 5));
    EXPECT_FALSE(AffineBlendRect(dst.View(), {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, &wv, {0, 0, 8, 2}, near, 0,
                                 255, &out, false, 0, true, 5));
}

int RandIn(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); }
double RandReal(std::mt19937& rng, double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967295.0);
}

// Random transforms, ops, opacities, flags and clips. Whatever the call,
// nothing outside the effective clip changes, a refused call changes nothing,
// and changes stay inside outRect. For plain nearest copies every drawn pixel
// is the source pixel at the exact inverse mapping (within rounding), and the
// inner part of the parallelogram is covered.
TEST(AffineBlend, RandomTransformsKeepTheirPromises) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(31337);
    const int kOps[] = {0, 0, 0, 0, 1, 2, 3, 11, 11, 12, 14, 15, 4, 21};
    const int kOpacities[] = {255, 255, 255, 0, 1, 100, 254};
    const unsigned kFlags[] = {0, 0, 1, 3, 16, 17};
    int checkedCopies = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        TestSurface src(RandIn(rng, 4, 12), RandIn(rng, 4, 12), rng);
        NamePixels(src);
        TestSurface dst(24, 20, rng);
        const std::vector<uint32_t> before = dst.buf;
        const PixelRect sr{RandIn(rng, 0, 2), RandIn(rng, 0, 2), src.width - RandIn(rng, 0, 2),
                           src.height - RandIn(rng, 0, 2)};
        const PixelRect clip{RandIn(rng, -3, 6), RandIn(rng, -3, 6), RandIn(rng, 14, 28), RandIn(rng, 12, 24)};
        const double angle = RandReal(rng, -3.2, 3.2);
        const double sx = RandReal(rng, 0.3, 3.0) * ((rng() & 3) == 0 ? -1 : 1);
        const double sy = RandReal(rng, 0.3, 3.0) * ((rng() & 3) == 0 ? -1 : 1);
        const double shear = (rng() & 1) ? RandReal(rng, -1, 1) : 0.0;
        double m[6] = {std::cos(angle) * sx, std::sin(angle) * sx,  (-std::sin(angle) + shear) * sy,
                       std::cos(angle) * sy, RandReal(rng, -4, 28), RandReal(rng, -4, 24)};
        if (iter % 10 == 0) {
            m[1] = 0;
            m[0] = sx;
        }  // no rotation: stretch rows
        if (iter % 10 == 1) {
            m[0] = 0;
            m[3] = 0;
            m[1] = sx;
            m[2] = -sy;
        }  // quarter turns
        if (iter % 97 == 0) {
            m[2] = m[0] * 0.5;
            m[3] = m[1] * 0.5;
        }  // no area
        int op = kOps[rng() % std::size(kOps)];
        int opacity = kOpacities[rng() % std::size(kOpacities)];
        bool keep = (rng() % 3) == 0;
        unsigned flags = kFlags[rng() % std::size(kFlags)];
        if (iter % 3 == 2) {  // plain nearest copies, checked pixel by pixel below
            op = 0;
            opacity = 255;
            keep = false;
            flags = 0;
        }
        const bool fill = (rng() % 4) == 0;
        const uint32_t fillColour = 0x11000000u | (rng() & 0xffffffu);
        PixelRect out = kSentinel;
        const PixelSurface sv = src.View();
        const bool ok =
            AffineBlendRectF(dst.View(), clip, &sv, sr, m, op, opacity, &out, keep, flags, fill, fillColour);
        const int cl = std::max(clip.left, 0), ct = std::max(clip.top, 0);
        const int cr = std::min(clip.right, 24), cb = std::min(clip.bottom, 20);
        if (!ok) {
            ASSERT_EQ(before, dst.buf) << "iter " << iter;
            ASSERT_TRUE(SameRect(kSentinel, out)) << "iter " << iter;
            continue;
        }
        ASSERT_FALSE(SameRect(kSentinel, out));
        for (int y = -2; y < 22; ++y)
            for (int x = -2; x < 26; ++x) {
                const size_t idx = static_cast<size_t>(&dst.At(x, y) - dst.buf.data());
                const bool changed = before[idx] != dst.buf[idx];
                const bool inClip = x >= cl && x < cr && y >= ct && y < cb;
                const bool inOut = x >= out.left && x < out.right && y >= out.top && y < out.bottom;
                if (changed) {
                    ASSERT_TRUE(inClip && inOut) << "iter " << iter << " at " << x << "," << y;
                }
            }
        if (!(op == 0 && opacity == 255 && !keep && (flags & 15) == 0)) continue;
        // Exact inverse: centre (x, y) = P0 + a*ex + b*ey.
        const double w = sr.right - sr.left, h = sr.bottom - sr.top;
        const double p0x = -0.5 * m[0] - 0.5 * m[2] + m[4], p0y = -0.5 * m[1] - 0.5 * m[3] + m[5];
        const double exX = w * m[0], exY = w * m[1], eyX = h * m[2], eyY = h * m[3];
        const double det = exX * eyY - exY * eyX;
        if (std::fabs(det) < 1e-9) continue;
        ++checkedCopies;
        for (int y = ct; y < cb; ++y)
            for (int x = cl; x < cr; ++x) {
                const double qx = x - p0x, qy = y - p0y;
                const double a = (qx * eyY - qy * eyX) / det, b = (exX * qy - exY * qx) / det;
                const double srcX = sr.left - 0.5 + a * w, srcY = sr.top - 0.5 + b * h;
                const uint32_t p = dst.At(x, y);
                const uint32_t old = before[&dst.At(x, y) - dst.buf.data()];
                if (Named(p) && p != old) {
                    const int px = static_cast<int>(p & 255u), py = static_cast<int>((p >> 8) & 255u);
                    ASSERT_LE(std::fabs(px - std::floor(srcX + 0.5)), 1.0)
                        << "iter " << iter << " at " << x << "," << y;
                    ASSERT_LE(std::fabs(py - std::floor(srcY + 0.5)), 1.0)
                        << "iter " << iter << " at " << x << "," << y;
                    ASSERT_TRUE(px >= sr.left && px < sr.right && py >= sr.top && py < sr.bottom);
                    ASSERT_TRUE(a > -0.01 && a < 1.01 && b > -0.01 && b < 1.01) << "iter " << iter;
                } else if (fill && p == fillColour) {
                    ASSERT_FALSE(a > 0.2 && a < 0.8 && b > 0.2 && b < 0.8)
                        << "iter " << iter << " at " << x << "," << y;
                } else {
                    // Deep inside the parallelogram every centre is drawn.
                    ASSERT_FALSE(a > 0.1 && a < 0.9 && b > 0.1 && b < 0.9)
                        << "iter " << iter << " at " << x << "," << y;
                }
            }
    }
    EXPECT_GT(checkedCopies, 500);
}

}  // namespace
