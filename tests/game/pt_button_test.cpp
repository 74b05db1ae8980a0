// The parts button: the look table read from a parts picture's layers, the state rule,
// part selection on a sheet, and the button at work in the harness (looks, sounds,
// double clicks, the drawn pixels).
#include <gtest/gtest.h>

#include "game/pt_button.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

// Frame f of a 40 x 20 strip is filled with kFrameColour[f].
constexpr uint32_t kFrameColour[6] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0x203010, 0x302010};

// A picture of the frames side by side, 40 pixels each, so x / 40 gives the frame: x = 85 falls in
// frame 2. The colour table has six entries, so frames must not exceed 6.
PartsPicture Strip(int32_t frames) {
    PartsPicture p(40 * frames, 20);
    p.Strip(40, 20, frames).Colour([](int32_t x, int32_t) { return 0xFF000000u | kFrameColour[x / 40]; });
    return p;
}

// What one state should show: the strip frame drawn as the base, the frame added over it, and the
// opacity of the base. A frame of -1 means nothing is drawn there.
struct Look {
    int32_t frame, overlay, alpha;
};

// Compares all six states with the table built from the picture. The rows stand in state order:
// off, on, off focus, on focus, off disable, on disable. Taking the array by reference makes the
// compiler insist on exactly six slots. The overlay argument is what the found flag must say,
// which is true when a layer is additive.
void ExpectLooks(IQBg* picture, const Look (&expected)[6], bool overlay, const char* what) {
    StatePart parts[PtState::Count];
    bool found = false;
    AVGPtButton::FindStateParts(picture, parts, &found);
    EXPECT_EQ(found, overlay) << what;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(parts[i].frame, expected[i].frame) << what << " state " << i;
        EXPECT_EQ(parts[i].overlayFrame, expected[i].overlay) << what << " state " << i;
        EXPECT_EQ(parts[i].alpha, expected[i].alpha) << what << " state " << i;
    }
}

using PtButtonLooks = GameWidgetTest;

TEST_F(PtButtonLooks, TableFromTheStateLayers) {
    const RECT r{0, 0, 40, 20};
    {
        // Layers take strip frames in the order they are added, so "on" is frame 0 and "off focus"
        // frame 1 here. Both exist, yet without an "off" layer neither is used.
        ref_ptr<IQBg> p = Strip(2).Layer("on", r).Layer("off focus", r).Build();
        ExpectLooks(p.Get(), {{-1, -1, 255}, {-1, -1, 255}, {-1, -1, 255}, {-1, -1, 255}, {-1, -1, 255}, {-1, -1, 255}},
                    false, "no off: nothing in any state");
    }
    {
        // Each missing state falls back to "off"; the two disabled ones show it at alpha 127 so
        // that they still look different.
        ref_ptr<IQBg> p = Strip(1).Layer("off", r).Build();
        ExpectLooks(p.Get(), {{0, -1, 255}, {0, -1, 255}, {0, -1, 255}, {0, -1, 255}, {0, -1, 127}, {0, -1, 127}},
                    false, "off only");
    }
    {
        // The additive focus layer does not replace the base: off focus keeps frame 0 and puts
        // frame 2 over it. On focus does not inherit that overlay, it falls back to plain "on".
        ref_ptr<IQBg> p = Strip(3).Layer("off", r).Layer("on", r).Layer("off focus", r, "add").Build();
        ExpectLooks(p.Get(), {{0, -1, 255}, {1, -1, 255}, {0, 2, 255}, {1, -1, 255}, {0, -1, 127}, {1, -1, 127}}, true,
                    "off, on, additive off focus");
    }
    {
        ref_ptr<IQBg> p = Strip(2).Layer("off", r).Layer("off focus", r).Build();
        ExpectLooks(p.Get(), {{0, -1, 255}, {1, -1, 255}, {1, -1, 255}, {1, -1, 255}, {0, -1, 127}, {1, -1, 127}},
                    false, "no on: pressing shows the off focus look");
    }
    // Only the exact option "add" makes a layer additive. With a trailing space, a capital, no
    // text or extra letters the layer is an ordinary one, so off focus shows frame 1 as its base.
    for (const char* option : {"add ", "Add", "", "addx"}) {
        ref_ptr<IQBg> p = Strip(2).Layer("off", r).Layer("off focus", r, option).Build();
        StatePart parts[PtState::Count];
        bool found = false;
        AVGPtButton::FindStateParts(p.Get(), parts, &found);
        EXPECT_FALSE(found) << '"' << option << '"';
        EXPECT_EQ(parts[PtState::OffFocus].frame, 1);
    }
    {
        // With disable layers of their own the disabled states stay at full alpha, unlike the
        // dimmed fallbacks above. The additive on focus keeps "on" (frame 1) as its base and adds
        // frame 3.
        ref_ptr<IQBg> p = Strip(6)
                              .Layer("off", r)
                              .Layer("on", r)
                              .Layer("off focus", r)
                              .Layer("on focus", r, "add")
                              .Layer("off disable", r)
                              .Layer("on disable", r)
                              .Build();
        ExpectLooks(p.Get(), {{0, -1, 255}, {1, -1, 255}, {2, -1, 255}, {1, 3, 255}, {4, -1, 255}, {5, -1, 255}}, true,
                    "all six, additive on focus");
    }
}

// Flag 0x1 or 0x2 selects the on half of the pair, 0x10 the focus pair and 0x4 the disabled pair,
// which hides focus: 0x15 gives 4 + 1 = 5, not 3. Flag 0x8 alone changes nothing.
TEST(PtButtonState, DisabledWinsOverFocusAndHeldCountsAsOn) {
    struct Case {
        uint32_t flags;
        int32_t index;
    };
    const Case cases[] = {
        {0, 0},   {0x1, 1}, {0x2, 1}, {0x10, 2}, {0x11, 3}, {0x12, 3},
        {0x4, 4}, {0x5, 5}, {0x6, 5}, {0x14, 4}, {0x15, 5}, {0x8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PtStateIndex(c.flags), c.index) << std::hex << c.flags;
}

TEST_F(PtButtonLooks, PartOfASheet) {
    // Each "%parts" layer cuts a named piece out of the 40 x 20 frame, its option being the name.
    // The part's index counts these layers alone, so "no" is 1 although "off" and "on" come before
    // it. Its size is 40 - 20 by 20 - 5.
    ref_ptr<IQBg> sheet = Strip(2)
                              .Layer("off", RECT{0, 0, 40, 20})
                              .Layer("on", RECT{0, 0, 40, 20})
                              .Layer("%parts", RECT{0, 0, 20, 20}, "yes")
                              .Layer("%parts", RECT{20, 5, 40, 20}, "no")
                              .Build();
    ref_ptr<AVGPtButton> no(new AVGPtButton(sheet.Get(), "no"));
    EXPECT_EQ(no->GetPartLayer(), 1);
    int32_t w = 0, h = 0;
    no->GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    RECT src{};
    no->GetBaseSprite()->GetSrcRect(&src);
    EXPECT_EQ(src.left, 20);
    EXPECT_EQ(src.top, 5);
    EXPECT_EQ(src.right, 40);
    no->SetOn(true);
    Add(root.Get(), no.Get());
    Frame();
    no->GetBaseSprite()->GetSrcRect(&src);
    EXPECT_EQ(src.left, 60);  // frame 1 of the strip, same place inside it
    EXPECT_EQ(src.right, 80);
    EXPECT_EQ(src.bottom, 20);

    // A name that no part carries gives index -1 and the button takes the whole frame.
    ref_ptr<AVGPtButton> unknown(new AVGPtButton(sheet.Get(), "maybe"));
    EXPECT_EQ(unknown->GetPartLayer(), -1);
    unknown->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
}

// A live button covering x 100 to 139 and y 50 to 69. The tests hover at (110, 55) and sample the
// pixel at (120, 60), both inside it.
class PtButtonAtWork : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        picture = Strip(3)
                      .Layer("off", RECT{0, 0, 40, 20})
                      .Layer("on", RECT{0, 0, 40, 20})
                      .Layer("off focus", RECT{0, 0, 40, 20}, "add")
                      .Build();
        button.Reset(new AVGPtButton(picture.Get(), ""));
        button->SetPosition(100, 50, 0);
        Add(root.Get(), button.Get());
        Frame();
    }
    ref_ptr<IQBg> picture;
    ref_ptr<AVGPtButton> button;
};

TEST_F(PtButtonAtWork, LooksAndSoundsFollowFocusAndClick) {
    EXPECT_EQ(At(120, 60), kFrameColour[0]);
    ASSERT_NE(button->GetOverlaySprite(), nullptr);
    EXPECT_FALSE(button->GetOverlaySprite()->IsVisible());
    EXPECT_TRUE(se->played.empty());

    MoveMouse(110, 55);
    Frame();
    EXPECT_TRUE(button->IsFocused());
    EXPECT_TRUE(button->GetOverlaySprite()->IsVisible());
    EXPECT_EQ(se->played, std::vector<int32_t>{kSeSelect});
    // Another frame runs so that the pixel is sampled from a frame begun with the overlay already
    // visible.
    Frame();
    // Off with the focus frame added on top (the additive blit rounds each channel down a little).
    const uint32_t shown = At(120, 60);
    // Sums of frames 0 and 2 from the lowest byte up, in the order the loop shifts them out. The
    // largest is 0xC0, so no channel saturates.
    const uint32_t sum[3] = {0x30 + 0x90, 0x20 + 0x80, 0x10 + 0x70};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(double((shown >> (8 * c)) & 0xFF), double(sum[c]), 3.0) << c;

    MouseDown();
    Frame();
    // Held looks on (on focus falls back to on), though the button acts on release.
    EXPECT_EQ(button->GetStateIndex(button->GetStateFlags()), PtState::OnFocus);
    EXPECT_EQ(button->GetStatePart(PtState::OnFocus).frame, 1);
    EXPECT_FALSE(button->IsOn());
    MouseUp();
    Frame();
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(se->played, (std::vector<int32_t>{kSeSelect, kSeConfirm}));
    Frame();
    EXPECT_EQ(At(120, 60), kFrameColour[1]);

    // The mouse is still over the button, so this also shows disabled winning over focus. The
    // picture has no "on disable" layer, hence the dimmed "on" look.
    button->SetEnable(false);
    Frame();
    Frame();
    EXPECT_EQ(button->GetStateIndex(button->GetStateFlags()), PtState::OnDisable);
    EXPECT_EQ(button->GetBaseSprite()->GetAlpha(), 127);
}

TEST_F(PtButtonAtWork, DoubleClicksQueueUntilPopped) {
    MoveMouse(110, 55);
    Frame();
    ASSERT_TRUE(button->IsFocused());
    EXPECT_EQ(button->PopEvent(), PtEvent::None);
    // Two double clicks before any pop must come back as two events, not merged into one.
    for (int i = 0; i < 2; ++i) {
        DoubleClick();
        Frame();
    }
    EXPECT_EQ(button->PopEvent(), PtEvent::DoubleClick);
    EXPECT_EQ(button->PopEvent(), PtEvent::DoubleClick);
    EXPECT_EQ(button->PopEvent(), PtEvent::None);

    // Joining a live tree again empties the queue.
    DoubleClick();
    Frame();
    EXPECT_EQ(button->GetEventCount(), 1u);
    // The button is added again to the parent it already has, then moved under a holder that is
    // itself in the tree, with no frame run in between.
    root->AddChild(button.Get(), 5);
    ref_ptr<QLibSprite> holder(new QLibSprite);
    Add(root.Get(), holder.Get());
    holder->AddChild(button.Get(), 0);
    Frame();
    Frame();
    EXPECT_EQ(button->GetEventCount(), 0u);
}

TEST_F(PtButtonAtWork, ReplacingThePartsDropsTheOverlay) {
    ref_ptr<IQBg> plain = Strip(2).Layer("off", RECT{0, 0, 40, 20}).Layer("on", RECT{0, 0, 40, 20}).Build();
    // Kept to show that new parts reuse the same base sprite object, so a pointer to it stays
    // good, while the overlay goes.
    QLibSpriteBg* base = button->GetBaseSprite();
    button->SetParts(plain.Get(), nullptr);
    EXPECT_EQ(button->GetOverlaySprite(), nullptr);
    EXPECT_EQ(button->GetBaseSprite(), base);
    Frame();
    MoveMouse(110, 55);
    Frames(2);
    EXPECT_EQ(At(120, 60), kFrameColour[0]);  // the focus look is the off look, nothing added
}

TEST_F(PtButtonAtWork, NoPictureShowsNothing) {
    ref_ptr<AVGPtButton> empty(new AVGPtButton(nullptr, "x"));
    empty->SetPosition(300, 50, 0);
    Add(root.Get(), empty.Get());
    Frames(2);
    // The point lies where a 40 x 20 button at (300, 50) would draw, and well clear of the
    // fixture's own button.
    EXPECT_EQ(At(310, 55), 0u);
    EXPECT_EQ(empty->PopEvent(), 0);
}

}  // namespace
