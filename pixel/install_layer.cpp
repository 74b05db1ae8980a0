#include "pixel/kernel_install.h"

void InstallLayerKernelsC(PixelKernelTable& table) {
    (void)table;
}
