#include "tools/demo_builder/demo_pictures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "image/bg_resize.h"
#include "image/stx_writer.h"
#include "storage/stream.h"
#include "tools/demo_builder/demo_draw.h"
#include "tools/demo_builder/demo_gallery.h"
#include "tools/demo_builder/demo_screens.h"
#include "tools/demo_builder/demo_tables.h"
#include "tools/game_widget_check_pictures.h"
#include "tools/parts_picture_builder.h"

namespace fs = std::filesystem;
using partspic::PartsPicture;

namespace demo_builder {

namespace {

// The demo is laid out for a screen of 800 x 600.
constexpr int32_t kScreenW = 800, kScreenH = 600;

// Story window layout (textframe.png): the band along the bottom, the name plate
// over its top-left corner, the page text inside, seven buttons in the band's
// bottom-right corner.
constexpr RECT kTextWin{0, 420, 800, 600}, kNameWin{24, 392, 224, 432}, kName{36, 396, 212, 428};
constexpr RECT kText{56, 452, 744, 556};
constexpr int32_t kLinePitch = 32;
constexpr int32_t kButtonW = 56, kButtonH = 22, kButtonStep = 60, kButtonX = 368, kButtonY = 568;
const char* const kButtonParts[7] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};
const char* const kButtonLabels[7] = {"MENU", "Q.SAVE", "Q.LOAD", "AUTO", "LOG", "SKIP", "VOICE"};
constexpr int32_t kRowW = 480, kRowH = 44;
constexpr int32_t kCursorSize = 24, kCursorFrames = 4;

constexpr uint32_t kNavyTop = 0xE0203868, kNavyBottom = 0xE8101C38, kRim = 0xFFD8E4F0;

// ---- the story windows ----

bool StoryWindows(DemoBuild* build) {
    bool ok = true;
    PartsPicture layout(kScreenW, kScreenH);
    layout.Layer("%name", kName)
        .Layer("%namewin", kNameWin)
        .Layer("%text", kText, std::to_string(kLinePitch).c_str())
        .Layer("%textwin", kTextWin)
        .Colour([](int32_t, int32_t) { return 0u; });
    for (int i = 0; i < 7; ++i) {
        const int32_t x = kButtonX + i * kButtonStep;
        layout.Layer("%menubtn", RECT{x, kButtonY, x + kButtonW, kButtonY + kButtonH});
    }
    ok = Save(build, "pic/parts/frame/textframe.png", layout.Build()) && ok;

    // The band: a translucent navy panel, stretched by its "%zoom" middle.
    const int32_t bandW = 160, bandH = kTextWin.bottom - kTextWin.top;
    PartsPicture band(bandW, bandH);
    band.Layer("%zoom", RECT{24, 24, bandW - 24, bandH - 24}).Colour([=](int32_t x, int32_t y) {
        return PanelPixel(x, y, bandW, bandH, 16, 2, 0xF0C0D0E8, kNavyTop, kNavyBottom);
    });
    ok = Save(build, "pic/parts/frame/textwin.png", band.Build()) && ok;

    const int32_t plateW = kNameWin.right - kNameWin.left, plateH = kNameWin.bottom - kNameWin.top;
    PartsPicture plate(plateW, plateH);
    plate.Colour(
        [=](int32_t x, int32_t y) { return PanelPixel(x, y, plateW, plateH, 12, 2, kRim, 0xF0486CA8, 0xF0243C70); });
    ok = Save(build, "pic/parts/frame/namewin.png", plate.Build()) && ok;

    // Three looks ("off", "on", "off focus") of the seven buttons, labelled.
    const int32_t sheetW = 7 * kButtonStep;
    PartsPicture buttons(3 * sheetW, kButtonH);
    buttons.Strip(sheetW, kButtonH, 3);
    for (const char* look : {"off", "on", "off focus"}) buttons.Layer(look, RECT{0, 0, sheetW, kButtonH});
    for (int i = 0; i < 7; ++i)
        buttons.Layer("%parts", RECT{i * kButtonStep, 0, i * kButtonStep + kButtonW, kButtonH}, kButtonParts[i]);
    buttons.Colour([=](int32_t x, int32_t y) {
        const int32_t look = x / sheetW, px = x % sheetW % kButtonStep;
        if (px >= kButtonW) return 0u;
        const uint32_t top = look == 1 ? 0xFFE0A050 : look == 2 ? 0xFF6A9FDF : 0xC0405878;
        const uint32_t bottom = look == 1 ? 0xFFB06820 : look == 2 ? 0xFF3A6FAF : 0xC0203048;
        return PanelPixel(px, y, kButtonW, kButtonH, 6, 1, 0xFFE8F0F8, top, bottom);
    });
    ref_ptr<IQBg> sheet = buttons.Build();
    if (sheet)
        for (int look = 0; look < 3; ++look)
            for (int i = 0; i < 7; ++i)
                ok = TextCentred(sheet.Get(), kButtonLabels[i], kDemoSmallFont,
                                 look * sheetW + i * kButtonStep + kButtonW / 2, kButtonH / 2) &&
                     ok;
    ok = Save(build, "pic/parts/frame/frm_buttons.png", sheet) && ok;

    // The wait cursor: a gold downward triangle bobbing by two pixels a frame.
    PartsPicture cursor(kCursorSize * kCursorFrames, kCursorSize);
    cursor.Strip(kCursorSize, kCursorSize, kCursorFrames);
    for (int i = 0; i < kCursorFrames; ++i) cursor.Layer("pat", RECT{0, 0, kCursorSize, kCursorSize}, "150");
    cursor.Colour([](int32_t x, int32_t y) {
        const int32_t f = x / kCursorSize, cx = x % kCursorSize;
        const int32_t bob = f < kCursorFrames / 2 ? f : kCursorFrames - f;
        const int32_t cy = y - 4 - 2 * bob, half = (kCursorSize - 6 - 2 * cy) / 2;
        const bool in = cy >= 0 && half > 0 && cx >= kCursorSize / 2 - half && cx < kCursorSize / 2 + half;
        return in ? Mix(0xFFFFF0A0, 0xFFD09020, cy * 256 / kCursorSize) : 0u;
    });
    // The cursor is loaded by "parts/frame/waitcur.png" (outside "pic/").
    ok = Save(build, "parts/frame/waitcur.png", cursor.Build()) && ok;

    // A choice row: looks off, on, off focus, on focus; the text inside "%text".
    PartsPicture row(4 * kRowW, kRowH);
    row.Strip(kRowW, kRowH, 4).Layer("%text", RECT{24, 8, kRowW - 24, kRowH - 8});
    for (const char* look : {"off", "on", "off focus", "on focus"}) row.Layer(look, RECT{0, 0, kRowW, kRowH});
    // The row is opaque inside its rim, so the stands behind it never show through its text.
    row.Colour([](int32_t x, int32_t y) {
        const bool focus = x / kRowW >= 1;
        return PanelPixel(x % kRowW, y, kRowW, kRowH, 14, 2, focus ? 0xFFFFE8B0 : kRim, focus ? 0xFFC08838 : 0xFF304C80,
                          focus ? 0xFF905818 : 0xFF182848);
    });
    ok = Save(build, "pic/parts/frame/menuwin.png", row.Build()) && ok;
    return ok;
}

// ---- the common windows (menu, message box, yes/no, choice cursor) ----

// The boxes: a light rim, a dark navy border and a flat, lighter panel inside, all
// opaque, so nothing behind a box shows through its text. The menu and message box
// window is 96 x 96 with the text 8 pixels inside the panel; the question's window
// holds the text above the two buttons, and its panel keeps the same margin around
// the buttons on the left, the right and below.
constexpr int32_t kBoxRim = 2, kBoxBorder = 8, kBoxPad = 8;
constexpr uint32_t kBoxRimColour = 0xFFE0E8F0, kBoxBorderColour = 0xFF1A2850, kBoxPanelColour = 0xFF2C4078;
constexpr int32_t kBoxButtonW = 96, kBoxButtonH = 36, kBoxButtonGap = 8;
constexpr int32_t kBoxButtonInset = kBoxBorder + kBoxPad;
constexpr int32_t kYesNoW = kBoxButtonInset * 2 + kBoxButtonW * 2 + kBoxButtonGap;
constexpr RECT kYesNoText{kBoxBorder + kBoxPad, kBoxBorder + kBoxPad, kYesNoW - kBoxBorder - kBoxPad, 56};
constexpr int32_t kYesNoButtonTop = kYesNoText.bottom + 10;
constexpr int32_t kYesNoH = kYesNoButtonTop + kBoxButtonH + kBoxButtonInset;

uint32_t BoxPixel(int32_t x, int32_t y, int32_t w, int32_t h) {
    const bool panel = x >= kBoxBorder && y >= kBoxBorder && x < w - kBoxBorder && y < h - kBoxBorder;
    if (panel) return kBoxPanelColour;
    return PanelPixel(x, y, w, h, 6, kBoxRim, kBoxRimColour, kBoxBorderColour, kBoxBorderColour);
}

ref_ptr<IQBg> BoxWindow() {
    constexpr int32_t w = 96, h = 96, in = kBoxBorder + kBoxPad;
    return PartsPicture(w, h)
        .Layer("%text", RECT{in, in, w - in, h - in})
        .Layer("%zoom", RECT{in + 8, in + 8, w - in - 8, h - in - 8})
        .Colour([](int32_t x, int32_t y) { return BoxPixel(x, y, w, h); })
        .Build();
}

ref_ptr<IQBg> YesNoWindow() {
    constexpr int32_t w = kYesNoW, h = kYesNoH;
    const int32_t yesLeft = kBoxButtonInset, noLeft = yesLeft + kBoxButtonW + kBoxButtonGap;
    return PartsPicture(w, h)
        .Layer("%text", kYesNoText)
        .Layer("%zoom", RECT{kYesNoText.left + 8, kYesNoText.top + 8, kYesNoText.right - 8, kYesNoText.bottom})
        .Layer("%yes", RECT{yesLeft, kYesNoButtonTop, yesLeft + kBoxButtonW, kYesNoButtonTop + kBoxButtonH})
        .Layer("%no", RECT{noLeft, kYesNoButtonTop, noLeft + kBoxButtonW, kYesNoButtonTop + kBoxButtonH})
        .Colour([](int32_t x, int32_t y) { return BoxPixel(x, y, w, h); })
        .Build();
}

bool CommonWindows(DemoBuild* build) {
    using namespace game_widget_check;
    static_assert(kBoxButtonW == kPartW && kBoxButtonH == kPartH, "the question's buttons are the button sheet's");
    ref_ptr<IQBg> yes = Text("はい", kDemoLabelFont), no = Text("いいえ", kDemoLabelFont),
                  ok = Text("OK", kDemoLabelFont);
    if (!yes || !no || !ok) build->Fail("the button labels could not be drawn");
    bool good = yes && no && ok;
    good = Save(build, kWindowName, BoxWindow()) && good;
    good = Save(build, kYesNoWindowName, YesNoWindow()) && good;
    good = Save(build, kButtonsName, ButtonsPicture(yes.Get(), no.Get(), ok.Get())) && good;
    good = Save(build, kCursorName, CursorPicture()) && good;
    return good;
}

// ---- backgrounds and event pictures ----

// A faint rainbow: seven bands of an arc around (cx, cy), the outer one of radius r,
// fading out towards its feet, above the horizon only.
void Rainbow(IQBg* bg, int32_t cx, int32_t cy, int32_t r, int32_t horizon) {
    static const uint32_t kBands[7] = {0xFFE04040, 0xFFF09030, 0xFFF0E050, 0xFF60C060,
                                       0xFF4090E0, 0xFF5060C0, 0xFF8050B0};
    const int32_t band = std::max(3, r / 40);
    const SIZE* s = bg->GetSizePtr();
    for (int32_t y = std::max(0, cy - r - 1); y < std::min({s->cy, cy, horizon}); ++y)
        for (int32_t x = std::max(0, cx - r - 1); x <= std::min(s->cx - 1, cx + r + 1); ++x) {
            const double d = std::hypot(double(x - cx), double(y - cy));
            const int32_t k = int32_t((r - d) / band);
            if (d > r || k >= 7) continue;
            // Stronger at the top of the arc, gone at the horizon.
            const int32_t strength = (cy - y) * 110 / std::max(1, r);
            Plot(bg, x, y, kBands[k], strength);
        }
}

// A scene: a sky gradient, a ground, buildings or a street by the name, rain when
// the name says so. Each name gets its own colours.
ref_ptr<IQBg> Scene(const std::string& name, int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w, h, false, false);
    if (!bg) return bg;
    uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ uint8_t(c)) * 16777619u;
    const bool rain = name.find("rain") != std::string::npos;
    // A sky after the rain ("sky" in the name) has a faint rainbow above the roofs.
    const bool rainbow = !rain && name.find("sky") != std::string::npos;
    const uint32_t skyTop = rain ? 0xFF38424E : Mix(0xFF4070B0, 0xFFB06040, int32_t(hash % 160));
    const uint32_t skyBottom = rain ? 0xFF8A96A2 : 0xFFE8D8C0;
    const int32_t horizon = h * 3 / 5;
    VerticalGradient(bg.Get(), RECT{0, 0, w, horizon}, skyTop, skyBottom);
    VerticalGradient(bg.Get(), RECT{0, horizon, w, h}, rain ? 0xFF40464C : 0xFF6A6458, 0xFF202428);
    if (rainbow) Rainbow(bg.Get(), w * 3 / 5, horizon + h / 10, w * 9 / 20, horizon);
    // Buildings: blocks of varying height with lit windows.
    uint32_t seed = hash;
    for (int32_t x = 0; x < w;) {
        seed = seed * 1103515245u + 12345u;
        const int32_t bw = w / 10 + int32_t(seed >> 16) % (w / 8), bh = h / 6 + int32_t(seed >> 8) % (h / 3);
        const uint32_t wall = Mix(0xFF303848, skyBottom, 60 + int32_t(seed % 50));
        for (int32_t y = horizon - bh; y < horizon; ++y)
            for (int32_t xx = x; xx < std::min(w, x + bw - 4); ++xx) {
                const bool window = (xx - x) % 24 > 8 && (xx - x) % 24 < 18 && (y - horizon + bh) % 30 > 10 &&
                                    (y - horizon + bh) % 30 < 22 && xx < x + bw - 12;
                bg->GetRows()[y][xx] = window ? 0xFFF0D890 : wall;
            }
        x += bw;
    }
    if (name.find("entrance") != std::string::npos) {  // a school entrance: pillars and a canopy
        VerticalGradient(bg.Get(), RECT{w / 8, h / 4, w * 7 / 8, h / 4 + 24}, 0xFFB0B8C0, 0xFF7880A0);
        for (int i = 0; i < 4; ++i) {
            const int32_t px = w / 8 + 20 + i * (w * 3 / 4 - 60) / 3;
            VerticalGradient(bg.Get(), RECT{px, h / 4 + 24, px + 20, horizon + 40}, 0xFFC8C8C8, 0xFF909090);
        }
    }
    if (rain)
        for (int i = 0; i < w * h / 1500; ++i) {
            const int32_t x = int32_t((uint32_t(i) * 2654435761u) % uint32_t(w));
            const int32_t y = int32_t((uint32_t(i) * 40503u + hash) % uint32_t(h));
            for (int k = 0; k < 16; ++k) Plot(bg.Get(), x - k / 5, y + k, 0x70D0E0F0);
        }
    return bg;
}

// The variant of an event picture a name gives: "ev_umbrella_b.png" is variant 1 of
// "ev_umbrella.png" (the letter after a last underscore, before the extension: "b" is 1,
// "c" is 2, ...); any other name is variant 0 of itself. *base receives the name the
// variants share.
int32_t VariantOf(const std::string& name, std::string* base) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
    const size_t under = stem.rfind('_');
    const char letter = under != std::string::npos && under + 2 == stem.size() ? stem[under + 1] : 0;
    if (letter >= 'b' && letter <= 'z') {
        *base = stem.substr(0, under) + ext;
        return letter - 'a';
    }
    *base = name;
    return 0;
}

// A limb: a thick line from (x0, y0) to (x1, y1), its edges softened over one pixel.
void Limb(IQBg* bg, double x0, double y0, double x1, double y1, double half, uint32_t colour) {
    const int32_t w = bg->GetSizePtr()->cx, h = bg->GetSizePtr()->cy;
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    for (int32_t y = std::max(0, int32_t(std::min(y0, y1) - half - 1));
         y <= std::min(h - 1, int32_t(std::max(y0, y1) + half + 1)); ++y)
        for (int32_t x = std::max(0, int32_t(std::min(x0, x1) - half - 1));
             x <= std::min(w - 1, int32_t(std::max(x0, x1) + half + 1)); ++x) {
            const double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
            const double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
            if (d < half + 1.0) Plot(bg, x, y, colour, int32_t(std::min(1.0, half + 1.0 - d) * 256));
        }
}

// A figure running to the right, bent forward, in mid-stride: its head at (x, top), as
// tall as height, hair and clothes in the given colours.
void Runner(IQBg* bg, int32_t x, int32_t top, int32_t height, uint32_t hair, uint32_t cloth) {
    const double u = height / 100.0;  // one hundredth of the figure
    const double hipX = x - 12 * u, hipY = top + 55 * u, neckX = x - 3 * u, neckY = top + 14 * u;
    const uint32_t skin = 0xFFF0D0B8, legs = 0xFF181820;
    Limb(bg, hipX, hipY, hipX + 24 * u, hipY + 18 * u, 5 * u, legs);  // the front thigh, raised
    Limb(bg, hipX + 24 * u, hipY + 18 * u, hipX + 20 * u, hipY + 42 * u, 4.5 * u, legs);
    Limb(bg, hipX, hipY, hipX - 16 * u, hipY + 24 * u, 5 * u, legs);  // the back leg, pushing off
    Limb(bg, hipX - 16 * u, hipY + 24 * u, hipX - 34 * u, hipY + 38 * u, 4.5 * u, legs);
    Limb(bg, neckX, neckY + 4 * u, hipX, hipY, 11 * u, cloth);                     // the body, bent forward
    Limb(bg, neckX, neckY + 6 * u, neckX - 18 * u, neckY + 26 * u, 4 * u, cloth);  // arms swinging
    Limb(bg, neckX - 18 * u, neckY + 26 * u, neckX - 26 * u, neckY + 14 * u, 3.5 * u, skin);
    Limb(bg, neckX, neckY + 6 * u, neckX + 16 * u, neckY + 24 * u, 4 * u, cloth);
    Limb(bg, neckX + 16 * u, neckY + 24 * u, neckX + 26 * u, neckY + 12 * u, 3.5 * u, skin);
    Ellipse(bg, x, top, int32_t(8 * u), int32_t(9 * u), skin);  // the head, bare in the rain
    Ellipse(bg, x - int32_t(2 * u), top - int32_t(3 * u), int32_t(8 * u), int32_t(6 * u), hair);
}

// An event picture: two figures under one umbrella in the rain; a picture with "sky"
// in its name shows them under the clearing sky with its rainbow, one with "run" in
// its name a figure running through the rain without an umbrella. The variants of one
// picture share its scene (sky, skyline, street and rain drawn from the shared name);
// only the figures differ: in a later variant the left one (栞) has started at the
// thunder, a little higher and closer to the other.
ref_ptr<IQBg> EventPicture(const std::string& name, int32_t w, int32_t h) {
    std::string base;
    const int32_t variant = VariantOf(name, &base);
    const bool sky = base.find("sky") != std::string::npos;
    ref_ptr<IQBg> bg = Scene(sky ? base : base + "rain", w, h);
    if (!bg) return bg;
    const int32_t cx = w / 2, top = h / 4, r = w / 4;
    if (base.find("run") != std::string::npos) {
        Runner(bg.Get(), cx + w / 20, top + h / 10, h * 3 / 5, 0xFF302820, 0xFF2A2E38);
        return bg;
    }
    if (!sky)
        for (int32_t y = top; y < top + r * 2 / 3; ++y)  // the umbrella: half an ellipse
            for (int32_t x = cx - r; x <= cx + r; ++x) {
                const double dx = double(x - cx) / r, dy = double(top + r * 2 / 3 - y) / (r * 2.0 / 3);
                if (dx * dx + dy * dy <= 1.0) bg->GetRows()[y][x] = Mix(0xFF3060C0, 0xFF80B0F0, (x - cx + r) * 128 / r);
            }
    if (!sky) VerticalGradient(bg.Get(), RECT{cx - 2, top + r * 2 / 3, cx + 2, h * 3 / 4}, 0xFF402010, 0xFF402010);
    for (int side = -1; side <= 1; side += 2) {  // two figures
        const bool startled = side < 0 && variant > 0;
        const int32_t fx = cx + side * r / 3 + (startled ? w / 40 : 0), lift = startled ? h / 60 : 0;
        Ellipse(bg.Get(), fx, top + r * 2 / 3 + h / 12 - lift, h / 18, h / 16, 0xFF302820);
        VerticalGradient(bg.Get(), RECT{fx - h / 14, top + r * 2 / 3 + h / 7 - lift, fx + h / 14, h - 10},
                         side < 0 ? 0xFF283858 : 0xFF584038, 0xFF181820);
    }
    return bg;
}

bool Backgrounds(DemoBuild* build, const DemoTables& tables) {
    bool ok = true;
    for (const std::string& file : tables.backgrounds)
        ok = Save(build, "pic/" + file, Scene(file, kScreenW, kScreenH)) && ok;
    for (const DemoTables::Event& e : tables.events) {
        ref_ptr<IQBg> picture = EventPicture(e.file, kScreenW, kScreenH);
        ok = Save(build, "pic/" + e.file, picture) && ok;
        if (!e.thumbnail.empty() && picture) {
            const SIZE small{kScreenW / 5, kScreenH / 5};
            IQBg* raw = nullptr;
            if (QLibFailed(ShrinkBgAverage(picture.Get(), &small, &raw)) || !raw) {
                build->Fail(e.thumbnail + ": the thumbnail could not be made");
                ok = false;
                continue;
            }
            ref_ptr<IQBg> thumb;
            thumb.Reset(raw);
            raw->Release();
            ok = Save(build, "pic/" + e.thumbnail, thumb) && ok;
        }
    }
    return ok;
}

// ---- character stands ----

constexpr int32_t kStandW = 360, kStandH = 600;
constexpr RECT kFaceRect{130, 100, 230, 180};  // eyes and mouth of every face

uint32_t HairOf(const std::string& id) {
    uint32_t hash = 0;
    for (char c : id) hash = hash * 31 + uint8_t(c);
    const uint32_t hairs[] = {0xFF302018, 0xFF583018, 0xFF182038, 0xFF603828};
    return hairs[hash % 4];
}

// The body in a cloth: hair, head, neck and clothes on a transparent ground.
ref_ptr<IQBg> Body(const std::string& id, const std::string& cloth) {
    ref_ptr<IQBg> bg = CreateBg(kStandW, kStandH, true, false);
    if (!bg) return bg;
    bg->Fill(0, nullptr);
    const uint32_t hair = HairOf(id);
    const bool coat = cloth.find("coat") != std::string::npos;
    // A boy's school uniform (gakuran): short hair, a black jacket with a stand-up
    // collar and brass buttons. Every other cloth is a girl's, with long hair.
    const bool boy = cloth.rfind("gakuran", 0) == 0;
    const uint32_t clothTop = boy ? 0xFF2A2E38 : coat ? 0xFF806048 : 0xFF283C68;
    const uint32_t clothBottom = boy ? 0xFF14161C : coat ? 0xFF503828 : 0xFF182440;
    if (boy) {
        Ellipse(bg.Get(), 180, 124, 70, 66, hair);  // short hair, down to the ears
    } else {
        Ellipse(bg.Get(), 180, 150, 78, 96, hair);  // long hair behind
        VerticalGradient(bg.Get(), RECT{104, 150, 256, 300}, hair, hair);
    }
    for (int32_t y = 230; y < kStandH; ++y) {  // shoulders and clothes
        const int32_t half = std::min(boy ? 160 : 150, (boy ? 44 : 30) + (y - 230) * 2);
        const uint32_t c = Mix(clothTop, clothBottom, (y - 230) * 256 / (kStandH - 230));
        for (int32_t x = 180 - half; x < 180 + half; ++x) bg->GetRows()[y][x] = c;
    }
    if (boy) {
        VerticalGradient(bg.Get(), RECT{178, 244, 182, kStandH}, 0xFF0C0E12, 0xFF0C0E12);  // the front's seam
        for (int32_t y = 270; y < kStandH; y += 56) Ellipse(bg.Get(), 180, y, 5, 5, 0xFFD8B048);
    } else if (!coat) {  // a sailor collar and a red ribbon
        for (int32_t y = 232; y < 300; ++y)
            for (int32_t x = 180 - (y - 222); x < 180 + (y - 222); ++x)
                bg->GetRows()[y][x] = std::abs(x - 180) < 14 && y < 270 ? 0xFFC02030 : 0xFFF0F0F0;
    }
    VerticalGradient(bg.Get(), RECT{164, 200, 196, 240}, 0xFFF4D8C4, 0xFFE0C0A8);           // neck
    if (boy) VerticalGradient(bg.Get(), RECT{150, 222, 210, 244}, 0xFF30343E, 0xFF1C1E26);  // stand-up collar
    Ellipse(bg.Get(), 180, 140, 62, 76, 0xFFF8E0CC);                                        // face
    for (int32_t y = 60; y < 110; ++y)                                                      // fringe
        for (int32_t x = 110; x < 250; ++x)
            if (y < 80 + int32_t(12 * std::sin(x * 0.25)) && std::hypot((x - 180) / 70.0, (y - 140) / 84.0) <= 1.0)
                Plot(bg.Get(), x, y, hair);
    return bg;
}

// Face n: eyes (open, smiling arcs, or wide) and a mouth, inside kFaceRect.
ref_ptr<IQBg> Face(int32_t face, uint32_t hair) {
    const int32_t w = kFaceRect.right - kFaceRect.left, h = kFaceRect.bottom - kFaceRect.top;
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    if (!bg) return bg;
    bg->Fill(0, nullptr);
    const int32_t kind = face % 10;  // 1 calm, 2 smile, 3 surprise
    for (int side = -1; side <= 1; side += 2) {
        const int32_t ex = w / 2 + side * 24, ey = 24;
        if (kind == 2) {
            for (int32_t x = -10; x <= 10; ++x)
                for (int t = 0; t < 3; ++t)
                    Plot(bg.Get(), ex + x, ey + 4 - int32_t(std::sqrt(100.0 - x * x) / 2) + t, hair);
        } else {
            const int32_t r = kind == 3 ? 11 : 9;
            Ellipse(bg.Get(), ex, ey, r - 2, r, 0xFFFFFFFF);
            Ellipse(bg.Get(), ex, ey + 1, r - 4, r - 2, Mix(hair, 0xFF4060A0, 128));
            Ellipse(bg.Get(), ex + 2, ey - 3, 2, 2, 0xFFFFFFFF);
        }
    }
    const int32_t my = 58;
    if (kind == 3)
        Ellipse(bg.Get(), w / 2, my, 6, 8, 0xFFB04050);
    else
        for (int32_t x = -10; x <= 10; ++x)
            for (int t = 0; t < 2; ++t)
                Plot(bg.Get(), w / 2 + x, my + (kind == 2 ? int32_t(std::sqrt(100.0 - x * x) / 3) : 0) + t, 0xFFB04050);
    return bg;
}

bool Stands(DemoBuild* build, const DemoTables& tables) {
    bool ok = true;
    for (const DemoTables::Stand& stand : tables.stands) {
        QLibStxWriter writer;
        writer.SetRect(RECT{0, 0, kStandW, kStandH});
        for (const std::string& cloth : stand.cloths) {
            const std::string layer = "cloth_" + cloth;
            writer.AddLayer(layer.c_str(), Body(stand.id, cloth).Get(), RECT{0, 0, kStandW, kStandH});
            writer.SetCloth(0, cloth.c_str(), layer.c_str());
        }
        for (int32_t face : stand.faces) {
            const std::string layer = "face_" + std::to_string(face);
            writer.AddLayer(layer.c_str(), Face(face, HairOf(stand.id)).Get(), kFaceRect);
            writer.SetFace(face, 0, {layer});
        }
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        if (QLibFailed(writer.Save(out.Get()))) {
            build->Fail(stand.file + ": the stand file could not be written");
            ok = false;
            continue;
        }
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        if (!bytes.empty()) out->Read(bytes.data(), uint32_t(bytes.size()));
        FixArchiveTime(bytes.data(), bytes.size());
        ok = build->WriteFile("pic/" + stand.file, bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

}  // namespace

bool BuildDemoPictures(DemoBuild* build) {
    DemoTables tables;
    if (!ReadDemoTables(build->demoDir / "scenario", &tables, &build->errors)) return false;
    if (!StartFonts()) {
        StopFonts();
        build->Fail("the fonts could not be set up (are the IPA fonts installed?)");
        return false;
    }
    bool ok = StoryWindows(build);
    ok = CommonWindows(build) && ok;
    ok = BuildScreenPictures(build) && ok;
    ok = BuildGalleryPictures(build) && ok;
    ok = BuildFontFiles(build) && ok;
    ok = Backgrounds(build, tables) && ok;
    ok = Stands(build, tables) && ok;
    StopFonts();
    return ok;
}

}  // namespace demo_builder
