/*
 * Stores the portable compositing rows, the row copies and the premultiply conversions in a kernel
 * table. It must run before InstallPixelKernelsAsm, or it would put the portable kernels back over
 * the processor-specific ones.
 */
#include "pixel/blend_composite.h"
#include "pixel/kernel_install.h"

void InstallCompositeKernelsC(PixelKernelTable& table) {
    table.BlendRowCopyKeepAlpha = BlendRowCopyKeepAlpha;
    table.CopyRowAlpha = CopyRowAlpha;
    table.BlendRowCopyOpacity = BlendRowCopyOpacity;
    table.BlendRowCopyOpacityKeepAlpha = BlendRowCopyOpacityKeepAlpha;
    table.BlendRowOpaque = BlendRowOpaque;
    table.BlendRowOpaqueToAlphaOpacity = BlendRowOpaqueToAlphaOpacity;
    // Many entries here share the type BlendRowFn, so the compiler accepts a function stored under
    // the wrong one; only the matching names guard against that.
    table.BlendRowAlpha = BlendRowAlpha;
    table.BlendRowAlphaKeepAlpha = BlendRowAlphaKeepAlpha;
    table.BlendRowAlphaOpacity = BlendRowAlphaOpacity;
    table.BlendRowAlphaOpacityKeepAlpha = BlendRowAlphaOpacityKeepAlpha;
    table.BlendRowAlphaToAlpha = BlendRowAlphaToAlpha;
    table.BlendRowAlphaToAlphaOpacity = BlendRowAlphaToAlphaOpacity;
    table.BlendRowPremul = BlendRowPremul;
    table.BlendRowPremulKeepAlpha = BlendRowPremulKeepAlpha;
    table.BlendRowPremulOpacity = BlendRowPremulOpacity;
    table.BlendRowPremulOpacityKeepAlpha = BlendRowPremulOpacityKeepAlpha;
    table.BlendRowPremulToPremul = BlendRowPremulToPremul;
    table.BlendRowPremulToPremulOpacity = BlendRowPremulToPremulOpacity;
    table.BlendRowAlphaToPremul = BlendRowAlphaToPremul;
    table.BlendRowAlphaToPremulOpacity = BlendRowAlphaToPremulOpacity;
    table.BlendRowOpaqueToPremulOpacity = BlendRowOpaqueToPremulOpacity;
    table.PremultiplyRow = PremultiplyRow;
    table.UnpremultiplyRow = UnpremultiplyRow;
    // The colour comes before the count here, while FillRowFn has the count first; both are 32-bit
    // integers, so swapped arguments still compile.
    table.BlendRowOntoColour = BlendRowOntoColour;
}
