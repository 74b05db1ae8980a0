// Start-up of the kernel library and the installers of PixelKernelTable.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

// Runs the start-up once per process (later calls return at once): fixes the
// feature word (cpu_features.h), fills g_PixelKernelTable with the portable kernels,
// builds the lookup tables, then installs the processor-specific kernels the word
// allows. Never lets an exception out. The picture object's constructor calls it;
// anything else that runs kernels before a picture exists calls it first.
void InitPixelKernels();

// Test hook: runs the whole start-up again on the global table (taking a forced word
// set with SetForcedCpuFeatures into account). Not for concurrent use with kernels.
void RestartPixelKernels();

// Stores the portable kernel in every entry (one installer per family, below), then
// builds the lookup tables.
void InstallPixelKernelsC(PixelKernelTable& table);
// Stores processor-specific versions over the entries whose condition `features`
// meets (x86 builds; elsewhere it changes nothing).
void InstallPixelKernelsAsm(PixelKernelTable& table, uint32_t features);

// Per-family installers of the portable kernels (install_<family>.cpp).
void InstallCompositeKernelsC(PixelKernelTable& table);
void InstallArithKernelsC(PixelKernelTable& table);
void InstallLayerKernelsC(PixelKernelTable& table);
void InstallStretchKernelsC(PixelKernelTable& table);
void InstallAffineKernelsC(PixelKernelTable& table);
void InstallPictureKernelsC(PixelKernelTable& table);
void InstallBlurKernelsC(PixelKernelTable& table);
void InstallMaskKernelsC(PixelKernelTable& table);
void InstallDecodeKernelsC(PixelKernelTable& table);
void InstallFillKernelsC(PixelKernelTable& table);
