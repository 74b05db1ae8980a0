// The scaled path of the stretch blend against a per-pixel model of its
// stepping, mirroring, clipping and filtered edges.
#include "pixel/stretch_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "pixel/rect_dispatch.h"
#include "stretch_model.h"

namespace {

using geo_model::Byte;

using geo_model::TestSurface;

struct Call {
    PixelRect clip, dst, src;
    int op, opacity;
    bool keep;
    unsigned flags;
};

bool OpHasRows(int op) {
    return op == 0 || op == 1 || op == 2 || op == 3 || op == 11 || op == 12 || op == 14 || op == 15;
}

// Applies the call to the model copy of the destination; returns the result.
bool ModelStretch(TestSurface& dst, TestSurface& src, const Call& c) {
    if (c.opacity < 0 || c.opacity > 255 || !OpHasRows(c.op)) return false;
    int64_t dl = c.dst.left, dr = c.dst.right, dt = c.dst.top, db = c.dst.bottom;
    int64_t sl = c.src.left, sr = c.src.right, st = c.src.top, sb = c.src.bottom;
    bool mx = false, my = false;
    if (dr < dl) {
        std::swap(dl, dr);
        mx = !mx;
    }
    if (db < dt) {
        std::swap(dt, db);
        my = !my;
    }
    if (sr < sl) {
        std::swap(sl, sr);
        mx = !mx;
    }
    if (sb < st) {
        std::swap(st, sb);
        my = !my;
    }
    const int64_t dW = dr - dl, dH = db - dt, sW = sr - sl, sH = sb - st;
    if (!dW || !dH || !sW || !sH || dW > 32767 || dH > 32767 || sW > 32767 || sH > 32767) return false;
    if (sl < 0 || st < 0 || sr > src.width || sb > src.height) return false;
    const int64_t cl = std::max<int64_t>(c.clip.left, 0), ct = std::max<int64_t>(c.clip.top, 0);
    const int64_t cr = std::min<int64_t>(c.clip.right, dst.width), cb = std::min<int64_t>(c.clip.bottom, dst.height);
    int64_t stepX = (sW << 16) / dW, stepY = (sH << 16) / dH;
    const int64_t x0 = std::max(dl, cl), y0 = std::max(dt, ct);
    const int64_t w = std::min(dr, cr) - x0, h = std::min(db, cb) - y0;
    if (w < 1 || h < 1) return false;
    int64_t startX = (sl << 16) + (x0 - dl) * stepX, startY = (st << 16) + (y0 - dt) * stepY;
    if (mx) {
        stepX = -stepX;
        startX = (sr << 16) - 1 + (x0 - dl) * stepX;
    }
    if (my) {
        stepY = -stepY;
        startY = (sb << 16) - 1 + (y0 - dt) * stepY;
    }

    const bool full = c.opacity == 255;
    const bool filtered = (c.flags & 15) && !c.keep && (c.op == 0 || c.op == 11);
    if (!filtered) {
        for (int64_t r = 0; r < h; ++r)
            for (int64_t i = 0; i < w; ++i) {
                const uint32_t s =
                    src.At(static_cast<int>((startX + i * stepX) >> 16), static_cast<int>((startY + r * stepY) >> 16));
                uint32_t& d = dst.At(static_cast<int>(x0 + i), static_cast<int>(y0 + r));
                d = geo_model::NearestOp(c.op, c.opacity, c.keep, d, s);
            }
        return true;
    }
    // Filtered: centred samples; taps past the clamp rectangle take its edge column.
    const int kind = c.op == 0 ? (full ? 0 : 1) : (full ? 2 : 3);
    const int kw = kind == 1 ? (c.opacity > 7 ? c.opacity + 1 : c.opacity) : c.opacity;
    int64_t kl = sl, kt = st, kr = sr, kb = sb;
    if (c.flags & 16) {
        kl = 0;
        kt = 0;
        kr = src.width;
        kb = src.height;
    }
    auto centre = [](int64_t start, int64_t step, int64_t s, int64_t d) {
        const int64_t l = (s << 16) - 65536 - (d - 1) * std::llabs(step);
        return step >= 0 ? start + l / 2 : start + step - l / 2;
    };
    const int64_t fx0 = centre(startX, stepX, sW, dW), fy0 = centre(startY, stepY, sH, dH);
    for (int64_t r = 0; r < h; ++r) {
        const int64_t y = fy0 + r * stepY;
        const int fy = static_cast<int>((y >> 8) & 255);
        const int i0 = static_cast<int>(std::clamp<int64_t>(y >> 16, kt, kb - 1));
        const int i1 = static_cast<int>(std::clamp<int64_t>((y >> 16) + 1, kt, kb - 1));
        for (int64_t i = 0; i < w; ++i) {
            const int64_t x = fx0 + i * stepX;
            uint32_t& d = dst.At(static_cast<int>(x0 + i), static_cast<int>(y0 + r));
            if (x < (kl << 16) || x >= (kr << 16) - 65536) {
                const int col = static_cast<int>(x < (kl << 16) ? kl : kr - 1);
                const uint32_t e = geo_model::LerpAll(src.At(col, i0), src.At(col, i1), fy);
                d = geo_model::FilteredOp(kind, c.opacity, d, e);
            } else {
                const int ix = static_cast<int>(x >> 16), fx = static_cast<int>((x >> 8) & 255);
                const uint32_t smp = geo_model::Bilinear(src.At(ix, i0), src.At(ix + 1, i0), src.At(ix, i1),
                                                         src.At(ix + 1, i1), fx, fy + (fy >> 7));
                d = geo_model::FilteredOp(kind, kw, d, smp);
            }
        }
    }
    return true;
}

bool RunStretch(TestSurface& dst, TestSurface& src, const Call& c) {
    const PixelSurface sv = src.View();
    return StretchBlendRect(dst.View(), c.clip, c.dst, &sv, c.src, c.op, c.opacity, c.keep, c.flags);
}

int RandIn(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); }

// Random rectangles, mirrors, clips, ops, opacities and flags: the dispatcher
// writes exactly what the per-pixel model writes, and nothing outside.
TEST(StretchBlend, RandomCallsMatchModel) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(2024);
    const int kOps[] = {0, 0, 0, 1, 2, 2, 3, 11, 11, 11, 12, 14, 15, 0, 2, 11, 1, 3, 12, 14, 15, 4, 21, -1};
    const int kOpacities[] = {255, 255, 255, 0, 1, 7, 8, 128, 200, 254, 255, 128, 64, 256, -1};
    const unsigned kFlags[] = {0, 0, 1, 2, 3, 15, 16, 17, 31};
    int drawn = 0;
    for (int iter = 0; iter < 10000; ++iter) {
        TestSurface src(RandIn(rng, 1, 13), RandIn(rng, 1, 11), rng);
        TestSurface dst(RandIn(rng, 1, 17), RandIn(rng, 1, 15), rng);
        TestSurface model = dst;
        Call c;
        c.clip = PixelRect{RandIn(rng, -3, 4), RandIn(rng, -3, 4), RandIn(rng, 5, 20), RandIn(rng, 5, 18)};
        const int dx = RandIn(rng, -6, 12), dy = RandIn(rng, -6, 12);
        c.dst = PixelRect{dx, dy, dx + RandIn(rng, -9, 24), dy + RandIn(rng, -9, 24)};
        const int sx = RandIn(rng, (iter % 17 == 0) ? -2 : 0, src.width - 1);
        const int sy = RandIn(rng, (iter % 19 == 0) ? -2 : 0, src.height - 1);
        c.src = PixelRect{sx, sy, RandIn(rng, 0, src.width + (iter % 23 == 0 ? 2 : 0)),
                          RandIn(rng, 0, src.height + (iter % 29 == 0 ? 2 : 0))};
        if (c.dst.right - c.dst.left == c.src.right - c.src.left &&
            c.dst.bottom - c.dst.top == c.src.bottom - c.src.top)
            continue;  // equal sizes belong to the rectangle blend
        c.op = kOps[rng() % std::size(kOps)];
        c.opacity = kOpacities[rng() % std::size(kOpacities)];
        c.keep = rng() & 1;
        c.flags = kFlags[rng() % std::size(kFlags)];
        const bool want = ModelStretch(model, src, c);
        const bool got = RunStretch(dst, src, c);
        ASSERT_EQ(want, got) << "iter " << iter;
        ASSERT_EQ(model.buf, dst.buf) << "iter " << iter << " op " << c.op << " o " << c.opacity << " flags "
                                      << c.flags;
        drawn += got;
    }
    EXPECT_GT(drawn, 1200);  // a good share of the calls draws something
}

// Scaling 800x600-like ratios with the filtered loops on a larger picture.
TEST(StretchBlend, FilteredEnlargeAndShrinkMatchModel) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(5);
    for (unsigned flags : {1u, 16u | 1u}) {
        for (int op : {0, 11}) {
            for (int o : {255, 100}) {
                TestSurface src(40, 30, rng);
                TestSurface dst(97, 75, rng);
                for (PixelRect d : {PixelRect{0, 0, 80, 60}, PixelRect{5, 3, 22, 14}, PixelRect{90, 70, -4, 2}}) {
                    TestSurface model = dst;
                    const Call c{PixelRect{0, 0, 97, 75}, d, PixelRect{3, 2, 37, 28}, op, o, false, flags};
                    ASSERT_EQ(ModelStretch(model, src, c), RunStretch(dst, src, c));
                    ASSERT_EQ(model.buf, dst.buf) << "op " << op << " o " << o << " flags " << flags;
                }
            }
        }
    }
}

TEST(StretchBlend, NearestGeometry) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(8);
    TestSurface src(4, 1, rng);
    for (int x = 0; x < 4; ++x) src.At(x, 0) = 100 + x;
    // A negative destination width with a positive source width mirrors: at
    // 1:1, column x0 + i takes source column right - 1 - i.
    {
        TestSurface dst(6, 1, rng);
        ASSERT_TRUE(StretchBlendScaled(dst.View(), PixelRect{0, 0, 6, 1}, PixelRect{5, 0, 1, 1}, src.View(),
                                       PixelRect{0, 0, 4, 1}, 0, 255, false, 0));
        EXPECT_EQ(103u, dst.At(1, 0));
        EXPECT_EQ(102u, dst.At(2, 0));
        EXPECT_EQ(101u, dst.At(3, 0));
        EXPECT_EQ(100u, dst.At(4, 0));
    }
    // Enlarging 2 -> 4 repeats columns; a clip starting right of the rectangle
    // advances the source position, so clipping does not shift the picture.
    {
        TestSurface dst(8, 1, rng);
        const uint32_t keep0 = dst.At(0, 0), keep1 = dst.At(1, 0);
        ASSERT_TRUE(StretchBlendScaled(dst.View(), PixelRect{2, 0, 8, 1}, PixelRect{0, 0, 8, 1}, src.View(),
                                       PixelRect{0, 0, 4, 1}, 0, 255, false, 0));
        EXPECT_EQ(keep0, dst.At(0, 0));
        EXPECT_EQ(keep1, dst.At(1, 0));
        EXPECT_EQ((std::vector<uint32_t>{101, 101, 102, 102, 103, 103}),
                  std::vector<uint32_t>(&dst.At(2, 0), &dst.At(2, 0) + 6));
    }
    // Opacity 0 runs the opacity kernels: op 0 leaves the colour and writes alpha 0.
    {
        TestSurface dst(8, 1, rng);
        const uint32_t before = dst.At(3, 0);
        ASSERT_TRUE(StretchBlendScaled(dst.View(), PixelRect{0, 0, 8, 1}, PixelRect{0, 0, 8, 1}, src.View(),
                                       PixelRect{0, 0, 4, 1}, 0, 0, false, 0));
        EXPECT_EQ(before & 0x00ffffffu, dst.At(3, 0));
    }
}

// Filtered enlargement repeats the edge column of the clamp rectangle; with
// flag 16 the taps reach on into the neighbouring source pixels.
TEST(StretchBlend, FilteredEdgesAndWholeSurfaceTaps) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(9);
    TestSurface src(4, 1, rng);
    const uint32_t cols[4] = {0x00000000u, 0x40404040u, 0x80808080u, 0xC0C0C0C0u};
    for (int x = 0; x < 4; ++x) src.At(x, 0) = cols[x];
    TestSurface a(8, 1, rng), b(8, 1, rng);
    ASSERT_TRUE(StretchBlendScaled(a.View(), PixelRect{0, 0, 8, 1}, PixelRect{0, 0, 8, 1}, src.View(),
                                   PixelRect{1, 0, 3, 1}, 0, 255, false, 1));
    ASSERT_TRUE(StretchBlendScaled(b.View(), PixelRect{0, 0, 8, 1}, PixelRect{0, 0, 8, 1}, src.View(),
                                   PixelRect{1, 0, 3, 1}, 0, 255, false, 17));
    // Step 1/4 pixel, centred: the first samples lie left of column 1's centre.
    EXPECT_EQ(cols[1], a.At(0, 0));
    EXPECT_EQ(cols[1], a.At(1, 0));
    EXPECT_EQ(cols[2], a.At(7, 0));
    EXPECT_LT(Byte(b.At(0, 0), 0), Byte(cols[1], 0));  // mixes in column 0
    EXPECT_GT(Byte(b.At(7, 0), 0), Byte(cols[2], 0));  // mixes in column 3
}

TEST(StretchBlend, RefusesWhatTheRowsCannotTake) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(10);
    TestSurface src(8, 8, rng);
    TestSurface dst(8, 8, rng);
    const std::vector<uint32_t> before = dst.buf;
    const PixelRect all{0, 0, 8, 8};
    // Source rectangle outside the source surface.
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 4, 4}, src.View(), PixelRect{-1, 0, 8, 8}, 0, 255,
                                    false, 0));
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 4, 4}, src.View(), PixelRect{0, 0, 9, 8}, 0, 255,
                                    false, 0));
    // Extents whose 16.16 form overflows.
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 40000, 4}, src.View(), PixelRect{0, 0, 8, 8}, 0,
                                    255, false, 0));
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{INT32_MIN, 0, INT32_MAX, 4}, src.View(),
                                    PixelRect{0, 0, 8, 8}, 0, 255, false, 0));
    // Opacities outside 0-255.
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 4, 4}, src.View(), PixelRect{0, 0, 8, 8}, 2, 256,
                                    false, 0));
    EXPECT_FALSE(
        StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 4, 4}, src.View(), PixelRect{0, 0, 8, 8}, 2, -1, false, 0));
    // Ops without stretch rows (the overlay among them) cannot draw scaled.
    for (int op : {4, 10, 13, 16, 21, 31, 32, -1})
        EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 4, 4}, src.View(), PixelRect{0, 0, 8, 8}, op,
                                        255, false, 0));
    // Zero extents and clips that miss.
    EXPECT_FALSE(StretchBlendScaled(dst.View(), all, PixelRect{0, 0, 0, 4}, src.View(), PixelRect{0, 0, 8, 8}, 0, 255,
                                    false, 0));
    EXPECT_FALSE(StretchBlendScaled(dst.View(), PixelRect{5, 5, 5, 8}, PixelRect{0, 0, 4, 4}, src.View(),
                                    PixelRect{0, 0, 8, 8}, 0, 255, false, 0));
    EXPECT_EQ(before, dst.buf);
}

// Equal extents go to the rectangle blend, with the destination rectangle cut
// by the clip and the source rectangle moved with it; the flags are not used.
TEST(StretchBlend, EqualSizesGoToTheRectangleBlend) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(11);
    TestSurface src(20, 20, rng), base(20, 20, rng);
    const PixelSurface sv = src.View();
    // The overlay (op 21) at equal sizes, cut by the clip on all four sides.
    for (bool keep : {false, true}) {
        TestSurface viaStretch = base, direct = base;
        EXPECT_TRUE(StretchBlendRect(viaStretch.View(), PixelRect{3, 4, 9, 10}, PixelRect{1, 2, 11, 12}, &sv,
                                     PixelRect{5, 6, 15, 16}, 21, 200, keep, 7));
        EXPECT_TRUE(BlendRect(direct.View(), 3, 4, &sv, PixelRect{7, 8, 13, 14}, 21, 200, keep));
        EXPECT_EQ(direct.buf, viaStretch.buf);
        EXPECT_NE(base.buf, viaStretch.buf);
    }
    // Both extents negative and equal: the inverted rectangles reach the
    // rectangle blend as they are, which draws nothing.
    TestSurface same = base;
    EXPECT_FALSE(StretchBlendRect(same.View(), PixelRect{0, 0, 20, 20}, PixelRect{5, 5, 2, 2}, &sv,
                                  PixelRect{5, 5, 2, 2}, 0, 255, false, 0));
    // Opacity 0 at equal sizes: the rectangle blend's false.
    EXPECT_FALSE(StretchBlendRect(same.View(), PixelRect{0, 0, 20, 20}, PixelRect{0, 0, 5, 5}, &sv,
                                  PixelRect{0, 0, 5, 5}, 2, 0, false, 0));
    EXPECT_EQ(base.buf, same.buf);
    // Different sizes with the overlay cannot draw: refused.
    EXPECT_FALSE(StretchBlendRect(same.View(), PixelRect{0, 0, 20, 20}, PixelRect{0, 0, 10, 10}, &sv,
                                  PixelRect{0, 0, 5, 5}, 21, 255, false, 0));
    EXPECT_EQ(base.buf, same.buf);
}

// A source that shares pixels with the destination is read as it was before
// the call, whatever the direction of the overlap.
TEST(StretchBlend, OverlappingSourceReadsTheOriginalPixels) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(12);
    for (unsigned flags : {0u, 1u, 17u}) {
        for (const PixelRect& to : {PixelRect{2, 3, 20, 17}, PixelRect{0, 0, 9, 7}, PixelRect{18, 15, 1, 2}}) {
            TestSurface surf(24, 20, rng);
            TestSurface original = surf;
            TestSurface expect = surf;
            const PixelSurface ov = original.View();
            const PixelRect from{1, 1, 13, 11};
            ASSERT_TRUE(StretchBlendRect(expect.View(), PixelRect{0, 0, 24, 20}, to, &ov, from, 11, 180, false, flags));
            const PixelSurface sv = surf.View();
            ASSERT_TRUE(StretchBlendRect(surf.View(), PixelRect{0, 0, 24, 20}, to, &sv, from, 11, 180, false, flags));
            EXPECT_EQ(expect.buf, surf.buf) << "flags " << flags;
        }
    }
}

// Extreme coordinates: the arithmetic stays in range (the sanitizer build
// checks), and what can be drawn is drawn.
TEST(StretchBlend, ExtremeCoordinates) {
    geo_model::EnsureGeoKernels();
    std::mt19937 rng(15);
    TestSurface wide(32767, 2, rng, 1, 1);
    TestSurface dst(40, 30, rng);
    const PixelSurface wv = wide.View();
    const PixelRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    // The widest source and destination extents 16.16 can hold.
    EXPECT_TRUE(StretchBlendRect(dst.View(), huge, PixelRect{-32000, 0, 767, 30}, &wv, PixelRect{0, 0, 32767, 2}, 0,
                                 255, false, 1));
    EXPECT_TRUE(StretchBlendRect(dst.View(), huge, PixelRect{767, 30, -32000, 0}, &wv, PixelRect{0, 0, 32767, 2}, 11,
                                 100, false, 17));
    EXPECT_TRUE(
        StretchBlendRect(dst.View(), huge, PixelRect{0, 0, 40, 30}, &wv, PixelRect{32767, 2, 0, 0}, 2, 255, false, 0));
    // Rectangles whose extents leave 32 bits, and clips at the ends of the range.
    EXPECT_FALSE(StretchBlendRect(dst.View(), huge, PixelRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &wv,
                                  PixelRect{0, 0, 8, 2}, 0, 255, false, 0));
    EXPECT_FALSE(StretchBlendRect(dst.View(), PixelRect{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                                  PixelRect{INT32_MIN, 0, INT32_MIN + 8, 2}, &wv, PixelRect{0, 0, 8, 2}, 0, 255, false,
                                  0));
    EXPECT_FALSE(StretchBlendRect(dst.View(), huge, PixelRect{INT32_MAX - 4, 0, INT32_MAX, 2}, &wv,
                                  PixelRect{0, 0, 8, 2}, 0, 255, false, 0));
}

}  // namespace
