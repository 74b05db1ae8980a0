// The zoom button (frame pictures built at other sizes, the "%zoom" option, tiles) and
// the picture button (six pictures with fallbacks).
#include <gtest/gtest.h>

#include "game/zoom_button.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;
using gametest::PictureSizeOf;

// The first part must be exactly "true" to set edges, so "True" and an empty first part clear it.
// The second part needs only to begin with "true": "trueX" passes and "tru" does not. A missing
// second part leaves middle set, and a null or empty option sets both.
TEST(ZoomButtonOption, Grammar) {
    struct Case {
        const char* option;
        bool edges, middle;
    };
    const Case cases[] = {
        {nullptr, true, true},       {"", true, true},
        {"true", true, true},        {"false", false, true},
        {"True", false, true},       {"false,false", false, false},
        {"true,false", true, false}, {"false,true", false, true},
        {"true,trueX", true, true},  {"true,tru", true, false},
        {",true", false, true},
    };
    for (const Case& c : cases) {
        const ZoomButtonOption z = ParseZoomButtonOption(c.option);
        EXPECT_EQ(z.edges, c.edges) << (c.option ? c.option : "(null)");
        EXPECT_EQ(z.middle, c.middle) << (c.option ? c.option : "(null)");
    }
}

// Frames of 40 x 20: a blue 5-pixel border around the frame's own middle colour.
constexpr uint32_t kMiddle[8] = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080};
// Builds a strip of n frames side by side. The colour lookup uses x / 40 as an index into kMiddle,
// so n must not exceed 8.
PartsPicture FrameStrip(int32_t n) {
    PartsPicture p(40 * n, 20);
    p.Strip(40, 20, n).Colour([](int32_t x, int32_t y) {
        // Position inside the frame: x = 85 is column 5 of frame 2, the first column past that
        // frame's border.
        const int32_t fx = x % 40;
        const bool border = fx < 5 || fx >= 35 || y < 5 || y >= 15;
        return 0xFF000000u | (border ? 0x0000C0u : kMiddle[x / 40]);
    });
    p.Layer("off", RECT{0, 0, 40, 20}).Layer("on", RECT{0, 0, 40, 20});
    return p;
}

using ZoomButtonTest = GameWidgetTest;

TEST_F(ZoomButtonTest, ZoomsAtOtherSizesAndShowsTheFramesAtTheirOwn) {
    ref_ptr<IQBg> picture = FrameStrip(2).Layer("%zoom", RECT{5, 5, 35, 15}).Build();
    ref_ptr<AVGZoomButton> b(new AVGZoomButton(picture.Get()));
    EXPECT_FALSE(b->IsZoomed());
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    // Any size other than the frame's own makes the button build enlarged frame pictures, here 100
    // x 40 for both frames.
    b->SetSize(100, 40);
    EXPECT_TRUE(b->IsZoomed());
    ASSERT_NE(b->GetFramePicture(1), nullptr);
    EXPECT_EQ(PictureSizeOf(b->GetFramePicture(0)), (SIZE{100, 40}));
    b->SetPosition(50, 50, 0);
    Add(root.Get(), b.Get());
    Frames(2);                           // the look is chosen in the input pass and drawn in the next frame
    // The button covers x 50 to 149 and y 50 to 89. Point (52, 52) is 2 pixels in from the corner,
    // inside the 5-pixel border, which must not grow with the button.
    EXPECT_EQ(At(52, 52), 0x0000C0u);    // border kept
    // Relative to the button this is (97, 37). The right border starts at 95 and the bottom one at
    // 35, so the point lies in both.
    EXPECT_EQ(At(147, 87), 0x0000C0u);   // far corner
    EXPECT_EQ(At(100, 70), kMiddle[0]);  // the middle grown
    b->SetOn(true);
    Frames(2);
    EXPECT_EQ(At(100, 70), kMiddle[1]);

    const int32_t pair[2] = {40, 20};
    // Going back to the frame's own 40 x 20 ends the zoom. The sprite then draws straight from the
    // strip, so its source rectangle must move to frame 1, x 40 to 80, because the button is still
    // on.
    b->SetSizePair(pair);
    EXPECT_FALSE(b->IsZoomed());
    Frames(2);
    RECT src{};
    b->GetBaseSprite()->GetSrcRect(&src);
    EXPECT_EQ(src.left, 40);  // frame 1 of the parts picture itself
    EXPECT_EQ(src.right, 80);
}

TEST_F(ZoomButtonTest, WithoutZoomLayerOnlyTheHitAreaChanges) {
    ref_ptr<IQBg> picture = FrameStrip(2).Build();
    ref_ptr<AVGZoomButton> b(new AVGZoomButton(picture.Get()));
    b->SetSize(100, 40);
    EXPECT_FALSE(b->IsZoomed());
    // With no "%zoom" layer there is nothing to say which part may grow, so no frame picture is
    // built, yet GetSize still reports the new size.
    EXPECT_EQ(b->GetFramePicture(0), nullptr);
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
}

TEST_F(ZoomButtonTest, TilesRoundThePicturesUpNotTheButton) {
    ref_ptr<IQBg> picture = FrameStrip(2).Layer("%zoom", RECT{5, 5, 35, 15}).Layer("%tile", RECT{5, 2, 21, 18}).Build();
    ref_ptr<AVGZoomButton> b(new AVGZoomButton(picture.Get()));
    b->SetSize(100, 40);
    // The tile is 16 x 16 and both sides are rounded up to whole tiles: 100 becomes 7 * 16 = 112
    // and 40 becomes 3 * 16 = 48.
    EXPECT_EQ(PictureSizeOf(b->GetFramePicture(0)), (SIZE{112, 48}));
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 40);

    // A tile without width is ignored; a zoom area beyond the frame keeps the borders inside it.
    ref_ptr<IQBg> odd = FrameStrip(1).Layer("%zoom", RECT{-10, 5, 60, 15}).Layer("%tile", RECT{5, 5, 5, 21}).Build();
    ref_ptr<AVGZoomButton> c(new AVGZoomButton(odd.Get()));
    c->SetSize(90, 30);
    // The tile's height of 16 is dropped along with its zero width; otherwise 30 would have become
    // 32.
    EXPECT_EQ(PictureSizeOf(c->GetFramePicture(0)), (SIZE{90, 30}));
}

TEST_F(ZoomButtonTest, AtMostSixFramePicturesAndSetStateImage) {
    // The strip has eight frames, two more than the button builds pictures for.
    ref_ptr<IQBg> picture = FrameStrip(8).Layer("%zoom", RECT{5, 5, 35, 15}).Build();
    ref_ptr<AVGZoomButton> b(new AVGZoomButton(picture.Get()));
    b->SetSize(60, 30);
    for (int i = 0; i < 6; ++i) EXPECT_NE(b->GetFramePicture(i), nullptr) << i;
    ref_ptr<IQBg> own = CreateBg(60, 30, true, false);
    EXPECT_FALSE(b->SetStateImage(6, own.Get()));
    EXPECT_TRUE(b->SetStateImage(2, own.Get()));
    EXPECT_EQ(b->GetFramePicture(2), own.Get());
    // Null is accepted as a picture and empties the slot, while index 6 above is refused.
    EXPECT_TRUE(b->SetStateImage(2, nullptr));
    EXPECT_EQ(b->GetFramePicture(2), nullptr);
}

TEST_F(ZoomButtonTest, LosingFocusHidesTheOverlayAtOnce) {
    ref_ptr<IQBg> picture = FrameStrip(3).Layer("off focus", RECT{0, 0, 40, 20}, "add").Build();
    ref_ptr<AVGZoomButton> b(new AVGZoomButton(picture.Get()));
    b->SetPosition(50, 50, 0);
    Add(root.Get(), b.Get());
    MoveMouse(60, 60);
    // The pointer is inside the button's area, x 50 to 89 and y 50 to 69.
    Frame();
    ASSERT_TRUE(b->IsFocused());
    ASSERT_NE(b->GetOverlaySprite(), nullptr);
    EXPECT_TRUE(b->GetOverlaySprite()->IsVisible());
    EXPECT_EQ(b->GetCurrentLook().overlayFrame, 2);
    MoveMouse(300, 300);
    // One frame has to be enough here, unlike the look changes above that need two: the overlay
    // must not linger after focus is gone.
    Frame();
    EXPECT_FALSE(b->IsFocused());
    EXPECT_FALSE(b->GetOverlaySprite()->IsVisible());
}

TEST_F(ZoomButtonTest, PictureButtonFallsBackToItsOffPicture) {
    ref_ptr<IQBg> off = CreateBg(30, 10, true, false);
    // Only the off picture is given, so what the other states show has to come from it.
    IQBg* const pictures[6] = {off.Get(), nullptr, nullptr, nullptr, nullptr, nullptr};
    ref_ptr<AVGBgButton> b(new AVGBgButton(pictures));
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 10);
    Add(root.Get(), b.Get());
    Frame();
    EXPECT_TRUE(b->GetStateSprite(PtState::Off)->IsVisible());
    b->SetOn(true);
    Frame();
    EXPECT_TRUE(b->GetStateSprite(PtState::On)->IsVisible());
    EXPECT_FALSE(b->GetStateSprite(PtState::Off)->IsVisible());
    EXPECT_EQ(b->GetStateSprite(PtState::On)->GetAlpha(), 255);
    b->SetEnable(false);
    Frame();
    EXPECT_TRUE(b->GetStateSprite(PtState::OnDisable)->IsVisible());
    // The disabled states have no picture of their own, so the off picture stands in at alpha 127,
    // about half, to look dimmed. The enabled fallback above keeps 255.
    EXPECT_EQ(b->GetStateSprite(PtState::OnDisable)->GetAlpha(), 127);
    EXPECT_EQ(b->GetStateSprite(PtState::OffDisable)->GetAlpha(), 127);

    IQBg* const none[6] = {};
    ref_ptr<AVGBgButton> empty(new AVGBgButton(none));
    Add(root.Get(), empty.Get());
    Frame();
    // With no off picture to fall back on, no sprite is made, and the frame must still run
    // through.
    EXPECT_EQ(empty->GetStateSprite(0), nullptr);
}

}  // namespace
