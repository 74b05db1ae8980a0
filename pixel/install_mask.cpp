/*
 * Stores the portable cross-fades, masked fades, mask colour rows, tints and alpha erasers in a
 * kernel table. The masked fades depend on a ramp built beforehand through the builder entry of
 * their own family.
 */
#include "pixel/kernel_install.h"
#include "pixel/mask_rows.h"

void InstallMaskKernelsC(PixelKernelTable& table) {
    table.CrossFadeRowColor = CrossFadeRowColor;
    table.CrossFadeRowAll = CrossFadeRowAll;
    table.CrossFadeRowAlpha = CrossFadeRowAlpha;
    table.MaskFadeRowColor = MaskFadeRowColor;
    table.MaskFadeRowAll = MaskFadeRowAll;
    table.MaskFadeRowAlpha = MaskFadeRowAlpha;
    // The threshold forms take hi and lo after the count, so they have their own pointer type and
    // cannot stand in for the plain fades.
    table.MaskFadeRowColorThreshold = MaskFadeRowColorThreshold;
    table.MaskFadeRowAllThreshold = MaskFadeRowAllThreshold;
    table.MaskFadeRowAlphaThreshold = MaskFadeRowAlphaThreshold;
    // The portable fades share one builder and so one ramp form. An installer that stores a
    // builder with another form here must also replace the colour fades that read it, or they
    // would misread the buffer.
    table.BuildFadeRampColor = BuildFadeRamp;
    table.BuildFadeRampAll = BuildFadeRamp;
    table.BuildFadeRampAlpha = BuildFadeRamp;
    table.MaskColorRow = MaskColorRow;
    table.MaskColorRowKeepAlpha = MaskColorRowKeepAlpha;
    table.MaskColorRowOpacity = MaskColorRowOpacity;
    table.MaskColorRowOpacityKeepAlpha = MaskColorRowOpacityKeepAlpha;
    table.MaskColorRowAlpha = MaskColorRowAlpha;
    table.MaskColorRowAlphaOpacity = MaskColorRowAlphaOpacity;
    table.MaskColorRowPremul = MaskColorRowPremul;
    table.MaskColorRowPremulOpacity = MaskColorRowPremulOpacity;
    // These entries have the same pointer types as the ones without 64, so a mix-up between the
    // two groups would compile.
    table.MaskColorRow64 = MaskColorRow64;
    table.MaskColorRow64KeepAlpha = MaskColorRow64KeepAlpha;
    table.MaskColorRow64Opacity = MaskColorRow64Opacity;
    table.MaskColorRow64OpacityKeepAlpha = MaskColorRow64OpacityKeepAlpha;
    table.MaskColorRow64Alpha = MaskColorRow64Alpha;
    table.MaskColorRow64AlphaOpacity = MaskColorRow64AlphaOpacity;
    table.MaskColorRow64Premul = MaskColorRow64Premul;
    table.MaskColorRow64PremulOpacity = MaskColorRow64PremulOpacity;
    table.TintRow = TintRow;
    table.ColorFillRowAlpha = ColorFillRowAlpha;
    table.ColorFillRowPremul = ColorFillRowPremul;
    table.FadeAlphaRow = FadeAlphaRow;
    table.MaskEraseAlphaRow = MaskEraseAlphaRow;
    table.MaskEraseAlphaRowOpacity = MaskEraseAlphaRowOpacity;
    table.MaskEraseAlphaRow64 = MaskEraseAlphaRow64;
    table.MaskEraseAlphaRow64Opacity = MaskEraseAlphaRow64Opacity;
}
