// Runs tools/sprite_check in a real X server (Xvfb): the application starts with the
// real root job, draws a scene of sprites and moves some of them. The window must show
// exactly the back buffer, before and after the move, and the picture must be the
// scene (background where no sprite is, sprites where they are). Skipped where Xvfb is
// not installed.
#include <gtest/gtest.h>

#include "shell/xvfb_util.h"
#include "tools/sprite_check_widgets.h"

namespace {

using namespace xvfb;

TEST(XvfbSprites, SceneReachesTheWindowBeforeAndAfterMoving) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = ToolPath("sprite_check");
    if (tool.empty()) GTEST_FAIL() << "sprite_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_sprites_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");

    for (const char* prefix : {"", "moved_"}) {
        ref_ptr<IQBg> back = LoadCapture(out, prefix, 800, 600);
        ASSERT_TRUE(back) << prefix;
        // Background alone in the top-right corner; the sky gradient's value there.
        EXPECT_EQ(At(back.Get(), 790, 10), 0x2A5CC8u) << prefix;
        // The rotated card's white border and the tilted card's pattern are drawn.
        EXPECT_NE(At(back.Get(), 600, 430), At(back.Get(), 600, 580)) << prefix;
    }
    ref_ptr<IQBg> before = LoadPng(out / "backbuffer.png");
    ref_ptr<IQBg> after = LoadPng(out / "moved_backbuffer.png");
    EXPECT_GT(Differences(before.Get(), after.Get()), 1000u);  // the sprites did move

    // The panels keep their borders and gold corners at every size; the buttons show
    // off, then off with focus under the cursor, then on with focus while pressed.
    using namespace sprite_check;
    for (const Box& p : kPanels) {
        EXPECT_EQ(At(before.Get(), p.x + 1, p.y + 1), kPanelCorner) << p.w;
        EXPECT_EQ(At(before.Get(), p.x + p.w - 2, p.y + p.h - 2), kPanelCorner) << p.w;
        EXPECT_EQ(At(before.Get(), MidX(p), p.y + 2), kPanelBorder) << p.w;
        EXPECT_EQ(At(before.Get(), p.x + p.w - 2, MidY(p)), kPanelBorder) << p.w;
        EXPECT_EQ(At(before.Get(), MidX(p), MidY(p)), kPanelMiddle) << p.w;
        EXPECT_EQ(At(before.Get(), p.x + kPanelEdge, p.y + kPanelEdge), kPanelMiddle) << p.w;
    }
    struct Look {
        const char* prefix;
        uint32_t first, second;
    };
    for (const Look& look :
         {Look{"", kButtonFrames[0], kButtonFrames[0]}, Look{"hover_", kButtonFrames[2], kButtonFrames[0]},
          Look{"pressed_", kButtonFrames[3], kButtonFrames[0]}}) {
        ref_ptr<IQBg> back = LoadCapture(out, look.prefix, 800, 600);
        ASSERT_TRUE(back) << look.prefix;
        EXPECT_EQ(At(back.Get(), MidX(kButtons[0]), MidY(kButtons[0])), look.first) << look.prefix;
        EXPECT_EQ(At(back.Get(), MidX(kButtons[1]), MidY(kButtons[1])), look.second) << look.prefix;
        EXPECT_EQ(At(back.Get(), kButtons[1].x + 1, kButtons[1].y + 1), 0xFFFFFFu) << look.prefix;  // the rim
    }
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
