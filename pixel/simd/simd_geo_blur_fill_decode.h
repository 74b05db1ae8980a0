// Processor-specific (MMX, extended MMX, SSE, CMOV, plain x86) kernels of the
// box blur, the colour fills, the pixel-format conversions and the decoders.
// Built on x86 targets only (QLIB_PIXEL_SIMD); InstallSimdGeoBlurFillDecodeKernels puts them
// into PixelKernelTable by the feature word. Each takes the arguments of its
// table entry; where a kernel's result differs from the portable kernel of the
// entry, its comment says how.
//
// The "Mmx" members use MMX instructions only; "MmxExt" members add the
// extended-MMX instructions of SSE processors (prefetch hints, pmaxub/pminub/
// pavgb); "Sse" members use SSE stores. All MMX members leave the MMX state
// clear (emms) when they return.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pixel/kernel_table.h"

// ---- Box blur (same results as the portable kernels, except the 32-bit row
// averages: they multiply by floor(2^32 / n) for n >= 3 and so give one less than
// the exact quotient for some sums, e.g. n = 300 and a sum of 150 gives 0).
void BoxBlurColumnSum16Mmx(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum16AlphaMmx(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum32Mmx(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum32AlphaMmx(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum16MmxExt(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum16AlphaMmxExt(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving,
                                   int32_t count);
void BoxBlurColumnSum32MmxExt(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BoxBlurColumnSum32AlphaMmxExt(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving,
                                   int32_t count);
void BoxBlurRowAverage16Mmx(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                            const BoxBlurSums16* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage16AlphaMmx(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                                 const BoxBlurSums16* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage32Mmx(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                            const BoxBlurSums32* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage32AlphaMmx(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                                 const BoxBlurSums32* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage16MmxExt(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                               const BoxBlurSums16* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage16AlphaMmxExt(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                                    const BoxBlurSums16* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage32MmxExt(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                               const BoxBlurSums32* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage32AlphaMmxExt(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                                    const BoxBlurSums32* leaving, int32_t n, int32_t count);
// Same bytes as the portable 16-bit row averages (unsigned 16-bit multiplies).
void BoxBlurRowAverage16Sse(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                            const BoxBlurSums16* leaving, int32_t n, int32_t count);
void BoxBlurRowAverage16AlphaSse(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                                 const BoxBlurSums16* leaving, int32_t n, int32_t count);

// ---- Colour fills. Entries: FillRow (Mmx; Sse), FillRowLarge (Sse),
// SetColorRow (ColourMmx), TintRow (ColourOpacityMmx), ColorFillRowAlpha
// (BlendMmx), ColorFillRowPremul (BlendPremulMmx), MaskColorRow64 / Alpha /
// Premul (MaskFillRow*).
void FillRowMmx(uint32_t* dst, int32_t count, uint32_t colour);
void FillRowSse(uint32_t* dst, int32_t count, uint32_t colour);
// Non-temporal stores followed by a store fence, so the pixels are visible to
// another thread once the call returns. Installed nowhere: slower than plain
// stores for areas that stay in the cache.
void FillRowStreamingSse(uint32_t* dst, int32_t count, uint32_t colour);
void FillRowColourMmx(uint32_t* dst, int32_t count, uint32_t colour);
void FillRowColourOpacityMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
// A = OverAlphaTable[o * 256 + dA] (the portable kernel computes it).
void FillRowBlendMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
// Opacity widened to o + (o >> 7): every byte = min(255, d - (d o' >> 8) + p).
void FillRowBlendPremulMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
// Every byte, A too, = d + floor((c - d) m / 64).
void MaskFillRowMmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskFillRowToAlphaMmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
// B, G, R = min(255, d - (d m >> 6) + (c m >> 6)); A = min(255, dA - (dA m >> 6) + 4 m).
void MaskFillRowToPremulMmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskFillRowMmxExt(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskFillRowToAlphaMmxExt(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskFillRowToPremulMmxExt(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);

// ---- Pixel-format conversions.
void ConvertRow24To32Mmx(uint32_t* dst, const uint8_t* src, int32_t count);
// Four-pixel steps take the dither tables of phase (x & 3) + k without wrapping
// into the same dither row (see convert_simd.cpp); one-pixel steps wrap.
void ConvertRowTo565DitherMmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void ConvertRowTo555DitherMmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
// Compares B, G, R only: the key's A byte is ignored.
void ColorKeyToAlphaRowCmov(uint32_t* dst, int32_t count, uint32_t key);

// ---- Decoders. The bounded forms take the same sizes as the portable decoders
// of decode_rows.h and give the same results and failures.
uint32_t LzssDecodeX86(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t srcLength, uint8_t* ring,
                       uint32_t ringPos, uint32_t* written);
int DecodeResidualWordsX86(uint32_t* dst, int count, const uint8_t* src, size_t srcLength);
int DecodeResidualBytesX86(uint8_t* dst, int count, const uint8_t* src, size_t srcLength);
int DecodeResidualWordsMmx(uint32_t* dst, int count, const uint8_t* src, size_t srcLength);
int DecodeResidualBytesMmx(uint8_t* dst, int count, const uint8_t* src, size_t srcLength);
int DecodeResidualWordsMmxExt(uint32_t* dst, int count, const uint8_t* src, size_t srcLength);
int DecodeResidualBytesMmxExt(uint8_t* dst, int count, const uint8_t* src, size_t srcLength);
void PlaneGradientRowMmx(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count);
void PlaneGradientRowAlphaMmx(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count);
bool DecodeBlockRowMmx(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                       int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                       uint32_t flags, uint32_t* last);
bool DecodeBlockRowMmxExt(const uint32_t* prevRow, uint32_t* row, int width, int endBlock, const uint8_t* modes,
                          int resStride, const uint32_t* residuals, size_t residualCount, uint32_t start, int oddShift,
                          uint32_t flags, uint32_t* last);

// ---- Scaled and affine blits (MMX). The alpha byte follows each kernel's colour
// rule (the portable opacity and alpha rows write A = 0); the premultiplied rows
// form min(255, d - (d a >> 8) + s) on all four bytes; the bilinear opacity rows
// weigh by o + (o >> 7); the affine bilinear sample keeps the horizontal weight
// fx unwidened (the portable affine rows widen it).
void StretchRowCopyMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowCopyOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx,
                              int32_t opacity);
void StretchRowAlphaMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowPremulMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx);
void StretchRowFilteredCopyMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, int32_t fy,
                               int32_t x, int32_t dx);
void StretchRowFilteredCopyOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                      int32_t fy, int32_t x, int32_t dx, int32_t opacity);
void StretchRowFilteredPremulMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, int32_t fy,
                                 int32_t x, int32_t dx);
void StretchRowFilteredPremulOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                        int32_t fy, int32_t x, int32_t dx, int32_t opacity);
void AffineRowCopyMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                      int32_t pitch);
void AffineRowCopyOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                             int32_t dv, int32_t pitch, int32_t opacity);
void AffineRowFilteredCopyMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                              int32_t dv, int32_t pitch);
void AffineRowFilteredCopyOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v,
                                     int32_t du, int32_t dv, int32_t pitch, int32_t opacity);
void AffineRowFilteredPremulMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                                int32_t dv, int32_t pitch);
void AffineRowFilteredPremulOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v,
                                       int32_t du, int32_t dv, int32_t pitch, int32_t opacity);
// Same bytes as the portable kernels.
void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b);
void UpscaleRow2xMmx(uint32_t* dst, int32_t count, const uint32_t* src);
void UpscaleRow2xMirroredMmx(uint32_t* dst, int32_t count, const uint32_t* src);
