// BlendRect and CopyRect: clipping, the rejected calls, overlap within one block
// of pixels, and a property test of random rectangles, ops and opacities against a
// translation-and-intersection model (runs under the sanitizer build as well).
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "blend_model.h"
#include "pixel/blend_composite.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/rect_dispatch.h"

namespace {

// A picture of exactly width x height pixels (pitch padding optional), so the
// sanitizer sees any access outside it.
struct Picture {
    std::vector<uint32_t> pixels;
    PixelSurface surface;
    Picture(int32_t w, int32_t h, int32_t padPixels = 0) : pixels(static_cast<size_t>((w + padPixels) * h)) {
        surface = PixelSurface{pixels.data(), (w + padPixels) * 4, w, h};
    }
    uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * (surface.pitch / 4) + x]; }
    void Fill(uint32_t seed) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) ^ seed;
    }
};

class RectDispatch : public ::testing::Test {
protected:
    // The model follows the portable kernels: pin the feature word to 0.
    static void SetUpTestSuite() {
        InitPixelKernels();
        SetForcedCpuFeatures(0);
        RestartPixelKernels();
    }
    static void TearDownTestSuite() {
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
};

TEST_F(RectDispatch, RejectedCallsDrawNothing) {
    Picture dst(8, 8), src(8, 8);
    dst.Fill(1);
    src.Fill(2);
    const std::vector<uint32_t> before = dst.pixels;
    const PixelRect all{0, 0, 8, 8};
    struct Case {
        int op, opacity;
    } cases[] = {{2, 0}, {13, 0}, {2, 256}, {2, -1}, {2, 1000}, {13, 255}, {32, 128}, {-1, 255}, {INT_MIN, 200}};
    for (const Case& c : cases) {
        EXPECT_FALSE(BlendRect(dst.surface, 0, 0, &src.surface, all, c.op, c.opacity, false))
            << c.op << "/" << c.opacity;
        EXPECT_FALSE(BlendRect(dst.surface, 0, 0, &src.surface, all, c.op, c.opacity, true))
            << c.op << "/" << c.opacity;
    }
    EXPECT_FALSE(BlendRect(dst.surface, 0, 0, nullptr, all, 2, 255, false));
    for (int mode : {0, 4, -1}) EXPECT_FALSE(CopyRect(dst.surface, 0, 0, &src.surface, all, mode)) << mode;
    EXPECT_FALSE(CopyRect(dst.surface, 0, 0, nullptr, all, 3));
    // Empty after clipping, also with extreme coordinates.
    EXPECT_FALSE(BlendRect(dst.surface, 8, 0, &src.surface, all, 2, 255, false));
    EXPECT_FALSE(BlendRect(dst.surface, INT_MAX, INT_MAX, &src.surface, all, 2, 128, false));
    EXPECT_FALSE(BlendRect(dst.surface, INT_MAX, 0, &src.surface, PixelRect{INT_MIN, 0, INT_MAX, 8}, 2, 128, false));
    EXPECT_FALSE(CopyRect(dst.surface, 0, 0, &src.surface, PixelRect{5, 0, 5, 8}, 3));
    EXPECT_FALSE(CopyRect(dst.surface, 0, 0, &src.surface, PixelRect{INT_MAX, INT_MIN, INT_MIN, INT_MAX}, 3));
    EXPECT_EQ(dst.pixels, before);
}

TEST_F(RectDispatch, ExtremeRectanglesAreClippedToBothSurfaces) {
    Picture dst(6, 5), src(4, 3);
    src.Fill(7);
    // The whole 32-bit range as a source rectangle at the far negative corner lands
    // source pixel (0, 0) at (INT_MIN - INT_MIN, ...) = (0, 0).
    EXPECT_TRUE(
        CopyRect(dst.surface, INT_MIN, INT_MIN, &src.surface, PixelRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 3));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(dst.At(x, y), (x < 4 && y < 3) ? src.At(x, y) : 0u) << x << "," << y;
        }
    }
}

TEST_F(RectDispatch, ClippingMovesThePositionWithTheSourceEdge) {
    Picture dst(16, 12), src(12, 10);
    src.Fill(3);
    // Columns left of the source are cut; source columns 0-9 land at x = 3-12.
    EXPECT_TRUE(BlendRect(dst.surface, 0, 0, &src.surface, PixelRect{-3, 0, 10, 10}, BlendOp::Copy, 255, false));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(dst.At(x, 4), (x >= 3 && x < 13) ? src.At(x - 3, 4) : 0u) << x;
    // A destination x of -2 drops the rectangle's two leftmost columns.
    Picture d2(16, 12);
    EXPECT_TRUE(CopyRect(d2.surface, -2, 1, &src.surface, PixelRect{0, 0, 12, 10}, 3));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(d2.At(x, 1), x < 10 ? src.At(x + 2, 0) : 0u) << x;
    // A source rectangle larger than the source is cut to it first.
    Picture d3(30, 30);
    EXPECT_TRUE(CopyRect(d3.surface, 1, 1, &src.surface, PixelRect{0, 0, 100, 100}, 3));
    EXPECT_EQ(d3.At(12, 10), src.At(11, 9));
    EXPECT_EQ(d3.At(13, 10), 0u);
    EXPECT_EQ(d3.At(12, 11), 0u);
}

TEST_F(RectDispatch, FullOpacityCopyTakesAlphaToo) {
    Picture dst(3, 1), src(3, 1);
    src.pixels = {0x11223344u, 0x00FFFFFFu, 0x80000000u};
    dst.pixels = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_TRUE(BlendRect(dst.surface, 0, 0, &src.surface, PixelRect{0, 0, 3, 1}, BlendOp::Copy, 255, false));
    EXPECT_EQ(dst.pixels, src.pixels);
    dst.pixels = {0xAA000000u, 0xBB000000u, 0xCC000000u};
    EXPECT_TRUE(BlendRect(dst.surface, 0, 0, &src.surface, PixelRect{0, 0, 3, 1}, BlendOp::Copy, 255, true));
    EXPECT_EQ(dst.pixels, (std::vector<uint32_t>{0xAA223344u, 0xBBFFFFFFu, 0xCC000000u}));
}

TEST_F(RectDispatch, CopyWithinOneSurfaceInBothDirections) {
    for (bool down : {true, false}) {
        Picture pic(4, 20);
        pic.Fill(5);
        const std::vector<uint32_t> before = pic.pixels;
        const int from = down ? 0 : 5, to = down ? 5 : 0;
        EXPECT_TRUE(CopyRect(pic.surface, 0, to, &pic.surface, PixelRect{0, from, 4, from + 10}, 3));
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 4; ++x) EXPECT_EQ(pic.At(x, to + y), before[(from + y) * 4 + x]) << down << y;
        }
    }
}

TEST_F(RectDispatch, OverlapIsJudgedByAddressesNotByRecords) {
    // Two records over the same pixels, one seeing them from the second row on, and
    // one with another pitch: every mode and every blend reads the source whole.
    for (int mode : {1, 2, 3}) {
        for (int dx : {-1, 0, 1}) {
            for (int dy : {-1, 0, 1}) {
                Picture pic(10, 10);
                pic.Fill(11u * mode);
                const std::vector<uint32_t> ref = pic.pixels;
                PixelSurface alias = pic.surface;  // a second record, same pixels
                EXPECT_TRUE(CopyRect(pic.surface, 2 + dx, 2 + dy, &alias, PixelRect{2, 2, 8, 8}, mode));
                std::vector<uint32_t> expect = ref;  // sources read from ref, written to expect
                for (int y = 0; y < 6; ++y) {
                    for (int x = 0; x < 6; ++x) {
                        const uint32_t s = ref[(2 + y) * 10 + 2 + x];
                        uint32_t& d = expect[(2 + dy + y) * 10 + 2 + dx + x];
                        d = mode == 3   ? s
                            : mode == 1 ? ((s & 0xFFFFFFu) | (d & 0xFF000000u))
                                        : ((d & 0xFFFFFFu) | (s & 0xFF000000u));
                    }
                }
                EXPECT_EQ(pic.pixels, expect) << mode << " " << dx << " " << dy;
            }
        }
    }
    // Another pitch over the same memory (a view of every second row).
    Picture pic(8, 8);
    pic.Fill(77);
    const std::vector<uint32_t> before = pic.pixels;
    PixelSurface everyOther{pic.pixels.data(), 64, 8, 4};
    EXPECT_TRUE(CopyRect(pic.surface, 0, 1, &everyOther, PixelRect{0, 0, 8, 4}, 3));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pic.At(x, 1 + y), before[(2 * y) * 8 + x]) << x << "," << y;
    }
}

TEST_F(RectDispatch, RowCopyShiftedOverItself) {
    uint32_t row[6] = {0x01000001u, 0x02000002u, 0x03000003u, 0x04000004u, 0x05000005u, 0x06000006u};
    BlendRowCopyKeepAlpha(row + 1, row, 5);
    const uint32_t want[6] = {0x01000001u, 0x02000001u, 0x03000002u, 0x04000003u, 0x05000004u, 0x06000005u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row[i], want[i]) << i;
    CopyRowAlpha(row, row + 1, 5);
    const uint32_t want2[6] = {0x02000001u, 0x03000001u, 0x04000002u, 0x05000003u, 0x06000004u, 0x06000005u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row[i], want2[i]) << i;
}

// ---- Property test

struct Scenario {
    int32_t dw, dh, sw, sh;
    int32_t x, y;
    PixelRect rect;
    int32_t op, opacity;
    bool keep;
    bool sameSurface;
};

// Expected picture: destination pixel (X, Y) takes source pixel (X - x + left,
// Y - y + top) when both lie in their surfaces and the source pixel lies in rect.
bool Model(const Scenario& s, const std::vector<uint32_t>& srcPixels, int32_t srcPitchPx,
           std::vector<uint32_t>& dstPixels, int32_t dstPitchPx) {
    const bool validOp = s.op >= 0 && s.op <= 31 && s.op != 13;
    const bool copy = s.op == 0 && s.opacity == 255 && !s.keep;
    if (s.opacity <= 0 || s.opacity > 255 || (!validOp && !copy)) return false;
    bool any = false;
    const std::vector<uint32_t> before = dstPixels;
    for (int64_t Y = 0; Y < s.dh; ++Y) {
        for (int64_t X = 0; X < s.dw; ++X) {
            const int64_t sx = X - s.x + s.rect.left, sy = Y - s.y + s.rect.top;
            if (sx < s.rect.left || sx >= s.rect.right || sy < s.rect.top || sy >= s.rect.bottom) continue;
            if (sx < 0 || sx >= s.sw || sy < 0 || sy >= s.sh) continue;
            any = true;
            const uint32_t sp = srcPixels[sy * srcPitchPx + sx];
            uint32_t& d = dstPixels[Y * dstPitchPx + X];
            d = blend_model::Blend(s.op, s.opacity == 255, s.keep, before[Y * dstPitchPx + X], sp, s.opacity);
        }
    }
    return any;
}

TEST_F(RectDispatch, RandomRectanglesOpsAndOpacitiesMatchTheModel) {
    std::mt19937 rng(20261214u);
    auto uni = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 4000; ++iter) {
        Scenario s;
        s.dw = uni(1, 13);
        s.dh = uni(1, 9);
        s.sameSurface = uni(0, 5) == 0;
        s.sw = s.sameSurface ? s.dw : uni(1, 13);
        s.sh = s.sameSurface ? s.dh : uni(1, 9);
        s.x = uni(-16, 16);
        s.y = uni(-12, 12);
        s.rect = PixelRect{uni(-16, 16), uni(-12, 12), uni(-16, 20), uni(-12, 14)};
        const int r = uni(0, 19);
        s.op = r < 17 ? uni(0, 31) : r == 17 ? 13 : r == 18 ? uni(32, 40) : -uni(1, 3);
        const int q = uni(0, 9);
        s.opacity = q < 4 ? 255 : q == 4 ? 0 : q == 5 ? uni(256, 300) : q == 6 ? -uni(1, 5) : uni(1, 254);
        s.keep = uni(0, 1) == 1;

        const int32_t pad = uni(0, 2);
        Picture dst(s.dw, s.dh, pad);
        dst.Fill(static_cast<uint32_t>(rng()));
        Picture srcPic(s.sw, s.sh, uni(0, 2));
        srcPic.Fill(static_cast<uint32_t>(rng()));
        const Picture& src = s.sameSurface ? dst : srcPic;
        const std::vector<uint32_t> srcSnapshot = src.pixels;

        std::vector<uint32_t> expect = dst.pixels;
        const bool want = Model(s, srcSnapshot, src.surface.pitch / 4, expect, dst.surface.pitch / 4);
        const bool got = BlendRect(dst.surface, s.x, s.y, &src.surface, s.rect, s.op, s.opacity, s.keep);
        ASSERT_EQ(got, want) << "iteration " << iter << " op " << s.op << " opacity " << s.opacity;
        ASSERT_EQ(dst.pixels, expect) << "iteration " << iter << " op " << s.op << " opacity " << s.opacity << " keep "
                                      << s.keep << " same " << s.sameSurface;
    }
}

}  // namespace
