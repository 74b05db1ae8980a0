#include "tools/demo_builder/demo_screens.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/demo_builder/demo_backlog.h"
#include "tools/demo_builder/demo_draw.h"
#include "tools/demo_builder/demo_save.h"
#include "tools/parts_picture_builder.h"

using partspic::PartsPicture;

namespace demo_builder {

namespace {

constexpr int32_t kScreenW = 800, kScreenH = 600;

// Coverage (0..256) of a shape given as an inside test, 4 x 4 samples per pixel.
template <class Inside>
int32_t Coverage(int32_t x, int32_t y, Inside inside) {
    int32_t hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
    return hits * 16;
}

// A raindrop standing on its round end: a circle of radius r around (cx, cy) and the
// point 2r above the centre, joined by the circle's tangents through that point.
bool InDrop(double x, double y, double cx, double cy, double r) {
    const double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy <= r * r) return true;
    // The tangents meet the circle 30 degrees above its horizontal diameter.
    const double tipY = cy - 2 * r, touchY = cy - r / 2;
    if (y < tipY || y > touchY) return false;
    const double half = (y - tipY) / (touchY - tipY) * (r * std::sqrt(3.0) / 2);
    return std::abs(dx) <= half;
}

// ---- the brand picture of the opening ----

ref_ptr<IQBg> BrandPicture() {
    ref_ptr<IQBg> bg = CreateBg(kScreenW, kScreenH, false, false);
    if (!bg) return bg;
    VerticalGradient(bg.Get(), RECT{0, 0, kScreenW, kScreenH}, 0xFFFFFFFF, 0xFFF0F4F8);
    const double cx = kScreenW / 2.0, cy = 236, r = 44;
    for (int32_t y = int32_t(cy - 2 * r) - 2; y <= int32_t(cy + r) + 2; ++y)
        for (int32_t x = int32_t(cx - r) - 2; x <= int32_t(cx + r) + 2; ++x) {
            const int32_t c = Coverage(x, y, [&](double px, double py) { return InDrop(px, py, cx, cy, r); });
            // Deep blue below, light towards the tip, with a highlight on the upper left.
            uint32_t colour = Mix(0xFF9CC8F0, 0xFF2458A8, int32_t((y - (cy - 2 * r)) * 256 / (3 * r)));
            const double hx = x - (cx - r * 0.4), hy = y - (cy - r * 0.3);
            if (hx * hx + hy * hy < r * r * 0.06) colour = Mix(colour, 0xFFFFFFFF, 160);
            Plot(bg.Get(), x, y, colour, c);
        }
    // Two ripples under the drop.
    for (int ring = 0; ring < 2; ++ring) {
        const double rx = 90 + 50 * ring, ry = 10 + 5 * ring, ryc = cy + r + 26;
        for (int32_t y = int32_t(ryc - ry) - 2; y <= int32_t(ryc + ry) + 2; ++y)
            for (int32_t x = int32_t(cx - rx) - 2; x <= int32_t(cx + rx) + 2; ++x) {
                const int32_t c = Coverage(x, y, [&](double px, double py) {
                    // Distance to the ellipse, to first order: f / |grad f| of
                    // f = (x / rx)^2 + (y / ry)^2 - 1.
                    const double u = px - cx, v = py - ryc;
                    const double f = u * u / (rx * rx) + v * v / (ry * ry) - 1.0;
                    const double g = 2 * std::hypot(u / (rx * rx), v / (ry * ry));
                    return g > 0 && std::abs(f / g) < 0.8;
                });
                Plot(bg.Get(), x, y, ring == 0 ? 0xC06A98D0 : 0x806A98D0, c);
            }
    }
    bool ok = TextCentred(bg.Get(), "しずく工房", kDemoBrandFont, kScreenW / 2, 390);
    ok = TextCentred(bg.Get(), "SHIZUKU  WORKS", kDemoBrandSmallFont, kScreenW / 2, 440) && ok;
    return ok ? bg : ref_ptr<IQBg>();
}

// The window's icon: the brand's raindrop on a rounded navy square.
ref_ptr<IQBg> Icon() {
    constexpr int32_t kSize = 64;
    PartsPicture square(kSize, kSize);
    square.Colour(
        [](int32_t x, int32_t y) { return PanelPixel(x, y, kSize, kSize, 12, 2, 0xFFD8E4F0, 0xFF2A4A80, 0xFF102040); });
    ref_ptr<IQBg> bg = square.Build();
    if (!bg) return bg;
    const double cx = kSize / 2.0, cy = 38, r = 14;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const int32_t c = Coverage(x, y, [&](double px, double py) { return InDrop(px, py, cx, cy, r); });
            Plot(bg.Get(), x, y, Mix(0xFFD0E8FF, 0xFF6AA0E0, (y - 10) * 256 / 44), c);
        }
    return bg;
}

// ---- the title screen ----

// The title picture: a rainy evening street of gradients, rain streaks and the
// title in the decorated title font.
ref_ptr<IQBg> TitlePicture() {
    ref_ptr<IQBg> bg = CreateBg(kScreenW, kScreenH, false, false);
    if (!bg) return bg;
    VerticalGradient(bg.Get(), RECT{0, 0, kScreenW, kScreenH * 2 / 3}, 0xFF1A2A4A, 0xFF5A7898);
    VerticalGradient(bg.Get(), RECT{0, kScreenH * 2 / 3, kScreenW, kScreenH}, 0xFF3A4A60, 0xFF101828);
    // Roofs along the horizon, each window lit.
    uint32_t seed = 0x2545F491u;
    for (int32_t x = 0; x < kScreenW;) {
        seed = seed * 1103515245u + 12345u;
        const int32_t w = 60 + int32_t(seed >> 16) % 70, h = 40 + int32_t(seed >> 8) % 90;
        const int32_t base = kScreenH * 2 / 3;
        for (int32_t y = base - h; y < base; ++y)
            for (int32_t xx = x; xx < std::min(kScreenW, x + w - 6); ++xx) {
                const bool window = (xx - x) % 20 > 6 && (xx - x) % 20 < 14 && (y - base + h) % 24 > 8 &&
                                    (y - base + h) % 24 < 17 && xx < x + w - 14;
                bg->GetRows()[y][xx] = window ? 0xFFE8C878 : 0xFF202C40;
            }
        x += w;
    }
    // Reflections of the lights on the wet street.
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t x = int32_t((uint32_t(i) * 2654435761u) % kScreenW), y = kScreenH * 2 / 3 + 8 + (i * 37) % 150;
        for (int k = 0; k < 20; ++k)
            for (int dx = 0; dx < 3; ++dx) Plot(bg.Get(), x + dx, y + k, 0x60E8C878, 256 - k * 12);
    }
    for (uint32_t i = 0; i < 220; ++i) {  // rain, scattered by a multiplicative hash
        const int32_t x = int32_t(i * 2654435761u % kScreenW), y = int32_t((i * 40503u + i * i * 7u) % kScreenH);
        for (int k = 0; k < 18; ++k) Plot(bg.Get(), x - k / 4, y + k, 0x60C8D8F0);
    }
    bool ok = TextCentred(bg.Get(), "雨宿り", kDemoTitleFont, kScreenW / 2, 200);
    ok = TextCentred(bg.Get(), "― Amayadori ―", kDemoCaptionFont, kScreenW / 2, 276) && ok;
    return ok ? bg : ref_ptr<IQBg>();
}

// The title's layout picture: transparent, its "%button" layers place the start,
// gallery and load buttons.
ref_ptr<IQBg> TitleLayout() {
    PartsPicture layout(kScreenW, kScreenH);
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t top = kTitleButtonY + kTitleButtonRows[i] * kTitleButtonStep;
        layout.Layer("%button", RECT{kTitleButtonX, top, kTitleButtonX + kTitleButtonW, top + kTitleButtonH});
    }
    layout.Colour([](int32_t, int32_t) { return 0u; });
    return layout.Build();
}

// The title's buttons: two frames side by side, normal (translucent navy) and
// highlighted (gold), each holding the start button ("%parts" 0) above the gallery
// button ("%parts" 1) and the load button ("%parts" 2).
ref_ptr<IQBg> StartButton() {
    constexpr int32_t w = kTitleButtonW, h = kTitleButtonH;
    static const char* const kLabels[3] = {"はじめる", "ギャラリー", "ロード"};
    PartsPicture strip(2 * w, 3 * h);
    strip.Strip(w, 3 * h, 2)
        .Layer("%parts", RECT{0, 0, w, h})
        .Layer("%parts", RECT{0, h, w, 2 * h})
        .Layer("%parts", RECT{0, 2 * h, w, 3 * h})
        .Colour([](int32_t x, int32_t y) {
            const bool lit = x >= w;
            return PanelPixel(x % w, y % h, w, h, 14, 2, lit ? 0xFFFFF0C8 : 0xFFD8E4F0, lit ? 0xF8E8A850 : 0xD0304C80,
                              lit ? 0xF8B06820 : 0xD8142040);
        });
    ref_ptr<IQBg> bg = strip.Build();
    if (!bg) return bg;
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < 3; ++i)
            if (!TextCentred(bg.Get(), kLabels[i], kDemoCaptionFont, frame * w + w / 2, i * h + h / 2))
                return ref_ptr<IQBg>();
    return bg;
}

// ---- fonts ----

// A heart of 16 x 16 pixels, the picture glyph of the character "▼".
ref_ptr<IQBg> Heart() {
    ref_ptr<IQBg> bg = CreateBg(16, 16, true, false);
    if (!bg) return bg;
    bg->Fill(0, nullptr);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t c = Coverage(x, y, [](double px, double py) {
                // (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y up, scaled onto the pixels.
                const double u = (px - 8.0) / 6.6, v = (8.6 - py) / 6.6;
                const double a = u * u + v * v - 1.0;
                return a * a * a - u * u * v * v * v <= 0.0;
            });
            Plot(bg.Get(), x, y, Mix(0xFFF06088, 0xFFC02050, y * 16), c);
        }
    return bg;
}

// The long dash ("――", two characters wide) of a font of the size: a white bar in
// the middle of the character cell.
ref_ptr<IQBg> Dash(int32_t size) {
    const int32_t w = 2 * size, h = size + 2;
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    if (!bg) return bg;
    bg->Fill(0, nullptr);
    const int32_t thickness = std::max(1, size / 12), top = h / 2 - thickness / 2;
    for (int32_t y = top; y < top + thickness; ++y)
        for (int32_t x = 1; x < w - 1; ++x) Plot(bg.Get(), x, y, 0xFFFFFFFF);
    return bg;
}

// One font description file: "font" (colours and size), then the optional lines.
std::string Description(const char* colour, const char* colour2, int32_t size, const std::string& rest = {}) {
    return std::string("# the demo's font: colours as RRGGBBAA, sizes in pixels of the 800 x 600 screen\r\n") +
           "font:" + colour + "," + colour2 + "," + std::to_string(size) + "\r\n" + rest;
}

bool WriteText(DemoBuild* build, const std::string& name, const std::string& text) {
    return build->WriteFile(name, text.data(), text.size());
}

}  // namespace

bool BuildScreenPictures(DemoBuild* build) {
    bool ok = Save(build, "parts/title/brand_logo.png", BrandPicture());
    ok = Save(build, "pic/parts/title/title.jpg", TitlePicture()) && ok;
    ok = Save(build, "pic/parts/title/title.png", TitleLayout()) && ok;
    ok = Save(build, "pic/parts/title/title_btn.png", StartButton()) && ok;
    ok = Save(build, "pic/parts/system/icon.png", Icon()) && ok;
    ok = BuildBacklogPictures(build) && ok;
    ok = BuildSavePictures(build) && ok;
    return ok;
}

bool BuildFontFiles(DemoBuild* build) {
    const std::string shadow = "shadow:000000c0,000000c0,1,1\r\n";
    const std::string edge = "edge:182848ff,182848ff,2\r\n";
    const std::string folder = "pic/parts/font/";
    bool ok = true;
    // The common windows' fonts (message box, yes/no, popup notices, menus): white
    // with a shadow, at the size their name says.
    for (int32_t size : {10, 12, 16, 20})
        ok = WriteText(build, folder + "font_common" + std::to_string(size) + ".txt",
                       Description("ffffffff", "ffffffff", size, shadow)) &&
             ok;
    // The story text (and the name plate): white with a dark edge; the long dash is a
    // picture glyph. The ruby above it is smaller.
    ok = WriteText(build, folder + "font_text.txt",
                   Description("ffffffff", "ffffffff", 22, edge + "gaiji_dash:dash22.png\r\n")) &&
         ok;
    ok = WriteText(build, folder + "font_ruby.txt",
                   Description("ffffffff", "ffffffff", 11, "edge:182848ff,182848ff,1\r\n")) &&
         ok;
    // Choice rows: white, and warm gold on the row in focus; the backlog: white.
    ok = WriteText(build, folder + "font_menu.txt", Description("ffffffff", "ffffffff", 20, shadow)) && ok;
    ok = WriteText(build, folder + "font_menu2.txt", Description("fff4d0ff", "ffc860ff", 20, shadow)) && ok;
    ok = WriteText(build, folder + "font_history.txt",
                   Description("ffffffff", "ffffffff", 18, shadow + "gaiji_dash:dash18.png\r\n")) &&
         ok;
    ok = Save(build, "parts/font/heart16.png", Heart()) && ok;
    ok = Save(build, "parts/font/dash22.png", Dash(22)) && ok;
    ok = Save(build, "parts/font/dash18.png", Dash(18)) && ok;
    return ok;
}

}  // namespace demo_builder
