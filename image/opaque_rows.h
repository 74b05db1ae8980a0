// Unscaled row loops of the blits onto pictures without alpha: the same per-pixel
// results as the formulas of opaque_blt.h. The alpha and opacity rows run through
// the kernel table (pixel/picture_rows.h), so the processor's kernels and the
// feature word reach them; the additive rows are SSE2 loops of their own.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"
#include "pixel/picture_rows.h"

// A = 0 leaves d (all four bytes); A = 255 writes the colour with alpha 0; else
// hi(s * A) + hi(d * (256 - A)) per colour byte, alpha 0.
inline void AlphaToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n) {
    GetPixelKernelTable().PictureAlphaToOpaque(d, s, n);
}
// A = 0 leaves d; t = hi(A * o) (o at A = 255); hi(s * t) + hi(d * (255 - t)), alpha 0.
inline void AlphaOpacityToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    GetPixelKernelTable().PictureAlphaOpacityToOpaque(d, s, n, o);
}
// All four bytes d + 2 floor((s - d) * o / 512), clamped.
inline void OpacityToOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    GetPixelKernelTable().PictureOpacityToOpaque(d, s, n, o);
}

// Additive rows: per colour byte min(255, hi(s * m) + hi(d * n)), alpha 0, with the
// factors m and n (one byte per channel) of the call (AddOpaqueRow) or, by source
// alpha, of the weight tables (AddAlphaRow, where alpha 0 leaves the pixel).
void AddOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t dstMul, uint32_t srcMul);
void AddAlphaRow(uint32_t* d, const uint32_t* s, int32_t n, const uint32_t* srcFactors, const uint32_t* dstFactors);

// hi(s * m) + hi(d * n) per colour channel, capped at 255; alpha byte 0.
inline uint32_t AddPixel(uint32_t d, uint32_t s, uint32_t srcFactors, uint32_t dstFactors) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (((s >> shift) & 255) * ((srcFactors >> shift) & 255) >> 8) +
                           (((d >> shift) & 255) * ((dstFactors >> shift) & 255) >> 8);
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}
