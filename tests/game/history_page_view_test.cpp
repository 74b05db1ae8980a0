// The backlog's page list: its controls and settings, where the pages stand, which
// pages offer a resume, page 0's picture, the zoom's growth and fade, reopening with
// the cached pictures, and going away while pictures are still being made.
#include "game/history_page_view.h"

#include <gtest/gtest.h>

#include "game/history_page_frame.h"
#include "history_page_fixture.h"
#include "platform/clock.h"

namespace {

using namespace gametest;

// Drives a page list through simulated frames with a scripted pointer, then reads back positions,
// phases and stored pictures. The tests build a history tree, hand it to Open and step frames
// until the state they want is reached; the fixture's view member is shared by the helpers. Page
// pictures are made by workers, so tests that need them wait in RealizeAll before pointing at
// anything. CloseView has to come before a second Open, because Open replaces the reference
// without closing the view already on the root.
class HistoryPageViewTest : public HistoryPageTestBase {
protected:
    // The view goes first, since CloseView still needs the root for a frame and the base class
    // takes the harness down afterwards.
    void TearDown() override {
        CloseView();
        GameWidgetTest::TearDown();
    }
    AvgHistoryPageview* Open(IQCDBNode* tree, IQBg* screenPicture = nullptr) {
        view.Reset(new AvgHistoryPageview(player.Get(), tree, screenPicture));
        root->AddChild(view.Get(), 20);
        return view.Get();
    }
    // Does nothing without a view, so a test may close early and TearDown can call it again. The
    // frame after Close runs while the reference is still held, which keeps the view alive until
    // the root has processed the closing.
    void CloseView() {
        if (!view) return;
        view->Close();
        root->ProcessFrame();
        view.Reset();
    }
    bool RealizeAll() {
        return FramesUntil([&] { return view->IsAllRealized(); });
    }
    int32_t Y(int32_t page) {
        int32_t x = 0, y = 0;
        view->GetPage(page)->GetPosition(&x, &y);
        return y;
    }
    // Empties the event queue, oldest first, so a later call sees just what was reported since.
    std::vector<std::string> PopNames() {
        std::vector<std::string> names;
        AvgUICallbackStatus s;
        while (view->PopEvent(&s)) names.push_back(s.name);
        return names;
    }
    // The colour in the middle of the page's stored picture.
    uint32_t StoredColour(AvgHistoryPageSprite* page, SIZE* size) {
        ref_ptr<IQBg> decoded;
        if (QLibFailed(page->DecodeThumbnail(&decoded))) return 0xFFFFFFFFu;
        *size = PictureSizeOf(decoded.Get());
        return PixelOf(decoded.Get(), size->cx / 2, size->cy / 2);
    }
    // Moves the polled pointer position and sends no mouse message; a test that clicks must also
    // call MoveMouse.
    void Point(const RECT& r) { input->pos = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // A history of thirty pages, the pointer resting on the first page's picture until it is zoomed.
    void ZoomFirstPage() {
        Open(HistoryTree(30, {0, 1, 2}).Get());
        ASSERT_TRUE(RealizeAll());
        RECT thumb{};
        ASSERT_EQ(view->GetPage(0)->GetContentRect(&thumb), 0);
        Point(thumb);
        ASSERT_TRUE(FramesUntil([&] { return view->GetZoomPhase() == AvgHistoryPageview::ZoomShown; }));
    }

    ref_ptr<AvgHistoryPageview> view;
};

// A null tree builds no controls at all, unlike an empty tree, which has them. The frames
// afterwards show that the view can still run, and that its zoom stays idle with index -1.
TEST_F(HistoryPageViewTest, WithoutAHistoryThereIsNothing) {
    Open(nullptr);
    EXPECT_EQ(view->GetBackground(), nullptr);
    EXPECT_EQ(view->GetPages(), nullptr);
    EXPECT_EQ(view->GetContainer(), nullptr);
    EXPECT_EQ(view->GetScrollButtonCount(), 0u);
    EXPECT_EQ(view->GetScrollPick(), nullptr);
    EXPECT_EQ(view->GetScrollTrack(), nullptr);
    Frames(3);
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomIdle);
    EXPECT_EQ(view->GetZoomedIndex(), -1);
}

// No pages, yet the background, track, pick and both buttons exist and stand at the layout's
// places. Button 0 is the upper one and button 1 the lower. A pointer resting for a second finds
// no page to zoom.
TEST_F(HistoryPageViewTest, EmptyHistoryHasItsControls) {
    Open(HistoryTree(0, {}).Get());
    ASSERT_NE(view->GetBackground(), nullptr);
    EXPECT_EQ(view->GetScrollButtonCount(), 2u);
    ASSERT_NE(view->GetScrollPick(), nullptr);
    ASSERT_NE(view->GetScrollTrack(), nullptr);
    int32_t x = 0, y = 0;
    view->GetScrollTrack()->GetPosition(&x, &y);
    EXPECT_EQ(x, kTrackRect.left);
    EXPECT_EQ(y, kTrackRect.top);
    view->GetScrollButton(0)->GetPosition(&x, &y);
    EXPECT_EQ(x, kUpRect.left);
    EXPECT_EQ(y, kUpRect.top);
    view->GetScrollButton(1)->GetPosition(&x, &y);
    EXPECT_EQ(x, kDownRect.left);
    EXPECT_EQ(y, kDownRect.top);
    EXPECT_EQ(view->GetPages()->GetCount(), 0);
    input->pos = POINT{100, 100};
    Run(1000);
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomIdle);
}

TEST_F(HistoryPageViewTest, PagesStandNewestAtTheBottom) {
    std::vector<int32_t> snapshots;
    // Snapshots 0 to 28 without 4, so page 5 is the one page above page 0 that has nothing to
    // resume from.
    for (int32_t i = 0; i < 29; ++i)
        if (i != 4) snapshots.push_back(i);
    Open(HistoryTree(30, snapshots).Get());
    ASSERT_EQ(view->GetPages()->GetCount(), 30);
    Frame();
    int32_t x = 0, y = 0;
    view->GetPage(0)->GetPosition(&x, &y);
    EXPECT_EQ(x, kPageArea.left);
    EXPECT_EQ(y, kPageArea.bottom - kPageH);
    // Pages are stacked upwards with a gap of 10: each step up the list subtracts kPageH + 10, so
    // page 5 stands five such steps above page 0.
    EXPECT_EQ(Y(1), Y(0) - kPageH - 10);
    EXPECT_EQ(Y(5), Y(0) - 5 * (kPageH + 10));
    EXPECT_EQ(view->GetColumns(), 1);
    EXPECT_EQ(view->GetScrollPosition(), 0);
    EXPECT_TRUE(view->GetPage(0)->IsVisible());
    EXPECT_FALSE(view->GetPage(29)->IsVisible());  // far above the screen

    // Page 0 never resumes; page i does when snapshot i - 1 is there.
    EXPECT_FALSE(view->GetPage(0)->CanResume());
    EXPECT_TRUE(view->GetPage(1)->CanResume());
    EXPECT_FALSE(view->GetPage(5)->CanResume());
    EXPECT_TRUE(view->GetPage(6)->CanResume());
    EXPECT_TRUE(view->GetPage(29)->CanResume());
    EXPECT_FALSE(view->IsReplay());

    // The scroll buttons report to the owner.
    Point(kUpRect);
    // The button needs the mouse message as well as the polled position. A frame between press and
    // release lets the press be seen before it ends, and the frames after it let the event reach
    // the queue.
    MoveMouse(input->pos.x, input->pos.y);
    MouseDown();
    Frame();
    MouseUp();
    Frames(2);
    const std::vector<std::string> names = PopNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "btn_up");
}

// The script variable alone turns the resume off: with snapshots 0 to 2, pages 1 to 3 would
// otherwise offer one.
TEST_F(HistoryPageViewTest, NoResumeDuringASceneReplay) {
    player->variables["%memory%"] = 1;
    Open(HistoryTree(4, {0, 1, 2}).Get());
    EXPECT_TRUE(view->IsReplay());
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(view->GetPage(i)->CanResume()) << i;
}

TEST_F(HistoryPageViewTest, NewestPagesPictureIsTheScreen) {
    ref_ptr<IQBg> screen = CreateBg(320, 240, false, false);
    screen->Fill(0xFF000000u | kBlue, nullptr);
    Open(HistoryTree(2, {0}).Get(), screen.Get());
    SIZE size{};
    // No frame runs between Open and this decode, so page 0's picture must already be stored when
    // the constructor returns. It keeps the 320 x 240 of the screen picture handed in; nothing is
    // halved on this path.
    EXPECT_TRUE(Near(StoredColour(view->GetPage(0), &size), kBlue));
    EXPECT_EQ(size.cx, 320);
    EXPECT_EQ(size.cy, 240);
    // Page 1's picture is read in place from snapshot 0.
    auto* stream = dynamic_cast<QLibMemStream*>(view->GetPage(1)->GetStoredPicture());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsFixed());
    EXPECT_TRUE(Near(StoredColour(view->GetPage(1), &size), kRed));
    EXPECT_EQ(size.cx, 160);
    CloseView();

    // Without a screen picture: the back buffer at half size.
    root->GetDrawTarget()->GetBg()->Fill(0xFF000000u | kGreen, nullptr);
    Open(HistoryTree(1, {}).Get());
    EXPECT_TRUE(Near(StoredColour(view->GetPage(0), &size), kGreen));
    EXPECT_EQ(size.cx, kScreenW / 2);
    EXPECT_EQ(size.cy, kScreenH / 2);
}

// The expected numbers follow an ease-out over 300 ms, a + (b - a) * (1 - (1 - t/300)^2), with the
// fraction dropped. From 40 to 240 at t = 100 the factor is 5/9, giving 151.1 and so 151; from 240
// down to 54 at 150 it is 3/4, giving 100.5 and so 100. Times outside 0 to 300 hold the end
// values. FadeAlpha runs the same curve from 255 to 0: at 150 it is 63.75, so 63.
TEST_F(HistoryPageViewTest, ZoomValues) {
    struct Case {
        int32_t a, b, t, value;
    };
    const Case cases[] = {
        {0, 100, 0, 0},      {0, 100, 150, 75}, {0, 100, 299, 99},   {0, 100, 300, 100},  {0, 100, -5, 0},
        {40, 240, 100, 151}, {50, 50, 120, 50}, {240, 54, 150, 100}, {0, 100, 1000, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvgHistoryPageview::ZoomValue(c.a, c.b, c.t), c.value) << c.a << " " << c.b << " " << c.t;
    EXPECT_EQ(AvgHistoryPageview::FadeAlpha(-1), 255);
    EXPECT_EQ(AvgHistoryPageview::FadeAlpha(0), 255);
    EXPECT_EQ(AvgHistoryPageview::FadeAlpha(150), 63);
    EXPECT_EQ(AvgHistoryPageview::FadeAlpha(299), 0);
    EXPECT_EQ(AvgHistoryPageview::FadeAlpha(300), 0);
}

TEST_F(HistoryPageViewTest, RestingOnAPictureGrowsItAndLeavingFadesIt) {
    Open(HistoryTree(3, {0, 1}).Get());
    ASSERT_TRUE(RealizeAll());
    RECT thumb{};
    ASSERT_EQ(view->GetPage(1)->GetContentRect(&thumb), 0);
    Point(thumb);
    ASSERT_TRUE(FramesUntil([&] { return view->GetZoomPhase() == AvgHistoryPageview::ZoomGrowing; }));
    EXPECT_EQ(view->GetZoomedIndex(), 1);
    QLibSpriteBg* zoom = view->GetZoomSprite();
    ASSERT_NE(zoom, nullptr);
    // In the frame that starts the growth the sprite exists but is still hidden; the next frame
    // places it and shows it. The rectangles are fixed by now, so the expected values below can be
    // worked out from them.
    EXPECT_FALSE(zoom->IsVisible());
    const RECT start = view->GetZoomStartRect(), end = view->GetZoomEndRect();
    EXPECT_EQ(start.left, thumb.left);
    EXPECT_EQ(start.bottom, thumb.bottom);
    // The stored picture's own size (160 x 120) in the middle of the screen.
    EXPECT_EQ(end.left, (kScreenW - 160) / 2);
    EXPECT_EQ(end.top, (kScreenH - 120) / 2);
    EXPECT_EQ(end.right - end.left, 160);
    EXPECT_EQ(end.bottom - end.top, 120);

    // Half the time is three quarters of the way on the ease-out curve. Width and height are eased
    // on their own, not taken from eased right and bottom edges, which could round differently.
    Frame(150);
    int32_t x = 0, y = 0, w = 0, h = 0;
    zoom->GetPosition(&x, &y);
    zoom->GetSize(&w, &h);
    EXPECT_TRUE(zoom->IsVisible());
    EXPECT_EQ(x, AvgHistoryPageview::ZoomValue(start.left, end.left, 150));
    EXPECT_EQ(y, AvgHistoryPageview::ZoomValue(start.top, end.top, 150));
    EXPECT_EQ(w, AvgHistoryPageview::ZoomValue(start.right - start.left, 160, 150));
    EXPECT_EQ(h, AvgHistoryPageview::ZoomValue(start.bottom - start.top, 120, 150));
    // The second 150 ms completes the 300, and the sprite must land exactly on the end rectangle.
    Frame(150);
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomShown);
    zoom->GetPosition(&x, &y);
    zoom->GetSize(&w, &h);
    EXPECT_EQ(x, end.left);
    EXPECT_EQ(y, end.top);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    Run(500);
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomShown);
    EXPECT_EQ(zoom->GetAlpha(), 255);

    // Leaving: the page stops asking after 150 ms, then the picture fades in 300 ms.
    input->pos = POINT{5, 5};
    ASSERT_TRUE(FramesUntil([&] { return view->GetZoomPhase() == AvgHistoryPageview::ZoomFading; }));
    Frame(150);
    EXPECT_EQ(zoom->GetAlpha(), AvgHistoryPageview::FadeAlpha(150));
    Frame(150);
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomIdle);
    EXPECT_EQ(view->GetZoomedIndex(), -1);
    // Reaching idle and leaving the parent are a frame apart, so the sprite's parent is checked
    // one frame later.
    Frame();
    EXPECT_EQ(zoom->GetParent(), nullptr);
}

TEST_F(HistoryPageViewTest, ScrollingTheZoomedPageAwayFadesIt) {
    ASSERT_NO_FATAL_FAILURE(ZoomFirstPage());
    EXPECT_EQ(view->GetZoomedIndex(), 0);
    view->ScrollTo(1200);
    input->pos = POINT{5, 5};
    // Waits for whatever phase follows ZoomShown and then names it, so a zoom that jumped straight
    // to idle would fail here.
    ASSERT_TRUE(FramesUntil([&] { return view->GetZoomPhase() != AvgHistoryPageview::ZoomShown; }));
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomFading);
    EXPECT_GT(view->GetFirstVisible(), 0);
}

// A page that leaves the job tree right after the pointer left its picture (scrolled
// far away before the unzoom delay) must not zoom when it comes back.
TEST_F(HistoryPageViewTest, APageScrolledAwayForgetsItsZoomRequest) {
    ASSERT_NO_FATAL_FAILURE(ZoomFirstPage());
    AvgHistoryPageSprite* page = view->GetPage(0);
    input->pos = POINT{5, 5};
    // A single 16 ms frame is well inside the 150 ms delay, so the page is still asking when it is
    // scrolled out. Once outside the job tree it runs no frames that could let the request expire.
    Frame(16);
    ASSERT_TRUE(page->QueryFlag()) << "still within the unzoom delay";
    view->ScrollTo(1200);
    Frames(2);
    ASSERT_EQ(page->GetParent(), nullptr) << "the page should have left the job tree";
    ASSERT_TRUE(FramesUntil([&] { return view->GetZoomPhase() == AvgHistoryPageview::ZoomIdle; }));
    view->ScrollTo(0);
    Frame(16);
    ASSERT_NE(page->GetParent(), nullptr) << "the page should be back in the job tree";
    // The checks cover about 80 ms after the return, less than the unzoom delay, so a request left
    // over from before would still be standing and be caught.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(page->QueryFlag()) << "frame " << i;
        EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomIdle) << "frame " << i;
        Frame(16);
    }
}

// The page behind never shows through the list, and the layout's header stays over
// the pages that scroll up past the list area.
TEST_F(HistoryPageViewTest, OpaqueBackgroundAndAHeaderOverThePages) {
    Open(HistoryTree(6, {0, 1, 2}).Get());
    ASSERT_TRUE(RealizeAll());
    auto pictureOf = [](QLibSpriteBg* sprite) {
        IQBg* raw = nullptr;
        if (sprite) sprite->GetBg(&raw, nullptr);
        // GetBg hands its reference out through the pointer and AdoptRef takes it over without
        // adding another. A null sprite gives an empty result.
        return AdoptRef(raw);
    };
    const ref_ptr<IQBg> background = pictureOf(view->GetBackground());
    ASSERT_TRUE(background) << "the view has no background picture";
    EXPECT_FALSE(background->HasAlpha());
    QLibSpriteBg* header = view->GetHeader();
    ASSERT_NE(header, nullptr);
    int32_t x = 0, y = 0, w = 0, h = 0;
    header->GetPosition(&x, &y);
    header->GetSize(&w, &h);
    EXPECT_EQ(x, kPageArea.left);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, kPageArea.right - kPageArea.left);
    EXPECT_EQ(h, kPageArea.top);
    EXPECT_EQ(header->GetParent(), view.Get());
    // The higher priority keeps the header in front of pages scrolled into the strip between the
    // screen's top and kPageArea.top.
    EXPECT_GT(header->GetPriority(), view->GetPage(0)->GetPriority());
    const ref_ptr<IQBg> strip = pictureOf(header);
    ASSERT_TRUE(strip) << "the header has no picture";
    EXPECT_FALSE(strip->HasAlpha());
}

TEST_F(HistoryPageViewTest, PageWithoutAPictureNeverZooms) {
    Open(HistoryTree(3, {}).Get());  // no snapshots: pages 1 and 2 have no picture
    ASSERT_TRUE(RealizeAll());
    RECT thumb{};
    ASSERT_EQ(view->GetPage(1)->GetContentRect(&thumb), 0);
    Point(thumb);
    Run(1200);
    // The page does ask for a zoom after the rest; it is the view that declines, having no picture
    // to enlarge, and it never makes the sprite.
    EXPECT_TRUE(view->GetPage(1)->QueryFlag());
    EXPECT_EQ(view->GetZoomPhase(), AvgHistoryPageview::ZoomIdle);
    EXPECT_EQ(view->GetZoomSprite(), nullptr);
}

TEST_F(HistoryPageViewTest, ReopeningShowsCachedPicturesAtOnce) {
    ref_ptr<IQCDBNode> tree = HistoryTree(6, {0, 1, 2, 3, 4});
    Open(tree.Get());
    ASSERT_TRUE(RealizeAll());
    EXPECT_GT(HistoryPageFrameCache::Size(), 0u);
    CloseView();
    EXPECT_EQ(HistoryPageFrameCache::Size(), 0u);
    // Closing empties the frame cache but not the thumbnail cache. Sweep drops entries unused
    // since the last one, and the six pages just shown all count as used.
    GetHistoryThumbnailCache().Sweep();
    EXPECT_EQ(GetHistoryThumbnailCache().Size(), 6u);

    Open(tree.Get());
    Frame();
    // A single frame leaves little room for decoding, and the pointer comparison proves the cached
    // picture itself is shown. The loop covers pages 1 to 5, whose pictures come from snapshots 0
    // to 4.
    for (int32_t i = 1; i < 6; ++i) {
        AvgHistoryPageSprite* page = view->GetPage(i);
        ASSERT_TRUE(page->IsRealizeRequested()) << i;
        EXPECT_TRUE(page->IsPictureReady()) << i;
        EXPECT_EQ(page->GetPagePicture(), GetHistoryThumbnailCache().Find(page->GetPageKey()).Get()) << i;
    }
}

TEST_F(HistoryPageViewTest, GoingAwayWhilePicturesAreMade) {
    for (int round = 0; round < 5; ++round) {
        {
            ref_ptr<IQCDBNode> tree = HistoryTree(40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kRed, 320, 240);
            Open(tree.Get());
        }  // the view is the tree's last holder
        // Closing after 0, 1, 2, 3 and 4 frames meets the picture making at different stages,
        // including before the first frame.
        Frames(round);
        CloseView();  // waits for a worker still decoding
    }
    EXPECT_EQ(HistoryPageFrameCache::Size(), 0u);
}

}  // namespace
