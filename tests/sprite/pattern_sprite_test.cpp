// Pattern sprites: the frame table, the frame rectangles from picture information, the
// nine-part redraw, and what they draw through the root job.
#include <gtest/gtest.h>

#include <climits>

#include "image/bg_info.h"
#include "image/image_test_util.h"
#include "sprite/pattern_sprite.h"
#include "storage/cdb_node.h"
#include "widget_fixture.h"

using imagetest::SetInfo;
using imagetest::SetRect;

namespace {

// Builds small pictures in memory, gives them information trees, and checks what PatternLayout,
// QLibSpritePattern and QLibSpritePatternEx make of them. The layout tests call Build directly and
// compare its frame table, its parts rectangle and its list of frame rectangles. The drawing tests
// attach a sprite to the root job, run Frame() and read screen pixels with At(), so a state name
// or size has to be set before the frame that should show it. The last test checks the block
// averaging of ShrinkBgArea on hand-computed pixels.
ref_ptr<IQBg> NewPicture(int32_t w, int32_t h, bool alpha = true) {
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    EXPECT_EQ(bg->Create(w, h, alpha, false), QLIB_S_OK);
    return bg;
}

// The values go into the tree unchecked, which lets a test claim a strip larger than its picture.
void SetStrip(IQCDBNode* tree, int32_t width, int32_t height, int32_t count) {
    tree->CreateLong("PgxInfo/width")->Set(width);
    tree->CreateLong("PgxInfo/height")->Set(height);
    tree->CreateLong("PgxInfo/num")->Set(count);
}

// A strip of four 64 x 32 frames, frame i filled with colour i, with a "%parts" layer
// {8, 4, 56, 28}.
const uint32_t kFrameColours[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
// Frame 2, for example, fills x 128 to 192, and its parts area is x 136 to 184. A wrong frame
// index therefore shows up as a wrong colour.
ref_ptr<IQBg> StripPicture() {
    ref_ptr<IQBg> bg = NewPicture(256, 32);
    for (int i = 0; i < 4; ++i) {
        const RECT r{64 * i, 0, 64 * (i + 1), 32};
        bg->Fill(kFrameColours[i], &r);
    }
    SetInfo(bg.Get(), [](IQCDBNode* t) {
        SetStrip(t, 64, 32, 4);
        SetRect(t, "LayerInfo/%parts/0/rect", {8, 4, 56, 28});
    });
    return bg;
}

// Pictures with information trees need the interface manager.
using PatternPictures = SpriteFixture;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A negative entry falls back by position: entry 1 takes entry 0, later even entries take entry 0
// and later odd ones entry 1. In {2, 3, 1, -1, -1, 5}, entry 3 becomes 3 and entry 4 becomes 2,
// not the 1 of entry 2. If entry 0 is negative too, the -1 stays.
TEST_F(PatternPictures, FrameTableFallsBackToOffAndOn) {
    struct Case {
        int32_t given[6];
        int32_t expected[6];
    };
    const Case cases[] = {
        {{0, 1, -1, -1, -1, -1}, {0, 1, 0, 1, 0, 1}},
        {{0, -1, -1, -1, 3, -1}, {0, 0, 0, 0, 3, 0}},
        {{2, 3, 1, -1, -1, 5}, {2, 3, 1, 3, 2, 5}},
        {{-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        PatternLayout layout;
        // The table is resolved even without a picture.
        layout.Build(nullptr, 0, c.given);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(layout.frames[i], c.expected[i]) << i;
    }
}

// The order of the names does not matter, and "disable" wins over "focus". Without "on" or "off"
// there is no frame, so the answer is -1.
TEST_F(PatternPictures, StateNamesChooseTheFrame) {
    PatternLayout layout;
    const int32_t frames[6] = {10, 11, 12, 13, 14, 15};
    layout.Build(nullptr, 0, frames);
    ref_ptr<QLibSpriteParts> names(new QLibSpriteParts);
    struct Case {
        const char* names;
        int32_t frame;
    };
    for (const Case& c :
         {Case{"off", 10}, Case{"on", 11}, Case{"off|focus", 12}, Case{"focus|on", 13}, Case{"disable|off|focus", 14},
          Case{"on|disable|focus", 15}, Case{"focus", -1}, Case{"", -1}}) {
        // One parts object serves all cases, so each call has to replace the earlier names;
        // otherwise the last two cases would still find "on" or "off".
        names->SetParts(c.names);
        EXPECT_EQ(layout.Choose(names.Get()), c.frame) << c.names;
    }
}

TEST_F(PatternPictures, FrameRectanglesFollowThePartsLayerAlongTheStrip) {
    ref_ptr<IQBg> bg = StripPicture();
    PatternLayout layout;
    layout.Build(bg.Get(), 0, nullptr);
    ASSERT_EQ(layout.rects.size(), 4u);
    EXPECT_TRUE(SameRect(layout.parts, RECT{8, 4, 56, 28}));
    // Frame 2 starts at 2 x 64 = 128, so the parts edges 8 and 56 move to 136 and 184.
    EXPECT_TRUE(SameRect(layout.rects[2], RECT{136, 4, 184, 28}));
    // Without "%parts": frame 0 of the strip; without a strip: the whole picture.
    ref_ptr<IQBg> strip = NewPicture(90, 20);
    SetInfo(strip.Get(), [](IQCDBNode* t) { SetStrip(t, 30, 20, 3); });
    layout.Build(strip.Get(), 0, nullptr);
    ASSERT_EQ(layout.rects.size(), 3u);
    EXPECT_TRUE(SameRect(layout.rects[1], RECT{30, 0, 60, 20}));
    ref_ptr<IQBg> plain = NewPicture(50, 40);
    // The layout is used again, so Build must drop the three rectangles of the strip before it.
    layout.Build(plain.Get(), 0, nullptr);
    ASSERT_EQ(layout.rects.size(), 1u);
    EXPECT_TRUE(SameRect(layout.rects[0], RECT{0, 0, 50, 40}));
}

// The parts rectangle is clipped to the 100 x 20 picture, not to the 50-pixel frame, so its right
// edge stays 70. Shifted by one frame it would end at 120 and is cut to 100. Only 100 / 50 = 2
// frames are kept, whatever the count claims.
TEST_F(PatternPictures, RectanglesFromPictureInformationStayInsideThePicture) {
    ref_ptr<IQBg> bg = NewPicture(100, 20);
    SetInfo(bg.Get(), [](IQCDBNode* t) {
        SetStrip(t, 50, 20, 1000000000);  // far more frames than the picture holds
        SetRect(t, "LayerInfo/%parts/0/rect", {-30, -5, 70, 500});
    });
    PatternLayout layout;
    const int32_t frames[6] = {0, 7, INT32_MAX, -1, -1, -1};
    layout.Build(bg.Get(), 0, frames);
    EXPECT_TRUE(SameRect(layout.parts, RECT{0, 0, 70, 20}));
    ASSERT_EQ(layout.rects.size(), 2u);
    EXPECT_TRUE(SameRect(layout.rects[1], RECT{50, 0, 100, 20}));
    // Indices past the last frame show the last one.
    EXPECT_EQ(layout.FrameRect(1), &layout.rects[1]);
    // FrameRect returns the address of the stored rectangle, so these checks compare pointers. The
    // -1 that Choose gives for "no state" yields null.
    EXPECT_EQ(layout.FrameRect(2), &layout.rects[1]);
    EXPECT_EQ(layout.FrameRect(-1), nullptr);
}

TEST_F(PatternPictures, ReadingTheInformationAddsNothingToIt) {
    ref_ptr<IQBg> bg = NewPicture(40, 20);
    SetInfo(bg.Get(), [](IQCDBNode* t) { SetRect(t, "LayerInfo/%zoom/0/rect", {4, 4, 36, 16}); });
    ref_ptr<QLibSpritePatternEx> pattern(new QLibSpritePatternEx(bg.Get(), 0, nullptr, false));
    IQCDBNode* tree = bg->GetInfoNode();
    // The constructor has looked for strip, parts and option values that this tree lacks. A lookup
    // that created missing nodes would leave them behind here.
    EXPECT_EQ(tree->GetData("PgxInfo/num"), nullptr);
    EXPECT_EQ(tree->GetData("PgxInfo/width"), nullptr);
    EXPECT_EQ(tree->GetData("LayerInfo/%zoom/0/option"), nullptr);
    EXPECT_EQ(tree->FindNode("LayerInfo/%parts"), nullptr);
}

// Borders are the gaps between parts and zoom: 16 - 8 = 8 on the left, 56 - 48 = 8 on the right, 8
// - 4 = 4 above and 28 - 24 = 4 below. In the option, the first field controls the edges and the
// second the centre; only "false" switches one off here.
TEST_F(PatternPictures, ZoomLayerGivesTheBordersAndModes) {
    struct Case {
        const char* option;
        bool edges, centre;
    };
    for (const Case& c : {Case{nullptr, true, true}, Case{"false;abc", false, true}, Case{"x;false", true, false},
                          Case{"false;false", false, false}}) {
        ref_ptr<IQBg> bg = StripPicture();
        SetInfo(bg.Get(), [&](IQCDBNode* t) {
            SetStrip(t, 64, 32, 4);
            SetRect(t, "LayerInfo/%parts/0/rect", {8, 4, 56, 28});
            SetRect(t, "LayerInfo/%zoom/0/rect", {0, 0, 64, 32});  // not inside the parts: skipped
            SetRect(t, "LayerInfo/%zoom/1/rect", {16, 8, 48, 24});
            // The option belongs to entry 1, the entry whose rectangle is used, because entry 0 is
            // skipped.
            if (c.option) t->CreateString("LayerInfo/%zoom/1/option")->Set(c.option);
        });
        ref_ptr<QLibSpritePatternEx> pattern(new QLibSpritePatternEx(bg.Get(), 0, nullptr, false));
        const int32_t* b = pattern->GetBorders();
        EXPECT_EQ(b[0], 8);
        EXPECT_EQ(b[1], 4);
        EXPECT_EQ(b[2], 8);
        EXPECT_EQ(b[3], 4);
        EXPECT_EQ(pattern->GetStretchEdges(), c.edges) << (c.option ? c.option : "none");
        EXPECT_EQ(pattern->GetStretchCentre(), c.centre) << (c.option ? c.option : "none");
    }
}

using PatternDrawTest = WidgetFrameTest;

TEST_F(PatternDrawTest, ShowsTheFrameOfItsStateNames) {
    ref_ptr<IQBg> bg = StripPicture();
    const int32_t frames[6] = {0, 1, 2, 3, -1, -1};
    ref_ptr<QLibSpritePattern> pattern(new QLibSpritePattern(bg.Get(), 0, frames));
    int32_t w = 0, h = 0;
    pattern->GetSize(&w, &h);
    // The size is that of the parts area, 56 - 8 by 28 - 4, not the 64 x 32 frame.
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 24);
    pattern->SetPosition(10, 10, 0);
    root->AddChild(pattern.Get(), 1);
    pattern->SetParts("off");
    Frame();
    EXPECT_EQ(At(10, 10), kFrameColours[0] & 0xFFFFFF);
    // The last covered pixel is 10 + 48 - 1 = 57 across and 10 + 24 - 1 = 33 down. The mask
    // removes the alpha byte from the expected colour.
    EXPECT_EQ(At(57, 33), kFrameColours[0] & 0xFFFFFF);
    EXPECT_EQ(At(58, 33), 0u);
    pattern->SetParts("on|focus");
    Frame();
    EXPECT_EQ(At(30, 20), kFrameColours[3] & 0xFFFFFF);
    pattern->SetParts("disable|on");  // disabled while on falls back to on
    Frame();
    EXPECT_EQ(At(30, 20), kFrameColours[1] & 0xFFFFFF);
    pattern->SetParts("nothing");  // no state: the last frame stays
    Frame();
    EXPECT_EQ(At(30, 20), kFrameColours[1] & 0xFFFFFF);
}

TEST_F(PatternDrawTest, RedrawnFrameFollowsTheSizeAndKeepsItsBorders) {
    // One 24 x 24 frame: a 4-pixel red border around a green middle, "%zoom" the middle.
    ref_ptr<IQBg> bg = NewPicture(24, 24);
    bg->Fill(0xFFFF0000u, nullptr);
    const RECT middle{4, 4, 20, 20};
    bg->Fill(0xFF00FF00u, &middle);
    SetInfo(bg.Get(), [](IQCDBNode* t) { SetRect(t, "LayerInfo/%zoom/0/rect", {4, 4, 20, 20}); });
    const int32_t frames[6] = {0, -1, -1, -1, -1, -1};
    ref_ptr<QLibSpritePatternEx> pattern(new QLibSpritePatternEx(bg.Get(), 0, frames, false));
    pattern->SetParts("off");
    root->AddChild(pattern.Get(), 1);
    struct Size {
        int32_t w, h;
    };
    // The width 9 is the tight case: two 4-pixel borders leave a middle one pixel wide, so x = 4
    // is both its first and its last column.
    for (const Size s : {Size{24, 24}, Size{100, 30}, Size{9, 60}}) {
        pattern->SetSize(s.w, s.h);
        Frame();
        IQBg* frame = pattern->GetFramePicture();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetSizePtr()->cx, s.w);
        EXPECT_EQ(frame->GetSizePtr()->cy, s.h);
        // Corners and borders keep their 4 pixels; the middle is stretched.
        EXPECT_EQ(At(0, 0), 0xFF0000u) << s.w;
        EXPECT_EQ(At(s.w - 1, s.h - 1), 0xFF0000u) << s.w;
        EXPECT_EQ(At(3, s.h / 2), 0xFF0000u) << s.w;
        EXPECT_EQ(At(s.w - 4, s.h / 2), 0xFF0000u) << s.w;
        EXPECT_EQ(At(s.w / 2, 3), 0xFF0000u) << s.w;
        EXPECT_EQ(At(4, 4), 0x00FF00u) << s.w;
        EXPECT_EQ(At(s.w - 5, s.h - 5), 0x00FF00u) << s.w;
        EXPECT_EQ(At(s.w, s.h / 2), 0u) << s.w;
        // The same state and size again: no rebuild.
        Frame();
        EXPECT_EQ(pattern->GetFramePicture(), frame);
    }
}

TEST_F(PatternPictures, ShrinkAveragesBlocksWithPartlyCoveredPixels) {
    ref_ptr<IQBg> src = NewPicture(3, 1, false), dst = NewPicture(2, 1, false);
    // Only the lowest channel is used: 240, 48 and 144 shrink to 264 / 1.5 = 176 and 168 / 1.5 =
    // 112.
    src->GetRows()[0][0] = 0x000000F0u;
    src->GetRows()[0][1] = 0x00000030u;
    src->GetRows()[0][2] = 0x00000090u;
    ShrinkBgArea(src.Get(), dst.Get());
    // r = 1.5: [0, 1.5) = 240 + 0.5 x 48, [1.5, 3) = 0.5 x 48 + 144, each over 1.5.
    EXPECT_EQ(dst->GetRows()[0][0], uint32_t((240 + 24) / 1.5));
    EXPECT_EQ(dst->GetRows()[0][1], uint32_t((24 + 144) / 1.5));

    // 4 x 4 to 2 x 2: plain 2 x 2 averages per channel, alpha 0.
    ref_ptr<IQBg> big = NewPicture(4, 4), small = NewPicture(2, 2);
    // The third channel grows by 10 per column and the lowest by 20 per row. The first block
    // averages to (0 + 10) / 2 = 5 and (0 + 20) / 2 = 10, the last to 25 and 50. The source alpha
    // is 0xFF, so the 0 in the result comes from the shrinking.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) big->GetRows()[y][x] = 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 20);
    ShrinkBgArea(big.Get(), small.Get());
    EXPECT_EQ(small->GetRows()[0][0], uint32_t(5) << 16 | 10u);
    EXPECT_EQ(small->GetRows()[1][1], uint32_t(25) << 16 | 50u);
    // Not smaller: nothing happens.
    const uint32_t before = big->GetRows()[0][0];
    // The two first pixels differ, so a copy into the larger picture would be noticed.
    ShrinkBgArea(small.Get(), big.Get());
    EXPECT_EQ(big->GetRows()[0][0], before);
}

}  // namespace
