// Runs tools/markup_check in a real X server (Xvfb): a text window filled from
// scenario markup (ruby, emphasis dots, emotion marks and the long dash, a name
// wording). The window must show exactly the back buffer, with ink on all four lines
// and ruby above the first. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "shell/xvfb_util.h"
#include "tools/markup_check_layout.h"

namespace {

using namespace xvfb;
using namespace markup_check;

// Pixels of the text window's band [top, bottom) that differ from its fill.
size_t Ink(IQBg* bg, int32_t top, int32_t bottom) {
    size_t ink = 0;
    for (int32_t y = kWindow.y + top; y < kWindow.y + bottom; ++y)
        for (int32_t x = kWindow.x; x < kWindow.x + kWindow.w; ++x) ink += At(bg, x, y) != (kWindowColour & 0xFFFFFFu);
    return ink;
}

TEST(XvfbMarkup, MarkupTextWindowShowsRubyMarksAndNames) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "xvfb-run / Xvfb not installed";
    const fs::path tool = ToolPath("markup_check");
    if (tool.empty()) GTEST_SKIP() << "markup_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_markup_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    EXPECT_NE(ReadAll(out / "log.txt").find("4 lines, overflow 0"), std::string::npos) << ReadAll(out / "log.txt");

    ref_ptr<IQBg> back = LoadPng(out / "shown_backbuffer.png");
    ref_ptr<IQBg> window = LoadPng(out / "shown_window.png");
    ASSERT_TRUE(back && window);
    ASSERT_EQ(window->GetSizePtr()->cx, kWidth);
    ASSERT_EQ(window->GetSizePtr()->cy, kHeight);
    EXPECT_EQ(Differences(back.Get(), window.Get()), 0u);
    // Ruby and emphasis dots above the first line, then four lines of text.
    EXPECT_GT(Ink(back.Get(), kMarginTop - 14, kMarginTop), 60u);
    for (int line = 0; line < 4; ++line) {
        const int32_t top = kMarginTop + line * kLinePitch, bottom = top + kLinePitch - 10;
        EXPECT_GT(Ink(back.Get(), top, bottom), 1000u) << line;
    }
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
