// The loops of IQBg::Blt that belong to the picture object itself: the "over" loops
// onto pictures with alpha and the smooth (bilinear) stretch onto pictures without
// alpha, with their per-pixel operations.
#pragma once
#include <cstdint>

#include "image/product_tables.h"
#include "image/surface.h"

// Straight-alpha over through the product tables: k = P[d.A][255 - a], outA = a + k;
// colour P[ws][s] + P[wd][d] with ws = floor(255a / outA), wd = floor(255k / outA).
// outA = 0 leaves d as it is.
inline uint32_t BltOverAlphaPixel(uint32_t d, uint32_t s, uint32_t a) {
    const uint32_t k = Product(d >> 24, 255 - a);
    const uint32_t outA = a + k;
    if (outA == 0) return d;
    const uint32_t ws = a * 255 / outA, wd = k * 255 / outA;
    uint32_t out = outA << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (Product(ws, (s >> shift) & 255) + Product(wd, (d >> shift) & 255)) << shift;
    return out;
}

// 16-bit-lane interpolation of one byte: a + 2 * floor((b - a) * f * 128 / 65536),
// not clamped.
inline int32_t LerpLane(int32_t a, int32_t b, int32_t f) { return a + 2 * (((b - a) * (f * 128)) >> 16); }

// Per colour byte clamp(a + 2 * floor((b - a) * K / 256)) with K = floor(255 f / 512);
// the alpha byte of the result is 0.
inline uint32_t LerpPixel(uint32_t a, uint32_t b, int32_t f) {
    const int32_t k = (255 * f * 128) >> 16;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 255), cb = int32_t((b >> shift) & 255);
        int32_t v = ca + 2 * (((cb - ca) * k) >> 8);
        out |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
    }
    return out;
}

// Onto a destination with alpha, whatever the mode: over with the source alpha
// (times the opacity), or with the opacity as alpha for a source without alpha.
// Nearest-pixel stepping that advances before each pixel and row.
void BltOverRows(const Surface<PixelARGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                 uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip);

// Mode 2 onto a destination without alpha: bilinear stretch (or the mode-0 loops
// when the sizes are equal).
void BltSmoothRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                   uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip);

// Mode 0 onto a destination without alpha: the loop chosen by source alpha and
// opacity.
void BltAlphaRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                  uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip);
