// The blit loops onto pictures without alpha (the back buffer and the opaque
// pictures composed off screen), the per-alpha weight tables of two of them, and the
// per-pixel arithmetic they share with the other picture loops.
//
// All loops write destination alpha bytes as 0 unless said, clip through
// SurfaceBase::ComputeClip and step scaled regions pixel by pixel (the source pixel
// first, then the advance).
#pragma once
#include <cstdint>

#include "image/surface.h"

// hi(p) = p >> 8.
inline uint32_t Hi8(uint32_t p) { return p >> 8; }

// Two tables of 256 packed entries indexed by the source alpha: per colour channel
// the source factor t and the destination factor u, for one pair of multipliers
// (24-bit, one byte per channel). Each thread keeps its own instances, so the loops
// of different threads never share them.
struct AlphaWeightTables {
    uint32_t src[256];
    uint32_t dst[256];
    uint32_t dstMul = 0;
    uint32_t srcMul = 0;
    bool built = false;
    uint32_t builds = 0;  // how often the tables were (re)built (tests)

    // Rebuilds the tables unless they hold this pair already:
    //   t_c(a) = hi(a * srcMul_c) for a < 255, srcMul_c for a = 255
    //   u_c(a) = 255 - hi(a * (255 - dstMul_c)) for a < 255, dstMul_c for a = 255
    void Build(uint32_t dstMul, uint32_t srcMul);
};

// The thread's instance of the additive loop with alpha.
AlphaWeightTables& AddBltAlphaWeights();

// The four loops of Blt modes 0 (and 2 at equal sizes) onto a picture without alpha.
// Each returns 0.
int32_t BltCopyToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                        const RECT* srcRect, const SIZE* dstSize, const RECT* clip);
int32_t BltOpacityToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y, uint8_t opacity,
                           const RECT* srcRect, const SIZE* dstSize, const RECT* clip);
int32_t BltAlphaToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                         const RECT* srcRect, const SIZE* dstSize, const RECT* clip);
int32_t BltAlphaOpacityToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, int32_t x, int32_t y,
                                uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip);

// The additive loops over a clipped region (the picture object clips): without and
// with source alpha, the multipliers as in AlphaWeightTables.
void AddRowsOpaque(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& src, uint32_t dstMul,
                   uint32_t srcMul);
void AddRowsAlpha(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& src, uint32_t dstMul,
                  uint32_t srcMul);
// The fill through the alpha bytes of a mask over a clipped region.
void FillAlphaMaskRows(const BltRegion& region, const SurfaceBase& dst, const SurfaceBase& mask, uint32_t colour,
                       uint8_t opacity);
