/*
 * Points the layer-mode entries of a kernel table at their portable functions, four variants for
 * each of sixteen modes.
 */
#include "pixel/kernel_install.h"
#include "pixel/layer_rows.h"

// A new mode needs its QLIB_LAYER_SLOTS line in kernel_table.h, its line below, and
// kPixelKernelSlotCount raised by four, from 270 to 274. Without the line below, the portable
// start-up leaves its four entries null.
#define QLIB_INSTALL_LAYER(Mode)                                           \
    table.BlendRowLayer##Mode = BlendRowLayer##Mode;                       \
    table.BlendRowLayer##Mode##KeepAlpha = BlendRowLayer##Mode##KeepAlpha; \
    table.BlendRowLayer##Mode##Opacity = BlendRowLayer##Mode##Opacity;     \
    table.BlendRowLayer##Mode##OpacityKeepAlpha = BlendRowLayer##Mode##OpacityKeepAlpha;

void InstallLayerKernelsC(PixelKernelTable& table) {
    QLIB_INSTALL_LAYER(Normal)
    QLIB_INSTALL_LAYER(Add)
    QLIB_INSTALL_LAYER(LinearBurn)
    QLIB_INSTALL_LAYER(Multiply)
    QLIB_INSTALL_LAYER(Screen)
    QLIB_INSTALL_LAYER(Overlay)
    QLIB_INSTALL_LAYER(HardLight)
    QLIB_INSTALL_LAYER(SoftLight)
    QLIB_INSTALL_LAYER(ColorDodge)
    QLIB_INSTALL_LAYER(ColorDodgePremul)
    QLIB_INSTALL_LAYER(ColorBurn)
    QLIB_INSTALL_LAYER(Lighten)
    QLIB_INSTALL_LAYER(Darken)
    QLIB_INSTALL_LAYER(Difference)
    QLIB_INSTALL_LAYER(DifferencePremul)
    QLIB_INSTALL_LAYER(Exclusion)
}
