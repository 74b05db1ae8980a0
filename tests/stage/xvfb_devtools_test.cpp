// Runs tools/devtools_check in a real X server (Xvfb): the script check's progress and
// result, then the debug window's waiting text, drawn by the running game's developer
// host. The window must show the back buffer, the two screens must differ and carry
// text, and the report must list the project's faults. Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

// Pixels that are not black (the screens are white text on black).
size_t Lit(IQBg* bg) {
    size_t n = 0;
    for (int32_t y = 0; y < bg->GetSizePtr()->cy; ++y)
        for (int32_t x = 0; x < bg->GetSizePtr()->cx; ++x) n += (At(bg, x, y) & 0xFFFFFF) != 0;
    return n;
}

TEST(XvfbDevTools, TheScriptCheckAndTheDebugWindowShowTheirTexts) {
    const fs::path tool = XvfbTool("devtools_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_devtools_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(RanCleanly(status, out));

    ref_ptr<IQBg> check = LoadPng(out / "check_backbuffer.png");
    ref_ptr<IQBg> waiting = LoadPng(out / "waiting_backbuffer.png");
    ASSERT_TRUE(check && waiting);
    for (const char* name : {"check", "waiting"}) {
        ref_ptr<IQBg> back = LoadPng(out / (std::string(name) + "_backbuffer.png"));
        ref_ptr<IQBg> window = LoadPng(out / (std::string(name) + "_window.png"));
        ASSERT_TRUE(back && window) << name;
        EXPECT_EQ(Differences(back.Get(), window.Get()), 0u) << name;
        EXPECT_GT(Lit(back.Get()), 2000u) << name;
    }
    EXPECT_GT(Differences(check.Get(), waiting.Get()), 2000u);
    // The report (CP932) lists the faulty rows of both files and the missing pictures.
    const std::string report = ReadAll(out / "debug.txt");
    EXPECT_NE(report.find("file[prologue(3):3] go:"), std::string::npos) << report;
    EXPECT_NE(report.find("file[chapter1(2):2] gosub:"), std::string::npos) << report;
    EXPECT_NE(report.find(":BG 1:room.png:"), std::string::npos) << report;
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
