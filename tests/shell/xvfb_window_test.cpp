// Runs tools/window_check in a real X server (Xvfb) and compares what the window showed
// with the back buffer: pixel for pixel in the window (also after a render device
// reset), and at sample points of every colour bar and of the checkerboard after mapping
// through the letterbox rectangle while full screen. It also reads the window's icon
// from the X server (with xprop, where installed) and checks that dragging the bottom
// edge keeps the aspect by the height, and that message boxes (the close box's quit
// question, an error box) are drawn in the window, and before and after the window in a
// window of their own, which under a window manager (openbox) has that manager's title bar
// alone. Fails where Xvfb (or openbox) is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbWindow, PatternReachesTheWindowAndSurvivesFullScreenAndBack) {
    if (!OnPath("Xvfb")) GTEST_FAIL() << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = WINDOW_CHECK_PATH;
    ASSERT_TRUE(fs::exists(tool)) << "window_check not built at " << tool;
    const fs::path out = OutputFolder("qlib_xvfb_");
    const bool xprop = OnPath("xprop");
    const std::string probe =
        xprop ? " --probe \"xprop -name window_check -f _NET_WM_ICON 32c ' = \\$0+' _NET_WM_ICON >'" +
                    (out / "icon.txt").string() + "'\""
              : std::string();
    const int status = RunTool(tool, out, probe);
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");

    ref_ptr<IQBg> back = LoadPng(out / "backbuffer.png");
    ref_ptr<IQBg> window = LoadPng(out / "window.png");
    ref_ptr<IQBg> full = LoadPng(out / "fullscreen.png");
    ref_ptr<IQBg> reset = LoadPng(out / "reset.png");
    ASSERT_TRUE(back && window && full && reset);
    const int32_t w = back->GetSizePtr()->cx, h = back->GetSizePtr()->cy;
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);

    // Back in the window, the client is the picture's size: a 1:1 copy.
    ASSERT_EQ(window->GetSizePtr()->cx, w);
    ASSERT_EQ(window->GetSizePtr()->cy, h);
    size_t differ = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) differ += At(window.Get(), x, y) != At(back.Get(), x, y);
    EXPECT_EQ(differ, 0u);
    // After the render device was reset the whole picture is shown again.
    ASSERT_EQ(reset->GetSizePtr()->cx, w);
    ASSERT_EQ(reset->GetSizePtr()->cy, h);
    differ = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) differ += At(reset.Get(), x, y) != At(back.Get(), x, y);
    EXPECT_EQ(differ, 0u);

    // Dragging the bottom edge 100 pixels down: the height leads, 700 has no whole
    // width at 4:3, 699 gives 932.
    EXPECT_EQ(ReadAll(out / "resize.txt"), "932 699\n");

    // The icon the X server holds: 16 × 16, red and blue halves, a half-transparent
    // white bottom row (ARGB cardinals).
    if (xprop) {
        std::string icon = ReadAll(out / "icon.txt");
        const size_t eq = icon.find('=');
        ASSERT_NE(eq, std::string::npos) << icon;
        std::istringstream values(icon.substr(eq + 1));
        std::vector<uint64_t> v;
        for (std::string item; std::getline(values, item, ',');) v.push_back(std::stoull(item));
        ASSERT_EQ(v.size(), 2u + 256u) << icon;
        EXPECT_EQ(v[0], 16u);
        EXPECT_EQ(v[1], 16u);
        EXPECT_EQ(v[2 + 0], 0xFFFF0000u);
        EXPECT_EQ(v[2 + 14 * 16 + 15], 0xFF0000FFu);
        EXPECT_EQ(v[2 + 15 * 16 + 3], 0x80FFFFFFu);
    }

    // Full screen: the picture is letterboxed into rects.txt's rectangle.
    int fw = 0, fh = 0, l = 0, t = 0, r = 0, b = 0;
    std::istringstream rects(ReadAll(out / "rects.txt"));
    ASSERT_TRUE(rects >> fw >> fh >> l >> t >> r >> b);
    ASSERT_EQ(full->GetSizePtr()->cx, fw);
    ASSERT_EQ(full->GetSizePtr()->cy, fh);
    ASSERT_TRUE(0 <= l && l < r && r <= fw && 0 <= t && t < b && b <= fh) << l << "," << t << "-" << r << "," << b;
    // The letterbox keeps the aspect ratio (within a pixel of rounding).
    EXPECT_NEAR(double(r - l) / (b - t), double(w) / h, 0.01);
    auto mapped = [&](int32_t x, int32_t y) {
        const int32_t sx = l + int32_t((int64_t(x) * 2 + 1) * (r - l) / (2 * int64_t(w)));
        const int32_t sy = t + int32_t((int64_t(y) * 2 + 1) * (b - t) / (2 * int64_t(h)));
        return At(full.Get(), sx, sy);
    };
    struct Sample {
        int32_t x, y;
    };
    const Sample samples[] = {
        // The middle of each colour bar, below the checkerboard, at three heights.
        {50, 200},
        {150, 300},
        {250, 400},
        {350, 500},
        {450, 200},
        {550, 300},
        {650, 400},
        {750, 500},
        {450, 50},
        {650, 100},
        {750, 10},
        {250, 590},
        // Cell centres of the checkerboard corner.
        {10, 10},
        {30, 10},
        {10, 30},
        {30, 30},
        {150, 150},
        {130, 150},
    };
    for (const Sample& s : samples)
        EXPECT_TRUE(Near(mapped(s.x, s.y), At(back.Get(), s.x, s.y), 8))
            << "at " << s.x << "," << s.y << ": screen " << std::hex << mapped(s.x, s.y) << " picture "
            << At(back.Get(), s.x, s.y);
    // Outside the picture the screen is black.
    if (t > 0) {
        EXPECT_EQ(At(full.Get(), fw / 2, t / 2), 0u);
    }
    if (l > 0) {
        EXPECT_EQ(At(full.Get(), l / 2, fh / 2), 0u);
    }

    // The message boxes are drawn in the window over the dimmed picture (the quit
    // question of the close box and an error box; their Japanese texts and buttons are
    // drawn with the system's fonts, so only where they are is compared), and once they
    // are answered the picture is back as it was. These come after the resize: the
    // window is larger than the picture.
    ref_ptr<IQBg> answered = LoadPng(out / "answered.png");
    ASSERT_TRUE(answered) << ReadAll(out / "log.txt");
    const int32_t aw = answered->GetSizePtr()->cx, ah = answered->GetSizePtr()->cy;
    // The middle of the fifth bar (magenta) and of the seventh (blue), no box over them.
    EXPECT_TRUE(Near(At(answered.Get(), aw * 9 / 16, ah / 2), 0xFF00FF, 8))
        << std::hex << At(answered.Get(), aw * 9 / 16, ah / 2);
    EXPECT_TRUE(Near(At(answered.Get(), aw * 13 / 16, ah - 10), 0x0000FF, 8));
    for (const char* name : {"question.png", "error.png"}) {
        SCOPED_TRACE(name);
        ref_ptr<IQBg> shot = LoadPng(out / name);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->GetSizePtr()->cx, aw);
        ASSERT_EQ(shot->GetSizePtr()->cy, ah);
        size_t boxed = 0;
        for (int32_t y = ah / 2 - 30; y < ah / 2 + 30; ++y)
            for (int32_t x = aw / 2 - 100; x < aw / 2 + 100; ++x)
                boxed += !Near(At(shot.Get(), x, y), At(answered.Get(), x, y), 70);
        EXPECT_GT(boxed, 6000u) << "no box in the middle of the window";
        // Away from the box: the blue bar, dimmed.
        const uint32_t corner = At(shot.Get(), aw * 13 / 16, ah - 10);
        EXPECT_LT(corner & 0xFF, 0xF0u) << std::hex << corner;
        EXPECT_GT(corner & 0xFF, 0x40u) << std::hex << corner;
    }

    // Before the window and after it, an error box showed in a window of its own, fitted
    // around it (its margin the dark background) and centred on the screen, its text drawn
    // with the dialogs' font: dark strokes on the box's light face.
    for (const std::string name : {"ownbox", "afterbox"}) {
        SCOPED_TRACE(name);
        std::istringstream place(ReadAll(out / (name + ".txt")));
        int32_t bx = 0, by = 0, bw = 0, bh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
        ASSERT_TRUE(place >> bx >> by >> bw >> bh >> sx >> sy >> sw >> sh) << ReadAll(out / (name + ".txt"));
        EXPECT_GT(bw, 200);
        EXPECT_LT(bw, sw / 2);
        EXPECT_GT(bh, 80);
        EXPECT_LT(bh, sh / 2);
        EXPECT_NEAR(bx + bw / 2, sx + sw / 2, 40);
        EXPECT_NEAR(by + bh / 2, sy + sh / 2, 60);
        ref_ptr<IQBg> own = LoadPng(out / (name + ".png"));
        ASSERT_TRUE(own);
        ASSERT_EQ(own->GetSizePtr()->cx, bw);
        ASSERT_EQ(own->GetSizePtr()->cy, bh);
        auto grey = [&](int32_t x, int32_t y) {
            const uint32_t p = At(own.Get(), x, y);
            return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
        };
        EXPECT_LT(grey(3, 3), 0x40u);
        EXPECT_LT(grey(bw - 4, bh - 4), 0x40u);
        size_t light = 0, strokes = 0;
        for (int32_t y = 20; y < bh - 20; ++y)
            for (int32_t x = 20; x < bw - 20; ++x) {
                light += grey(x, y) > 0xC0;
                strokes += grey(x, y) < 0x60;
            }
        const size_t inside = size_t(bw - 40) * size_t(bh - 40);
        EXPECT_GT(light, inside / 2) << "no box face";
        EXPECT_GT(strokes, 300u) << "no text in the box";
    }
    // Without a window manager nothing frames those windows, and the box shows its
    // caption in a caption bar of its own.
    std::istringstream plain(ReadAll(out / "ownbox.txt"));
    int32_t px = 0, py = 0, pw = 0, ph = 0, psx = 0, psy = 0, psw = 0, psh = 0, pframe[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(plain >> px >> py >> pw >> ph >> psx >> psy >> psw >> psh >> pframe[0] >> pframe[1] >> pframe[2] >>
                pframe[3])
        << ReadAll(out / "ownbox.txt");
    EXPECT_EQ(pframe[0] + pframe[1] + pframe[2] + pframe[3], 0) << ReadAll(out / "ownbox.txt");

    // Under a window manager (openbox) the same box has one title bar, the manager's: the
    // window is framed with the caption as its title, and the box draws no caption bar of
    // its own (which moved nothing): its window is lower by that bar, and the rows just
    // inside the box's top edge are its plain face.
    {
        SCOPED_TRACE("under a window manager");
        ASSERT_TRUE(OnPath("openbox")) << "openbox is not installed (scripts/install-deps --tests installs it)";
        const fs::path wm = out / "wm";
        fs::create_directories(wm);
        // openbox runs the check once it has started, then ends; the check's exit code is kept.
        const fs::path inner = wm / "inner.sh", script = wm / "run.sh";
        std::ofstream(inner) << "'" << tool.string() << "' '" << wm.string() << "' --own-box\necho $? >'"
                             << (wm / "code").string() << "'\nopenbox --exit\n";
        std::ofstream(script) << "openbox --sm-disable --startup \"sh '" << inner.string() << "'\"\nexit $(cat '"
                              << (wm / "code").string() << "' 2>/dev/null || echo 99)\n";
        const std::string command = "env -u SDL_VIDEODRIVER LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp " +
                                    XvfbSession("-screen 0 1280x1024x24") + "sh '" + script.string() + "' >'" +
                                    (wm / "log.txt").string() + "' 2>&1";
        const int wmStatus = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(wmStatus)) << ReadAll(wm / "log.txt");
        ASSERT_EQ(WEXITSTATUS(wmStatus), 0) << ReadAll(wm / "log.txt");
        std::istringstream framed(ReadAll(wm / "wmbox.txt"));
        int32_t fx = 0, fy = 0, fw2 = 0, fh2 = 0, fsx = 0, fsy = 0, fsw = 0, fsh = 0, frame[4] = {0, 0, 0, 0};
        std::string title;
        ASSERT_TRUE(framed >> fx >> fy >> fw2 >> fh2 >> fsx >> fsy >> fsw >> fsh >> frame[0] >> frame[1] >> frame[2] >>
                    frame[3] >> title)
            << ReadAll(wm / "wmbox.txt");
        EXPECT_GE(frame[0], 10) << "no title bar of the window manager over the box";
        EXPECT_EQ(title, platform::Cp932ToUtf8("エラー"));
        EXPECT_EQ(fw2, pw);
        EXPECT_LE(fh2, ph - 16) << "the box kept a caption bar of its own";
        ref_ptr<IQBg> own = LoadPng(wm / "wmbox.png");
        ASSERT_TRUE(own);
        ASSERT_EQ(own->GetSizePtr()->cx, fw2);
        ASSERT_EQ(own->GetSizePtr()->cy, fh2);
        size_t face = 0, all = 0;
        for (int32_t y = 18; y < 23; ++y)
            for (int32_t x = 20; x < fw2 - 20; ++x) {
                const uint32_t p = At(own.Get(), x, y);
                face += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3 >= 0xE8;
                ++all;
            }
        EXPECT_GT(face, all * 9 / 10) << "the top of the box is not its face (a caption bar?)";
    }

    // A box of a huge text keeps its window on the screen, with room for its frame.
    std::istringstream huge(ReadAll(out / "hugebox.txt"));
    int32_t hx = 0, hy = 0, hw = 0, hh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    ASSERT_TRUE(huge >> hx >> hy >> hw >> hh >> sx >> sy >> sw >> sh) << ReadAll(out / "hugebox.txt");
    EXPECT_GT(hh, sh / 2);
    EXPECT_GE(hx, sx);
    EXPECT_GE(hy, sy);
    EXPECT_LE(hx + hw, sx + sw);
    EXPECT_LE(hy + hh, sy + sh - 16);

    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
