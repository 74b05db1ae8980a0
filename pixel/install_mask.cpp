#include "pixel/kernel_install.h"

void InstallMaskKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
