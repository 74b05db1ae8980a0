// The backlog page frame: state pictures at other sizes (edges and centre stretched or
// repeated by the "%zoom" option), the frame's own looks at its pattern size, the
// pictures shared by size, and a page picture without "%zoom".
#include <gtest/gtest.h>

#include "game/history_page_frame.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;
using gametest::PictureSizeOf;

TEST(HistoryPageFrameOption, Grammar) {
    struct Case {
        const char* option;
        bool edges, centre;
    };
    const Case cases[] = {
        {nullptr, true, true},         {"", true, true},
        {"true", true, true},          {"false", false, true},
        {"True", false, true},         {"true ", false, true},
        {"true,false", true, false},   {"false,true", false, true},
        {"false,false", false, false}, {"trueX,false", true, false},
        {"true, true", true, false},   {"true,trueX", true, true},
        {"true,tru", true, false},     {"tru,true", false, true},
        {",true", false, true},
    };
    for (const Case& c : cases) {
        const HistoryPageFrameOption o = ParseHistoryPageFrameOption(c.option);
        EXPECT_EQ(o.edges, c.edges) << (c.option ? c.option : "(null)");
        EXPECT_EQ(o.centre, c.centre) << (c.option ? c.option : "(null)");
    }
}

// Frames of 40 x 20 with 5-pixel borders: blue corners and side strips, a top strip whose
// halves (split at x 20) are kTopA / kTopB, a centre whose halves are the frame's own
// colour / kCentreB.
constexpr uint32_t kBlue = 0x0000C0, kTopA = 0x00A000, kTopB = 0x00F000, kCentreB = 0xC00000;
constexpr uint32_t kCentreA[8] = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080};
PartsPicture Page(int32_t frames) {
    PartsPicture p(40 * frames, 20);
    if (frames > 1) p.Strip(40, 20, frames);
    p.Colour([](int32_t x, int32_t y) {
        const int32_t fx = x % 40;
        const bool midX = fx >= 5 && fx < 35, midY = y >= 5 && y < 15;
        uint32_t c = kBlue;
        if (midX && midY)
            c = fx < 20 ? kCentreA[x / 40] : kCentreB;
        else if (midX && y < 5)
            c = fx < 20 ? kTopA : kTopB;
        return 0xFF000000u | c;
    });
    p.Layer("off", RECT{0, 0, 40, 20}).Layer("on", RECT{0, 0, 40, 20});
    return p;
}
uint32_t Pixel(IQBg* picture, int32_t x, int32_t y) { return picture->GetRows()[y][x] & 0xFFFFFF; }

class HistoryPageFrameTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        HistoryPageFrameCache::Clear();
    }
    void TearDown() override {
        HistoryPageFrameCache::Clear();
        GameWidgetTest::TearDown();
    }
};

TEST_F(HistoryPageFrameTest, OptionsStretchOrRepeatEdgesAndCentre) {
    // At 100 x 40 the centre is 90 wide: stretched, its first half runs to x 50; repeated
    // every 30, x 25 is already in the second half. The same for the top strip.
    struct Case {
        const char* option;
        bool edgesStretched, centreStretched;
    };
    const Case cases[] = {
        {nullptr, true, true},       {"", true, true},
        {"true", true, true},        {"false", false, true},
        {"true,false", true, false}, {"false,false", false, false},
        {"true, true", true, false},
    };
    for (const Case& c : cases) {
        HistoryPageFrameCache::Clear();
        ref_ptr<IQBg> picture = Page(2).Layer("%zoom", RECT{5, 5, 35, 15}, c.option).Build();
        ref_ptr<AVGHistoryPageWindow> f(new AVGHistoryPageWindow(picture.Get(), 0, true));
        f->SetSize(100, 40);
        ASSERT_TRUE(f->IsZoomed());
        IQBg* p = f->GetFramePicture(0);
        ASSERT_NE(p, nullptr);
        const std::string what = c.option ? c.option : "(null)";
        EXPECT_EQ(PictureSizeOf(p), (SIZE{100, 40})) << what;
        EXPECT_EQ(Pixel(p, 0, 0), kBlue) << what;  // corners kept
        EXPECT_EQ(Pixel(p, 99, 39), kBlue) << what;
        EXPECT_EQ(Pixel(p, 97, 20), kBlue) << what;  // right strip stays 5 wide
        EXPECT_EQ(Pixel(p, 94, 20), kCentreB) << what;
        EXPECT_EQ(Pixel(p, 25, 2), c.edgesStretched ? kTopA : kTopB) << what;
        EXPECT_EQ(Pixel(p, 25, 20), c.centreStretched ? kCentreA[0] : kCentreB) << what;
        EXPECT_EQ(Pixel(f->GetFramePicture(1), 10, 20), kCentreA[1]) << what;
    }
}

TEST_F(HistoryPageFrameTest, PatternSizeShowsTheFramesAndStretchedSizesDrawTheirPictures) {
    ref_ptr<IQBg> picture = Page(2).Layer("%zoom", RECT{5, 5, 35, 15}).Build();
    ref_ptr<AVGHistoryPageWindow> f(new AVGHistoryPageWindow(picture.Get(), 0, true));
    EXPECT_EQ(f->GetPartsPicture().Get(), picture.Get());
    EXPECT_FALSE(f->IsZoomed());
    f->SetSize(40, 20);
    EXPECT_FALSE(f->IsZoomed());
    EXPECT_EQ(HistoryPageFrameCache::Size(), 0u);

    f->SetSize(40, 60);
    EXPECT_TRUE(f->IsZoomed());
    f->SetPosition(50, 50, 0);
    Add(root.Get(), f.Get());
    Frames(2);
    EXPECT_EQ(At(51, 51), kBlue);
    EXPECT_EQ(At(89, 109), kBlue);
    EXPECT_EQ(At(60, 80), kCentreA[0]);  // the centre grown to 50 high
    f->SetOn(true);
    Frames(2);
    EXPECT_EQ(At(60, 80), kCentreA[1]);

    f->SetSize(40, 20);  // back to its own frames
    EXPECT_FALSE(f->IsZoomed());
    Frames(2);
    RECT src{};
    f->GetBaseSprite()->GetSrcRect(&src);
    EXPECT_EQ(src.left, 40);
}

TEST_F(HistoryPageFrameTest, FramesGiveAtMostSixPictures) {
    struct Case {
        int32_t frames, pictures;
    };
    for (const Case c : {Case{1, 1}, Case{6, 6}, Case{8, 6}}) {
        HistoryPageFrameCache::Clear();
        ref_ptr<IQBg> picture = Page(c.frames).Layer("%zoom", RECT{5, 5, 35, 15}).Build();
        ref_ptr<AVGHistoryPageWindow> f(new AVGHistoryPageWindow(picture.Get(), 0, true));
        f->SetSize(40, 33);
        const HistoryPageFrameCache::Pictures* entry = HistoryPageFrameCache::Find(40, 33);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(static_cast<int32_t>(entry->size()), c.pictures) << c.frames;
        for (int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(f->GetFramePicture(i) != nullptr, i < c.pictures) << c.frames << " " << i;
            if (i < c.pictures) {
                EXPECT_EQ(Pixel(f->GetFramePicture(i), 10, 16), kCentreA[i]) << c.frames;
            }
        }
    }
}

TEST_F(HistoryPageFrameTest, PicturesAreSharedBySizeUntilTheCacheIsEmptied) {
    ref_ptr<IQBg> picture = Page(6).Layer("%zoom", RECT{5, 5, 35, 15}).Build();
    ref_ptr<AVGHistoryPageWindow> a(new AVGHistoryPageWindow(picture.Get(), 0, true));
    ref_ptr<AVGHistoryPageWindow> b(new AVGHistoryPageWindow(picture.Get(), 0, true));
    a->SetSize(1, 1);  // as a page makes its frame
    EXPECT_NE(HistoryPageFrameCache::Find(1, 1), nullptr);
    a->SetSize(40, 70);
    b->SetSize(40, 70);
    EXPECT_EQ(HistoryPageFrameCache::Size(), 2u);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(a->GetFramePicture(i), b->GetFramePicture(i)) << i;
    // Another width is not given pictures of the wrong size.
    b->SetSize(60, 70);
    EXPECT_EQ(PictureSizeOf(b->GetFramePicture(0)), (SIZE{60, 70}));
    EXPECT_EQ(PictureSizeOf(a->GetFramePicture(0)), (SIZE{40, 70}));

    ref_ptr<IQBg> old(a->GetFramePicture(0));
    HistoryPageFrameCache::Clear();
    EXPECT_EQ(HistoryPageFrameCache::Size(), 0u);
    EXPECT_EQ(a->GetFramePicture(0), old.Get());  // the frame keeps its own reference
    ref_ptr<AVGHistoryPageWindow> c(new AVGHistoryPageWindow(picture.Get(), 0, true));
    c->SetSize(40, 70);
    EXPECT_NE(c->GetFramePicture(0), old.Get());  // built again
    EXPECT_EQ(HistoryPageFrameCache::Size(), 1u);
}

TEST_F(HistoryPageFrameTest, WithoutZoomLayerTheWholeFrameIsStretched) {
    ref_ptr<IQBg> picture = Page(2).Build();
    ref_ptr<AVGHistoryPageWindow> f(new AVGHistoryPageWindow(picture.Get(), 0, true));
    f->SetSize(80, 40);
    ASSERT_TRUE(f->IsZoomed());
    IQBg* p = f->GetFramePicture(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PictureSizeOf(p), (SIZE{80, 40}));
    EXPECT_EQ(Pixel(p, 8, 2), kBlue);  // the 5-pixel corner doubled, not kept
    EXPECT_EQ(Pixel(p, 12, 12), kCentreA[0]);
}

}  // namespace
