/*
 * Stores the portable box-blur functions in a kernel table, in versions for 16-bit and 32-bit
 * sums.
 */
#include "pixel/blur_box.h"
#include "pixel/kernel_install.h"

void InstallBlurKernelsC(PixelKernelTable& table) {
    table.BoxBlurColumnSum16 = BoxBlurColumnSum16;
    table.BoxBlurColumnSum16Alpha = BoxBlurColumnSum16Alpha;
    table.BoxBlurColumnSum32 = BoxBlurColumnSum32;
    table.BoxBlurColumnSum32Alpha = BoxBlurColumnSum32Alpha;
    // Takes the BoxBlurSums16 type that the 16-bit column entries update, so a caller must keep to
    // one sum width throughout.
    table.BoxBlurRowAverage16 = BoxBlurRowAverage16;
    table.BoxBlurRowAverage16Alpha = BoxBlurRowAverage16Alpha;
    table.BoxBlurRowAverage32 = BoxBlurRowAverage32;
    table.BoxBlurRowAverage32Alpha = BoxBlurRowAverage32Alpha;
}
