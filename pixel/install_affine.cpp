// Portable kernels of the affine rows into their kernel-table entries.
#include "pixel/affine_rows.h"
#include "pixel/kernel_install.h"

// Points each affine-row entry at the function of the same name, without calling any of them or
// looking at processor features. Earlier values of these entries are overwritten and the rest of
// the table is left alone, so an installer that puts faster variants into the same entries has to
// run after this one. The compiler rejects a function whose signature differs from its entry, but
// not two swapped functions of equal signature, so keep the names on both sides of each line
// matched.
void InstallAffineKernelsC(PixelKernelTable& table) {
    table.AffineRowCopy = AffineRowCopy;
    table.AffineRowCopyKeepAlpha = AffineRowCopyKeepAlpha;
    table.AffineRowCopyOpacity = AffineRowCopyOpacity;
    table.AffineRowCopyOpacityKeepAlpha = AffineRowCopyOpacityKeepAlpha;
    table.AffineRowOpaqueToAlpha = AffineRowOpaqueToAlpha;
    table.AffineRowOpaqueToAlphaOpacity = AffineRowOpaqueToAlphaOpacity;
    table.AffineRowAlpha = AffineRowAlpha;
    table.AffineRowAlphaKeepAlpha = AffineRowAlphaKeepAlpha;
    table.AffineRowAlphaOpacity = AffineRowAlphaOpacity;
    table.AffineRowAlphaOpacityKeepAlpha = AffineRowAlphaOpacityKeepAlpha;
    table.AffineRowAlphaToAlpha = AffineRowAlphaToAlpha;
    table.AffineRowAlphaToAlphaOpacity = AffineRowAlphaToAlphaOpacity;
    table.AffineRowPremul = AffineRowPremul;
    table.AffineRowPremulKeepAlpha = AffineRowPremulKeepAlpha;
    table.AffineRowPremulOpacity = AffineRowPremulOpacity;
    table.AffineRowPremulOpacityKeepAlpha = AffineRowPremulOpacityKeepAlpha;
    table.AffineRowPremulToPremul = AffineRowPremulToPremul;
    table.AffineRowPremulToPremulOpacity = AffineRowPremulToPremulOpacity;
    table.AffineRowAlphaToPremul = AffineRowAlphaToPremul;
    table.AffineRowAlphaToPremulOpacity = AffineRowAlphaToPremulOpacity;
    table.AffineRowOpaqueToPremulOpacity = AffineRowOpaqueToPremulOpacity;
    table.AffineRowFilteredCopy = AffineRowFilteredCopy;
    table.AffineRowFilteredCopyOpacity = AffineRowFilteredCopyOpacity;
    table.AffineRowFilteredPremul = AffineRowFilteredPremul;
    table.AffineRowFilteredPremulOpacity = AffineRowFilteredPremulOpacity;
}
