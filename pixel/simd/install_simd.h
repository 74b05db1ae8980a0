// Installers of the processor-specific (MMX/SSE) kernels. Built on x86-64 only
// (QLIB_PIXEL_SIMD); InstallPixelKernelsAsm calls them with the feature word.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

// Blend, lookup, byte-wise and layer-mode kernels (install_simd_blend.cpp).
void InstallSimdBlendKernels(PixelKernelTable& table, uint32_t word);
// Affine, blur, scaled-blit, fill, conversion and decoder kernels
// (install_simd_geo_blur_fill_decode.cpp).
void InstallSimdGeoBlurFillDecodeKernels(PixelKernelTable& table, uint32_t word);
// Picture blit rows onto pictures without alpha: SSE2; AVX2 (simd_picture.cpp).
void InstallSimdPictureKernels(PixelKernelTable& table, uint32_t word);
