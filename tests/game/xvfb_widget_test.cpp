// Runs tools/game_widget_check in a real X server (Xvfb): a message box, a refused
// load's box whose path wraps after a separator, a yes/no
// question with "no" focused, a menu with its second command focused and two popup
// notices, each at rest over a gradient. The window must show exactly the back buffer; the boxes sit where the
// layout puts them, framed by the parts picture, with their text drawn and the focused
// looks shown. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/xvfb_util.h"
#include "tools/game_widget_check_pictures.h"

namespace {

using namespace xvfb;
using namespace game_widget_check;

struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

std::map<std::string, Box> ReadBoxes(const fs::path& path) {
    std::map<std::string, Box> boxes;
    std::ifstream in(path);
    std::string name;
    Box b;
    while (in >> name >> b.x >> b.y >> b.w >> b.h) boxes[name] = b;
    return boxes;
}

// Pixels of the rectangle close to white (drawn text).
int WhitePixels(IQBg* bg, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    int n = 0;
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) n += Near(At(bg, x, y), 0xFFFFFF, 40);
    return n;
}

TEST(XvfbGameWidgets, CommonWindowsReachTheWindowWhereTheLayoutPutsThem) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = ToolPath("game_widget_check");
    if (tool.empty()) GTEST_FAIL() << "game_widget_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_game_widgets_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");

    ref_ptr<IQBg> empty = LoadPng(out / "empty_backbuffer.png");
    ASSERT_TRUE(empty);
    const int32_t sw = empty->GetSizePtr()->cx, sh = empty->GetSizePtr()->cy;
    std::map<std::string, ref_ptr<IQBg>> shots;
    for (const char* name : {"msgbox", "pathbox", "yesno", "menu", "popup"}) {
        ref_ptr<IQBg> back = LoadPng(out / (std::string(name) + "_backbuffer.png"));
        ref_ptr<IQBg> window = LoadPng(out / (std::string(name) + "_window.png"));
        ASSERT_TRUE(back && window) << name;
        ASSERT_EQ(back->GetSizePtr()->cx, sw) << name;
        ASSERT_EQ(window->GetSizePtr()->cy, sh) << name;
        EXPECT_EQ(Differences(back.Get(), window.Get()), 0u) << name;
        EXPECT_GT(Differences(back.Get(), empty.Get()), 5000u) << name;
        shots[name] = back;
    }
    std::map<std::string, Box> boxes = ReadBoxes(out / "boxes.txt");
    ASSERT_EQ(boxes.size(), 8u) << ReadAll(out / "boxes.txt");

    // The message box: centred 40 pixels above the middle, rim and border of the frame,
    // two lines of text inside.
    const Box m = boxes["msgbox"];
    IQBg* msg = shots["msgbox"].Get();
    EXPECT_EQ(m.x, sw / 2 - m.w / 2);
    EXPECT_EQ(m.y, sh / 2 - m.h / 2 - 40);
    EXPECT_TRUE(Near(At(msg, m.x + m.w / 2, m.y), kRim, 2));
    EXPECT_TRUE(Near(At(msg, m.x + m.w - 1, m.y + m.h - 1), kRim, 2));
    EXPECT_TRUE(Near(At(msg, m.x + 8, m.y + m.h / 2), kFrame, 16));
    EXPECT_FALSE(Near(At(msg, m.x - 3, m.y + m.h / 2), kFrame, 16));
    EXPECT_GT(WhitePixels(msg, m.x + 16, m.y + 16, m.w - 32, m.h / 2 - 16), 200);
    EXPECT_GT(WhitePixels(msg, m.x + 16, m.y + m.h / 2, m.w - 32, m.h / 2 - 16), 200);

    // The refused load's box: its path (and the save folder) wrap after a separator where
    // a line ends inside them, never in the middle of a folder's or the file's name.
    std::vector<std::string> lines;
    {
        std::ifstream in(out / "pathbox_lines.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::string joined;
    std::vector<size_t> ends;  // where each line but the last ends in the joined text
    for (const std::string& line : lines) ends.push_back((joined += line).size());
    ends.pop_back();
    bool cutInside = false;
    for (const std::string& path : {std::string(kRefusedPath), std::string(kSaveRoot)}) {
        const size_t start = joined.find(path);
        ASSERT_NE(start, std::string::npos) << path << " in\n" << ReadAll(out / "pathbox_lines.txt");
        for (const size_t end : ends)
            if (end > start && end < start + path.size()) {
                cutInside = true;
                EXPECT_EQ(joined[end - 1], '/') << "a line ends with " << joined.substr(start, end - start);
            }
    }
    EXPECT_TRUE(cutInside) << "no line ends inside a path: the box shows nothing to look at";
    const Box pb = boxes["pathbox"];
    EXPECT_EQ(pb.x, sw / 2 - pb.w / 2);
    EXPECT_GT(WhitePixels(shots["pathbox"].Get(), pb.x + 16, pb.y + 16, pb.w - 32, pb.h - 32), 1000);

    // The question: centred, "no" in its focused look, "yes" in its plain one, labels drawn.
    const Box q = boxes["yesno"], no = boxes["yesno_no"];
    IQBg* ask = shots["yesno"].Get();
    EXPECT_EQ(q.x, (sw - q.w) / 2);
    EXPECT_EQ(q.y, (sh - q.h) / 2);
    EXPECT_EQ(no.x, q.w - 240 + 124);
    EXPECT_EQ(no.y, q.h - 110 + 62);
    EXPECT_TRUE(Near(At(ask, q.x + no.x + 5, q.y + no.y + 5), kButtonFocus, 2));
    EXPECT_TRUE(Near(At(ask, q.x + no.x - 104 + 5, q.y + no.y + 5), kButtonOff, 2));
    EXPECT_GT(WhitePixels(ask, q.x + no.x + 4, q.y + no.y + 4, kPartW - 8, kPartH - 8), 40);
    EXPECT_GT(WhitePixels(ask, q.x + 16, q.y + 16, q.w - 32, 36), 300);

    // The menu: 10 pixels from the bottom-right corner, the gold cursor behind the second row.
    const Box u = boxes["menu"];
    IQBg* menu = shots["menu"].Get();
    EXPECT_EQ(u.x + u.w, sw - 10);
    EXPECT_EQ(u.y + u.h, sh - 10);
    const Box r = boxes["menu_row1"];
    int inside = 0, outside = 0;
    for (int32_t y = u.y; y < u.y + u.h; ++y)
        for (int32_t x = u.x; x < u.x + u.w; ++x) {
            const uint32_t c = At(menu, x, y);
            const bool gold = ((c >> 16) & 0xFF) > 0x80 && ((c >> 8) & 0xFF) > 0x60 && (c & 0xFF) < 0x70;
            const bool inRow = y >= u.y + r.y - 4 && y < u.y + r.y + r.h + 4;  // the cursor is 32 high
            (inRow ? inside : outside) += gold;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(WhitePixels(menu, u.x + r.x, u.y + r.y, r.w, r.h), 40);

    // The notices: stacked from y 20 with 10 pixels between them, their frames inside
    // the screen, text drawn.
    const Box p0 = boxes["popup0"], p1 = boxes["popup1"];
    IQBg* popup = shots["popup"].Get();
    EXPECT_EQ(p0.y, 20);
    EXPECT_EQ(p1.y, 20 + p0.h + 10);
    EXPECT_LE(p0.x + p0.w, sw);  // inside the screen
    EXPECT_LT(p1.x, p0.x);       // the longer text starts further left
    EXPECT_TRUE(Near(At(popup, p0.x, p0.y + p0.h / 2), kRim, 2));
    EXPECT_TRUE(Near(At(popup, p1.x + 1, p1.y + p1.h - 1), kRim, 2));
    EXPECT_GT(WhitePixels(popup, p1.x + 16, p1.y + 8, sw - p1.x - 16, p1.h - 16), 300);
    EXPECT_EQ(WhitePixels(popup, 0, p1.y + p1.h + 2, sw, sh - p1.y - p1.h - 2), 0);
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
