#include "pixel/kernel_install.h"

void InstallAffineKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
