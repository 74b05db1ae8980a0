#include "pixel/kernel_install.h"

void InstallCompositeKernelsC(PixelKernelTable& table) {
    (void)table;
}
