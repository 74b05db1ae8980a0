// Unscaled row loops of the blits onto pictures without alpha: the same per-pixel
// results as the formulas of opaque_blt.h, four pixels at a time with SSE2 and the
// remainder one by one.
#pragma once
#include <cstdint>

// A = 0 leaves d (all four bytes); A = 255 writes the colour with alpha 0; else
// hi(s * A) + hi(d * (256 - A)) per colour byte, alpha 0.
void AlphaToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n);
// A = 0 leaves d; t = hi(A * o) (o at A = 255); hi(s * t) + hi(d * (255 - t)), alpha 0.
void AlphaOpacityToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
// All four bytes d + 2 floor((s - d) * o / 512), clamped.
void OpacityToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);

// The single-pixel forms (also the tails of the rows).
inline uint32_t AlphaToOpaquePixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s & 0xFFFFFF;
    const uint32_t rb = (((s & 0xFF00FF) * a) >> 8 & 0xFF00FF) + (((d & 0xFF00FF) * (256 - a)) >> 8 & 0xFF00FF);
    const uint32_t g = (((s & 0xFF00) >> 8) * a >> 8) + (((d & 0xFF00) >> 8) * (256 - a) >> 8);
    return rb | g << 8;
}

inline uint32_t AlphaOpacityToOpaquePixel(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    const uint32_t t = a < 255 ? (a * o) >> 8 : o, u = 255 - t;
    const uint32_t rb = (((s & 0xFF00FF) * t) >> 8 & 0xFF00FF) + (((d & 0xFF00FF) * u) >> 8 & 0xFF00FF);
    const uint32_t g = (((s & 0xFF00) >> 8) * t >> 8) + (((d & 0xFF00) >> 8) * u >> 8);
    return rb | g << 8;
}
