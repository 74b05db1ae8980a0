// Portable row kernels of the picture blits onto pictures without alpha (the back
// buffer and opaque pictures composed off screen): the loops every sprite ends in.
// Their arithmetic is the picture object's own (hi(x) = x >> 8 products), not the
// rectangle blend's lerp. The alpha byte of every written pixel is 0 unless said.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

// Source alpha A: 0 leaves d (all four bytes); 255 writes the source colour;
// else hi(s * A) + hi(d * (256 - A)) per colour byte.
inline uint32_t PictureAlphaToOpaquePixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s & 0xFFFFFF;
    const uint32_t rb = (((s & 0xFF00FF) * a) >> 8 & 0xFF00FF) + (((d & 0xFF00FF) * (256 - a)) >> 8 & 0xFF00FF);
    const uint32_t g = (((s & 0xFF00) >> 8) * a >> 8) + (((d & 0xFF00) >> 8) * (256 - a) >> 8);
    return rb | g << 8;
}

// A = 0 leaves d; t = hi(A * o) (o at A = 255); hi(s * t) + hi(d * (255 - t)) per
// colour byte.
inline uint32_t PictureAlphaOpacityToOpaquePixel(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    const uint32_t t = a < 255 ? (a * o) >> 8 : o, u = 255 - t;
    const uint32_t rb = (((s & 0xFF00FF) * t) >> 8 & 0xFF00FF) + (((d & 0xFF00FF) * u) >> 8 & 0xFF00FF);
    const uint32_t g = (((s & 0xFF00) >> 8) * t >> 8) + (((d & 0xFF00) >> 8) * u >> 8);
    return rb | g << 8;
}

// All four bytes d + 2 * floor((s - d) * o / 512), clamped to 0..255.
inline uint32_t PictureOpacityPixel(uint32_t d, uint32_t s, uint32_t o) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t sc = static_cast<int32_t>((s >> shift) & 255), dc = static_cast<int32_t>((d >> shift) & 255);
        const int32_t v = dc + 2 * (((sc - dc) * (static_cast<int32_t>(o) * 128)) >> 16);
        out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
    }
    return out;
}

// B, G, R: floor(o * s / 255) + floor((255 - o) * d / 255); the alpha byte of d kept.
inline uint32_t PictureMixKeepAlphaPixel(uint32_t d, uint32_t s, uint32_t o) {
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((o * ((s >> shift) & 255)) / 255 + ((255 - o) * ((d >> shift) & 255)) / 255) << shift;
    return out;
}

// The lanes of the smooth stretch: a + 2 * floor((b - a) * w / 65536), w = f * 128.
inline int32_t SmoothLerpLane(int32_t a, int32_t b, int32_t w) { return a + 2 * (((b - a) * w) >> 16); }

// The rows: the pixel forms above over count pixels (opacity 0-255).
void PictureAlphaToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count);
void PictureAlphaOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void PictureOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void PictureMixKeepAlphaRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void QuadRowMixKeepAlphaC(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u, int64_t v,
                          int64_t du, int64_t dv, uint32_t opacity);
void QuadRowCopyC(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u, int64_t v,
                  int64_t du, int64_t dv);
// Batches of runs through the rows above (kernel_table.h, QuadRunsMixFn and
// QuadRunsCopyFn).
void QuadRunsMixKeepAlphaC(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                           uint32_t opacity);
void QuadPiecesMixKeepAlphaC(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                             int64_t dstPitch);
void QuadRunsCopyC(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch);
// The two passes of the smooth stretch (kernel_table.h, SmoothRowHorizontalFn and
// SmoothRowVerticalFn).
void SmoothRowHorizontalC(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                          const int16_t* weights, int32_t count);
void SmoothRowVerticalC(uint32_t* dst, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity,
                        int32_t count);
