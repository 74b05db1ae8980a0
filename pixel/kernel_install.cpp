#include "pixel/kernel_install.h"

#include "pixel/cpu_features.h"
#include "pixel/lookup_tables.h"

PixelKernelTable g_PixelKernelTable{};

namespace {

void RunStartup() {
    SetCpuFeaturesForStartup(DetermineStartupCpuFeatures());
    g_PixelKernelTable = PixelKernelTable{};
    InstallPixelKernelsC(g_PixelKernelTable);
    InstallPixelKernelsAsm(g_PixelKernelTable, GetCpuFeatures());
}

}  // namespace

void InitPixelKernels() {
    static const bool started = (RunStartup(), true);
    (void)started;
}

void RestartPixelKernels() {
    InitPixelKernels();
    RunStartup();
}

void InstallPixelKernelsC(PixelKernelTable& table) {
    InstallCompositeKernelsC(table);
    InstallArithKernelsC(table);
    InstallLayerKernelsC(table);
    InstallStretchKernelsC(table);
    InstallAffineKernelsC(table);
    InstallBlurKernelsC(table);
    InstallMaskKernelsC(table);
    InstallDecodeKernelsC(table);
    InstallFillKernelsC(table);
    BuildBlendTables();
}

void InstallPixelKernelsAsm(PixelKernelTable& table, uint32_t features) {
    // Processor-specific kernels are installed here, each under its entry's
    // condition on `features`; none exists yet.
    (void)table;
    (void)features;
}
