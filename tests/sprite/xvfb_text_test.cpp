// Runs tools/text_check in a real X server (Xvfb): a text window of four lines of
// Japanese (ruby, an edged, a shadowed and a blurred line) revealed character by
// character, then the window filled from scenario markup (ruby, emphasis dots, emotion
// marks and the long dash, a name wording). The window must show exactly the back
// buffer each time; mid-reveal the later lines are still empty, fully shown every line
// has ink, and the markup gives four lines with ruby above the first. Skipped where
// Xvfb is not installed.
#include <gtest/gtest.h>

#include "shell/xvfb_util.h"
#include "tools/text_check_layout.h"

namespace {

using namespace xvfb;
using namespace text_check;

// Pixels of the text window's band [top, bottom) that differ from its fill.
size_t Ink(IQBg* bg, int32_t top, int32_t bottom) {
    size_t ink = 0;
    for (int32_t y = kWindow.y + top; y < kWindow.y + bottom; ++y)
        for (int32_t x = kWindow.x; x < kWindow.x + kWindow.w; ++x) ink += At(bg, x, y) != (kWindowColour & 0xFFFFFFu);
    return ink;
}

TEST(XvfbText, TextWindowMidRevealAndFullyShown) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = ToolPath("text_check");
    if (tool.empty()) GTEST_FAIL() << "text_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_text_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");

    ref_ptr<IQBg> pictures[2] = {LoadCapture(out, "reveal_", kWidth, kHeight),
                                 LoadCapture(out, "shown_", kWidth, kHeight)};
    ASSERT_TRUE(pictures[0] && pictures[1]);
    // Ruby above the first line; four lines of text when fully shown.
    EXPECT_GT(Ink(pictures[1].Get(), kMarginTop - 12, kMarginTop), 20u);
    for (int line = 0; line < 4; ++line) {
        const int32_t top = kMarginTop + line * kLinePitch, bottom = top + kLinePitch - 8;
        EXPECT_GT(Ink(pictures[1].Get(), top, bottom), 1000u) << line;
        // Mid-reveal the last two lines are still empty.
        if (line >= 2) {
            EXPECT_EQ(Ink(pictures[0].Get(), top + 4, bottom), 0u) << line;
        }
    }
    EXPECT_GT(Ink(pictures[0].Get(), kMarginTop, kMarginTop + kLinePitch - 8), 1000u);

    ref_ptr<IQBg> markup = LoadPng(out / "markup_backbuffer.png");
    ref_ptr<IQBg> markupWindow = LoadPng(out / "markup_window.png");
    ASSERT_TRUE(markup && markupWindow);
    EXPECT_EQ(Differences(markup.Get(), markupWindow.Get()), 0u);
    EXPECT_NE(ReadAll(out / "log.txt").find("markup 71 entries in 4 lines, overflow 0"), std::string::npos)
        << ReadAll(out / "log.txt");
    EXPECT_GT(Ink(markup.Get(), kMarginTop - 12, kMarginTop), 60u);  // ruby and dots
    for (int line = 0; line < 4; ++line) {
        const int32_t top = kMarginTop + line * kLinePitch, bottom = top + kLinePitch - 8;
        EXPECT_GT(Ink(markup.Get(), top, bottom), 1000u) << line;
    }
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
