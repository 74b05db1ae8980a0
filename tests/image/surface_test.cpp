// Clip records, product tables and the rectangle helper.
#include <gtest/gtest.h>

#include "image/bg.h"
#include "image/product_tables.h"
#include "image/surface.h"
#include "image_test_util.h"

using namespace imagetest;

namespace {

// The pixel pointer is null because clipping needs only the sizes. Such a view must never be drawn
// to or read from. The pitch is four bytes per pixel.
Surface<PixelXRGB> View(int32_t w, int32_t h) {
    return Surface<PixelXRGB>(nullptr, w, h, w * 4, nullptr);
}

// A mismatch is reported at these lines, not at the caller's.
void ExpectRect(const RECT& r, int32_t l, int32_t t, int32_t rr, int32_t b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

// Runs through all 65536 pairs, with the first factor as the high byte of the index, and stops at
// the first wrong entry.
TEST(ProductTables, ExactQuotients) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b) {
            ASSERT_EQ(ProductTable[a * 256 + b], a * b / 255);
            ASSERT_EQ(ComplementProductTable[a * 256 + b], b * (255 - a) / 255);
        }
    // Both tables round down: 128 * 200 / 255 is 100.39 and 127 * 200 / 255 is 99.6. The two parts
    // add up to 199, not 200, so a blend made from them can lose one level.
    EXPECT_EQ(ProductTable[128 * 256 + 200], 100);
    EXPECT_EQ(ComplementProductTable[128 * 256 + 200], 99);
    EXPECT_EQ(ProductTable[255 * 256 + 255], 255);
    EXPECT_EQ(ComplementProductTable[255 * 256 + 200], 0);
    EXPECT_EQ(ComplementProductTable[0 * 256 + 200], 200);
}

TEST(IntersectRects, OverlapAndTouch) {
    // The output starts as ones so that the zeros expected after a miss prove it was written.
    // Right and bottom edges are exclusive, so a and b share an edge but no pixel.
    RECT a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{5, 5, 20, 20}, out{1, 1, 1, 1};
    EXPECT_FALSE(IntersectRects(&out, &a, &b));
    ExpectRect(out, 0, 0, 0, 0);
    EXPECT_TRUE(IntersectRects(&out, &a, &c));
    ExpectRect(out, 5, 5, 10, 10);
    EXPECT_TRUE(IntersectRects(&a, &a, &c));  // out may be an input
    ExpectRect(a, 5, 5, 10, 10);
}

TEST(ComputeClip, UnscaledOverhangs) {
    auto dst = View(100, 100), src = View(10, 10);
    BltRegion r;
    RECT clip{0, 0, 100, 100};
    ASSERT_TRUE(dst.ComputeClip(&r, src, -3, 2, nullptr, nullptr, &clip));
    EXPECT_TRUE(r.unscaled);
    // Starting at column -3 drops three source columns, which leaves seven to draw from column 0.
    ExpectRect(r.src, 3, 0, 10, 10);
    ExpectRect(r.dst, 0, 2, 7, 12);

    // Right overhang over the clip loses as many pixels on the right.
    RECT clip2{0, 0, 95, 100};
    ASSERT_TRUE(dst.ComputeClip(&r, src, 90, 0, nullptr, nullptr, &clip2));
    ExpectRect(r.src, 0, 0, 5, 10);
    ExpectRect(r.dst, 90, 0, 95, 10);

    // An explicit size equal to the source rectangle's is unscaled too.
    SIZE same{4, 4};
    RECT part{2, 2, 6, 6};
    ASSERT_TRUE(dst.ComputeClip(&r, src, 0, 0, &part, &same, nullptr));
    EXPECT_TRUE(r.unscaled);

    // Entirely outside the clip.
    EXPECT_FALSE(dst.ComputeClip(&r, src, 100, 0, nullptr, nullptr, nullptr));
    // Ten columns from -10 end just before column 0, so nothing is left.
    EXPECT_FALSE(dst.ComputeClip(&r, src, -10, 0, nullptr, nullptr, nullptr));
}

TEST(ComputeClip, ScaledStepping) {
    auto dst = View(100, 100), src = View(4, 4);
    BltRegion r;
    SIZE eight{8, 8};
    ASSERT_TRUE(dst.ComputeClip(&r, src, 0, 0, nullptr, &eight, nullptr));
    EXPECT_FALSE(r.unscaled);
    // Four source pixels over eight give a whole step of 0 and a remainder of 4 in 8, so the
    // source advances every second pixel. The error term starts one below minus the denominator;
    // ComputeStretchClip starts it at exactly minus the denominator.
    EXPECT_EQ(r.stepX, 0);
    EXPECT_EQ(r.fracX, 4);
    EXPECT_EQ(r.errX, -9);
    EXPECT_EQ(r.denX, 8);
    ExpectRect(r.dst, 0, 0, 8, 8);

    SIZE zero{0, 8};
    EXPECT_FALSE(dst.ComputeClip(&r, src, 0, 0, nullptr, &zero, nullptr));
    // A negative size is refused here, whereas ComputeStretchClip takes it as a mirror.
    SIZE negative{-8, 8};
    EXPECT_FALSE(dst.ComputeClip(&r, src, 20, 0, nullptr, &negative, nullptr));
}

TEST(ComputeClip, SourceRectangleIsCutToTheSource) {
    auto dst = View(100, 100), src = View(10, 10);
    BltRegion r;
    RECT wide{-5, -5, 20, 20};
    ASSERT_TRUE(dst.ComputeClip(&r, src, 10, 10, &wide, nullptr, nullptr));
    // Five columns and rows are cut from the near side of the source rectangle, so the destination
    // start moves from 10 to 15.
    ExpectRect(r.src, 0, 0, 10, 10);
    ExpectRect(r.dst, 15, 15, 25, 25);  // the pixels land where they would have
    RECT outside{20, 0, 30, 10};
    EXPECT_FALSE(dst.ComputeClip(&r, src, 0, 0, &outside, nullptr, nullptr));
    RECT bigClip{-50, -50, 500, 500};
    // The oversized clip is itself cut to the 100 x 100 destination: five columns go on the right
    // and five rows at the top.
    ASSERT_TRUE(dst.ComputeClip(&r, src, 95, -5, nullptr, nullptr, &bigClip));
    ExpectRect(r.dst, 95, 0, 100, 5);
    ExpectRect(r.src, 0, 5, 5, 10);
}

TEST(ComputeStretchClip, StepsAndMirrors) {
    auto dst = View(100, 100), src = View(4, 4);
    BltRegion r;
    StretchPositions p;
    SIZE eight{8, 8};
    ASSERT_TRUE(dst.ComputeStretchClip(&r, src, 0, 0, nullptr, &eight, nullptr, &p));
    EXPECT_FALSE(r.unscaled);
    // Positions are 16.16 fixed point: 4 * 65536 / 8 is 32768, half a source pixel per destination
    // pixel.
    EXPECT_EQ(p.stepU, 32768);
    EXPECT_EQ(r.stepX, 0);
    EXPECT_EQ(r.fracX, 32768);
    EXPECT_EQ(r.errX, -65536);
    EXPECT_EQ(r.denX, 65536);
    ExpectRect(r.dst, 0, 0, 8, 8);

    // Mirrored on x by a negative destination width: starts at the far edge.
    SIZE mirrored{-8, 8};
    ASSERT_TRUE(dst.ComputeStretchClip(&r, src, 20, 0, nullptr, &mirrored, nullptr, &p));
    EXPECT_TRUE(p.mirrorX);
    EXPECT_FALSE(p.mirrorY);
    EXPECT_EQ(p.stepU, -32768);
    // The walk begins at the last position still inside the source, one unit short of its far
    // edge, and steps backwards.
    EXPECT_EQ(p.u, 4 * 65536 - 1);
    // A width of -8 from x = 20 extends to the left, and the result is stored with its edges in
    // ascending order.
    ExpectRect(r.dst, 12, 0, 20, 8);
    // Both extents negative: forward again.
    RECT reversed{4, 0, 0, 4};
    ASSERT_TRUE(dst.ComputeStretchClip(&r, src, 20, 0, &reversed, &mirrored, nullptr, &p));
    EXPECT_FALSE(p.mirrorX);

    // No size: over the whole destination picture.
    ASSERT_TRUE(dst.ComputeStretchClip(&r, src, 0, 0, nullptr, nullptr, nullptr, &p));
    // This differs from ComputeClip, where a missing size means the source's own size.
    ExpectRect(r.dst, 0, 0, 100, 100);
    // Equal sizes: only the flag.
    SIZE four{4, 4};
    BltRegion fresh;
    ASSERT_TRUE(dst.ComputeStretchClip(&fresh, src, 0, 0, nullptr, &four, nullptr));
    EXPECT_TRUE(fresh.unscaled);
    SIZE zero{0, 4};
    EXPECT_FALSE(dst.ComputeStretchClip(&r, src, 0, 0, nullptr, &zero, nullptr));
    // The clip is cut to the destination picture.
    RECT clip{-10, -10, 1000, 1000};
    SIZE huge{400, 400};
    ASSERT_TRUE(dst.ComputeStretchClip(&r, src, -50, -50, nullptr, &huge, &clip, &p));
    ExpectRect(r.dst, 0, 0, 100, 100);
    // The clip skips 50 columns, so the start is 50 whole steps in. The step is cut to 655 before
    // it is multiplied, giving 32750 where the exact quotient would give 32768.
    EXPECT_EQ(p.u, 50 * (4 * 65536 / 400));
}

TEST(QLibBgComputeClip, WorksOnPictures) {
    ref_ptr<IQBg> dst = NewBg(100, 100, false), src = NewBg(10, 10, false);
    // The cast is unchecked, so it relies on NewBg returning a QLibBg.
    auto* bg = static_cast<QLibBg*>(dst.Get());
    BltRegion r;
    RECT clip{0, 0, 100, 100};
    EXPECT_EQ(bg->ComputeClip(&r, src.Get(), -3, 2, nullptr, nullptr, &clip), QLIB_S_OK);
    ExpectRect(r.src, 3, 0, 10, 10);
    ExpectRect(r.dst, 0, 2, 7, 12);
    // A miss comes back as a failure code here, where Surface returns false.
    EXPECT_EQ(bg->ComputeClip(&r, src.Get(), 200, 2, nullptr, nullptr, nullptr), QLIB_E_FAIL);
}

}  // namespace
