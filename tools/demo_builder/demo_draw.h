// Small drawing helpers of the demo's pictures: colour mixing, vertical gradients,
// rounded panels with a rim, discs and decorated text through the font maker.
#pragma once
#include <cstdint>
#include <string>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "tools/demo_builder/demo_build.h"

namespace demo_builder {

// 0xAARRGGBB of a and b mixed t/256 of the way to b.
uint32_t Mix(uint32_t a, uint32_t b, int32_t t);
// Fills a rectangle of the picture with a vertical gradient from top to bottom
// (opaque pixels replace; alpha is taken from the colours).
void VerticalGradient(IQBg* bg, RECT r, uint32_t top, uint32_t bottom);
// Coverage (0..256) of the pixel (x, y) in a rounded rectangle of w x h, radius rad.
int32_t RoundedCoverage(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rad);
// A rounded panel: a rim of rimWidth in rim, the inside a vertical gradient.
uint32_t PanelPixel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rad, int32_t rimWidth, uint32_t rim,
                    uint32_t top, uint32_t bottom);
// Blends colour over the pixel at coverage (0..256).
void Plot(IQBg* bg, int32_t x, int32_t y, uint32_t colour, int32_t coverage = 256);
// A filled ellipse centred at (cx, cy), edges softened over one pixel.
void Ellipse(IQBg* bg, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour);

// Registers the demo's font settings with a font maker of its own (IPA fonts);
// false when no font could be made.
bool StartFonts();
void StopFonts();
// Font settings of StartFonts: titles (large, gradient face, dark edge), labels
// (small, white with a shadow), the story window's buttons (smaller still), captions
// (medium, white with an edge), the brand's name (large, dark ink) and its line
// below (small, grey ink).
extern const GUID kDemoTitleFont, kDemoLabelFont, kDemoSmallFont, kDemoCaptionFont, kDemoBrandFont, kDemoBrandSmallFont;
// The gallery's completion figures: digits as large as their fixed cells allow.
extern const GUID kDemoFigureFont;
constexpr int32_t kDemoFigureSize = 34;
// The text drawn in a font setting (CP932), or null.
ref_ptr<IQBg> Text(const char* text, const GUID& font);
// Draws text centred on (cx, cy); false when it could not be drawn.
bool TextCentred(IQBg* bg, const char* text, const GUID& font, int32_t cx, int32_t cy);

// Encodes the picture by the name's extension (".jpg": JPEG of quality 92, else PNG
// with the picture's information) and writes it under the build's work folder; false
// (and an error) when it was not drawn or cannot be written.
bool Save(DemoBuild* build, const std::string& name, IQBg* picture);
inline bool Save(DemoBuild* build, const std::string& name, const ref_ptr<IQBg>& picture) {
    return Save(build, name, picture.Get());
}

}  // namespace demo_builder
