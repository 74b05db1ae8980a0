// Runs tools/config_check in a real X server (Xvfb): the configuration sheet over the
// game's picture on each of its five pages, two of its drop-down lists open over other
// controls, then a change of the text speed kept by OK; the first run's notice and
// choice.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

// One run of the tool serves every test here.
class XvfbConfigSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out = OutputFolder("qlib_xvfb_config_sheet_");
        if (!OnPath("Xvfb")) {
            problem = "Xvfb not installed (scripts/install-deps --tests installs it)";
            return;
        }
        // tests/game/shell/ sits a level deeper than the tools' neighbours.
        const fs::path tool =
            fs::canonical("/proc/self/exe").parent_path() / ".." / ".." / ".." / "tools" / "config_check";
        if (!fs::exists(tool)) {
            problem = "config_check not built";
            return;
        }
        const int status = RunTool(tool, out);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            problem = "config_check failed:\n" + ReadAll(out / "log.txt");
    }
    static void TearDownTestSuite() {
        if (!failed) fs::remove_all(out);
    }
    void SetUp() override {
        if (!problem.empty()) GTEST_FAIL() << problem;
    }
    void TearDown() override { failed |= HasFailure(); }

    static inline fs::path out;
    static inline std::string problem;
    static inline bool failed = false;
};

TEST_F(XvfbConfigSheet, EveryPageIsDrawnOverTheGameAndOkKeepsAChange) {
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

// An open drop-down list hides the controls under it: the keys chosen below the first
// key's box, the text size's slider under the font list. With those controls changed
// (other keys, the slider moved, all disabled) the list's rows look exactly as before,
// while the page beside the list shows the change.
TEST_F(XvfbConfigSheet, AnOpenDropDownListHidesTheControlsUnderIt) {
    std::istringstream lists(ReadAll(out / "lists.txt"));
    std::string name;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int seen = 0;
    while (lists >> name >> left >> top >> right >> bottom) {
        ++seen;
        ref_ptr<IQBg> before = LoadPng(out / ("list_" + name + "_a.png"));
        ref_ptr<IQBg> after = LoadPng(out / ("list_" + name + "_b.png"));
        ASSERT_TRUE(before && after) << name;
        ASSERT_GT(right - left, 100) << name;
        ASSERT_GT(bottom - top, 40) << name;
        size_t inside = 0, outside = 0;
        for (int32_t y = 0; y < before->GetSizePtr()->cy; ++y)
            for (int32_t x = 0; x < before->GetSizePtr()->cx; ++x) {
                const bool differ = At(before.Get(), x, y) != At(after.Get(), x, y);
                (x >= left && x < right && y >= top && y < bottom ? inside : outside) += differ;
            }
        EXPECT_GT(outside, 200u) << name << ": the controls under the list did not change";
        EXPECT_EQ(inside, 0u) << name << ": the controls under the list show through it";
    }
    EXPECT_EQ(seen, 2) << ReadAll(out / "lists.txt");
}

}  // namespace
