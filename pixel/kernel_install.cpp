/*
 * Builds the process-wide kernel table: the CPU feature word is set first, then the portable
 * kernels go in, then the processor-specific ones go over them. InitPixelKernels does this once,
 * and RestartPixelKernels repeats it on demand.
 */
#include "pixel/kernel_install.h"

#include "pixel/cpu_features.h"
#include "pixel/lookup_tables.h"
#if defined(QLIB_PIXEL_SIMD)
#include "pixel/simd/install_simd.h"
#endif

// Every entry is null until the start-up has run, so a kernel call before then would go through a
// null pointer.
PixelKernelTable g_PixelKernelTable{};

namespace {

void RunStartup() {
    SetCpuFeaturesForStartup(DetermineStartupCpuFeatures());
    // Clearing first means an entry that no installer writes ends up null instead of keeping a
    // kernel from an earlier run.
    g_PixelKernelTable = PixelKernelTable{};
    InstallPixelKernelsC(g_PixelKernelTable);
    InstallPixelKernelsAsm(g_PixelKernelTable, GetCpuFeatures());
}

}  // namespace

void InitPixelKernels() {
    // The language runs a static local's initialiser once, and concurrent first callers wait for
    // it, so none returns to a half-filled table.
    static const bool started = (RunStartup(), true);
    (void)started;
}

void RestartPixelKernels() {
    // Uses up the one-time start-up first; otherwise a later first call of InitPixelKernels would
    // rebuild the table again.
    InitPixelKernels();
    RunStartup();
}

void InstallPixelKernelsC(PixelKernelTable& table) {
    InstallCompositeKernelsC(table);
    InstallArithKernelsC(table);
    InstallLayerKernelsC(table);
    InstallStretchKernelsC(table);
    InstallAffineKernelsC(table);
    InstallPictureKernelsC(table);
    InstallBlurKernelsC(table);
    InstallMaskKernelsC(table);
    InstallDecodeKernelsC(table);
    InstallFillKernelsC(table);
    BuildBlendTables();
}

void InstallPixelKernelsAsm(PixelKernelTable& table, uint32_t features) {
    // Each family installer stores its kernels under their entry's condition on
    // `features`. Builds for other processors keep the portable kernels.
#if defined(QLIB_PIXEL_SIMD)
    InstallSimdBlendKernels(table, features);
    InstallSimdGeoBlurFillDecodeKernels(table, features);
    InstallSimdPictureKernels(table, features);
#else
    (void)table;
    (void)features;
#endif
}
