#include "pixel/kernel_install.h"

void InstallBlurKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
