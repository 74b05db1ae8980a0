#include <cstdint>

#include "pixel/cpu_features.h"
#include "pixel/simd/install_simd.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

// Processor-specific affine, blur, scaled-blit, fill, conversion and decoder kernels.

namespace {

// The LZSS entry holds the bounded decoder. The residual and reconstruction
// entries take no residual count or source length; like the portable entries
// they go through adapters that bound what their arguments allow (see
// install_decode.cpp). Code that has the sizes calls the bounded kernels of
// simd_geo_blur_fill_decode.h directly.
constexpr size_t kUnknownLength = SIZE_MAX / 16;

template <int (*Fn)(uint32_t*, int, const uint8_t*, size_t)>
int32_t WordsEntry(uint32_t* dst, int32_t count, const uint8_t* src) {
    return Fn(dst, count, src, kUnknownLength);
}

template <int (*Fn)(uint8_t*, int, const uint8_t*, size_t)>
int32_t BytesEntry(uint8_t* dst, int32_t count, const uint8_t* src) {
    return Fn(dst, count, src, kUnknownLength);
}

template <bool (*Fn)(const uint32_t*, uint32_t*, int, int, const uint8_t*, int, const uint32_t*, size_t, uint32_t, int,
                     uint32_t, uint32_t*)>
uint32_t BlockRowEntry(const uint32_t* prevRow, uint32_t* row, int32_t width, int32_t endBlock, const uint8_t* modes,
                       int32_t resStride, const uint32_t* residuals, uint32_t start, int32_t oddShift, uint32_t flags) {
    uint32_t last = start;
    Fn(prevRow, row, width, endBlock, modes, resStride, residuals, kUnknownLength, start, oddShift, flags, &last);
    return last;
}

}  // namespace

void InstallSimdGeoBlurFillDecodeKernels(PixelKernelTable& table, uint32_t word) {
    const bool mmx = (word & CPUF_MMX) != 0;
    const bool mmxExt = mmx && (word & CPUF_MMXEXT) != 0;
    const bool sse = (word & CPUF_SSE) != 0;
    const bool mmxExtSse = mmxExt && sse;
    const bool cmov = (word & CPUF_CMOV) != 0;

    // Scaled and affine blits, row averaging and enlargement: MMX.
    if (mmx) {
        table.StretchRowCopy = StretchRowCopyMmx;
        table.StretchRowCopyOpacity = StretchRowCopyOpacityMmx;
        table.StretchRowAlpha = StretchRowAlphaMmx;
        table.StretchRowPremul = StretchRowPremulMmx;
        table.StretchRowFilteredCopy = StretchRowFilteredCopyMmx;
        table.StretchRowFilteredCopyOpacity = StretchRowFilteredCopyOpacityMmx;
        table.StretchRowFilteredPremul = StretchRowFilteredPremulMmx;
        table.StretchRowFilteredPremulOpacity = StretchRowFilteredPremulOpacityMmx;
        table.AffineRowCopy = AffineRowCopyMmx;
        table.AffineRowCopyOpacity = AffineRowCopyOpacityMmx;
        table.AffineRowFilteredCopy = AffineRowFilteredCopyMmx;
        table.AffineRowFilteredCopyOpacity = AffineRowFilteredCopyOpacityMmx;
        table.AffineRowFilteredPremul = AffineRowFilteredPremulMmx;
        table.AffineRowFilteredPremulOpacity = AffineRowFilteredPremulOpacityMmx;
        table.AverageRows = AverageRowsMmx;
        table.Enlarge2xRow = UpscaleRow2xMmx;
        table.Enlarge2xRowReversed = UpscaleRow2xMirroredMmx;
    }

    // Box blur: MMX; MMX+MMXEXT (+SSE for the two 16-bit row averages).
    if (mmx) {
        table.BoxBlurColumnSum16 = mmxExt ? BoxBlurColumnSum16MmxExt : BoxBlurColumnSum16Mmx;
        table.BoxBlurColumnSum16Alpha = mmxExt ? BoxBlurColumnSum16AlphaMmxExt : BoxBlurColumnSum16AlphaMmx;
        table.BoxBlurColumnSum32 = mmxExt ? BoxBlurColumnSum32MmxExt : BoxBlurColumnSum32Mmx;
        table.BoxBlurColumnSum32Alpha = mmxExt ? BoxBlurColumnSum32AlphaMmxExt : BoxBlurColumnSum32AlphaMmx;
        table.BoxBlurRowAverage16 =
            mmxExtSse ? BoxBlurRowAverage16Sse : (mmxExt ? BoxBlurRowAverage16MmxExt : BoxBlurRowAverage16Mmx);
        table.BoxBlurRowAverage16Alpha = mmxExtSse
                                             ? BoxBlurRowAverage16AlphaSse
                                             : (mmxExt ? BoxBlurRowAverage16AlphaMmxExt : BoxBlurRowAverage16AlphaMmx);
        table.BoxBlurRowAverage32 = mmxExt ? BoxBlurRowAverage32MmxExt : BoxBlurRowAverage32Mmx;
        table.BoxBlurRowAverage32Alpha = mmxExt ? BoxBlurRowAverage32AlphaMmxExt : BoxBlurRowAverage32AlphaMmx;
    }

    // Fills: FillRow MMX; SSE, FillRowLarge SSE, the rest MMX (the mask fills
    // MMX; MMX+MMXEXT). The large fill takes plain stores too: non-temporal
    // stores measured at half the speed of the portable fill on a screen-sized
    // area, which stays in the cache and is drawn onto right after the fill.
    if (sse) {
        table.FillRow = FillRowSse;
        table.FillRowLarge = FillRowSse;
    } else if (mmx) {
        table.FillRow = FillRowMmx;
    }
    if (mmx) {
        table.SetColorRow = FillRowColourMmx;
        table.TintRow = FillRowColourOpacityMmx;
        table.ColorFillRowAlpha = FillRowBlendMmx;
        table.ColorFillRowPremul = FillRowBlendPremulMmx;
        table.MaskColorRow64 = mmxExt ? MaskFillRowMmxExt : MaskFillRowMmx;
        table.MaskColorRow64Alpha = mmxExt ? MaskFillRowToAlphaMmxExt : MaskFillRowToAlphaMmx;
        table.MaskColorRow64Premul = mmxExt ? MaskFillRowToPremulMmxExt : MaskFillRowToPremulMmx;
    }

    // Conversions: MMX, the colour key CMOV.
    if (mmx) {
        table.Pixel24ToPixelRow = ConvertRow24To32Mmx;
        table.Pixel24ToPixelRow2 = ConvertRow24To32Mmx;
        table.PixelTo565DitherRow = ConvertRowTo565DitherMmx;
        table.PixelTo555DitherRow = ConvertRowTo555DitherMmx;
    }
    if (cmov) table.ColorKeyRow = ColorKeyToAlphaRowCmov;

    // Decoders: LZSS always; the residual decoders always; MMX; MMX+MMXEXT; the
    // plane gradients MMX; the block row MMX; MMX+MMXEXT+SSE.
    table.LzssDecodeRing = LzssDecodeX86;
    if (mmxExt) {
        table.RiceRunDecodeWords = WordsEntry<DecodeResidualWordsMmxExt>;
        table.RiceRunDecodePlane = BytesEntry<DecodeResidualBytesMmxExt>;
    } else if (mmx) {
        table.RiceRunDecodeWords = WordsEntry<DecodeResidualWordsMmx>;
        table.RiceRunDecodePlane = BytesEntry<DecodeResidualBytesMmx>;
    } else {
        table.RiceRunDecodeWords = WordsEntry<DecodeResidualWordsX86>;
        table.RiceRunDecodePlane = BytesEntry<DecodeResidualBytesX86>;
    }
    if (mmx) {
        table.DeltaDecodeRow3 = PlaneGradientRowMmx;
        table.DeltaDecodeRow4 = PlaneGradientRowAlphaMmx;
        table.ReconstructRow = mmxExtSse ? BlockRowEntry<DecodeBlockRowMmxExt> : BlockRowEntry<DecodeBlockRowMmx>;
    }
}
