// IQBg::FillRect, IQBg::FillQuad and IQBg::FillAlpha.
#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "image_test_util.h"

using namespace imagetest;

namespace {

// One fill of a single pixel, run through both FillRect and FillQuad. d is the pixel beforehand.
// The two results are kept apart because an opaque mode 0 fill of a picture without alpha sets the
// top byte to 0 in FillRect, while FillQuad keeps the old one.
struct FillCase {
    const char* name;
    bool alpha;
    int32_t mode;
    uint8_t opacity;
    uint32_t colour, d;
    uint32_t rectResult, quadResult;  // the pixel after FillRect / FillQuad
    HRESULT result;
};

TEST(Fill, PixelOperations) {
    // In "add at 128" the colour 0x00FF10 has blue 16, green 255 and red 0; at half strength blue
    // becomes 10 + 8 = 18, green 128, and red stays 200. The last two rows fix the order of the
    // checks: mode 14 without alpha fails at opacity 255, yet succeeds at opacity 0, with the
    // pixel unchanged both times.
    const FillCase cases[] = {
        {"opaque colour, top byte ignored", false, 0, 255, 0xFF123456u, Pixel(1, 2, 3, 4), Pixel(0x56, 0x34, 0x12, 0),
         Pixel(0x56, 0x34, 0x12, 4), 0},
        {"opaque colour with alpha", true, 0, 255, 0xFF123456u, Pixel(1, 2, 3, 4), Pixel(0x56, 0x34, 0x12, 255),
         Pixel(0x56, 0x34, 0x12, 255), 0},
        {"white at 128 over transparent", true, 9, 128, 0xFFFFFF, Pixel(1, 2, 3, 0), Pixel(255, 255, 255, 128),
         Pixel(255, 255, 255, 128), 0},
        {"white at 128 over opaque black", true, 14, 128, 0xFFFFFF, Pixel(0, 0, 0, 255), Pixel(128, 128, 128, 255),
         Pixel(128, 128, 128, 255), 0},
        {"mix at 128", false, 2, 128, 0xFFFFFF, Pixel(0, 0, 0, 7), Pixel(128, 128, 128, 7), Pixel(128, 128, 128, 7), 0},
        {"add white at 255", false, 1, 255, 0xFFFFFF, Pixel(10, 0, 200, 7), Pixel(255, 255, 255, 7),
         Pixel(255, 255, 255, 7), 0},
        {"add at 128", false, 1, 128, 0x00FF10, Pixel(10, 0, 200, 7), Pixel(18, 128, 200, 7), Pixel(18, 128, 200, 7), 0},
        {"mode 14 without alpha", false, 14, 255, 0xFFFFFF, Pixel(1, 2, 3, 4), Pixel(1, 2, 3, 4), Pixel(1, 2, 3, 4),
         QLIB_E_FAIL},
        {"opacity 0", false, 14, 0, 0xFFFFFF, Pixel(1, 2, 3, 4), Pixel(1, 2, 3, 4), Pixel(1, 2, 3, 4), 0},
    };
    // Corners go row by row (top left, top right, bottom left, bottom right), not around the
    // outline. This quad covers exactly the one pixel.
    const POINT square[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const FillCase& c : cases) {
        ref_ptr<IQBg> a = NewBg(1, 1, c.alpha), b = NewBg(1, 1, c.alpha);
        Px(a.Get(), 0, 0) = c.d;
        Px(b.Get(), 0, 0) = c.d;
        EXPECT_EQ(a->FillRect(c.colour, c.opacity, nullptr, nullptr, c.mode), c.result) << c.name;
        EXPECT_EQ(b->FillQuad(square, c.colour, c.opacity, nullptr, c.mode), c.result) << c.name;
        EXPECT_EQ(Px(a.Get(), 0, 0), c.rectResult) << c.name;
        EXPECT_EQ(Px(b.Get(), 0, 0), c.quadResult) << c.name;
    }
}

TEST(FillRect, AreaIsPictureClipAndRect) {
    ref_ptr<IQBg> bg = NewBg(8, 6, false);
    RECT empty{5, 5, 5, 10};
    EXPECT_EQ(bg->FillRect(0xFFFFFF, 255, &empty, nullptr, 0), QLIB_S_OK);
    EXPECT_EQ(Snapshot(bg.Get()), std::vector<uint32_t>(48, 0));
    // Right and bottom edges are exclusive. In the 8 x 6 picture these two leave columns 3 to 5 of
    // rows 2 and 3, six pixels in all.
    RECT rect{-10, 2, 100, 100}, clip{3, -5, 6, 4};
    EXPECT_EQ(bg->FillRect(0x0000FF, 255, &rect, &clip, 0), QLIB_S_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Px(bg.Get(), x, y), (x >= 3 && x < 6 && y >= 2 && y < 4) ? 0xFFu : 0u) << x << "," << y;
    EXPECT_EQ(bg->FillRect(0x00FF00, 255, nullptr, nullptr, 0), QLIB_S_OK);
    EXPECT_EQ(Snapshot(bg.Get()), std::vector<uint32_t>(48, 0xFF00));
}

TEST(FillQuad, CoverageMatchesFillRect) {
    // The pictures are larger than the 10 x 10 shapes, so a fill that ran one pixel too far would
    // show in the margin.
    ref_ptr<IQBg> a = NewBg(12, 12, false), b = NewBg(12, 12, false);
    const POINT square[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const RECT r{0, 0, 10, 10};
    a->FillQuad(square, 0xFF, 255, nullptr, 0);
    b->FillRect(0xFF, 255, &r, nullptr, 0);
    EXPECT_EQ(Snapshot(a.Get()), Snapshot(b.Get()));
    ref_ptr<IQBg> c = NewBg(12, 12, false);
    // The expected rows match the diamond's width at each row's lower edge: at y = 1 it spans 4 to
    // 6, giving columns 4 and 5 in row 0; at y = 5 it spans 0 to 10; at y = 10 it is a point, so
    // row 9 is empty.
    const POINT diamond[4] = {{5, 0}, {10, 5}, {0, 5}, {5, 10}};
    c->FillQuad(diamond, 0xFF, 255, nullptr, 0);
    auto row = [&](int y) {
        std::string s;
        for (int x = 0; x < 12; ++x) s += Px(c.Get(), x, y) ? '#' : '.';
        return s;
    };
    EXPECT_EQ(row(0), "....##......");
    EXPECT_EQ(row(4), "##########..");
    EXPECT_EQ(row(8), "....##......");
    EXPECT_EQ(row(9), "............");
}

TEST(FillAlpha, ThroughTheMaskAlpha) {
    ref_ptr<IQBg> dst = NewBg(3, 1, false), mask = NewBg(3, 1, true);
    Px(mask.Get(), 0, 0) = 0xFF000000u;  // full coverage
    Px(mask.Get(), 1, 0) = 0x00FFFFFFu;  // none: colour kept, alpha cleared
    Px(mask.Get(), 2, 0) = 0x80000000u;
    Px(dst.Get(), 0, 0) = Pixel(0, 255, 0, 9);
    Px(dst.Get(), 1, 0) = Pixel(1, 2, 3, 9);
    Px(dst.Get(), 2, 0) = Pixel(0, 0, 0, 9);
    // The green 255 of the first pixel keeps 255 * 2 >> 8 = 1. The top byte drops from 9 to 0 in
    // all three pixels, even where the mask covers nothing.
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 0, 0, 0xFF0000FFu, 255, nullptr, nullptr, nullptr), QLIB_S_OK);
    // t = min(254, hi(a * o)): 255 over 0 gives 253, and 2/256 of the destination stays.
    EXPECT_EQ(Px(dst.Get(), 0, 0), Pixel(253, 1, 0, 0));
    EXPECT_EQ(Px(dst.Get(), 1, 0), Pixel(1, 2, 3, 0));
    // t is 127 here, so blue becomes 255 * 127 >> 8 = 126; the black destination adds nothing.
    const uint32_t t = (128u * 255) >> 8;
    EXPECT_EQ(Px(dst.Get(), 2, 0), Pixel((255 * t) >> 8, 0, 0, 0));
}

TEST(FillAlpha, MaskWithoutAlpha) {
    ref_ptr<IQBg> dst = NewBg(6, 6, false), mask = NewBg(2, 3, false);
    // A mask without alpha counts as full coverage over its 2 x 3 area and writes the colour
    // exactly: blue is 255, not the 253 that an alpha of 255 gives.
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 1, 2, 0x0000FF, 255, nullptr, nullptr, nullptr), QLIB_S_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Px(dst.Get(), x, y), (x >= 1 && x < 3 && y >= 2 && y < 5) ? 0xFFu : 0u) << x << "," << y;
    // The given size replaces the mask's own, so the single pixel at (5, 5) is the whole area.
    SIZE size{1, 1};
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 5, 5, 0x00FF00, 255, nullptr, &size, nullptr), QLIB_S_OK);
    EXPECT_EQ(Px(dst.Get(), 5, 5), 0xFF00u);

    QLibErrorChannel().SetEnabled(false);
    // With this tag the mask is refused, and the destination must stay as it was. The checks up to
    // SetEnabled(true) are EXPECTs, so a failed one still lets the error channel be switched back
    // on.
    mask->SetTag(3);
    auto before = Snapshot(dst.Get());
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 0, 0, 0x0000FF, 255, nullptr, nullptr, nullptr), QLIB_E_FAIL);
    EXPECT_EQ(Snapshot(dst.Get()), before);
    QLibErrorChannel().SetEnabled(true);
    EXPECT_EQ(dst->FillAlpha(nullptr, 0, 0, 0, 255, nullptr, nullptr, nullptr), QLIB_E_FAIL);
}

// Random fills and mask fills with rectangles outside the picture: only the pixels
// inside picture, clip and rectangle change.
TEST(FillProperty, RandomRectanglesStayInside) {
    std::mt19937 rng(3);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    // Right may fall left of left, and bottom above top. Such a rectangle contains no pixel in the
    // test below, so nothing may change.
    auto rect = [&]() { return RECT{uni(-20, 20), uni(-20, 20), uni(-20, 30), uni(-20, 30)}; };
    for (int iter = 0; iter < 3000; ++iter) {
        const bool alpha = uni(0, 1) == 1;
        ref_ptr<IQBg> bg = NewBg(uni(1, 12), uni(1, 12), alpha), mask = NewBg(uni(1, 9), uni(1, 9), true);
        FillRandom(bg.Get(), rng);
        FillRandom(mask.Get(), rng);
        int32_t w = 0, h = 0;
        bg->GetSize(&w, &h);
        const RECT r = rect(), k = rect();
        const bool useMask = uni(0, 2) == 0;
        // Taken before SetAlpha(false), so in mask runs on a picture that had alpha the comparison
        // has to drop the top byte of the old pixels.
        const auto before = Snapshot(bg.Get());
        if (useMask) {
            SIZE size{uni(-2, 20), uni(-2, 20)};
            const RECT mr = rect();
            bg->SetAlpha(false);
            bg->FillAlpha(mask.Get(), uni(-15, 15), uni(-15, 15), 0x123456, uint8_t(uni(0, 255)),
                          uni(0, 1) ? &mr : nullptr, uni(0, 1) ? &size : nullptr, &k);
        } else {
            bg->FillRect(0x123456, uint8_t(uni(1, 255)), &r, &k, uni(0, 2));
        }
        const auto after = Snapshot(bg.Get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inClip = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
                // Mask runs are held to the clip alone; the mask's rectangle, position and size
                // are not modelled. The check is one-sided: a pixel inside both areas may change
                // or keep its value.
                const bool inRect = useMask || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                const uint32_t b = before[size_t(y * w + x)];
                if (!inClip || !inRect) {
                    ASSERT_EQ(after[size_t(y * w + x)], useMask && alpha ? (b & 0xFFFFFFu) : b) << iter;
                }
            }
    }
}

}  // namespace
