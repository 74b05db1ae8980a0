// Runs tools/config_check in a real X server (Xvfb): the configuration sheet over the
// game's picture on each of its five pages, then a change of the text speed kept by
// OK; the first run's notice and choice. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbConfigSheet, EveryPageIsDrawnOverTheGameAndOkKeepsAChange) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb"))
        GTEST_FAIL() << "xvfb-run / Xvfb not installed (scripts/install-deps installs them)";
    // tests/game/shell/ sits a level deeper than the tools' neighbours.
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path() / ".." / ".." / ".." / "tools" / "config_check";
    if (!fs::exists(tool)) GTEST_FAIL() << "config_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_config_sheet_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    EXPECT_EQ(ReadAll(out / "state.txt"), "text_speed high\n");

    std::vector<ref_ptr<IQBg>> pages;
    for (const char* name : {"view", "control", "input", "system", "sound"}) {
        ref_ptr<IQBg> shot = LoadPng(out / (std::string("sheet_") + name + ".png"));
        ASSERT_TRUE(shot) << name;
        ASSERT_EQ(shot->GetSizePtr()->cx, 800) << name;
        ASSERT_EQ(shot->GetSizePtr()->cy, 600) << name;
        // The game's blue gradient (dimmed behind the modal sheet) around the sheet, the
        // sheet's light face in the middle.
        const uint32_t corner = At(shot.Get(), 10, 10);
        EXPECT_LT(int(corner >> 16), 0x10) << name;
        EXPECT_GT(int(corner & 0xFF), int((corner >> 8) & 0xFF)) << name;
        EXPECT_GT(int(At(shot.Get(), 400, 120) & 0xFF), 0xC0) << name;
        pages.push_back(shot);
    }
    // Each page shows its own controls.
    for (size_t a = 0; a < pages.size(); ++a)
        for (size_t b = a + 1; b < pages.size(); ++b)
            EXPECT_GT(Differences(pages[a].Get(), pages[b].Get()), 2000u) << a << " " << b;

    // The first run's notice, then its choice.
    ref_ptr<IQBg> notice = LoadPng(out / "firstrun_notice.png"), choice = LoadPng(out / "firstrun_choice.png");
    ASSERT_TRUE(notice && choice);
    EXPECT_GT(int(At(notice.Get(), 400, 300) & 0xFF), 0xC0);
    EXPECT_GT(Differences(notice.Get(), choice.Get()), 5000u);
}

}  // namespace
