// 256-bit (AVX2) forms of the hottest blend rows: the straight-alpha rows of op 2
// and the overlay rows of op 21 (the picture blit rows are in simd_picture.h). Each gives exactly the bytes of the kernel it
// stands for (named in its comment) for every length, alignment and pixel, and
// is installed over it when the feature word has CPUF_AVX2. Built in a file of
// its own with AVX2 code generation (avx2_blend.cpp); the rest of the library
// never runs AVX2 instructions, so a processor without them is safe.
#pragma once
#include <cstdint>

// Stands for BlendRowAlphaMmxExt (and BlendRowAlphaMmx, the same bytes).
void BlendRowAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
// Stands for BlendRowAlphaOpacityMmxExt.
void BlendRowAlphaOpacityAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// Stands for BlendRowAlphaKeepAlphaMmxExt.
void BlendRowAlphaKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
// Stand for the four BlendRowLayerOverlay*Mmx kernels.
void BlendRowLayerOverlayAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowLayerOverlayKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count);
void BlendRowLayerOverlayOpacityAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
void BlendRowLayerOverlayOpacityKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
