#include "pixel/kernel_install.h"

void InstallFillKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
