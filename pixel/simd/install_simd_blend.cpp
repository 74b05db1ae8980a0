#include "pixel/simd/install_simd.h"

#include "pixel/cpu_features.h"

// Processor-specific blend, lookup, byte-wise and layer-mode kernels.
void InstallSimdBlendKernels(PixelKernelTable& table, uint32_t word) {
    (void)table;
    (void)word;
}
