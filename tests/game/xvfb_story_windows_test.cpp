// Runs tools/game_window_check in a real X server (Xvfb) on pictures this test draws
// under the game's names: a story page (text window, name plate, wait cursor, button
// row) and a choice window of three rows with the second focused. The window must
// show exactly the back buffer, and every part must be where the layout puts it, in
// its own colours, with ink where the texts are. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/xvfb_util.h"
#include "tools/game_window_check_layout.h"
#include "tools/window_check_util.h"
#include "widget_harness.h"

namespace {

using namespace xvfb;
using namespace game_window_check;
using gametest::PartsPicture;

bool Inside(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
    return x >= l && x < r && y >= t && y < b;
}

// A fill with a frame `edge` pixels wide.
uint32_t Framed(int32_t x, int32_t y, int32_t w, int32_t h, int32_t edge, uint32_t fill, uint32_t frame) {
    return Inside(x, y, edge, edge, w - edge, h - edge) ? fill : frame;
}

uint32_t Brighter(uint32_t c) {
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (c >> shift) & 0xFF;
        out |= (v + (255 - v) / 2) << shift;
    }
    return out;
}

void Write(const fs::path& data, const std::string& name, const ref_ptr<IQBg>& picture) {
    const fs::path path = data / name;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(windowcheck::SavePng(picture.Get(), path.string())) << name;
}

class XvfbStoryWindows : public gametest::GameWidgetTest {
protected:
    void DrawPictures(const fs::path& data) {
        constexpr int32_t bandH = kTextWin.bottom - kTextWin.top;
        PartsPicture layout(16, 16);
        layout.Layer("%name", kName)
            .Layer("%namewin", kNameWin)
            .Layer("%text", kText, std::to_string(kLinePitch).c_str())
            .Layer("%textwin", kTextWin);
        for (int i = 0; i < 7; ++i) {
            const int32_t x = kButtonX + i * kButtonStep;
            layout.Layer("%menubtn", RECT{x, kButtonY, x + kButtonW, kButtonY + kButtonH});
        }
        Write(data, "pic/parts/frame/textframe.png", layout.Build());

        PartsPicture band(kBandW, bandH);
        band.Layer("%zoom", RECT{kBandBorder, kBandBorder, kBandW - kBandBorder, bandH - kBandBorder})
            .Colour([](int32_t x, int32_t y) { return Framed(x, y, kBandW, bandH, 3, kBandFill, kBandEdge); });
        Write(data, "pic/parts/frame/textwin.png", band.Build());

        const int32_t plateW = kNameWin.right - kNameWin.left, plateH = kNameWin.bottom - kNameWin.top;
        PartsPicture plate(plateW, plateH);
        plate.Colour([=](int32_t x, int32_t y) { return Framed(x, y, plateW, plateH, 3, kPlateFill, kPlateEdge); });
        Write(data, "pic/parts/frame/namewin.png", plate.Build());

        // Three looks ("off", "on", "off focus") of seven parts.
        const int32_t sheetW = 7 * kButtonStep;
        PartsPicture buttons(3 * sheetW, kButtonH);
        buttons.Strip(sheetW, kButtonH, 3);
        for (const char* look : {"off", "on", "off focus"}) buttons.Layer(look, RECT{0, 0, sheetW, kButtonH});
        const char* names[7] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};
        for (int i = 0; i < 7; ++i)
            buttons.Layer("%parts", RECT{i * kButtonStep, 0, i * kButtonStep + kButtonW, kButtonH}, names[i]);
        buttons.Colour([=](int32_t x, int32_t y) {
            const int32_t frame = x / sheetW, inFrame = x % sheetW;
            const int32_t part = inFrame / kButtonStep, px = inFrame % kButtonStep;
            if (px >= kButtonW) return 0u;
            const uint32_t fill = frame == 1 ? Brighter(kButtonColour[part]) : kButtonColour[part];
            return Framed(px, y, kButtonW, kButtonH, 2, fill, frame == 2 ? 0xFFFFFFFFu : 0xFFE0E0E0u);
        });
        Write(data, "pic/parts/frame/frm_buttons.png", buttons.Build());

        // A downward triangle bobbing by a pixel a frame.
        PartsPicture cursor(kCursorSize * kCursorFrames, kCursorSize);
        cursor.Strip(kCursorSize, kCursorSize, kCursorFrames);
        for (int i = 0; i < kCursorFrames; ++i) cursor.Layer("pat", RECT{0, 0, kCursorSize, kCursorSize}, "120");
        cursor.Colour([](int32_t x, int32_t y) {
            const int32_t f = x / kCursorSize, cx = x % kCursorSize, cy = y - 4 - f;
            const int32_t half = (kCursorSize - 4 - 2 * cy) / 2;
            return (cy >= 0 && half > 0 && cx >= kCursorSize / 2 - half && cx < kCursorSize / 2 + half) ? kCursorColour
                                                                                                        : 0u;
        });
        Write(data, "parts/frame/waitcur.png", cursor.Build());

        PartsPicture row(4 * kRowW, kRowH);
        row.Strip(kRowW, kRowH, 4).Layer("%text", kRowText);
        for (const char* look : {"off", "on", "off focus", "on focus"}) row.Layer(look, RECT{0, 0, kRowW, kRowH});
        row.Colour([](int32_t x, int32_t y) {
            const bool focus = x / kRowW >= 1;
            return Framed(x % kRowW, y, kRowW, kRowH, 3, focus ? kRowFocusFill : kRowFill,
                          focus ? kRowFocusEdge : kRowEdge);
        });
        Write(data, "pic/parts/frame/menuwin.png", row.Build());
    }
};

// Pixels of a rectangle that differ from colour.
size_t InkOn(IQBg* bg, RECT r, uint32_t colour) {
    size_t ink = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) ink += At(bg, x, y) != (colour & 0xFFFFFFu);
    return ink;
}

size_t CountNear(IQBg* bg, RECT r, uint32_t colour, int tol) {
    size_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) n += Near(At(bg, x, y), colour & 0xFFFFFFu, tol);
    return n;
}

TEST_F(XvfbStoryWindows, PageWithTextWindowAndAChoiceOfThree) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = ToolPath("game_window_check");
    if (tool.empty()) GTEST_FAIL() << "game_window_check not built";
    const fs::path out = OutputFolder("qlib_xvfb_story_");
    DrawPictures(out / kDataFolder);
    ASSERT_FALSE(HasFailure());
    const int status = RunTool(tool, out);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    EXPECT_NE(ReadAll(out / "log.txt").find("3 rows, row 1 focused, text overflow 0"), std::string::npos)
        << ReadAll(out / "log.txt");

    ref_ptr<IQBg> shots[2] = {LoadCapture(out, "page_", kWidth, kHeight), LoadCapture(out, "choice_", kWidth, kHeight)};
    ASSERT_TRUE(shots[0] && shots[1]);
    IQBg* page = shots[0].Get();
    // The band across the screen: its frame at the top, its fill beside the text.
    EXPECT_EQ(xvfb::At(page, 500, kTextWin.top + 1), kBandEdge & 0xFFFFFFu);
    EXPECT_EQ(xvfb::At(page, 1000, kTextWin.top + 1), kBandEdge & 0xFFFFFFu);
    EXPECT_EQ(xvfb::At(page, 40, 650), kBandFill & 0xFFFFFFu);
    // The open plate, with the name on it.
    EXPECT_EQ(xvfb::At(page, kNameWin.left + 1, kNameWin.top + 1), kPlateEdge & 0xFFFFFFu);
    EXPECT_EQ(xvfb::At(page, kNameWin.right - 8, kNameWin.bottom - 8), kPlateFill & 0xFFFFFFu);
    EXPECT_GT(InkOn(page, kName, kPlateFill), 150u);
    // Two lines of text (with ruby over the first), and the wait cursor after the last.
    const RECT line1{kText.left, kText.top, kText.right, kText.top + kLinePitch};
    const RECT line2{kText.left, kText.top + kLinePitch, kText.right, kText.top + 2 * kLinePitch};
    EXPECT_GT(InkOn(page, line1, kBandFill), 2000u);
    EXPECT_GT(InkOn(page, line2, kBandFill), 2000u);
    EXPECT_EQ(InkOn(page, RECT{kText.left, kText.top + 2 * kLinePitch + 4, kText.right, kText.bottom}, kBandFill), 0u);
    EXPECT_GT(CountNear(page, line2, kCursorColour, 8), 30u);
    EXPECT_EQ(CountNear(page, line1, kCursorColour, 8), 0u);
    // The seven buttons in their own colours.
    for (int i = 0; i < 7; ++i) {
        const int32_t x = kButtonX + i * kButtonStep;
        EXPECT_EQ(xvfb::At(page, x + kButtonW / 2, kButtonY + kButtonH / 2), kButtonColour[i] & 0xFFFFFFu) << i;
    }

    IQBg* choice = shots[1].Get();
    for (int i = 0; i < 3; ++i) {
        const int32_t y = kRowTop + i * kRowStep;
        const bool focused = i == 1;
        EXPECT_EQ(xvfb::At(choice, kRowX + 1, y + 1), (focused ? kRowFocusEdge : kRowEdge) & 0xFFFFFFu) << i;
        EXPECT_EQ(xvfb::At(choice, kRowX + kRowW - 8, y + kRowH / 2), (focused ? kRowFocusFill : kRowFill) & 0xFFFFFFu)
            << i;
        const RECT text{kRowX + kRowText.left, y + kRowText.top, kRowX + kRowText.right, y + kRowText.bottom};
        EXPECT_GT(InkOn(choice, text, focused ? kRowFocusFill : kRowFill), 300u) << i;
        // Nothing of the row outside its place: the sky just above it.
        EXPECT_NE(xvfb::At(choice, kRowX + 1, y - 2), kRowEdge & 0xFFFFFFu) << i;
    }
    // The page stays under the choices.
    EXPECT_EQ(xvfb::At(choice, kNameWin.left + 1, kNameWin.top + 1), kPlateEdge & 0xFFFFFFu);
    if (!HasFailure() && !std::getenv("QLIB_KEEP_CHECK_OUTPUT")) fs::remove_all(out);
}

}  // namespace
