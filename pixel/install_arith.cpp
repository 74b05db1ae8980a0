#include "pixel/kernel_install.h"

void InstallArithKernelsC(PixelKernelTable& table) {
    (void)table;
}
