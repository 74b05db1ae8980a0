// The auto-repeat button (report timing on the frame clock) and the scroll thumb (its
// length, the clamp to the track, the two mappings, dragging).
#include <gtest/gtest.h>

#include <vector>

#include "game/repeat_button.h"
#include "game/scroll_pick.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

ref_ptr<IQBg> ButtonPicture() {
    return PartsPicture(80, 20)
        .Strip(40, 20, 2)
        .Layer("off", RECT{0, 0, 40, 20})
        .Layer("on", RECT{0, 0, 40, 20})
        .Build();
}

// A thumb picture of one width x height frame; with zoom it stretches.
ref_ptr<IQBg> ThumbPicture(int32_t width, int32_t height, bool zoom) {
    PartsPicture p(width, height);
    p.Strip(width, height, 1).Layer("off", RECT{0, 0, width, height});
    if (zoom) p.Layer("%zoom", RECT{2, 2, width - 2, height - 2});
    return p.Build();
}

class RepeatButtonTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        AvgUICallbackStatus status;
        status.name = "btn_down";
        picture = ButtonPicture();
        button = Add(root.Get(),
                     new PushRepeatPtButton(
                         picture.Get(), "", [this](const AvgUICallbackStatus& s) { reports.push_back(s); }, status));
        button->SetPosition(50, 50, 0);
        MoveMouse(60, 60);
        Frame();
    }

    ref_ptr<IQBg> picture;
    PushRepeatPtButton* button = nullptr;
    std::vector<AvgUICallbackStatus> reports;
};

TEST_F(RepeatButtonTest, HoldingForOneSecondReportsOnTheFramesPastEachDelay) {
    struct Case {
        uint32_t frameMs;
        std::vector<int> frames;  // the frames of the second that report
    };
    const Case cases[] = {
        // At 60 frames a second: the press, the first frame past 300 ms, then every fifth
        // frame (past 75 ms): 10 reports.
        {16, {0, 19, 24, 29, 34, 39, 44, 49, 54, 59}},
        // Exactly 300 and exactly 75 ms are not yet past the delays.
        {25, {0, 13, 17, 21, 25, 29, 33, 37}},
    };
    for (const Case& c : cases) {
        reports.clear();
        MouseDown();
        std::vector<int> at;
        for (int frame = 0; frame * c.frameMs < 1000; ++frame) {
            const size_t before = reports.size();
            Frame(c.frameMs);
            ASSERT_LE(reports.size(), before + 1) << "frame " << frame;
            if (reports.size() > before) at.push_back(frame);
        }
        EXPECT_EQ(at, c.frames) << c.frameMs;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0].name, "btn_down");
        EXPECT_EQ(reports[0].index, -1);
        EXPECT_TRUE(reports[0].values.empty());
        EXPECT_FALSE(button->IsOn());
        MouseUp();
        Frame();
    }
}

TEST_F(RepeatButtonTest, ReleaseStopsAndANewPressReportsAtOnce) {
    MouseDown();
    Frame();
    Run(400);
    const size_t held = reports.size();
    EXPECT_EQ(held, 3u);  // 0, ~304 and ~384 ms
    MouseUp();
    Frame();
    EXPECT_FALSE(button->IsRepeating());
    Run(500);
    EXPECT_EQ(reports.size(), held);
    EXPECT_FALSE(button->IsOn());

    MouseDown();
    Frame();
    EXPECT_EQ(reports.size(), held + 1);
    EXPECT_TRUE(button->IsRepeating());
}

TEST_F(RepeatButtonTest, AtMostOneReportPerFrameHoweverLongTheFrame) {
    MouseDown();
    Frame();
    ASSERT_EQ(reports.size(), 1u);
    Frame(2000);
    EXPECT_EQ(reports.size(), 2u);
    Frame(2000);
    EXPECT_EQ(reports.size(), 3u);
    Frame(50);  // not past the interval since the last report
    EXPECT_EQ(reports.size(), 3u);
}

// Quick clicks: the mouse reports the second of two as a double click, which is one more
// step all the same.
TEST_F(RepeatButtonTest, EachOfThreeQuickClicksReports) {
    for (uint32_t second : {QLIB_MOUSE_DOWN, QLIB_MOUSE_DOUBLE, QLIB_MOUSE_DOWN}) {
        MouseDown();
        mouse->buttons[0] = second | QLIB_MOUSE_HELD;
        Frame(16);
        MouseUp();
        Frame(16);
    }
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_FALSE(button->IsRepeating());
}

class ScrollPickTest : public GameWidgetTest {
protected:
    ref_ptr<AvgScrollPick> MakeThumb(int32_t width, int32_t height, bool zoom, bool reverse = false) {
        AvgUICallbackStatus status;
        status.name = "scr_pick";
        ref_ptr<IQBg> picture = ThumbPicture(width, height, zoom);
        return ref_ptr<AvgScrollPick>(new AvgScrollPick(
            picture.Get(), [this](const AvgUICallbackStatus& s) { reports.push_back(s); }, status, reverse));
    }
    static int32_t Y(AvgScrollPick* thumb) { return static_cast<int32_t>(thumb->GetPosition()[1]); }
    static int32_t Height(AvgScrollPick* thumb) {
        int32_t w = 0, h = 0;
        thumb->GetSize(&w, &h);
        return h;
    }

    std::vector<AvgUICallbackStatus> reports;
};

TEST_F(ScrollPickTest, ThumbLengthFollowsThePage) {
    struct Case {
        int32_t thumbHeight;
        bool zoom;
        int32_t minimum, total, trackStart, trackEnd, page;
        int32_t length, maximum;
    };
    const Case cases[] = {
        {30, true, 0, 2000, 0, 400, 500, 100, 1500},   // a quarter of the content: a quarter of the track
        {150, true, 0, 2000, 0, 400, 500, 150, 1500},  // never shorter than the picture
        {30, true, 0, 300, 0, 400, 500, 400, 0},       // everything on one page: the whole track
        {30, true, 10, 5, 0, 400, 0, 400, 10},         // content below the minimum
        {30, true, 0, 0, 0, 400, -5, 400, 5},          // no content at all
        {30, true, 0, 2000, 100, 110, 500, 10, 1500},  // a track shorter than the picture caps it
        {30, false, 0, 2000, 0, 400, 500, 30, 1500},   // without zoom the picture's own height
        {30, true, 100, 1100, 0, 400, 250, 100, 850},  // the content counted from the minimum
    };
    for (const Case& c : cases) {
        ref_ptr<AvgScrollPick> thumb = MakeThumb(20, c.thumbHeight, c.zoom);
        EXPECT_EQ(thumb->HasZoom(), c.zoom);
        thumb->SetRange(c.minimum, c.total, c.trackStart, c.trackEnd, c.page);
        EXPECT_EQ(thumb->GetThumbLength(), c.length) << c.total << "/" << c.page;
        EXPECT_EQ(thumb->GetMaximum(), c.maximum) << c.total << "/" << c.page;
        EXPECT_EQ(Height(thumb.Get()), c.zoom ? c.length : c.thumbHeight);
    }
}

TEST_F(ScrollPickTest, PositionIsClampedToTheTrack) {
    ref_ptr<AvgScrollPick> thumb = MakeThumb(20, 30, true);
    thumb->SetPosition(5, 700, 0);  // no track yet: placed as asked
    EXPECT_EQ(Y(thumb.Get()), 700);
    thumb->SetRange(0, 2000, 100, 500, 500);  // length 100: y in 100 .. 400
    EXPECT_EQ(Y(thumb.Get()), 400);
    thumb->SetPosition(5, 0, 0);
    EXPECT_EQ(Y(thumb.Get()), 100);
    const float xyz[3] = {7.0f, 250.7f, 0.0f};
    thumb->SetPosition(xyz);
    EXPECT_EQ(Y(thumb.Get()), 250);
    EXPECT_EQ(static_cast<int32_t>(thumb->GetPosition()[0]), 7);
    thumb->MoveTo(1000);
    EXPECT_EQ(Y(thumb.Get()), 400);
    thumb->MoveTo(-1000);
    EXPECT_EQ(Y(thumb.Get()), 100);
    EXPECT_EQ(static_cast<int32_t>(thumb->GetPosition()[0]), 7);

    // A track shorter than the thumb: its last place wins over the track start.
    ref_ptr<AvgScrollPick> fixed = MakeThumb(20, 30, false);
    fixed->SetRange(0, 100, 0, 20, 10);
    fixed->MoveTo(0);
    EXPECT_EQ(Y(fixed.Get()), -10);
}

TEST_F(ScrollPickTest, MappingsBothWays) {
    // Track 100 .. 500, thumb 100: positions 100 .. 400 stand for 0 .. 1500.
    struct Case {
        bool reverse;
        int32_t position, value;    // PositionToValue
        int32_t value2, position2;  // ValueToPosition
    };
    const Case cases[] = {
        {false, 100, 0, 0, 100},     {false, 400, 1500, 1500, 400}, {false, 250, 750, 750, 250},
        {false, 175, 375, 375, 175}, {false, 50, 0, -20, 100},      {false, 460, 1500, 4000, 400},
        {true, 100, 1500, 0, 400},   {true, 400, 0, 1500, 100},     {true, 250, 750, 750, 250},
        {true, 175, 1125, 375, 325}, {true, 50, 1500, -20, 400},    {true, 460, 0, 4000, 100},
    };
    ref_ptr<AvgScrollPick> plain = MakeThumb(20, 30, true, false);
    ref_ptr<AvgScrollPick> reversed = MakeThumb(20, 30, true, true);
    plain->SetRange(0, 2000, 100, 500, 500);
    reversed->SetRange(0, 2000, 100, 500, 500);
    for (const Case& c : cases) {
        AvgScrollPick* thumb = c.reverse ? reversed.Get() : plain.Get();
        EXPECT_EQ(thumb->PositionToValue(c.position), c.value) << c.reverse << " p " << c.position;
        EXPECT_EQ(thumb->ValueToPosition(c.value2), c.position2) << c.reverse << " v " << c.value2;
    }
    // A lerp truncates toward zero.
    EXPECT_EQ(plain->PositionToValue(101), 5);
    EXPECT_EQ(plain->ValueToPosition(1), 100);

    // An empty range: every place means the minimum, and the thumb sits at the far end.
    plain->SetRange(10, 5, 100, 500, 0);
    EXPECT_EQ(plain->PositionToValue(100), 10);
    EXPECT_EQ(plain->PositionToValue(450), 10);
    ref_ptr<AvgScrollPick> small = MakeThumb(20, 30, false);
    small->SetRange(0, 100, 100, 500, 100);  // max 0, thumb 30
    EXPECT_EQ(small->ValueToPosition(0), 470);
    EXPECT_EQ(small->PositionToValue(300), 0);
}

TEST_F(ScrollPickTest, DraggingMovesFromThePressAndReportsTheValue) {
    ref_ptr<AvgScrollPick> thumb = MakeThumb(20, 30, true);
    Add(root.Get(), thumb.Get());
    thumb->SetRange(0, 2000, 100, 500, 500);
    thumb->SetPosition(300, 100, 0);
    MoveMouse(305, 120);  // 20 below the thumb's top
    Frame();
    MouseDown();
    Frame();
    ASSERT_TRUE(thumb->IsDragging());
    EXPECT_TRUE(reports.empty());

    struct Step {
        int32_t mouseY, thumbY, value;
    };
    const Step steps[] = {{270, 250, 750}, {-100, 100, 0}, {900, 400, 1500}, {195, 175, 375}};
    for (const Step& s : steps) {
        MoveMouse(310, s.mouseY);
        Frame();
        EXPECT_EQ(Y(thumb.Get()), s.thumbY) << s.mouseY;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().name, "scr_pick");
        ASSERT_EQ(reports.back().values.size(), 1u);
        EXPECT_EQ(reports.back().values[0], s.value) << s.mouseY;
    }
    const size_t moved = reports.size();
    EXPECT_EQ(moved, 4u);
    Frames(3);  // a mouse that stays reports nothing
    EXPECT_EQ(reports.size(), moved);
    EXPECT_TRUE(thumb->GetCallbackStatus().values.empty());

    MouseUp();
    Frame();
    EXPECT_FALSE(thumb->IsDragging());
    EXPECT_FALSE(thumb->IsOn());
    MoveMouse(305, 300);
    Frame();
    EXPECT_EQ(reports.size(), moved);
    EXPECT_EQ(Y(thumb.Get()), 175);
}

}  // namespace
