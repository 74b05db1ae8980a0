#include "pixel/kernel_install.h"

void InstallStretchKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
