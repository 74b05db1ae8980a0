/*
 * Computes and blends 0xAARRGGBB pixels, renders text and hands finished pictures over as encoded
 * files. Shapes come from a coverage of 0 to 256 that scales alpha, which softens their edges, and
 * Mix is the blend beneath the gradients, panels and plotted pixels. Text needs the settings that
 * StartFonts creates, with the font maker held in g_fonts until StopFonts. Save is the last stage:
 * it encodes in memory and passes the bytes to DemoBuild::WriteFile.
 */
#include "tools/demo_builder/demo_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/jpeg_saver.h"
#include "image/png_saver.h"
#include "sprite/font_maker.h"
#include "sprite/font_setting.h"
#include "sprite/render_text_bg.h"
#include "storage/stream.h"

namespace demo_builder {

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to one source file.
const GUID kDemoTitleFont = MakeGUID("{9b1f0a52-6c2e-4d8a-9f41-2a7d3c5e8b10}");
const GUID kDemoLabelFont = MakeGUID("{4e6a2c81-1b3d-4f59-8a07-6c9e2d4b7f21}");
const GUID kDemoCaptionFont = MakeGUID("{d07c3e94-5a1b-4c62-b8f3-1e4a9d6c2b32}");
const GUID kDemoSmallFont = MakeGUID("{71a5c3e2-8d4f-4b16-a9e0-3f2b6c8d1e43}");
const GUID kDemoBrandFont = MakeGUID("{c2e85a17-4d39-4b0e-9a6f-81d3b27e5c54}");
const GUID kDemoBrandSmallFont = MakeGUID("{5f9b1d63-a8e2-4c71-b305-d6e4a9c28f65}");
const GUID kDemoFigureFont = MakeGUID("{a3d6f1b8-2c47-4e95-8b1a-6f0c3d9e7a76}");

namespace {
// Set by StartFonts and released by StopFonts.
ref_ptr<QLibFontMaker> g_fonts;
}

// Alpha is mixed like the three colour channels. A channel going from 100 to 200 at t = 128 gives
// 100 + 100 * 128 / 256 = 150. Clamping t keeps each result between its two ends, so no channel
// spills into its neighbour.
uint32_t Mix(uint32_t a, uint32_t b, int32_t t) {
    t = std::clamp(t, 0, 256);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
        out |= uint32_t(ca + (cb - ca) * t / 256) << shift;
    }
    return out;
}

// Writes without clipping, so the rectangle must lie inside the picture.
void VerticalGradient(IQBg* bg, RECT r, uint32_t top, uint32_t bottom) {
    // Dividing by the rows less one makes the last row exactly the bottom colour: four rows get t
    // = 0, 85, 170 and 256. The minimum of 1 avoids a division by zero for a single row, which
    // gets the top colour.
    const int32_t h = std::max(1, r.bottom - r.top - 1);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t c = Mix(top, bottom, (y - r.top) * 256 / h);
        for (int32_t x = r.left; x < r.right; ++x) bg->GetRows()[y][x] = c;
    }
}

int32_t RoundedCoverage(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rad) {
    // Pulls the pixel to the nearest point of the rectangle rad inside the edges. A pixel already
    // in there has distance 0 and full coverage.
    const int32_t cx = std::clamp(x, rad, w - 1 - rad), cy = std::clamp(y, rad, h - 1 - rad);
    const double d = std::hypot(double(x - cx), double(y - cy));
    // The middle of a straight edge lies exactly rad away and gets 0.5 * 256 = 128; one pixel
    // further in the value passes 256 and is capped.
    return std::clamp(int32_t((rad + 0.5 - d) * 256), 0, 256);
}

uint32_t PanelPixel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rad, int32_t rimWidth, uint32_t rim,
                    uint32_t top, uint32_t bottom) {
    const int32_t outer = RoundedCoverage(x, y, w, h, rad);
    if (outer == 0) return 0;
    // The same shape shrunk by the rim's width on each side; its coverage blends rim into fill, so
    // the inner border is soft as well.
    const int32_t inner =
        RoundedCoverage(x - rimWidth, y - rimWidth, w - 2 * rimWidth, h - 2 * rimWidth, std::max(1, rad - rimWidth));
    const bool inside = x >= rimWidth && y >= rimWidth && x < w - rimWidth && y < h - rimWidth;
    const uint32_t fill = Mix(top, bottom, y * 256 / std::max(1, h - 1));
    const uint32_t c = inside ? Mix(rim, fill, inner) : rim;
    // Only alpha is scaled by the coverage, the colour is not premultiplied: alpha 224 at coverage
    // 128 becomes 112.
    const uint32_t alpha = (c >> 24) * uint32_t(outer) / 256;
    return alpha << 24 | (c & 0xFFFFFF);
}

void Plot(IQBg* bg, int32_t x, int32_t y, uint32_t colour, int32_t coverage) {
    const SIZE* s = bg->GetSizePtr();
    // Pixels off the picture are dropped, so shapes may reach over its edges.
    if (x < 0 || y < 0 || x >= s->cx || y >= s->cy || coverage <= 0) return;
    uint32_t& d = bg->GetRows()[y][x];
    const int32_t a = int32_t(colour >> 24) * std::min(coverage, 256) / 256;
    const uint32_t rgb = Mix(d, colour, a) & 0xFFFFFF;
    const uint32_t da = d >> 24;
    // Alpha only grows: 0 under a = 64 becomes 64, and an opaque pixel stays at 255.
    d = (std::max(da, da + (255 - da) * uint32_t(a) / 255)) << 24 | rgb;
}

void Ellipse(IQBg* bg, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour) {
    for (int32_t y = cy - ry - 1; y <= cy + ry + 1; ++y)
        for (int32_t x = cx - rx - 1; x <= cx + rx + 1; ++x) {
            const double dx = double(x - cx) / std::max(1, rx), dy = double(y - cy) / std::max(1, ry);
            // Turns the scaled radius into a rough distance from the edge in pixels. With both
            // radii 10, a pixel 10 away gets coverage 128, one 9 away gets 384, which Plot caps,
            // and one 11 away gets a negative value, which Plot ignores.
            const double d = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
            Plot(bg, x, y, colour, int32_t((0.5 - d) * 256));
        }
}

bool StartFonts() {
    g_fonts = MakeRef<QLibFontMaker>();
    RegisterFontMaker(g_fonts.Get());
    // The chain stops at the first setting that fails; the maker then stays registered until
    // StopFonts.
    return QLibSucceeded(CreateFontSetting(kDemoTitleFont, "ＭＳ Ｐ明朝", 72,
                                           "<font color=fff8e0ff color2=c8d8f0ff><edge size=3 color=203050ff>"
                                           "<shadow dx=4 dy=4 color=00000080>")) &&
           QLibSucceeded(CreateFontSetting(kDemoLabelFont, "ＭＳ Ｐゴシック", 16,
                                           "<font color=ffffffff><shadow dx=1 dy=1 color=000000c0>")) &&
           QLibSucceeded(CreateFontSetting(kDemoSmallFont, "ＭＳ Ｐゴシック", 11,
                                           "<font color=ffffffff><shadow dx=1 dy=1 color=000000c0>")) &&
           QLibSucceeded(CreateFontSetting(kDemoCaptionFont, "ＭＳ Ｐゴシック", 24,
                                           "<font color=ffffffff><edge size=2 color=304060ff>")) &&
           QLibSucceeded(
               CreateFontSetting(kDemoBrandFont, "ＭＳ Ｐ明朝", 56, "<font color=24406cff color2=10203cff>")) &&
           QLibSucceeded(CreateFontSetting(kDemoBrandSmallFont, "ＭＳ Ｐゴシック", 18, "<font color=607088ff>")) &&
           QLibSucceeded(CreateFontSetting(kDemoFigureFont, "ＭＳ Ｐゴシック", kDemoFigureSize,
                                           "<font color=ffffffff><shadow dx=1 dy=1 color=000000c0>"));
}

void StopFonts() {
    // Unregistering comes first, so that no registered pointer outlives the reference dropped
    // next.
    RegisterFontMaker(nullptr);
    g_fonts.Reset();
}

ref_ptr<IQBg> Text(const char* text, const GUID& font) { return RenderTextBg(text, 0, &font, &font); }

bool TextCentred(IQBg* bg, const char* text, const GUID& font, int32_t cx, int32_t cy) {
    ref_ptr<IQBg> t = Text(text, font);
    if (!t) return false;
    const SIZE* s = t->GetSizePtr();
    // Centres the whole rendered picture: one 41 wide at cx = 100 starts at 100 - 20 = 80.
    return QLibSucceeded(bg->Blt(t.Get(), cx - s->cx / 2, cy - s->cy / 2, 255, nullptr, nullptr, nullptr, 0));
}

bool Save(DemoBuild* build, const std::string& name, IQBg* picture) {
    if (!picture) {
        build->Fail(name + ": the picture could not be drawn");
        return false;
    }
    // The length test keeps size() - 4 from wrapping round. The comparison is case-sensitive, so
    // ".JPG" is saved as PNG.
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    const HRESULT saved = jpeg ? MakeRef<QLibJPEGSaver>()->Save(out.Get(), picture, "<jpeg quality=92>")
                               : MakeRef<QLibPNGSaver>()->Save(out.Get(), picture, nullptr);
    if (QLibFailed(saved)) {
        build->Fail(name + ": the picture could not be encoded");
        return false;
    }
    std::vector<uint8_t> bytes(out->GetSize());
    // Encoding left the position behind the written data, so the stream is rewound before it is
    // read.
    out->Seek(0);
    if (!bytes.empty()) out->Read(bytes.data(), uint32_t(bytes.size()));
    return build->WriteFile(name, bytes.data(), bytes.size());
}

}  // namespace demo_builder
