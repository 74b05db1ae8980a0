/*
 * Checks the geometry and selection functions behind the display with fixed inputs and hand-worked
 * results, so no window or device is needed. The cases follow a picture from its place in the
 * client area and the part of it that is visible, through screen mode and window placement, to the
 * merging of changed rectangles. Most tests are lists of independent calls. The mode list and the
 * changed parts instead build up state in a vector the test owns, so there the result depends on
 * what was added before.
 */
#include "shell/display_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/window_messages.h"

namespace {

// Arrays compare with == and print their elements when an expectation fails, so a whole rectangle
// can be checked at once.
std::array<int32_t, 4> A(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(Letterbox, WorkedCases) {
    EXPECT_EQ(A(LetterboxRect(800, 600, 800, 600, 0)), (std::array<int32_t, 4>{0, 0, 800, 600}));
    // The spare 200 columns are split evenly: (1000 - 800) / 2 = 100 on either side.
    EXPECT_EQ(A(LetterboxRect(800, 600, 1000, 600, 0)), (std::array<int32_t, 4>{100, 0, 900, 600}));
    EXPECT_EQ(A(LetterboxRect(800, 600, 800, 700, 0)), (std::array<int32_t, 4>{0, 50, 800, 650}));
    // Full screen with a 20-row menu strip: the picture keeps its place.
    EXPECT_EQ(A(LetterboxRect(800, 600, 800, 580, 20)), (std::array<int32_t, 4>{0, 0, 800, 580}));
    // A picture without width gives the all-zero rectangle.
    EXPECT_EQ(A(LetterboxRect(0, 600, 800, 580, 0)), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST(SourceRect, ShakeAndOutside) {
    // The source hangs over the picture by 3 rows at the top and 5 columns at the right (805 -
    // 800). The visible part is the overlap, and dl, dt, dr and db hold what was cut from each
    // side.
    SourcePlacement p = PlaceSource(RECT{5, -3, 805, 597}, 800, 600);
    ASSERT_FALSE(p.empty);
    EXPECT_EQ(A(p.visible), (std::array<int32_t, 4>{5, 0, 800, 597}));
    EXPECT_EQ(p.dl, 0);
    EXPECT_EQ(p.dt, 3);
    EXPECT_EQ(p.dr, 5);
    EXPECT_EQ(p.db, 0);
    EXPECT_EQ(A(p.bands[0]), (std::array<int32_t, 4>{0, 0, 800, 3}));
    // The right band starts at row 3, below the top band, so the two do not overlap in the corner.
    EXPECT_EQ(A(p.bands[1]), (std::array<int32_t, 4>{795, 3, 800, 600}));
    EXPECT_TRUE(PlaceSource(RECT{900, 0, 1700, 600}, 800, 600).empty);
    SourcePlacement same = PlaceSource(RECT{0, 0, 800, 600}, 800, 600);
    EXPECT_EQ(A(same.bands[0]), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(A(same.bands[1]), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST(SourceRect, Zoomed) {
    // Half of a 800 × 600 picture shown doubled.
    ZoomPlacement z = PlaceZoomed(RECT{200, 150, 600, 450}, RECT{0, 0, 800, 600}, 800, 600);
    ASSERT_FALSE(z.empty);
    EXPECT_EQ(A(z.dest), (std::array<int32_t, 4>{0, 0, 800, 600}));
    // A zoom rectangle hanging over the left edge leaves a band.
    z = PlaceZoomed(RECT{-100, 0, 300, 300}, RECT{0, 0, 800, 600}, 800, 600);
    // The zoom rectangle is 400 wide and shown 800 wide, so the 100 columns outside the picture
    // become a band of 200 pixels.
    EXPECT_EQ(A(z.dest), (std::array<int32_t, 4>{200, 0, 800, 600}));
    EXPECT_EQ(A(z.bands[2]), (std::array<int32_t, 4>{0, 0, 200, 600}));
    EXPECT_TRUE(PlaceZoomed(RECT{900, 0, 1000, 100}, RECT{0, 0, 800, 600}, 800, 600).empty);
}

TEST(DisplaySettingChoice, WorkedLists) {
    using S = DisplaySetting;
    // The result is an index into the list: entry 0 is too small and entry 1 has the wrong depth.
    EXPECT_EQ(ChooseDisplaySetting({S{640, 480, 32}, S{800, 600, 16}, S{800, 600, 32}, S{1024, 768, 32}}, 800, 600, 32),
              2);
    // The larger mode wins because it comes first; a later exact match is not preferred, so list
    // order matters.
    EXPECT_EQ(ChooseDisplaySetting({S{1024, 768, 32}, S{800, 600, 32}}, 800, 600, 32), 0);
    EXPECT_EQ(ChooseDisplaySetting({S{800, 600, 16}, S{800, 600, 32}, S{800, 600, 24}}, 800, 600, 32), 1);
    // A request for 15 bits accepts a 16-bit mode.
    EXPECT_EQ(ChooseDisplaySetting({S{800, 600, 8}, S{1024, 768, 16}, S{800, 600, 32}}, 800, 600, 15), 1);
    // An 8-bit request finds nothing even when the list holds exactly that mode.
    EXPECT_EQ(ChooseDisplaySetting({S{800, 600, 8}}, 800, 600, 8), -1);
    EXPECT_EQ(ChooseDisplaySetting({S{640, 480, 32}}, 800, 600, 32), -1);
}

TEST(MonitorPlacement, ShrinksAndMoves) {
    std::vector<MonitorInfo> one{{RECT{0, 0, 1280, 1024}, true}};
    // The 8 and 30 are what the frame adds to the client size, so they are subtracted again below.
    // The client shrinks to 1152 × 864, which fits the monitor and keeps the 4:3 shape of 1600 ×
    // 1200.
    RECT r = PlaceOnMonitor(1600, 1200, 0, 0, 8, 30, one);
    EXPECT_EQ(r.right - r.left - 8, 1152);
    EXPECT_EQ(r.bottom - r.top - 30, 864);
    // A window right of every monitor goes to the primary one's top-left, then is kept reachable.
    std::vector<MonitorInfo> two{{RECT{0, 0, 1920, 1080}, false}, {RECT{1920, 0, 3840, 1080}, true}};
    r = PlaceOnMonitor(800, 600, 5000, 100, 8, 30, two);
    EXPECT_EQ(A(r), (std::array<int32_t, 4>{1920, 0, 2728, 630}));
    // Above the monitor: moved down; too far right: 200 px stay on it.
    r = PlaceOnMonitor(800, 600, 1800, -50, 8, 30, {{RECT{0, 0, 1920, 1080}, true}});
    EXPECT_EQ(A(r), (std::array<int32_t, 4>{1720, 0, 2528, 630}));
    // Near the bottom: the top stays 100 px above it.
    r = PlaceOnMonitor(400, 300, 100, 1050, 8, 30, {{RECT{0, 0, 1920, 1080}, true}});
    EXPECT_EQ(r.top, 980);
}

TEST(SizingRule, WorkedCases) {
    int32_t cw, ch;
    // The dragged edge picks the leading size, and the result is an exact 4:3 pair: 1003 drops to
    // 1000 = 250 × 4, giving 250 × 3 = 750. For the bottom edge, 700 drops to 699 = 233 × 3,
    // giving 233 × 4 = 932.
    AspectClientSize(WMSZ_RIGHT, 1003, 0, 800, 600, &cw, &ch);
    EXPECT_EQ(cw, 1000);
    EXPECT_EQ(ch, 750);
    AspectClientSize(WMSZ_BOTTOM, 0, 700, 800, 600, &cw, &ch);
    EXPECT_EQ(cw, 932);
    EXPECT_EQ(ch, 699);
    AspectClientSize(WMSZ_RIGHT, -5, 0, 800, 600, &cw, &ch);  // smaller than the frame
    EXPECT_EQ(cw, 0);
    const RECT v{0, 0, 1920, 1080};
    // At this corner the width leads and the dragged height of 500 is ignored: client 1000 × 750
    // plus the frame ends at 10 + 1008 = 1018 and 20 + 780 = 800.
    RECT r = SizingRect(WMSZ_BOTTOMRIGHT, RECT{10, 20, 10 + 1003 + 8, 20 + 500}, 8, 30, 800, 600, v);
    EXPECT_EQ(A(r), (std::array<int32_t, 4>{10, 20, 1018, 800}));
    r = SizingRect(WMSZ_LEFT, RECT{-30, 0, 800 + 8 - 30, 630}, 8, 30, 800, 600, v);
    // The left edge was dragged 30 pixels outside the bounds and is held at their edge.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 5);
}

TEST(Presenter, FilterAndMenuTop) {
    // Point filtering is for whole multiples, including one to one; 1000 / 800 is not whole.
    EXPECT_TRUE(UsePointFilter(1600, 800));
    EXPECT_FALSE(UsePointFilter(1000, 800));
    EXPECT_TRUE(UsePointFilter(800, 800));
    // The strip's 20 rows are taken as a share of strip and picture together, 20 + 580.
    EXPECT_FLOAT_EQ(MenuTextureTop(20, 580), 20.0f / 600.0f);
}

TEST(Presenter, ModeListSortedByDepthThenArea) {
    std::vector<DisplayMode> m;
    AddDisplayMode(m, 640, 480, 16, 60);
    AddDisplayMode(m, 1024, 768, 32, 60);
    AddDisplayMode(m, 800, 600, 32, 60);
    AddDisplayMode(m, 640, 480, 32, 60);
    // Same size and depth as the entry before, so only its refresh rate is added: five calls leave
    // four modes.
    AddDisplayMode(m, 640, 480, 32, 75);
    SortDisplayModes(m);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].bitsPerPixel, 16);
    EXPECT_EQ(m[1].width, 640u);
    EXPECT_EQ(m[1].refreshRates, (std::vector<uint32_t>{60, 75}));
    EXPECT_EQ(m[2].width, 800u);
    EXPECT_EQ(m[3].width, 1024u);
}

}  // namespace

namespace {

// The changed parts a frame's dirty rectangles make, as the reading of a page gave them.
TEST(ChangedParts, NearRectanglesJoinFarOnesStayApart) {
    struct Case {
        const char* what;
        std::vector<RECT> added;
        std::vector<std::array<int32_t, 4>> parts;
    };
    // Joining may add a little unchanged area: the last two text rectangles cover 5454 and 528
    // pixels, their common box 6048, only 66 more. A rectangle whose right is less than its left
    // counts as empty.
    const std::vector<Case> cases = {
        {"strips of one picture column join without growing",
         {{420, 0, 780, 32}, {420, 32, 780, 64}, {420, 64, 780, 96}},
         {{420, 0, 780, 96}}},
        {"a picture column and the text lines beside it stay apart",
         {{420, 0, 780, 32},
          {24, 392, 224, 416},
          {420, 32, 780, 600},
          {24, 416, 224, 432},
          {54, 449, 256, 476},
          {256, 451, 278, 475}},
         {{420, 0, 780, 600}, {24, 392, 224, 432}, {54, 449, 278, 476}}},
        {"a part inside another adds nothing", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
        {"a rectangle joining two parts makes them one",
         {{0, 0, 100, 20}, {0, 40, 100, 60}, {0, 20, 100, 40}},
         {{0, 0, 100, 60}}},
        {"empty rectangles add nothing", {{5, 5, 5, 50}, {10, 10, 0, 20}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RECT> parts;
        for (const RECT& r : c.added) AddChangedPart(&parts, r);
        std::vector<std::array<int32_t, 4>> got;
        for (const RECT& p : parts) got.push_back(A(p));
        // Both lists are sorted, so the order in which parts are kept is not part of the contract.
        std::sort(got.begin(), got.end());
        std::vector<std::array<int32_t, 4>> want = c.parts;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(ChangedParts, ManyFarRectanglesJoinUpToTheLimitAndCoverAll) {
    std::vector<RECT> parts;
    std::vector<RECT> added;
    // Squares of 10 × 10 on a grid of five columns and four rows, 160 and 150 pixels apart; i = 7
    // starts at (320, 150).
    for (int32_t i = 0; i < 20; ++i)
        added.push_back(RECT{(i % 5) * 160, (i / 5) * 150, (i % 5) * 160 + 10, (i / 5) * 150 + 10});
    for (const RECT& r : added) AddChangedPart(&parts, r);
    EXPECT_LE(parts.size(), kMaxChangedParts);
    for (const RECT& r : added) {
        bool covered = false;
        // One single part must contain the whole rectangle; being covered by several parts
        // together does not count.
        for (const RECT& p : parts)
            covered = covered || (p.left <= r.left && p.top <= r.top && r.right <= p.right && r.bottom <= p.bottom);
        EXPECT_TRUE(covered) << r.left << "," << r.top;
    }
}

}  // namespace
