// Processor-specific rows of the picture blits onto pictures without alpha
// (picture_rows.h): SSE2 (four pixels a step) and AVX2 (eight). Each gives the
// bytes of its portable twin for every pixel; the AVX2 forms are built in
// avx2_blend.cpp and avx2_picture.cpp.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

// Declares the row kernels that InstallSimdPictureKernels picks from by processor features. Where
// a kernel has both an Sse2 and an Avx2 form, the signatures match, so either fits the same table
// entry. PictureMixKeepAlpha has only an Sse2 form here, and the copy rows only Avx2 ones. The
// smooth rows work as a pair: the horizontal one fills the 16-bit rows that the vertical one takes
// as h0 and h1.
void PictureAlphaToOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count);
void PictureAlphaOpacityToOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void PictureOpacityToOpaqueRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// opacity runs from 0 to 255; the destination's alpha byte is kept.
void PictureMixKeepAlphaRowSse2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// u, v and their steps have 19 fraction bits, and srcPitch is in bytes.
void QuadRowMixKeepAlphaSse2(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u,
                             int64_t v, int64_t du, int64_t dv, uint32_t opacity);
void QuadRunsMixKeepAlphaSse2(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                              uint32_t opacity);
void QuadPiecesMixKeepAlphaSse2(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                                int64_t dstPitch);
// out and weights need room for four 16-bit values per pixel.
void SmoothRowHorizontalSse2(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                             const int16_t* weights, int32_t count);
// With opacity 255 the old contents of dst do not matter.
void SmoothRowVerticalSse2(uint32_t* dst, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity,
                           int32_t count);

// The Avx2 functions may run only on processors with AVX2; the installer selects them when
// CPUF_AVX2 is set alongside CPUF_SSE2.
void QuadRowMixKeepAlphaAvx2(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u,
                             int64_t v, int64_t du, int64_t dv, uint32_t opacity);
void QuadRowCopyAvx2(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u, int64_t v,
                     int64_t du, int64_t dv);
void QuadRunsMixKeepAlphaAvx2(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                              uint32_t opacity);
void QuadPiecesMixKeepAlphaAvx2(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                                int64_t dstPitch);
void QuadRunsCopyAvx2(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch);
void SmoothRowHorizontalAvx2(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                             const int16_t* weights, int32_t count);
void SmoothRowVerticalAvx2(uint32_t* dst, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity,
                           int32_t count);
void PictureAlphaToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
void PictureAlphaOpacityToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void PictureOpacityToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
