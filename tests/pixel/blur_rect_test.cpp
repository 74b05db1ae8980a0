/*
 * Checks the in-place box blur of a rectangle within a surface against hand-worked averages, a
 * list of requests it must refuse, and a brute-force model. Picture owns the pixels, with optional
 * padding words after each row, and lends them to the blur as a PixelSurface. The random test runs
 * BlurModel on a copy, then BlurRect on the original, and compares the returned flag and the whole
 * buffers, so padding and pixels outside the rectangle are checked too. The kernels are installed
 * before each test.
 */
#include "pixel/blur_rect.h"

#include <gtest/gtest.h>

#include <vector>

#include "guarded_rows_test_util.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

using namespace guarded_rows;

namespace {

// A zero-filled test image. px is declared last because its size uses pitchWords, and members are
// initialised in declaration order.
struct Picture {
    int w, h, pitchWords;
    std::vector<uint32_t> px;
    Picture(int w_, int h_, int pad = 2)
        : w(w_), h(h_), pitchWords(w_ + pad), px(static_cast<size_t>(pitchWords * h_)) {}
    // The surface points into px and its pitch is in bytes, hence the factor 4. It is valid only
    // while this Picture lives and px is not reallocated.
    PixelSurface Surface() { return PixelSurface{px.data(), pitchWords * 4, w, h}; }
    uint32_t& At(int x, int y) { return px[static_cast<size_t>(y * pitchWords + x)]; }
};

// The blur from its definition: every output pixel averages the unblurred
// surface pixels of its window. Returns false where the window leaves an
// output pixel without pixels or starts below the pixel's row.
bool BlurModel(Picture& p, PixelRect r, BlurWindow w, bool alpha) {
    // Clips the rectangle to the surface; right and bottom are exclusive. An empty rest is
    // refused.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, p.w);
    r.bottom = std::min(r.bottom, p.h);
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // A window given backwards is accepted and turned round. Both ends are inclusive, which is why
    // the area below adds 1 to each side.
    if (w.x1 < w.x0) std::swap(w.x0, w.x1);
    if (w.y1 < w.y0) std::swap(w.y0, w.y1);
    if (!w.x0 && !w.y0 && !w.x1 && !w.y1) return false;
    // Below 2^24 pixels the largest sum, 255 * (2^24 - 1) = 4278189825, plus the rounding half
    // still fits in 32 bits.
    const int64_t area = int64_t{w.x1 - w.x0 + 1} * (w.y1 - w.y0 + 1);
    if (area >= (1 << 24) || w.y0 > 0) return false;
    // Every window reads this copy, so results already written to p never enter a later average.
    const Picture src = p;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t s[4] = {0, 0, 0, 0}, n = 0;
            // The window is clipped to the surface and not to the rectangle, so pixels outside the
            // rectangle still count towards its edges. n counts the pixels really averaged.
            for (int yy = std::max(0, y + w.y0); yy <= std::min(p.h - 1, y + w.y1); ++yy)
                for (int xx = std::max(0, x + w.x0); xx <= std::min(p.w - 1, x + w.x1); ++xx) {
                    const uint32_t q = src.px[static_cast<size_t>(yy * src.pitchWords + xx)];
                    const uint32_t a = Ch(q, 3);
                    for (int c = 0; c < 3; ++c) s[c] += alpha ? Ch(q, c) * (a + a / 128) / 256 : Ch(q, c);
                    s[3] += a;
                    ++n;
                }
            // Earlier pixels may already be written, so the whole picture is put back before
            // refusing. With width 3 and a window of 2 to 3, pixel 0 still finds column 2 but
            // pixel 1 finds nothing.
            if (n == 0) {
                p = src;
                return false;
            }
            uint32_t v[4];
            // The rounding follows the unclipped window area and not n: a window of 300 pixels
            // that is clipped to 3 still uses exact division.
            for (int c = 0; c < 4; ++c) v[c] = area < 256 ? ((s[c] + n / 2) * (65536 / n)) >> 16 : (s[c] + n / 2) / n;
            if (alpha)
                for (int c = 0; c < 3; ++c) v[c] = UnpremultiplyTable[v[3] * 256 + v[c]];
            p.At(x, y) = Px(v[0], v[1], v[2], v[3]);
        }
    return true;
}

class BlurRectTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

TEST_F(BlurRectTest, ThreeByThreeCountsCornersEdgesAndCentre) {
    Picture p(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) p.At(x, y) = (x == 0 && y == 0) ? 0xFF000000u | 36u : 0xFF000000u;
    // Blue 36 at the corner only: the corner averages 4 pixels (9), its edge
    // neighbours 6 (6), the centre 9 (4).
    ASSERT_TRUE(BlurRect(p.Surface(), PixelRect{0, 0, 3, 3}, BlurWindow{-1, -1, 1, 1}, false));
    EXPECT_EQ(Ch(p.At(0, 0), 0), 9u);
    EXPECT_EQ(Ch(p.At(1, 0), 0), 6u);
    EXPECT_EQ(Ch(p.At(0, 1), 0), 6u);
    EXPECT_EQ(Ch(p.At(1, 1), 0), 4u);
    // The window of the opposite corner covers only columns and rows 1 and 2, so the blue pixel
    // does not reach it, and alpha 255 averages to 255.
    EXPECT_EQ(Ch(p.At(2, 2), 0), 0u);
    EXPECT_EQ(Ch(p.At(2, 2), 3), 255u);
}

TEST_F(BlurRectTest, RoundingOfTheTwoSumWidths) {
    // n = 3, S = 2 gives 0 with the 16-bit reciprocal; n = 2, S = 1 gives 1.
    Picture p(3, 1);
    p.At(0, 0) = 1;
    p.At(1, 0) = 1;
    p.At(2, 0) = 0;
    ASSERT_TRUE(BlurRect(p.Surface(), PixelRect{0, 0, 3, 1}, BlurWindow{-1, 0, 1, 0}, false));
    EXPECT_EQ(p.At(1, 0), 0u);
    EXPECT_EQ(p.At(0, 0), 1u);
    // Pixel 2 still sees the original 1 in the middle, although the middle pixel's own result is
    // 0.
    EXPECT_EQ(p.At(2, 0), 1u);
    // n = 300, S = 150 gives 1 with 32-bit sums: 300 pixels, 150 of them 1.
    Picture q(300, 1);
    for (int x = 0; x < 150; ++x) q.At(x, 0) = 1;
    // A window 300 wide selects the 32-bit sums even for a one-pixel rectangle. The truncated
    // reciprocal would give 300 * 218 >> 16 = 0 here.
    ASSERT_TRUE(BlurRect(q.Surface(), PixelRect{0, 0, 1, 1}, BlurWindow{0, 0, 299, 0}, false));
    EXPECT_EQ(q.At(0, 0), 1u);
}

TEST_F(BlurRectTest, TransparentPixelsDoNotDarkenTheColour) {
    Picture p(2, 1);
    p.At(0, 0) = 0xFFFF0000u;
    p.At(1, 0) = 0x00000000u;
    PixelSurface surface = p.Surface();
    const PixelRect rect{0, 0, 1, 1};
    const BlurWindow window{0, 0, 1, 0};
    // Alpha averages to (255 + 1) / 2 = 128. The weighted red also averages to 128, and dividing
    // by alpha restores 255, where a plain average would leave red at 128.
    ASSERT_TRUE(BlurSurfaceAlpha(&surface, &rect, &window));
    EXPECT_EQ(p.At(0, 0), 0x80FF0000u);
}

TEST_F(BlurRectTest, RejectsWhatTheSweepCannotTake) {
    Picture p(8, 8);
    // Fills the padding words as well, so the final comparison notices a write to them.
    for (auto& v : p.px) v = Rng()();
    const auto before = p.px;
    const PixelRect all{0, 0, 8, 8};
    EXPECT_FALSE(BlurRect(p.Surface(), all, BlurWindow{0, 0, 0, 0}, false));                // nothing to average
    EXPECT_FALSE(BlurRect(p.Surface(), all, BlurWindow{-1, 1, 1, 2}, false));               // starts below the row
    EXPECT_FALSE(BlurRect(p.Surface(), all, BlurWindow{9, -1, 12, 1}, false));              // misses the surface
    EXPECT_FALSE(BlurRect(p.Surface(), all, BlurWindow{-3000, -3000, 3000, 3000}, false));  // 2^24 pixels or more
    // The rectangle begins at the surface's right edge and is empty once clipped.
    EXPECT_FALSE(BlurRect(p.Surface(), PixelRect{8, 0, 12, 8}, BlurWindow{-1, -1, 1, 1}, false));
    EXPECT_FALSE(BlurRect(PixelSurface{}, all, BlurWindow{-1, -1, 1, 1}, false));
    EXPECT_FALSE(BlurSurface(nullptr, &all, nullptr));
    EXPECT_EQ(p.px, before);
}

TEST_F(BlurRectTest, MatchesTheModelOnRandomRectanglesAndWindows) {
    int blurred = 0, wide = 0;
    for (int round = 0; round < 1500; ++round) {
        const int w = 1 + static_cast<int>(Rng()() % 14), h = 1 + static_cast<int>(Rng()() % 14);
        Picture p(w, h, static_cast<int>(Rng()() % 3));
        p.px = RandomPixels(p.px.size());
        // Both limits are inclusive.
        auto rnd = [](int lo, int hi) { return lo + static_cast<int>(Rng()() % static_cast<uint32_t>(hi - lo + 1)); };
        // The edges may lie outside the surface or cross each other, so clipping and empty
        // rectangles both occur.
        PixelRect r{rnd(-3, w), rnd(-3, h), rnd(-1, w + 3), rnd(-1, h + 3)};
        // x0 may exceed x1, and y0 may be 1, which the blur must refuse.
        BlurWindow win{rnd(-4, 3), rnd(-4, 1), rnd(-3, 4), rnd(-2, 4)};
        if (round % 7 == 0) win = BlurWindow{-rnd(8, 10), -rnd(8, 12), rnd(8, 10), rnd(0, 12)};  // 32-bit sums
        // 7 is odd, so the larger windows fall on both even and odd rounds and meet both alpha
        // settings.
        const bool alpha = round % 2;
        Picture want = p;
        const bool ok = BlurModel(want, r, win, alpha);
        SCOPED_TRACE(::testing::Message() << "round " << round << " " << w << "x" << h << " rect " << r.left << ","
                                          << r.top << "," << r.right << "," << r.bottom << " window " << win.x0 << ","
                                          << win.y0 << "," << win.x1 << "," << win.y1 << " alpha " << alpha);
        ASSERT_EQ(BlurRect(p.Surface(), r, win, alpha), ok);
        // After a refusal both pictures must still hold the original pixels.
        ASSERT_EQ(p.px, want.px);
        blurred += ok;
        wide += ok && round % 7 == 0;
    }
    // Both outcomes and both sum widths occur.
    EXPECT_GT(blurred, 250);
    // Makes sure that at least one round was refused.
    EXPECT_LT(blurred, 1500);
    EXPECT_GT(wide, 10);
}

}  // namespace
