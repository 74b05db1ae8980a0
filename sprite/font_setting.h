// The records that travel with every glyph: its metrics, and the decoration of a
// font setting (colours, shadows, edge and blur), with the reader of the decoration
// markup that registers a setting with the font maker.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/result.h"

class IQFont;

// Metrics of one glyph in output pixels (six 16-bit values, the order of the font
// files).
struct GlyphMetrics {
    int16_t advance = 0;     // width of the glyph picture and the pen advance
    int16_t cellHeight = 0;  // height of the glyph picture
    int16_t ascent = 0;      // baseline, from the top of the cell
    int16_t originX = 0;     // left bearing of the ink
    int16_t inkWidth = 0;    // width of the ink box
    int16_t leading = 0;     // half the font's internal leading
};
static_assert(sizeof(GlyphMetrics) == 12);

// A colour as the four bytes red, green, blue, alpha.
struct FontColor {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    // From the number a markup writes as RRGGBBAA.
    static constexpr FontColor FromRGBA(uint32_t rgba) {
        return {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    }
    // As a pixel value A << 24 | R << 16 | G << 8 | B.
    constexpr uint32_t Pixel() const { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
    friend constexpr bool operator==(const FontColor& x, const FontColor& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

// Layer bits of FontSetting::flags. Each layer has a nibble: its low bit turns the
// layer on, the next makes it a vertical gradient from colour 1 (top row) to colour 2
// (bottom row).
namespace FontLayer {
enum : uint32_t {
    Text = 0x1,
    TextGradient = 0x2,
    Shadow = 0x10,
    ShadowGradient = 0x20,
    Shadow2 = 0x100,
    Shadow2Gradient = 0x200,
    Edge = 0x1000,
    EdgeGradient = 0x2000,
    Blur = 0x10000,
    PlainGlyph = 0x10000000,  // the plain glyph picture is drawn with its own pixels
};
}

// The decoration of a font setting. A fresh record is all zeros.
struct FontSetting {
    uint32_t flags = 0;
    FontColor textColor, textColor2;
    int32_t shadowX = 0, shadowY = 0;
    FontColor shadowColor, shadowColor2;
    int32_t shadow2X = 0, shadow2Y = 0;
    FontColor shadow2Color, shadow2Color2;
    int32_t edgeSize = 0;  // counts only with FontLayer::Edge
    FontColor edgeColor, edgeColor2;
    int32_t blurX = 0, blurY = 0;  // count only with FontLayer::Blur
};

// Stores value as four bytes, most significant first.
void WriteBigEndian32(uint8_t* destination, uint32_t value);

// Parses decoration markup ("<font color=ffffffff color2=...>", "<shadow dx= dy=
// color= color2=>", "<shadow2 ...>", "<edge size= color= color2=>", "<blur x= y=>")
// into a record. False when the markup holds no tag (or does not parse).
bool ParseFontSetting(const char* markup, FontSetting* out);

// Parses the markup and registers (id, font, record) with the process-wide font
// maker. 0, or 0x80004005 when the markup holds no tag (nothing is registered).
HRESULT ReadFontSetting(const GUID& id, IQFont* font, const char* markup);

// Makes a font of the face at the height (through the interface manager), then
// ReadFontSetting with it; its result.
HRESULT CreateFontSetting(const GUID& id, const char* faceName, int32_t height, const char* markup);
