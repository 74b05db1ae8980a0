// Per-pixel operations shared by the compositing rows and the stretch and affine
// rows. Pixel words hold B in bits 0-7, G 8-15, R 16-23, A 24-31.
//
// Two channels are computed in one 32-bit word: blue and red as 0x00FF00FF, green
// (and alpha, shifted down by 8) likewise. Each lane holds d * 256 + (s - d) * w,
// which lies in 0..65280 for weights 0-256, so the word arithmetic (modulo 2^32)
// gives exactly the per-channel floors. No branches: the row loops vectorise.
#pragma once
#include <cstdint>

#include "pixel/lookup_tables.h"

namespace pixel_ops {

constexpr uint32_t kMaskRB = 0x00FF00FFu;
constexpr uint32_t kMaskG = 0x0000FF00u;
constexpr uint32_t kMaskColour = 0x00FFFFFFu;
constexpr uint32_t kMaskAlpha = 0xFF000000u;

inline uint32_t AlphaOf(uint32_t p) { return p >> 24; }

// Blue and red lanes of d + floor((s - d) * w / 256), w 0-256.
inline uint32_t LerpRB(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t dl = d & kMaskRB;
    return (((dl << 8) + ((s & kMaskRB) - dl) * w) >> 8) & kMaskRB;
}
// Green lane (bits 8-15) of the same.
inline uint32_t LerpG(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t dl = d & kMaskG;
    return (((dl << 8) + ((s & kMaskG) - dl) * w) >> 8) & kMaskG;
}
// Blue and red lanes of floor(c * k / 256), k 0-256.
inline uint32_t ScaleRB(uint32_t c, uint32_t k) { return (((c & kMaskRB) * k) >> 8) & kMaskRB; }
inline uint32_t ScaleG(uint32_t c, uint32_t k) { return (((c & kMaskG) * k) >> 8) & kMaskG; }
// Lane-wise min(255, a + b) of two words whose 16-bit lanes each hold 0-255.
inline uint32_t AddSatRB(uint32_t a, uint32_t b) {
    const uint32_t t = a + b;
    const uint32_t over = (t >> 8) & 0x00010001u;
    return (t | (over * 0xFFu)) & kMaskRB;
}

// Colour lerp(d, s, w), alpha byte 0.
inline uint32_t PixelLerpColour(uint32_t d, uint32_t s, uint32_t w) { return LerpRB(d, s, w) | LerpG(d, s, w); }
// All four bytes a + floor((b - a) * w / 256).
inline uint32_t PixelLerp(uint32_t a, uint32_t b, uint32_t w) {
    return LerpRB(a, b, w) | (LerpRB(a >> 8, b >> 8, w) << 8);
}
// All four bytes min(255, a + b).
inline uint32_t PixelAddSaturate(uint32_t a, uint32_t b) {
    return AddSatRB(a & kMaskRB, b & kMaskRB) | (AddSatRB((a >> 8) & kMaskRB, (b >> 8) & kMaskRB) << 8);
}
// Colour floor(cc * k / 256), alpha 0.
inline uint32_t PixelScaleColour(uint32_t c, uint32_t k) { return ScaleRB(c, k) | ScaleG(c, k); }
// The same, alpha byte of c kept.
inline uint32_t PixelScaleColourKeepAlpha(uint32_t k, uint32_t c) { return PixelScaleColour(c, k) | (c & kMaskAlpha); }
// All four bytes floor(x * k / 256).
inline uint32_t PixelScaleAll(uint32_t c, uint32_t k) { return ScaleRB(c, k) | (ScaleRB(c >> 8, k) << 8); }
// Colour floor(sc * sa / 256), alpha sa.
inline uint32_t PixelPremultiply(uint32_t s) { return PixelScaleColour(s, AlphaOf(s)) | (s & kMaskAlpha); }

// Colour bytes of min(255, sc + floor(dc * k / 256)), alpha 0.
inline uint32_t PremulOverColour(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t rb = AddSatRB(s & kMaskRB, ScaleRB(d, k));
    const uint32_t g = AddSatRB((s >> 8) & 0xFFu, (ScaleG(d, k) >> 8)) << 8;
    return rb | g;
}
// min(255, da + a - floor(a * da / 256)).
inline uint32_t UnionAlpha(uint32_t da, uint32_t a) {
    const uint32_t v = da + a - ((a * da) >> 8);
    return v > 255u ? 255u : v;
}

// Colour min(255, sc + floor(dc * (255 - sa) / 256)); alpha sa.
inline uint32_t PixelPremulOver(uint32_t d, uint32_t s) {
    return PremulOverColour(d, s, 255u - AlphaOf(s)) | (s & kMaskAlpha);
}
inline uint32_t PixelPremulOverKeepAlpha(uint32_t d, uint32_t s) {
    return PremulOverColour(d, s, 255u - AlphaOf(s)) | (d & kMaskAlpha);
}
inline uint32_t PixelPremulOverOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return PixelPremulOver(d, PixelScaleAll(s, o));
}
inline uint32_t PixelPremulOverOpacityKeepAlpha(uint32_t d, uint32_t s, uint32_t o) {
    return PixelPremulOverKeepAlpha(d, PixelScaleAll(s, o));
}
// Colour as PixelPremulOver; alpha the union of both alphas.
inline uint32_t PixelPremulOverPremul(uint32_t d, uint32_t s) {
    const uint32_t sa = AlphaOf(s);
    return PremulOverColour(d, s, 255u - sa) | (UnionAlpha(AlphaOf(d), sa) << 24);
}
// c: a premultiplied colour (alpha byte ignored) of alpha a; k = 255 - a.
inline uint32_t PixelPremulOverPremulParts(uint32_t d, uint32_t a, uint32_t k, uint32_t c) {
    return PremulOverColour(d, c & kMaskColour, k) | (UnionAlpha(AlphaOf(d), a) << 24);
}
inline uint32_t PixelPremulOverPremulOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return PixelPremulOverPremul(d, PixelScaleAll(s, o));
}
inline uint32_t PixelAlphaOverPremul(uint32_t d, uint32_t s) { return PixelPremulOverPremul(d, PixelPremultiply(s)); }
inline uint32_t PixelAlphaOverPremulOpacity(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = (AlphaOf(s) * o) >> 8;
    return PixelPremulOverPremul(d, PixelScaleColour(s, a) | (a << 24));
}

// Straight-alpha over through the lookup tables: weight and alpha for the source
// coverage k (0-255) over the destination alpha.
inline uint32_t PixelTableOver(uint32_t d, uint32_t s, uint32_t k) {
    const uint32_t index = (k << 8) | AlphaOf(d);
    return PixelLerpColour(d, s, OverWeightTable[index]) | (static_cast<uint32_t>(OverAlphaTable[index]) << 24);
}

}  // namespace pixel_ops
