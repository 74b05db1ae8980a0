/*
 * Points the arithmetic blend entries of a kernel table at their portable functions, one macro
 * line for the four variants of an operation.
 */
#include "pixel/blend_arith.h"
#include "pixel/kernel_install.h"

// Op is pasted into both names, so Add gives BlendRowAdd through BlendRowAddOpacityKeepAlpha; a
// function and its entry must be spelled alike.
#define QLIB_INSTALL_ARITH(Op)                               \
    table.BlendRow##Op = BlendRow##Op;                       \
    table.BlendRow##Op##KeepAlpha = BlendRow##Op##KeepAlpha; \
    table.BlendRow##Op##Opacity = BlendRow##Op##Opacity;     \
    table.BlendRow##Op##OpacityKeepAlpha = BlendRow##Op##OpacityKeepAlpha;

void InstallArithKernelsC(PixelKernelTable& table) {
    QLIB_INSTALL_ARITH(Add)
    QLIB_INSTALL_ARITH(LinearBurn)
    QLIB_INSTALL_ARITH(Multiply)
    QLIB_INSTALL_ARITH(ColorDodge)
    QLIB_INSTALL_ARITH(Darken)
    QLIB_INSTALL_ARITH(Lighten)
    QLIB_INSTALL_ARITH(Screen)
}
