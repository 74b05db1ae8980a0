// Popup notices: the window around the text, the stack from y 20, the fade-in, the
// display time, the slide out of the screen (oldest only), and the move up afterwards.
#include <gtest/gtest.h>

#include "game/popup_mng.h"
#include "stage/ease.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;
using gametest::PartsPicture;

class PopupTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        StartPopups();
    }
    AvgPopupWindow* Notice(size_t i) {
        auto it = popups->GetQueue().begin();
        std::advance(it, i);
        return it->Get();
    }
    int32_t Y(size_t i) { return static_cast<int32_t>(Notice(i)->GetPosition()[1]); }
};

TEST_F(PopupTest, WindowHugsTheTextInsideTheScreenAtTheRightEdge) {
    PostPopup("Saved", 3000, 300);
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    AvgPopupWindow* n = Notice(0);
    EXPECT_EQ(n->GetParent(), root.Get());
    EXPECT_EQ(n->GetPriority(), 300);
    int32_t tw = 0, th = 0, ww = 0, wh = 0;
    n->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(tw, 5 * 10 + 20);  // five glyphs and the right margin
    n->GetWindowSprite()->GetSize(&ww, &wh);
    EXPECT_EQ(ww, tw + 40);
    EXPECT_EQ(wh, th + 40 - 8);
    EXPECT_EQ(n->GetWindowHeight(), wh);
    int32_t x = 0, y = 0;
    n->GetTextSprite()->GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 16);
    Frame();
    n->GetPosition(&x, &y);
    EXPECT_EQ(x, kScreenW - ww - AvgPopupWindow::kRightMargin);  // the whole frame inside
    EXPECT_EQ(y, 20);
    EXPECT_EQ(bgMng->Count("pic/parts/common/cmn_window.png"), 1);
}

TEST_F(PopupTest, FadeInStackAndTheOldestLeavesFirst) {
    PostPopup("First", 1000, 300);
    PostPopup("Second", 200, 300);
    AvgPopupWindow* first = Notice(0);
    AvgPopupWindow* second = Notice(1);
    const int32_t h = first->GetWindowHeight();
    EXPECT_FALSE(first->IsVisible());

    Frame();  // both start appearing; the clocks read 0
    EXPECT_EQ(first->GetPhase(), PopupPhase::Appearing);
    EXPECT_EQ(Y(0), 20);
    EXPECT_EQ(Y(1), 20 + h + 10);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(first->GetAlpha(), 0);
    Frame(150);
    EXPECT_EQ(first->GetAlpha(), 191);
    Frame(150);
    EXPECT_EQ(first->GetAlpha(), 255);
    EXPECT_EQ(first->GetPhase(), PopupPhase::Appearing);  // only once t exceeds 300
    Frame(1);
    EXPECT_EQ(first->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(second->GetPhase(), PopupPhase::Shown);

    // The second's time is up first, but it waits in place for the first.
    Frame(201);
    EXPECT_TRUE(second->IsLeaveDue());
    Frame(800);
    EXPECT_TRUE(first->IsLeaveDue());
    EXPECT_EQ(second->GetPhase(), PopupPhase::Shown);
    Frame(0);
    EXPECT_EQ(first->GetPhase(), PopupPhase::Leaving);
    EXPECT_EQ(second->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(Y(1), 20 + h + 10);

    // A linear slide, fully opaque, to 10 pixels above the screen.
    Frame(300);
    EXPECT_EQ(Y(0), static_cast<int32_t>(0.5f * 20 + 0.5f * float(-10 - h)));
    EXPECT_EQ(first->GetAlpha(), 255);
    EXPECT_TRUE(first->IsVisible());
    Frame(300);
    EXPECT_EQ(first->GetPhase(), PopupPhase::Leaving);
    EXPECT_EQ(Y(0), -10 - h);
    Frame(1);
    EXPECT_TRUE(first->IsFinished());

    // Removed, and the younger one moves up along a sine ease-out.
    Frame(0);
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    EXPECT_EQ(Notice(0), second);
    EXPECT_EQ(second->GetPhase(), PopupPhase::Moving);
    const int32_t from = 20 + h + 10;
    Frame(100);
    EXPECT_EQ(Y(0), Ease(2, 200, 100, from, 20));
    EXPECT_LT(Y(0) - 20, (from - 20) / 2);
    Frame(101);
    EXPECT_EQ(Y(0), 20);
    EXPECT_EQ(second->GetPhase(), PopupPhase::Shown);
    // It was due already, so it leaves at once.
    Frame(0);
    EXPECT_EQ(second->GetPhase(), PopupPhase::Leaving);
}

TEST_F(PopupTest, AMoveRestartsTheDisplayTime) {
    PostPopup("First", 500, 300);
    PostPopup("Second", 2000, 300);
    Frame();
    Frame(301);
    Frame(501);
    Frame(0);
    Frame(601);
    Frame(0);
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    AvgPopupWindow* second = Notice(0);
    ASSERT_EQ(second->GetPhase(), PopupPhase::Moving);
    Frame(201);
    ASSERT_EQ(second->GetPhase(), PopupPhase::Shown);
    Frame(1500);
    EXPECT_FALSE(second->IsLeaveDue());  // 1500 ms since the move, although it appeared long ago
    Frame(501);
    EXPECT_TRUE(second->IsLeaveDue());
}

// At every screen size the frame stays inside the game's screen: against the right edge
// with its margin, or at the left edge when the notice is wider than the screen.
TEST_F(PopupTest, NoticesStayInsideTheScreenAtEverySize) {
    PostPopup("A notice of some length", 3000, 300);
    AvgPopupWindow* n = Notice(0);
    int32_t ww = 0, wh = 0;
    n->GetWindowSprite()->GetSize(&ww, &wh);
    for (const int32_t width : {kScreenW, 1600, 800, ww + 5, ww / 2}) {
        SCOPED_TRACE(width);
        InitRoot(width, kScreenH);
        Frame();
        const int32_t x = static_cast<int32_t>(n->GetPosition()[0]);
        EXPECT_GE(x, 0);
        if (ww + AvgPopupWindow::kRightMargin <= width)
            EXPECT_EQ(x + ww + AvgPopupWindow::kRightMargin, width);
        else
            EXPECT_EQ(x, 0);
    }
    InitRoot(kScreenW, kScreenH);
}

// A screen with buttons along its top keeps the notices below them while it shows.
TEST_F(PopupTest, AScreenMovesTheStackBelowItsButtonsWhileItShows) {
    PostPopup("First", 3000, 300);
    PostPopup("Second", 3000, 300);
    Frame();
    const int32_t h = Notice(0)->GetWindowHeight();
    Frame(400);  // shown
    {
        const PopupTopScope below(60);
        EXPECT_EQ(popups->GetTop(), 60);
        Frame();
        Frame(250);
        EXPECT_EQ(Y(0), 60);
        EXPECT_EQ(Y(1), 60 + h + 10);
        PostPopup("Third", 3000, 300);
        Frame();
        EXPECT_EQ(Y(2), 60 + 2 * (h + 10));
    }
    EXPECT_EQ(popups->GetTop(), AvgPopupMng::kTop);
    Frame();
    Frame(250);
    EXPECT_EQ(Y(0), 20);
}

// A screen that opens while a notice fades in or moves (the autosave notice of a choice,
// a quick save just before the backlog opens) gets it below its buttons too, once the
// fade-in or the move is over: it does not stay on the buttons for its display time.
TEST_F(PopupTest, ANoticeFadingInOrMovingWhenAScreenOpensGoesBelowItsButtons) {
    PostPopup("First", 3000, 300);
    Frame();
    Frame(400);  // the first shown
    PostPopup("Second", 3000, 300);
    Frame();  // the second fades in
    const int32_t h = Notice(0)->GetWindowHeight();
    ASSERT_EQ(Notice(1)->GetPhase(), PopupPhase::Appearing);
    const PopupTopScope below(60);
    Frame();  // the first starts its move, the second still fades in
    ASSERT_EQ(Notice(0)->GetPhase(), PopupPhase::Moving);
    const PopupTopScope further(100);  // a screen over it while the first moves
    Run(600);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(Notice(1)->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(Y(0), 100);
    EXPECT_EQ(Y(1), 100 + h + 10);
}

// A notice still fading in when the one above it has gone moves up once its fade-in is
// over: it does not stay below an empty place.
TEST_F(PopupTest, ANoticeFadingInWhenTheOldestGoesMovesUpAfterwards) {
    PostPopup("First", 300, 300);
    Frame();
    Frame(301);  // shown
    Frame(301);  // due
    Frame(0);    // leaving
    Frame(400);
    PostPopup("Second", 3000, 300);
    Frame();  // the second fades in below the first
    const int32_t h = Notice(0)->GetWindowHeight();
    EXPECT_EQ(Y(1), 20 + h + 10);
    Frame(201);
    ASSERT_TRUE(Notice(0)->IsFinished());
    Frame(0);  // the first removed while the second still fades in
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    ASSERT_EQ(Notice(0)->GetPhase(), PopupPhase::Appearing);
    Frame(100);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupPhase::Moving);
    Frame(201);
    Frame(0);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(Y(0), 20);
}

// The same notice posted again and again (a desktop command handed over hundreds of
// times) stays one notice that shows its time from the last post; one already leaving is
// followed by a new one, and other texts stack as before.
TEST_F(PopupTest, TheSameNoticePostedWhileItShowsIsNotStacked) {
    PostPopup("Nothing to resume", 1000, 300);
    Frame();
    Frame(400);  // shown
    ASSERT_EQ(Notice(0)->GetPhase(), PopupPhase::Shown);
    for (int i = 0; i < 500; ++i) {
        PostPopup("Nothing to resume", 1000, 300);
        Frame(2);
    }
    ASSERT_EQ(popups->GetQueue().size(), 1u);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupPhase::Shown);  // 1000 ms after the first, counted from the last
    Frame(900);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupPhase::Shown);
    PostPopup("Saved", 1000, 300);
    EXPECT_EQ(popups->GetQueue().size(), 2u);
    Frame(101);  // due
    Frame(0);    // leaving
    ASSERT_EQ(Notice(0)->GetPhase(), PopupPhase::Leaving);
    PostPopup("Nothing to resume", 1000, 300);
    EXPECT_EQ(popups->GetQueue().size(), 3u);
}

TEST_F(PopupTest, NoManagerNoNotice) {
    RegisterPopupMng(nullptr);
    PostPopup("nobody listens", 3000, 300);
    EXPECT_TRUE(popups->GetQueue().empty());
    EXPECT_EQ(GetPopupMng(), nullptr);
}

TEST_F(PopupTest, MissingWindowPictureLeavesTheBareText) {
    bgMng->pictures.clear();
    PostPopup("Hi", 100, 300);
    AvgPopupWindow* n = Notice(0);
    int32_t tw = 0, th = 0;
    n->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(n->GetWindowHeight(), th);
    Frame();
    Run(320);
    EXPECT_EQ(n->GetPhase(), PopupPhase::Shown);
    EXPECT_EQ(Y(0), 20);
}

}  // namespace
