#include "pixel/kernel_install.h"

void InstallDecodeKernelsC(PixelKernelTable& table) {
    // filled by the kernels of this family
    (void)table;
}
