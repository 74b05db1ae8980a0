// Picture information (layers, pattern strips, "%zoom" frames) and the resizes they
// build on: the nine-part stretch and the averaging shrink.
#include <gtest/gtest.h>

#include <climits>

#include "core/engine_factories.h"
#include "core/interface_mng.h"
#include "image/bg_info.h"
#include "image/bg_resize.h"
#include "image/image_factories.h"
#include "image_test_util.h"
#include "storage/cdb_node.h"

using namespace imagetest;

namespace {

// Pixel (x, y) of the numbered test pictures: unique per position, opaque.
uint32_t Numbered(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); }

ref_ptr<IQBg> NumberedBg(int32_t w, int32_t h, bool alpha = true) {
    ref_ptr<IQBg> bg = NewBg(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Px(bg.Get(), x, y) = alpha ? Numbered(x, y) : (Numbered(x, y) & 0xFFFFFF);
    return bg;
}

ref_ptr<IQBg> Held(IQBg* raw) {
    ref_ptr<IQBg> r;
    if (raw) {
        r.Reset(raw);
        raw->Release();
    }
    return r;
}

using BgInfoTest = InfoTreeTest;

TEST_F(BgInfoTest, LayersAndOptions) {
    ref_ptr<IQBg> bg = NumberedBg(100, 60);
    SetInfo(bg.Get(), [](IQCDBNode* t) {
        SetRect(t, "LayerInfo/%btn/0/rect", {1, 2, 3, 4});
        SetRect(t, "LayerInfo/%btn/1/rect", {5, 6});
        SetRect(t, "LayerInfo/%btn/3/rect", {7, 7, 7, 7});
        t->CreateString("LayerInfo/%btn/0/option")->Set("hover");
        t->CreateLong("LayerInfo/%text/0/rect")->Set(9);  // not an array
    });
    QLibBgInfo info(bg.Get());
    EXPECT_EQ(info.GetLayerCount("%btn"), 2);  // 0, 1 and 3: two in a row
    EXPECT_EQ(info.GetLayerCount("%none"), 0);
    EXPECT_EQ(GetBgLayerCount(bg.Get(), "%text"), 1);
    RECT r{-1, -1, -1, -1};
    ASSERT_EQ(info.GetLayerRect("%btn", 0, &r), QLIB_S_OK);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
    ASSERT_EQ(GetBgLayerRect(bg.Get(), "%btn", 1, &r), QLIB_S_OK);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 0);  // missing elements read 0
    EXPECT_EQ(r.bottom, 0);
    RECT keep{11, 12, 13, 14};
    EXPECT_EQ(info.GetLayerRect("%text", 0, &keep), QLIB_E_FAIL);
    EXPECT_EQ(info.GetLayerRect("%btn", 2, &keep), QLIB_E_FAIL);
    EXPECT_EQ(keep.left, 11);
    EXPECT_STREQ(info.GetLayerOption("%btn", 0), "hover");
    EXPECT_STREQ(info.GetLayerOption("%btn", 1), "");  // created empty
    EXPECT_EQ(info.GetLayerOption("%btn", 2), nullptr);

    // Without a tree.
    ref_ptr<IQBg> plain = NumberedBg(10, 10);
    QLibBgInfo none(plain.Get());
    EXPECT_EQ(none.GetLayerCount("%btn"), 0);
    EXPECT_EQ(none.GetLayerRect("%btn", 0, &keep), QLIB_E_FAIL);
    EXPECT_EQ(none.GetLayerOption("%btn", 0), nullptr);
    EXPECT_EQ(none.GetPatternCount(), 1);
    none.GetPatternRect(3, &r);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    IQBg* out = nullptr;
    EXPECT_EQ(BuildZoomLayerBg(plain.Get(), nullptr, 20, 20, &out), QLIB_E_FAIL);
    EXPECT_FALSE(CreateZoomBg(plain.Get(), nullptr, 20, 20));
}

TEST_F(BgInfoTest, PatternFrames) {
    ref_ptr<IQBg> bg = NumberedBg(256, 32);
    SetInfo(bg.Get(), [](IQCDBNode* t) {
        t->CreateLong("PgxInfo/width")->Set(64);
        t->CreateLong("PgxInfo/height")->Set(32);
        t->CreateLong("PgxInfo/num")->Set(4);
    });
    QLibBgInfo info(bg.Get());
    EXPECT_EQ(info.GetPatternCount(), 4);
    struct Case {
        int32_t index;
        RECT want;
    } cases[] = {
        {2, {128, 0, 192, 32}},
        {9, {192, 0, 256, 32}},
        {-3, {0, 0, 64, 32}},  // held to the first frame
        {INT32_MIN, {0, 0, 64, 32}},
    };
    for (const Case& c : cases) {
        RECT r{};
        EXPECT_EQ(info.GetPatternRect(c.index, &r), QLIB_S_OK);
        EXPECT_EQ(r.left, c.want.left) << c.index;
        EXPECT_EQ(r.right, c.want.right) << c.index;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.index;
    }

    // Frames larger than the picture are cut to it.
    ref_ptr<IQBg> small = NumberedBg(100, 20);
    SetInfo(small.Get(), [](IQCDBNode* t) {
        t->CreateLong("PgxInfo/width")->Set(64);
        t->CreateLong("PgxInfo/height")->Set(500);
        t->CreateLong("PgxInfo/num")->Set(3);
    });
    QLibBgInfo cut(small.Get());
    RECT r{};
    cut.GetPatternRect(1, &r);
    EXPECT_EQ(r.left, 64);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 20);
    cut.GetPatternRect(2, &r);  // wholly outside
    EXPECT_EQ(r.right - r.left, 0);

    // num 0: one frame, the whole picture; reading it created the item.
    ref_ptr<IQBg> single = NumberedBg(30, 10);
    SetInfo(single.Get(), [](IQCDBNode* t) { t->CreateLong("PgxInfo/width")->Set(5); });
    QLibBgInfo one(single.Get());
    EXPECT_EQ(one.GetPatternCount(), 1);
    one.GetPatternRect(0, &r);
    EXPECT_EQ(r.right, 30);
    IQCDBData* num = single->GetInfoNode()->GetData("PgxInfo/num");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(static_cast<IQCDBDataLong*>(num)->Get(), 0);
}

TEST(ZoomOption, Split) {
    struct Case {
        const char* option;
        bool edges, centre;
    } cases[] = {
        {"false;false", false, false},
        {"FALSE;other", false, true},
        {"other;false", true, false},
        {"false", false, true},
        {";false", true, true},
        {"", true, true},
        {"false;  False  tail", false, false},
        {"false;", false, true},
        {"falsey;false", true, false},
    };
    for (const Case& c : cases) {
        ZoomOption z = ParseZoomOption(c.option);
        EXPECT_EQ(z.edgesStretched, c.edges) << c.option;
        EXPECT_EQ(z.centreStretched, c.centre) << c.option;
    }
    // Parts of any length are compared whole, never cut into a fixed buffer.
    std::string longPart(5000, 'x');
    ZoomOption z = ParseZoomOption(longPart + ";false");
    EXPECT_TRUE(z.edgesStretched);
    EXPECT_FALSE(z.centreStretched);
}

TEST_F(BgInfoTest, ZoomBordersComeFromTheFrame) {
    // 100 x 60 without PgxInfo sizes, "%zoom" rect {10, 8, 90, 52}: borders 10, 8, 10, 8.
    ref_ptr<IQBg> bg = NumberedBg(100, 60);
    SetInfo(bg.Get(), [](IQCDBNode* t) { SetRect(t, "LayerInfo/%zoom/0/rect", {10, 8, 90, 52}); });
    ref_ptr<IQBg> out = CreateZoomBg(bg.Get(), nullptr, 130, 70);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetSizePtr()->cx, 130);
    EXPECT_TRUE(out->HasAlpha());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(Px(out.Get(), x, y), Numbered(x, y));
            EXPECT_EQ(Px(out.Get(), 120 + x, 62 + y), Numbered(90 + x, 52 + y));
        }
    // The centre is stretched: its first pixel is source (10, 8).
    EXPECT_EQ(Px(out.Get(), 10, 8), Numbered(10, 8));

    // Hostile rects: borders beyond the picture are held to it, nothing reads outside.
    ref_ptr<IQBg> hostile = NumberedBg(20, 20);
    SetInfo(hostile.Get(), [](IQCDBNode* t) {
        SetRect(t, "LayerInfo/%zoom/0/rect", {-500, 900, INT32_MIN, INT32_MAX});
        t->CreateLong("PgxInfo/width")->Set(INT32_MAX);
        t->CreateString("LayerInfo/%zoom/0/option")->Set("false;false");
    });
    RECT outside{-50, -50, 5000, 5000};
    ref_ptr<IQBg> h = CreateZoomBg(hostile.Get(), &outside, 33, 17);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->GetSizePtr()->cx, 33);
}

TEST_F(BgInfoTest, NoZoomRectStretchesTheWhole) {
    ref_ptr<IQBg> bg = NumberedBg(4, 4);
    SetInfo(bg.Get(), [](IQCDBNode* t) { t->CreateLong("PgxInfo/num")->Set(1); });
    ref_ptr<IQBg> out = CreateZoomBg(bg.Get(), nullptr, 8, 8);
    ASSERT_TRUE(out);
    EXPECT_EQ(Px(out.Get(), 0, 0), Numbered(0, 0));
    EXPECT_EQ(Px(out.Get(), 7, 7), Numbered(3, 3));
    EXPECT_EQ(Px(out.Get(), 2, 5), Numbered(1, 2));
}

class ResizeTest : public BgInfoTest {};

TEST_F(ResizeTest, NinePartStretch) {
    ref_ptr<IQBg> src = NumberedBg(30, 30);
    IQBg* raw = nullptr;
    ASSERT_EQ(StretchBorderedBg(src.Get(), nullptr, 50, 40, 10, 10, 10, 10, true, true, &raw), QLIB_S_OK);
    ref_ptr<IQBg> out = Held(raw);
    // Corners unchanged.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(Px(out.Get(), x, y), Numbered(x, y));
            EXPECT_EQ(Px(out.Get(), 40 + x, 30 + y), Numbered(20 + x, 20 + y));
        }
    // Top edge: the source's 10 middle columns over 30 (three pixels each).
    for (int x = 10; x < 40; ++x) EXPECT_EQ(Px(out.Get(), x, 0), Numbered(10 + (x - 10) / 3, 0)) << x;
    // Centre: 10 x 10 over 30 x 20.
    EXPECT_EQ(Px(out.Get(), 39, 29), Numbered(19, 19));
    EXPECT_EQ(Px(out.Get(), 10, 10), Numbered(10, 10));
}

TEST_F(ResizeTest, NinePartTiles) {
    ref_ptr<IQBg> src = NumberedBg(30, 30);
    IQBg* raw = nullptr;
    ASSERT_EQ(StretchBorderedBg(src.Get(), nullptr, 55, 45, 10, 10, 10, 10, false, false, &raw), QLIB_S_OK);
    ref_ptr<IQBg> out = Held(raw);
    // Top edge tiles at x = 10, 20, 30, the last cut at the area's right (45).
    for (int x = 10; x < 45; ++x) EXPECT_EQ(Px(out.Get(), x, 3), Numbered(10 + (x - 10) % 10, 3)) << x;
    EXPECT_EQ(Px(out.Get(), 45, 3), Numbered(20, 3));  // the top-right corner
    // Centre tiles in both directions.
    EXPECT_EQ(Px(out.Get(), 27, 33), Numbered(17, 13));
    // Borders whose sum is the width: no tile width, top edge and centre not drawn.
    ASSERT_EQ(StretchBorderedBg(src.Get(), nullptr, 60, 60, 15, 10, 15, 10, false, false, &raw), QLIB_S_OK);
    out = Held(raw);
    EXPECT_EQ(Px(out.Get(), 30, 5), 0u);
    EXPECT_EQ(Px(out.Get(), 30, 30), 0u);
    EXPECT_EQ(Px(out.Get(), 5, 30), Numbered(5, 10));  // the left edge is tiled
}

TEST_F(ResizeTest, StretchRefusesWhatItCannotBuild) {
    ref_ptr<IQBg> src = NumberedBg(8, 8);
    IQBg* out = reinterpret_cast<IQBg*>(0x1);
    EXPECT_LT(StretchBorderedBg(src.Get(), nullptr, 0, 5, 1, 1, 1, 1, true, true, &out), 0);
    EXPECT_LT(StretchBorderedBg(src.Get(), nullptr, 5, -1, 1, 1, 1, 1, true, true, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<IQBg*>(0x1));
    // Borders wider than the destination and negative ones: no reads outside, no failure.
    IQBg* raw = nullptr;
    ASSERT_EQ(StretchBorderedBg(src.Get(), nullptr, 4, 4, 7, 7, 7, 7, true, true, &raw), QLIB_S_OK);
    Held(raw);
    ASSERT_EQ(StretchBorderedBg(src.Get(), nullptr, 12, 12, -3, -3, 100, 100, false, true, &raw), QLIB_S_OK);
    Held(raw);
}

TEST_F(ResizeTest, AveragingShrink) {
    ref_ptr<IQBg> src = NewBg(4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Px(src.Get(), x, y) = (x == 1 && y == 1) ? 0xFFFFFFFFu : 0xFF000000u;
    const SIZE half{2, 2};
    IQBg* raw = nullptr;
    ASSERT_EQ(ShrinkBgAverage(src.Get(), &half, &raw), QLIB_S_OK);
    ref_ptr<IQBg> out = Held(raw);
    EXPECT_TRUE(out->HasAlpha());
    EXPECT_EQ(Px(out.Get(), 0, 0), 0xFF3F3F3Fu);  // 255 / 4 = 63
    EXPECT_EQ(Px(out.Get(), 1, 1), 0xFF000000u);

    // 3 x 1 to 2 x 1: columns {0} and {1, 2}; without alpha the byte is 0.
    ref_ptr<IQBg> row = NewBg(3, 1, false);
    Px(row.Get(), 0, 0) = 10;
    Px(row.Get(), 1, 0) = 20;
    Px(row.Get(), 2, 0) = 0xFF000031u;
    const SIZE two{2, 1};
    ASSERT_EQ(ShrinkBgAverage(row.Get(), &two, &raw), QLIB_S_OK);
    out = Held(raw);
    EXPECT_EQ(Px(out.Get(), 0, 0), 10u);
    EXPECT_EQ(Px(out.Get(), 1, 0), 34u);  // (20 + 49) / 2, alpha byte 0

    // Enlarging copies whole source pixels, alpha included.
    ref_ptr<IQBg> tiny = NumberedBg(2, 2);
    const SIZE four{4, 4};
    ASSERT_EQ(ShrinkBgAverage(tiny.Get(), &four, &raw), QLIB_S_OK);
    out = Held(raw);
    EXPECT_EQ(Px(out.Get(), 1, 0), Numbered(0, 0));
    EXPECT_EQ(Px(out.Get(), 2, 3), Numbered(1, 1));

    // A source without pixels or a size that is not positive fails; out untouched.
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    IQBg* keep = nullptr;
    EXPECT_LT(ShrinkBgAverage(empty.Get(), &two, &keep), 0);
    const SIZE zero{0, 3};
    EXPECT_LT(ShrinkBgAverage(tiny.Get(), &zero, &keep), 0);
    EXPECT_EQ(keep, nullptr);
}

}  // namespace
