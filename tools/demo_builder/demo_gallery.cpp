/*
 * Paints the gallery screen's picture files: the window with its named layout layers, the button
 * sheets, thumbnail frames, digits and completion gauges, and two full-screen backgrounds. Most
 * painters give PartsPicture a size, layers and a function that colours each pixel, then draw text
 * on the built picture. Looks does the common part for sheets that hold one button in several
 * looks side by side. A painter reports failure by returning null, which Save turns into an error.
 * BuildGalleryPictures saves them all and needs StartFonts to have run, because the labels use its
 * font settings.
 */
#include "tools/demo_builder/demo_gallery.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/demo_builder/demo_draw.h"
#include "tools/parts_picture_builder.h"

using partspic::PartsPicture;

namespace demo_builder {

namespace {

constexpr int32_t kScreenW = 800, kScreenH = 600;
const std::string kFolder = "pic/parts/memory/";

// ---- layout (the layers of memory.png) ----

constexpr RECT kWindow{16, 16, 784, 584};
// The step of 122 leaves 4 pixels between tabs; the sixth ends at 34 + 5 * 122 + 118 = 762, inside
// the window's 784.
constexpr int32_t kTabW = 118, kTabH = 36, kTabTop = 28, kTabLeft = 34, kTabStep = 122;
constexpr RECT Tab(int32_t i) {
    return RECT{kTabLeft + kTabStep * i, kTabTop, kTabLeft + kTabStep * i + kTabW, kTabTop + kTabH};
}
constexpr int32_t kDigitW = 22, kDigitH = 34, kMarkW = 30;
// The size fits three frames across and two down with gaps of 12, the size of the "%margin" layer:
// 3 * 176 + 2 * 12 = 552 and 2 * 136 + 12 = 284. A change to the frame or the margin needs a new
// size here.
constexpr RECT kList{34, 110, 586, 394};
// The inset leaves an opening of 160 x 120, a fifth of the 800 x 600 screen each way.
constexpr int32_t kFrameW = 176, kFrameH = 136, kThumbInset = 8;
constexpr int32_t kArrowW = 28, kArrowH = 24;
constexpr RECT kScrollUp{598, 110, 598 + kArrowW, 110 + kArrowH};
constexpr RECT kScrollDown{598, 370, 598 + kArrowW, 370 + kArrowH};
// Centred under the arrows at x = 612, with 4 pixels free above and below.
constexpr RECT kScrollTrack{604, 138, 620, 366};
constexpr int32_t kCharSize = 128;
constexpr RECT Char(int32_t i) { return RECT{640, 110 + 146 * i, 640 + kCharSize, 110 + 146 * i + kCharSize}; }
constexpr int32_t kBgmW = 44, kBgmH = 36, kBgmTop = 432, kBgmLeft = 150, kBgmStep = 52;
// The four buttons start at 150, 202, 254 and 306; the last ends at 350, before the title at 370.
constexpr RECT Bgm(int32_t i) {
    return RECT{kBgmLeft + kBgmStep * i, kBgmTop, kBgmLeft + kBgmStep * i + kBgmW, kBgmTop + kBgmH};
}
// The music row: the buttons and the title stand on one line, the row's middle. The
// gallery places the title's picture at the top left of "%bgm_title"; a title is laid
// out as one line of the common 20 font with a 2-pixel margin, kBgmTitleH high, so the
// layer's top lies half that above the line.
constexpr int32_t kBgmLine = kBgmTop + kBgmH / 2, kBgmTitleH = 25;
// The line is 432 + 18 = 450, so the title runs from 450 - 12 = 438 to 463.
constexpr RECT kBgmTitle{370, kBgmLine - kBgmTitleH / 2, 760, kBgmLine - kBgmTitleH / 2 + kBgmTitleH};
constexpr RECT kMusicRow{34, kBgmLine - 28, 760, kBgmLine + 28};
constexpr int32_t kCloseW = 120, kCloseH = 40;
constexpr RECT kClose{644, 520, 644 + kCloseW, 520 + kCloseH};

const char* const kTabLabels[6] = {"ＣＧ・栞", "ＣＧ・海斗", "ＣＧ・ほか", "場面・栞", "場面・海斗", "場面・ほか"};

// The looks of a parts button, in strip order: off, on, off focus, on focus, and
// (with six) off disable, on disable.
const char* const kLookNames[6] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};

// A strip of looks of w x h; pixel(look, x, y) paints each.
ref_ptr<IQBg> Looks(int32_t w, int32_t h, int32_t looks,
                    const std::function<uint32_t(int32_t, int32_t, int32_t)>& pixel,
                    const std::function<void(PartsPicture&)>& layers = {}) {
    // The sheet holds the looks from left to right. The count may not exceed the six entries of
    // kLookNames.
    PartsPicture p(w * looks, h);
    p.Strip(w, h, looks);
    // Every look has the same rectangle because layers are placed within one frame of the strip,
    // not across the sheet. What the layers callback adds follows the same rule.
    for (int32_t i = 0; i < looks; ++i) p.Layer(kLookNames[i], RECT{0, 0, w, h});
    // The callback is optional, and calling an empty std::function would throw.
    if (layers) layers(p);
    // Splits the sheet's x into look and x inside it: with w = 28, x = 60 is look 2, column 4.
    p.Colour([=](int32_t x, int32_t y) { return pixel(x / w, x % w, y); });
    return p.Build();
}

// The panel colours of a look: navy at rest, gold when on or in focus, grey and faint
// when disabled.
uint32_t LookPanel(int32_t look, int32_t x, int32_t y, int32_t w, int32_t h) {
    const bool lit = look == 1 || look == 2 || look == 3;
    // Looks 4 and 5 share one grey panel, so a disabled button looks the same whether on or off.
    if (look >= 4) return PanelPixel(x, y, w, h, 8, 2, 0x80A0A8B0, 0x60404850, 0x60303840);
    return PanelPixel(x, y, w, h, 8, 2, lit ? 0xFFFFF0C8 : 0xFFD8E4F0, lit ? 0xF0E8A850 : 0xD0304C80,
                      lit ? 0xF0B06820 : 0xD8142040);
}

bool Label(IQBg* bg, const char* text, const GUID& font, int32_t cx, int32_t cy) {
    return TextCentred(bg, text, font, cx, cy);
}

// ---- the window and its layers ----

ref_ptr<IQBg> Layout() {
    PartsPicture p(kScreenW, kScreenH);
    p.Layer("win", kWindow);
    // The six layers share one name, so only their order and place tell the tabs apart; Tab(i),
    // kTabLabels[i] and the "%percent" layers below all follow the same index.
    for (int32_t i = 0; i < 6; ++i) p.Layer("%btn_common", Tab(i));
    for (int32_t i = 0; i < 6; ++i) {
        const RECT t = Tab(i);
        // Centres three digit cells, each with a pixel of gap, and the percent mark under the tab:
        // 3 * 23 + 30 = 99, and (118 - 99) / 2 = 9, so the first group starts at 34 + 9 = 43.
        const int32_t left = t.left + (kTabW - (3 * (kDigitW + 1) + kMarkW)) / 2;
        p.Layer("%percent", RECT{left, t.bottom + 4, left + 3 * (kDigitW + 1) + kMarkW, t.bottom + 4 + kDigitH});
    }
    p.Layer("%btn_close", kClose);
    for (int32_t i = 0; i < 2; ++i) p.Layer("%char", Char(i));
    for (int32_t i = 0; i < 4; ++i) p.Layer("%btn_bgm", Bgm(i));
    p.Layer("%bgm_title", kBgmTitle);
    p.Layer("%margin", RECT{0, 0, 12, 12});
    p.Layer("%scrollarea", kList).Layer("%list", kList);
    p.Layer("%btn_up", kScrollUp).Layer("%btn_down", kScrollDown);
    p.Layer("%scr_base", kScrollTrack).Layer("%scr_area", kScrollTrack);
    const int32_t ww = kWindow.right - kWindow.left, wh = kWindow.bottom - kWindow.top;
    p.Colour([=](int32_t x, int32_t y) {
        if (x < kWindow.left || y < kWindow.top || x >= kWindow.right || y >= kWindow.bottom) return 0u;
        const int32_t lx = x - kWindow.left, ly = y - kWindow.top;
        // PanelPixel counts from the panel's own corner, hence the coordinates relative to the
        // window.
        uint32_t c = PanelPixel(lx, ly, ww, wh, 18, 3, 0xFFB8C8E0, 0xE0203452, 0xE80C1628);
        // The tab bar, the list's well and the music row: darker bands.
        const bool tabBar = y >= kTabTop - 4 && y < kTabTop + kTabH + 4 && x >= kTabLeft - 4 && x < Tab(5).right + 4;
        const bool well = x >= kList.left - 4 && x < kScrollUp.right + 4 && y >= kList.top - 4 && y < kList.bottom + 4;
        const bool music = y >= kMusicRow.top && y < kMusicRow.bottom && x >= kMusicRow.left && x < kMusicRow.right;
        // Goes 120/256 of the way to an opaque near-black. Alpha is mixed too, so the bands are
        // denser than the window around them: 224 becomes 224 + 31 * 120 / 256 = 238.
        if (tabBar || well || music) c = Mix(c, 0xFF060C18, 120);
        return c;
    });
    ref_ptr<IQBg> bg = p.Build();
    if (!bg) return bg;
    bool ok = true;
    for (int32_t i = 0; i < 6; ++i) {
        const RECT t = Tab(i);
        // The label is drawn before ok is tested, so one failure does not skip the rest. Any
        // failure drops the whole picture at the end.
        ok = Label(bg.Get(), kTabLabels[i], kDemoLabelFont, (t.left + t.right) / 2, (t.top + t.bottom) / 2) && ok;
    }
    // The height works out to 450, the same line as kBgmLine.
    ok = Label(bg.Get(), "ミュージック", kDemoLabelFont, 88, (kBgmTop + kBgmTop + kBgmH) / 2) && ok;
    ok = Label(bg.Get(), "回想", kDemoCaptionFont, 110, 548) && ok;
    return ok ? bg : ref_ptr<IQBg>();
}

// ---- buttons ----

// The tabs: clear at rest (the window shows the label), a gold glow when chosen, a pale
// one in focus. One sheet, two parts of the same size ("cg" and "ev").
ref_ptr<IQBg> TabButtons() {
    return Looks(
        kTabW, kTabH, 4,
        [](int32_t look, int32_t x, int32_t y) -> uint32_t {
            // Pixels beyond the rounded corners stay clear; elsewhere the coverage thins the
            // alpha.
            const int32_t cover = RoundedCoverage(x, y, kTabW, kTabH, 8);
            if (cover == 0) return 0u;
            const bool rim = x < 2 || y < 2 || x >= kTabW - 2 || y >= kTabH - 2;
            uint32_t c = 0;
            switch (look) {
                case 0: c = rim ? 0x90A0B8D8 : 0x18FFFFFF; break;
                case 1: c = rim ? 0xFFFFE8A0 : 0x70E8A850; break;
                case 2: c = rim ? 0xE0FFFFFF : 0x40FFFFFF; break;
                default: c = rim ? 0xFFFFF4C8 : 0x90F0C060; break;
            }
            // Scales alpha alone and keeps the colour: 0xFF at coverage 128 becomes 127.
            return (c & 0x00FFFFFF) | (((c >> 24) * uint32_t(cover) / 256) << 24);
        },
        [](PartsPicture& p) {
            // Both parts name the same rectangle, so they show the same pixels.
            p.Layer("%parts", RECT{0, 0, kTabW, kTabH}, "cg");
            p.Layer("%parts", RECT{0, 0, kTabW, kTabH}, "ev");
        });
}

ref_ptr<IQBg> CloseButton() {
    ref_ptr<IQBg> bg = Looks(kCloseW, kCloseH, 4, [](int32_t look, int32_t x, int32_t y) {
        return LookPanel(look, x, y, kCloseW, kCloseH);
    });
    if (!bg) return bg;
    // Text goes on after the build, in sheet coordinates, once for each look: look 2 is centred at
    // 2 * 120 + 60 = 300.
    for (int32_t look = 0; look < 4; ++look)
        if (!Label(bg.Get(), "閉じる", kDemoLabelFont, look * kCloseW + kCloseW / 2, kCloseH / 2)) return {};
    return bg;
}

// An icon of the music player in a 44 x 36 cell: 0 previous, 1 play, 2 stop, 3 next.
bool InIcon(int32_t icon, double x, double y) {
    // Measured from the cell's middle, in fractions of a pixel so that BgmButtons can sample
    // between pixels.
    const double cx = kBgmW / 2.0, cy = kBgmH / 2.0;
    const double u = x - cx, v = y - cy;
    auto triangle = [&](double tip, double base, double halfHeight) {  // pointing from base to tip along x
        // t runs from 0 at the base to 1 at the tip, whichever way the triangle points, and the
        // allowed height shrinks with it. For play, with base -7 and tip 9, u = 1 gives t = 0.5
        // and a half height of 4.5.
        const double t = (u - base) / (tip - base);
        return t >= 0 && t <= 1 && std::abs(v) <= halfHeight * (1 - t);
    };
    switch (icon) {
        // A bar 3 wide touches the tip of the triangle; the last case is its mirror image.
        case 0: return (u >= -9 && u < -6 && std::abs(v) <= 8) || triangle(-6, 8, 8);
        case 1: return triangle(9, -7, 9);
        case 2: return std::abs(u) <= 7 && std::abs(v) <= 7;
        default: return (u > 6 && u <= 9 && std::abs(v) <= 8) || triangle(6, -8, 8);
    }
}

ref_ptr<IQBg> BgmButtons() {
    // One look is a row of all four buttons, 176 wide, so the six looks make a sheet of 1056.
    constexpr int32_t w = 4 * kBgmW;
    return Looks(
        w, kBgmH, 6,
        [](int32_t look, int32_t x, int32_t y) {
            // x has already been reduced to one look, so this division gives the button, in
            // InIcon's numbering.
            const int32_t icon = x / kBgmW, cx = x % kBgmW;
            uint32_t c = LookPanel(look, cx, y, kBgmW, kBgmH);
            int32_t hits = 0;
            // Takes 16 samples in each pixel, at 1/8, 3/8, 5/8 and 7/8 both ways. Each counts 16
            // of Mix's 256 steps, so 8 hits blend half and 16 give the pure ink.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += InIcon(icon, cx + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
            const uint32_t ink = look >= 4 ? 0xFF808890 : 0xFFFFFFFF;
            return hits ? Mix(c, ink, hits * 16) : c;
        },
        [](PartsPicture& p) {
            // This order must match InIcon's numbers, or a part's name would lie over another
            // button's icon.
            const char* names[4] = {"prev", "play", "stop", "next"};
            for (int32_t i = 0; i < 4; ++i) p.Layer("%parts", RECT{kBgmW * i, 0, kBgmW * (i + 1), kBgmH}, names[i]);
        });
}

ref_ptr<IQBg> ArrowButton(bool up) {
    return Looks(kArrowW, kArrowH, 4, [up](int32_t look, int32_t x, int32_t y) {
        uint32_t c = LookPanel(look, x, y, kArrowW, kArrowH);
        // For the down arrow the rows are counted from the bottom, which mirrors the shape: the
        // tip is at row 7 going up and at row 16 going down.
        const int32_t ty = up ? y - 7 : kArrowH - 1 - y - 7;  // rows from the tip
        // Doubling x puts the axis between columns 13 and 14 without fractions. 2 * x - 27 is odd,
        // so ty = 0 lights nothing, ty = 1 lights columns 13 and 14, and ty = 9 lights the 18
        // columns from 5 to 22.
        if (ty >= 0 && ty < 10 && std::abs(2 * x - (kArrowW - 1)) <= 2 * ty) c = 0xFFFFFFFF;
        return c;
    });
}

ref_ptr<IQBg> ScrollBase() {
    // The picture has exactly the size of the track's layer, 16 x 228, in a single look.
    const int32_t w = kScrollTrack.right - kScrollTrack.left, h = kScrollTrack.bottom - kScrollTrack.top;
    return PartsPicture(w, h)
        .Colour([=](int32_t x, int32_t y) { return PanelPixel(x, y, w, h, 6, 1, 0xC0506078, 0xC0081020, 0xC0101828); })
        .Build();
}

// The scroll thumb: its ends kept and its middle stretched to the thumb's length.
ref_ptr<IQBg> ScrollPick() {
    // The width is that of kScrollTrack, 620 - 604 = 16; the two must change together.
    constexpr int32_t w = 16, h = 40;
    return Looks(
        w, h, 4, [](int32_t look, int32_t x, int32_t y) { return LookPanel(look, x, y, w, h); },
        [](PartsPicture& p) {
            p.Layer("%zoom", RECT{0, 8, w, h - 8});
        });
}

// ---- thumbnails ----

ref_ptr<IQBg> ThumbFrame(bool full) {
    return Looks(
        kFrameW, kFrameH, 4,
        [full](int32_t look, int32_t x, int32_t y) -> uint32_t {
            // The opening stays fully clear in each look. It is the same rectangle as the "%thumb"
            // layer below, so both must follow kThumbInset.
            const bool inside =
                x >= kThumbInset && y >= kThumbInset && x < kFrameW - kThumbInset && y < kFrameH - kThumbInset;
            if (inside) return 0u;
            const bool lit = look != 0;
            // Gold tones mark the full frame and blue ones the other; each look but "off" gets the
            // brighter rim.
            const uint32_t rim = full ? (lit ? 0xFFFFE890 : 0xFFE0B848) : (lit ? 0xFFFFFFFF : 0xFF8098B8);
            return PanelPixel(x, y, kFrameW, kFrameH, 6, 2, rim, full ? 0xFFB08028 : 0xFF28405C,
                              full ? 0xFF805818 : 0xFF142438);
        },
        [](PartsPicture& p) {
            p.Layer("%thumb", RECT{kThumbInset, kThumbInset, kFrameW - kThumbInset, kFrameH - kThumbInset});
        });
}

ref_ptr<IQBg> DummyThumb() {
    constexpr int32_t w = kFrameW - 2 * kThumbInset, h = kFrameH - 2 * kThumbInset;
    // Sized to fill the frame's opening exactly, 160 x 120. The squares are 12 pixels wide: (0, 0)
    // gives an even sum and the darker grey, (12, 0) an odd one and the lighter.
    ref_ptr<IQBg> bg =
        PartsPicture(w, h)
            .Colour([](int32_t x, int32_t y) { return ((x / 12 + y / 12) % 2) ? 0xFF3A4048u : 0xFF30363Eu; })
            .Build();
    if (!bg || !Label(bg.Get(), "？", kDemoCaptionFont, w / 2, h / 2)) return {};
    return bg;
}

// ---- completion figures and indicators ----

ref_ptr<IQBg> Digits() {
    ref_ptr<IQBg> bg = PartsPicture(10 * kDigitW, kDigitH)
                           .Strip(kDigitW, kDigitH, 10)
                           .Colour([](int32_t, int32_t) { return 0u; })
                           .Build();
    if (!bg) return bg;
    for (int32_t d = 0; d < 10; ++d) {
        const char text[2] = {char('0' + d), 0};
        // Each digit is centred in its own cell, so the figures keep one width: 7 is drawn at 7 *
        // 22 + 11 = 165.
        if (!Label(bg.Get(), text, kDemoFigureFont, d * kDigitW + kDigitW / 2, kDigitH / 2)) return {};
    }
    return bg;
}

ref_ptr<IQBg> PercentMark() {
    ref_ptr<IQBg> bg = PartsPicture(kMarkW, kDigitH).Colour([](int32_t, int32_t) { return 0u; }).Build();
    // As high as a digit cell and centred at the same height, so the mark lines up with the
    // figures; it sits 2 pixels left of its cell's middle.
    if (!bg || !Label(bg.Get(), "%", kDemoFigureFont, kMarkW / 2 - 2, kDigitH / 2)) return {};
    return bg;
}

// A character's completion gauge of five frames: a thin ring around the name and the
// word 達成度, filled a quarter more with each frame, gold when complete. The middle is
// left clear, so the gauge reads as a figure on the window, not as a button.
ref_ptr<IQBg> CharacterBadge(const char* name, uint32_t colour) {
    constexpr int32_t s = kCharSize;
    ref_ptr<IQBg> bg = PartsPicture(5 * s, s)
                           .Strip(s, s, 5)
                           .Colour([colour](int32_t px, int32_t y) -> uint32_t {
                               const int32_t frame = px / s, x = px % s;
                               // The half pixel measures from pixel centres, which keeps the ring
                               // symmetric in its even-sized frame.
                               const double dx = x + 0.5 - s / 2.0, dy = y + 0.5 - s / 2.0, r = std::hypot(dx, dy);
                               // Keeps radii above 52 and up to 60, a ring 8 pixels thick.
                               if (r > s / 2.0 - 4 || r <= s / 2.0 - 12) return 0u;
                               // Clockwise from the top: the part of the ring this frame fills.
                               double a = std::atan2(dx, -dy) / (2 * M_PI);
                               // The left half comes out negative: the leftmost point is -0.25 and
                               // becomes 0.75, so a runs from 0 to 1 round the ring.
                               if (a < 0) a += 1;
                               // The last frame is complete and takes gold in place of the
                               // character's colour.
                               if (frame == 4) return 0xFFF0C850u;
                               // Frame 1 fills a below 0.25, from the top to the right; frame 0
                               // fills nothing, since a is not below 0.
                               return a < frame / 4.0 ? colour : 0x80607088u;
                           })
                           .Build();
    if (!bg) return bg;
    // The text is repeated in all five frames, with the name 8 above the middle and the smaller
    // word 20 below it.
    for (int32_t f = 0; f < 5; ++f)
        if (!Label(bg.Get(), name, kDemoCaptionFont, f * s + s / 2, s / 2 - 8) ||
            !Label(bg.Get(), "達成度", kDemoSmallFont, f * s + s / 2, s / 2 + 20))
            return {};
    return bg;
}

ref_ptr<IQBg> Plain(uint32_t top, uint32_t bottom, bool drops) {
    ref_ptr<IQBg> bg = CreateBg(kScreenW, kScreenH, false, false);
    if (!bg) return bg;
    // Equal colours at top and bottom give a flat picture.
    VerticalGradient(bg.Get(), RECT{0, 0, kScreenW, kScreenH}, top, bottom);
    if (drops)
        for (uint32_t i = 0; i < 160; ++i) {
            // Scatters the drops by unsigned arithmetic that wraps round, not by a random
            // generator, so each build draws the same picture. For i = 1 the drop starts at x =
            // 561 and y = 40510 % 600 = 310.
            const int32_t x = int32_t(i * 2654435761u % kScreenW), y = int32_t((i * 40503u + i * i * 7u) % kScreenH);
            // A drop is 14 rows long and moves one column left every four rows, ending 3 columns
            // over. Plot cuts off what leaves the picture.
            for (int k = 0; k < 14; ++k) Plot(bg.Get(), x - k / 4, y + k, 0x40C8D8F0);
        }
    return bg;
}

}  // namespace

bool BuildGalleryPictures(DemoBuild* build) {
    // Save stands before "&& ok" in the lines that follow, so each picture is tried and a single
    // run collects the errors of them all.
    bool ok = Save(build, kFolder + "memory.png", Layout());
    ok = Save(build, kFolder + "btn_memories.png", TabButtons()) && ok;
    ok = Save(build, kFolder + "btn_close.png", CloseButton()) && ok;
    ok = Save(build, kFolder + "btn_bgm.png", BgmButtons()) && ok;
    ok = Save(build, kFolder + "btn_up.png", ArrowButton(true)) && ok;
    ok = Save(build, kFolder + "btn_down.png", ArrowButton(false)) && ok;
    ok = Save(build, kFolder + "scr_base.png", ScrollBase()) && ok;
    ok = Save(build, kFolder + "scr_pick.png", ScrollPick()) && ok;
    ok = Save(build, kFolder + "thumb.png", ThumbFrame(false)) && ok;
    ok = Save(build, kFolder + "thumb_full.png", ThumbFrame(true)) && ok;
    ok = Save(build, kFolder + "dmy_thumb.png", DummyThumb()) && ok;
    ok = Save(build, kFolder + "digit.png", Digits()) && ok;
    ok = Save(build, kFolder + "win_comp.png", PercentMark()) && ok;
    ok = Save(build, kFolder + "char_kaho.png", CharacterBadge("栞", 0xFFE070A0)) && ok;
    ok = Save(build, kFolder + "char_tova.png", CharacterBadge("海斗", 0xFF60A0E0)) && ok;
    // These two lie outside the gallery's folder; WriteFile drops "pic/", so they go to bg/ in the
    // work folder.
    ok = Save(build, "pic/bg/b.png", Plain(0xFF0C1426, 0xFF1E3050, true)) && ok;
    ok = Save(build, "pic/bg/w.png", Plain(0xFFFFFFFF, 0xFFFFFFFF, false)) && ok;
    return ok;
}

}  // namespace demo_builder
