// Runs tools/menubar_check in a real X server (Xvfb): the menu bar is opened and an item
// of a nested submenu chosen with synthetic clicks, a dialog's text field receives an
// input method's composition and result, the bar hides and shows at the top edge in full
// screen and a quit ends the run while a menu is open (the tool checks each step). Here
// the pictures it wrote are checked: the open menus drawn over the game's picture, a
// highlighted item's shortcut and underlined letters, and the picture keeping its place
// under the full-screen bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

struct Box {
    int l = 0, t = 0, r = 0, b = 0;
};

TEST(XvfbMenubar, SubmenuOpensByClicksAndItsItemRunsItsCallback) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = ToolPath("menubar_check");
    if (tool.empty()) GTEST_FAIL() << "menubar_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_menu_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");

    std::map<std::string, Box> boxes;
    std::istringstream rects(ReadAll(out / "rects.txt"));
    std::string name;
    Box b;
    while (rects >> name >> b.l >> b.t >> b.r >> b.b) boxes[name] = b;
    ASSERT_EQ(boxes.size(), 4u) << ReadAll(out / "rects.txt");
    ref_ptr<IQBg> menu = LoadPng(out / "menu.png");
    ref_ptr<IQBg> dialog = LoadPng(out / "dialog.png");
    ASSERT_TRUE(menu && dialog);
    // The window is the picture plus the bar's strip.
    EXPECT_EQ(menu->GetSizePtr()->cx, 800);
    EXPECT_GT(menu->GetSizePtr()->cy, 600);
    // The bar, the open menu and its open submenu (highlighted items included) are drawn
    // in light colours over the picture, whose red channel is 0 everywhere.
    auto light = [&](int x, int y) { return (At(menu.Get(), x, y) >> 16) > 0x40; };
    for (const auto& [n, box] : boxes) {
        EXPECT_TRUE(light(box.r - 2, (box.t + box.b) / 2)) << n;
        EXPECT_TRUE(light(box.l + 1, box.t + 1)) << n;
    }
    EXPECT_FALSE(light(600, 400));

    // A highlighted item's shortcut and marked letter are drawn in its text's colour, and
    // a title or an item whose menu is open keeps its underline.
    const struct {
        const char* picture;
        const char8_t* item;  // as rects.txt names it
        bool shortcut;        // its shortcut is shown (highlighted)
    } cases[] = {
        {"menu_hover.png", u8"オート(&A)", true},  // highlighted by the pointer
        {"menu_keys.png", u8"オート(&A)", true},   // lit by the keys
        {"menu.png", u8"表示(&V)", false},         // the open menu's title
        {"menu.png", u8"スピード(&S)", false},     // the open submenu's item
    };
    for (const auto& c : cases) {
        ref_ptr<IQBg> shot = LoadPng(out / c.picture);
        ASSERT_TRUE(shot) << c.picture;
        const std::string item(reinterpret_cast<const char*>(c.item));
        ASSERT_TRUE(boxes.count(item)) << item;
        const Box& box = boxes[item];
        // Highlighted: a blue face left of the label.
        const uint32_t face = At(shot.Get(), box.l + 2, box.t + 2);
        EXPECT_GT(int(face & 0xFF), int(face >> 16) + 0x10) << c.picture << " " << item;
        EXPECT_GE(UnderlineRun(shot.Get(), box.l, box.t, box.r, box.b), 7) << c.picture << " " << item;
        if (c.shortcut) {
            EXPECT_GT(DarkPixelsFrom(shot.Get(), box.l, box.t, box.r, box.b, 6), 0) << c.picture << " " << item;
        }
    }

    // Full screen: the bar shows over the top of the picture, which keeps its place.
    ref_ptr<IQBg> hidden = LoadPng(out / "fullscreen.png");
    ref_ptr<IQBg> shown = LoadPng(out / "fullscreen_menu.png");
    ASSERT_TRUE(hidden && shown);
    ASSERT_EQ(hidden->GetSizePtr()->cx, shown->GetSizePtr()->cx);
    ASSERT_EQ(hidden->GetSizePtr()->cy, shown->GetSizePtr()->cy);
    const int32_t fw = shown->GetSizePtr()->cx, fh = shown->GetSizePtr()->cy;
    EXPECT_LE(At(hidden.Get(), fw - 20, 8) >> 16, 0x40u);
    EXPECT_GT(At(shown.Get(), fw - 20, 8) >> 16, 0x40u);
    for (int32_t y : {40, fh / 2, fh - 1}) EXPECT_EQ(At(hidden.Get(), fw / 2, y), At(shown.Get(), fw / 2, y)) << y;
    int bar = 0;
    Box picture;
    std::istringstream full(ReadAll(out / "fullscreen.txt"));
    ASSERT_TRUE(full >> bar >> picture.l >> picture.t >> picture.r >> picture.b);
    EXPECT_GT(bar, 0);  // the client area lost the bar's rows
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
