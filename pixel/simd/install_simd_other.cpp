#include "pixel/simd/install_simd.h"

// Processor-specific affine, blur, scaled-blit, fill, conversion and decoder kernels.
void InstallSimdOtherKernels(PixelKernelTable& table, uint32_t word) {
    (void)table;
    (void)word;
}
