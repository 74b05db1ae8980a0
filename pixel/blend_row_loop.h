// Row drivers of the blend kernels: apply a per-pixel operation to count pixels,
// from the first to the last. Blocks of eight pixels are read before they are
// written, so the compiler can turn the block body into vector code; a kernel
// called with dst equal to src gets the same result as a pixel-by-pixel walk.
#pragma once
#include <cstdint>

template <class Op>
inline void BlendRowLoop(uint32_t* dst, const uint32_t* src, int32_t count, Op op) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t out[8];
        for (int j = 0; j < 8; ++j) out[j] = op(dst[i + j], src[i + j]);
        for (int j = 0; j < 8; ++j) dst[i + j] = out[j];
    }
    for (; i < count; ++i) dst[i] = op(dst[i], src[i]);
}

// The same over one row in place.
template <class Op>
inline void PixelRowLoop(uint32_t* row, int32_t count, Op op) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t out[8];
        for (int j = 0; j < 8; ++j) out[j] = op(row[i + j]);
        for (int j = 0; j < 8; ++j) row[i + j] = out[j];
    }
    for (; i < count; ++i) row[i] = op(row[i]);
}
