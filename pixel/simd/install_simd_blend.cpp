/*
 * Fills the blend, fade, layer-mode and tone entries of a kernel table with processor-specific row
 * functions, chosen from the bits of a feature word. The choice is made once, at install time, so
 * callers of the table test no processor bits per row. Entries are assigned in rising order of
 * requirement, and a later assignment replaces an earlier one. An entry not assigned here keeps
 * the value it had on entry, so the table should already hold usable kernels.
 */
#include "pixel/cpu_features.h"
#include "pixel/simd/avx2_kernels.h"
#include "pixel/simd/install_simd.h"
#include "pixel/simd/simd_kernels.h"

// Processor-specific blend, lookup, byte-wise and layer-mode kernels. Entries
// marked "MMX; MMX+MMXEXT" take the Mmx kernel with CPUF_MMX alone and the MmxExt
// kernel with both bits; entries marked "MMX" take their kernel with CPUF_MMX.
void InstallSimdBlendKernels(PixelKernelTable& table, uint32_t word) {
    // MMX is the base for everything below: without its bit the table stays untouched, even if the
    // word has the MMXEXT or AVX2 bit.
    if ((word & CPUF_MMX) == 0) return;
    const bool ext = (word & CPUF_MMXEXT) != 0;

    // MMX; MMX+MMXEXT
    table.BlendRowCopyOpacity = ext ? BlendRowCopyOpacityMmxExt : BlendRowCopyOpacityMmx;
    table.BlendRowAlpha = ext ? BlendRowAlphaMmxExt : BlendRowAlphaMmx;
    table.BlendRowAlphaKeepAlpha = ext ? BlendRowAlphaKeepAlphaMmxExt : BlendRowAlphaKeepAlphaMmx;
    table.BlendRowAlphaOpacity = ext ? BlendRowAlphaOpacityMmxExt : BlendRowAlphaOpacityMmx;
    // Unlike the three alpha entries above it, this one has no AVX2 replacement below and stays at
    // the MMX level on every processor.
    table.BlendRowAlphaToAlpha = ext ? BlendRowAlphaToAlphaMmxExt : BlendRowAlphaToAlphaMmx;
    table.BlendRowPremul = ext ? BlendRowPremulMmxExt : BlendRowPremulMmx;
    table.BlendRowPremulKeepAlpha = ext ? BlendRowPremulKeepAlphaMmxExt : BlendRowPremulKeepAlphaMmx;
    table.BlendRowPremulOpacity = ext ? BlendRowPremulOpacityMmxExt : BlendRowPremulOpacityMmx;
    table.BlendRowPremulToPremul = ext ? BlendRowPremulToPremulMmxExt : BlendRowPremulToPremulMmx;
    table.CrossFadeRowColor = ext ? LerpRowMmxExt : LerpRowMmx;
    // Both masked fades read the weight table written by the ramp builder installed further down,
    // so the three entries must change together; a ramp of another element width would be misread
    // as weights.
    table.MaskFadeRowColor = ext ? MaskLerpRowMmxExt : MaskLerpRowMmx;
    table.MaskFadeRowColorThreshold = ext ? MaskLerpRowCutoffMmxExt : MaskLerpRowCutoffMmx;

    // MMX
    table.BlendRowAdd = BlendRowAddMmx;
    table.BlendRowAddKeepAlpha = BlendRowAddKeepAlphaMmx;
    table.BlendRowAddOpacity = BlendRowAddOpacityMmx;
    // Shares the kernel of the plain opacity entry, so both give the same alpha byte. Linear burn
    // does likewise, while multiply and screen have a separate keep-alpha opacity kernel.
    table.BlendRowAddOpacityKeepAlpha = BlendRowAddOpacityMmx;
    table.BlendRowLinearBurn = BlendRowLinearBurnMmx;
    table.BlendRowLinearBurnKeepAlpha = BlendRowLinearBurnKeepAlphaMmx;
    table.BlendRowLinearBurnOpacity = BlendRowLinearBurnOpacityMmx;
    table.BlendRowLinearBurnOpacityKeepAlpha = BlendRowLinearBurnOpacityMmx;
    table.BlendRowMultiply = BlendRowMultiplyMmx;
    table.BlendRowMultiplyKeepAlpha = BlendRowMultiplyKeepAlphaMmx;
    table.BlendRowMultiplyOpacity = BlendRowMultiplyOpacityMmx;
    table.BlendRowMultiplyOpacityKeepAlpha = BlendRowMultiplyOpacityKeepAlphaMmx;
    table.BlendRowDarken = BlendRowDarkenMmx;
    table.BlendRowDarkenKeepAlpha = BlendRowDarkenKeepAlphaMmx;
    table.BlendRowLighten = BlendRowLightenMmx;
    table.BlendRowLightenKeepAlpha = BlendRowLightenKeepAlphaMmx;
    table.BlendRowScreen = BlendRowScreenMmx;
    table.BlendRowScreenKeepAlpha = BlendRowScreenKeepAlphaMmx;
    table.BlendRowScreenOpacity = BlendRowScreenOpacityMmx;
    table.BlendRowScreenOpacityKeepAlpha = BlendRowScreenOpacityKeepAlphaMmx;

// Sets the four entries of one mode by token pasting: Add with Opacity gives
// BlendRowLayerAddOpacity = BlendRowLayerAddOpacityMmx. A new mode needs all four table members
// and kernels under exactly these names, or it does not compile.
#define QLIB_INSTALL_SIMD_LAYER(Mode)                                         \
    table.BlendRowLayer##Mode = BlendRowLayer##Mode##Mmx;                     \
    table.BlendRowLayer##Mode##KeepAlpha = BlendRowLayer##Mode##KeepAlphaMmx; \
    table.BlendRowLayer##Mode##Opacity = BlendRowLayer##Mode##OpacityMmx;     \
    table.BlendRowLayer##Mode##OpacityKeepAlpha = BlendRowLayer##Mode##OpacityKeepAlphaMmx;
    QLIB_INSTALL_SIMD_LAYER(Normal)
    QLIB_INSTALL_SIMD_LAYER(Add)
    QLIB_INSTALL_SIMD_LAYER(LinearBurn)
    QLIB_INSTALL_SIMD_LAYER(Multiply)
    QLIB_INSTALL_SIMD_LAYER(Screen)
    QLIB_INSTALL_SIMD_LAYER(Overlay)
    QLIB_INSTALL_SIMD_LAYER(HardLight)
    QLIB_INSTALL_SIMD_LAYER(SoftLight)
    QLIB_INSTALL_SIMD_LAYER(ColorDodge)
    QLIB_INSTALL_SIMD_LAYER(ColorDodgePremul)
    QLIB_INSTALL_SIMD_LAYER(ColorBurn)
    QLIB_INSTALL_SIMD_LAYER(Lighten)
    QLIB_INSTALL_SIMD_LAYER(Darken)
    QLIB_INSTALL_SIMD_LAYER(Difference)
    QLIB_INSTALL_SIMD_LAYER(DifferencePremul)
    QLIB_INSTALL_SIMD_LAYER(Exclusion)
#undef QLIB_INSTALL_SIMD_LAYER

    table.ToneRowPremul = ChannelLookupRowMmx;
    // The ramp entry that pairs with the colour masked fades writes their 16-bit
    // weight table; the other two keep the portable 32-bit ramp.
    table.BuildFadeRampColor = BuildFadeRamp16;

    // AVX2: the same bytes as the MMX-level kernels above, eight pixels a step.
    if (word & CPUF_AVX2) {
        // Must stay after the MMX assignments, which would otherwise overwrite these entries.
        table.BlendRowAlpha = BlendRowAlphaAvx2;
        table.BlendRowAlphaKeepAlpha = BlendRowAlphaKeepAlphaAvx2;
        table.BlendRowAlphaOpacity = BlendRowAlphaOpacityAvx2;
        // Overlay is the one layer mode replaced here, in all four variants; the other modes keep
        // their MMX kernels.
        table.BlendRowLayerOverlay = BlendRowLayerOverlayAvx2;
        table.BlendRowLayerOverlayKeepAlpha = BlendRowLayerOverlayKeepAlphaAvx2;
        table.BlendRowLayerOverlayOpacity = BlendRowLayerOverlayOpacityAvx2;
        table.BlendRowLayerOverlayOpacityKeepAlpha = BlendRowLayerOverlayOpacityKeepAlphaAvx2;
    }
}
