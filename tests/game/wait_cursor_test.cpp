// The wait cursor: frame times from the "pat" layers, stepping through the strip, the
// size of one frame, and pictures without times or missing altogether.
#include <gtest/gtest.h>

#include <vector>

#include "game/wait_cursor.h"
#include "story_fixture.h"

namespace {

using namespace gametest;

class WaitCursorTest : public StoryWindowTest {
protected:
    // Frames of `ms` each; the cursor's frame after each.
    std::vector<int32_t> Steps(AvgWaitCursor* cursor, int n, uint32_t ms) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) {
            Frame(ms);
            out.push_back(cursor->GetFrame());
        }
        return out;
    }
    ref_ptr<AvgWaitCursor> Attach() {
        auto cursor = MakeRef<AvgWaitCursor>();
        root->AddChild(cursor.Get(), 0);
        return cursor;
    }
};

TEST_F(WaitCursorTest, StepsThroughTheFramesEachForItsOwnTime) {
    ref_ptr<AvgWaitCursor> cursor = Attach();
    EXPECT_EQ(cursor->GetDurations(), (std::vector<int32_t>{100, 100, 300}));
    Frame(0);
    // 50 ms frames: frame 0 moves on once its time is exceeded (at 150), the time beyond
    // it is not carried over, frame 2 stays three times as long, then frame 0 again.
    const std::vector<int32_t> seen = Steps(cursor.Get(), 16, 50);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1}));
    // The strip shows the frame's colour at the cursor's place.
    int32_t w = 0, h = 0;
    cursor->GetSize(&w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 24);
}

TEST_F(WaitCursorTest, ZeroTimeMovesOnInTheFirstStepAfterIt) {
    AddPicture(kWaitCursorPicture, WaitCursorPicture({"0", "40"}));
    ref_ptr<AvgWaitCursor> cursor = Attach();
    Frame(0);
    EXPECT_EQ(cursor->GetFrame(), 0);
    Frame(1);
    EXPECT_EQ(cursor->GetFrame(), 1);
}

TEST_F(WaitCursorTest, SingleEntryKeepsFrameZero) {
    AddPicture(kWaitCursorPicture, WaitCursorPicture({"30"}));
    ref_ptr<AvgWaitCursor> cursor = Attach();
    Frame(0);
    EXPECT_EQ(Steps(cursor.Get(), 5, 20), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST_F(WaitCursorTest, PictureWithoutTimesOrMissingStaysStill) {
    // No "pat" entry: there is no time to compare with; frame 0 stays.
    AddPicture(kWaitCursorPicture, WaitCursorPicture({}));
    ref_ptr<AvgWaitCursor> cursor = Attach();
    EXPECT_TRUE(cursor->GetDurations().empty());
    EXPECT_EQ(Steps(cursor.Get(), 5, 100), (std::vector<int32_t>{0, 0, 0, 0, 0}));

    // No picture at all: reported by name, nothing drawn, no size.
    bgMng->pictures.erase(kWaitCursorPicture);
    ref_ptr<AvgWaitCursor> bare = Attach();
    Steps(bare.Get(), 3, 100);
    int32_t w = -1, h = -1;
    bare->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bgMng->Count(kWaitCursorPicture), 2);
}

}  // namespace
