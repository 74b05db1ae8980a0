// Portable kernels of the stretch rows into their kernel-table entries.
#include "pixel/kernel_install.h"
#include "pixel/stretch_rows.h"

// Fills the nearest and filtered stretch entries. Only the named entries are written, so the order
// of the assignments does not matter.
void InstallStretchKernelsC(PixelKernelTable& table) {
    // Nearest rows step a 16.16 position: with x = 0x8000 and stepX = 0x18000, pixels 0, 1 and 2
    // read source columns 0, 2 and 3.
    table.StretchRowCopy = StretchRowCopy;
    table.StretchRowCopyKeepAlpha = StretchRowCopyKeepAlpha;
    // Opacity is a signed int32_t in the stretch rows but uint32_t in the BlendRow ones, so the
    // two kinds need separate pointer types.
    table.StretchRowCopyOpacity = StretchRowCopyOpacity;
    table.StretchRowCopyOpacityKeepAlpha = StretchRowCopyOpacityKeepAlpha;
    table.StretchRowOpaque = StretchRowOpaque;
    table.StretchRowOpaqueToAlphaOpacity = StretchRowOpaqueToAlphaOpacity;
    table.StretchRowAlpha = StretchRowAlpha;
    table.StretchRowAlphaKeepAlpha = StretchRowAlphaKeepAlpha;
    table.StretchRowAlphaOpacity = StretchRowAlphaOpacity;
    table.StretchRowAlphaOpacityKeepAlpha = StretchRowAlphaOpacityKeepAlpha;
    table.StretchRowAlphaToAlpha = StretchRowAlphaToAlpha;
    table.StretchRowAlphaToAlphaOpacity = StretchRowAlphaToAlphaOpacity;
    table.StretchRowPremul = StretchRowPremul;
    table.StretchRowPremulKeepAlpha = StretchRowPremulKeepAlpha;
    table.StretchRowPremulOpacity = StretchRowPremulOpacity;
    table.StretchRowPremulOpacityKeepAlpha = StretchRowPremulOpacityKeepAlpha;
    table.StretchRowPremulToPremul = StretchRowPremulToPremul;
    table.StretchRowPremulToPremulOpacity = StretchRowPremulToPremulOpacity;
    table.StretchRowAlphaToPremul = StretchRowAlphaToPremul;
    table.StretchRowAlphaToPremulOpacity = StretchRowAlphaToPremulOpacity;
    table.StretchRowOpaqueToPremulOpacity = StretchRowOpaqueToPremulOpacity;
    // The filtered rows take two source rows and the vertical weight fy, so the caller picks the
    // row pair before the call; the horizontal position is still passed as x and stepX.
    table.StretchRowFilteredCopy = StretchRowFilteredCopy;
    table.StretchRowFilteredCopyOpacity = StretchRowFilteredCopyOpacity;
    table.StretchRowFilteredPremul = StretchRowFilteredPremul;
    table.StretchRowFilteredPremulOpacity = StretchRowFilteredPremulOpacity;
}
