// Runs tools/present_check in a real X server (Xvfb keeping its screen in a file) with the
// OpenGL presenter, which there draws through Mesa's software rasteriser: frames in which
// nothing changed show nothing, a frame in which one rectangle changed shows that
// rectangle alone (and one changed in two far-apart places, those two), copied from the
// frame's texture rather than drawn, and after each step the screen holds exactly the back
// buffer (whatever alpha bytes the frame has).
// Fails where Xvfb is not installed or the OpenGL presenter cannot open.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

struct Step {
    std::string name;
    unsigned whole = 0, parts = 0, copied = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

Step ReadStep(std::istream& in) {
    Step s;
    in >> s.name;
    if (s.name != "changed") in >> s.whole >> s.parts >> s.copied;
    in >> s.left >> s.top >> s.right >> s.bottom;
    return s;
}

// step showed one present of changed parts after prev, no whole one, the last part
// reaching over changed, its partCount parts copied.
void ExpectOnePresentOfParts(const Step& step, const Step& prev, const Step& changed, unsigned partCount) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.whole, prev.whole);
    EXPECT_EQ(step.parts, prev.parts + 1);
    EXPECT_EQ(step.copied, prev.copied + partCount);
    EXPECT_EQ(step.left, changed.left);
    EXPECT_EQ(step.top, changed.top);
    EXPECT_EQ(step.right, changed.right);
    EXPECT_EQ(step.bottom, changed.bottom);
}

TEST(XvfbPresent, TheOpenGLPresenterShowsAChangedRectangleAloneAndNothingWhenNothingChanged) {
    const fs::path tool = XvfbTool("present_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_present_");
    // Xvfb keeps its screen in out/Xvfb_screen0, where the tool reads what the window shows
    // (the folder has no space, as a server argument must not).
    const int status = RunTool(tool, out, " '" + (out / "Xvfb_screen0").string() + "'", "-fbdir " + out.string());
    ASSERT_TRUE(RanCleanly(status, out));

    std::istringstream in(ReadAll(out / "shown.txt"));
    const Step start = ReadStep(in), still = ReadStep(in), change = ReadStep(in), changed = ReadStep(in),
               after = ReadStep(in);
    ASSERT_EQ(start.name, "start");
    ASSERT_EQ(after.name, "after");
    ASSERT_EQ(changed.name, "changed");
    EXPECT_GE(start.whole, 1u);
    // Frames without a change show nothing.
    EXPECT_EQ(still.whole, start.whole);
    EXPECT_EQ(still.parts, start.parts);
    // The changed frame: its rectangle alone.
    ExpectOnePresentOfParts(change, start, changed, 1);
    EXPECT_EQ(after.whole, change.whole);
    EXPECT_EQ(after.parts, change.parts);
    EXPECT_EQ(after.copied, change.copied);
    // A frame changed in two far-apart places: shown in parts, not whole, on the screen as
    // in the back buffer (the tool compared them).
    const Step two = ReadStep(in), twoChanged = ReadStep(in);
    ASSERT_EQ(two.name, "two");
    ASSERT_EQ(twoChanged.name, "changed");
    ExpectOnePresentOfParts(two, after, twoChanged, 2);
    // The tool compared the screen with the back buffer after each step; the last pair
    // is kept for a look.
    ref_ptr<IQBg> back = LoadPng(out / "backbuffer.png");
    ref_ptr<IQBg> screen = LoadPng(out / "screen.png");
    ASSERT_TRUE(back && screen);
    EXPECT_EQ(Differences(back.Get(), screen.Get()), 0u);
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
