// Runs tools/fade_check in a real X server (Xvfb): every scene fade runs through the
// display's scene fader between two test pictures. At a quarter, half and three quarters
// the window must show exactly the back buffer, and the frame must differ from both
// scenes. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbFades, EveryFadeReachesTheWindowBetweenTheTwoScenes) {
    const fs::path tool = XvfbTool("fade_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_fades_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(RanCleanly(status, out));

    ref_ptr<IQBg> from = LoadPng(out / "from_backbuffer.png");
    ref_ptr<IQBg> to = LoadPng(out / "to_backbuffer.png");
    ASSERT_TRUE(from && to);
    EXPECT_GT(Differences(from.Get(), to.Get()), 100000u);
    for (const char* fade : {"cross", "rule", "shadeoff0", "shadeoff1", "shadeoff2", "block", "wipe", "wipe_blind",
                             "raster", "panel", "rotate", "zoom"}) {
        for (const char* q : {"25", "50", "75"}) {
            const std::string name = std::string(fade) + "_" + q;
            ref_ptr<IQBg> back = LoadCapture(out, name + "_", 800, 600);
            ASSERT_TRUE(back) << name;
            EXPECT_GT(Differences(back.Get(), from.Get()), 1000u) << name;
            EXPECT_GT(Differences(back.Get(), to.Get()), 1000u) << name;
        }
    }
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
