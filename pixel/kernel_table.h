// PixelKernelTable: the kernel library's dispatch table. Every entry holds a row
// kernel (or a small helper) for one role; dispatchers call kernels only through
// their entry so that the installers can put a processor-specific version in the
// portable one's place. InstallPixelKernelsC fills every entry, then
// InstallPixelKernelsAsm overwrites the entries the CPU features allow; after the
// start-up (kernel_install.h) the table is only read.
//
// Conventions shared by all row kernels: they return nothing unless said, and a
// count of 0 or less writes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Compositing, arithmetic and layer-mode rows, and the row copies of CopyRect
// (dst, src, count); dst may equal src.
using BlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
// (dst, src, count, opacity 1-254).
using BlendRowOpacityFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);
// In-place whole-row conversions: (row, count).
using PixelRowFn = void (*)(uint32_t* row, int32_t count);
// BlendRowOntoColour: (row, colour, count).
using BlendRowOntoColourFn = void (*)(uint32_t* row, uint32_t colour, int32_t count);

// ---- Stretch rows
// Nearest: dst[i] = f(dst[i], srcRow[(x + i * stepX) >> 16]).
using StretchRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* srcRow, int32_t x, int32_t stepX);
using StretchRowOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* srcRow, int32_t x, int32_t stepX,
                                     int32_t opacity);
// Filtered: two source rows and the vertical weight fy (0-255).
using StretchRowFilteredFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                      int32_t fy, int32_t x, int32_t stepX);
using StretchRowFilteredOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                             int32_t fy, int32_t x, int32_t stepX, int32_t opacity);

// ---- Smooth (bilinear) stretch of a source without alpha onto a picture without
// alpha, in two passes whose 16-bit lanes hold B, G, R, A of a pixel.
// Horizontal: out[4i + k] = a + 2 * floor((b - a) * w / 65536) for byte k of
// a = row[c0[i]], b = row[c1[i]], w = weights[4i] (the horizontal weight times 128,
// repeated in the four entries of the pixel); not clamped.
using SmoothRowHorizontalFn = void (*)(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                                       const int16_t* weights, int32_t count);
// Vertical: v = h0 + 2 * floor((h1 - h0) * fy * 128 / 65536) per lane; with opacity
// 255 dst[i] = clamp(v), else dst[i] = clamp(d + 2 * floor((v - d) * opacity * 128 /
// 65536)) for each byte d of dst[i] (v not clamped before).
using SmoothRowVerticalFn = void (*)(uint32_t* dst, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity,
                                     int32_t count);

// Quad blit row: pixel i reads the source at column (u + i * du) >> 19, row
// (v + i * dv) >> 19 (every one inside the source) and becomes, per colour byte,
// floor(o * s / 255) + floor((255 - o) * d / 255), the alpha byte of d kept.
using QuadRowMixFn = void (*)(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u,
                              int64_t v, int64_t du, int64_t dv, uint32_t opacity);
// The same positions copied: dst[i] is the source pixel, all four bytes.
using QuadRowCopyFn = void (*)(uint32_t* dst, int32_t count, const uint8_t* srcBits, int64_t srcPitch, int64_t u,
                               int64_t v, int64_t du, int64_t dv);

// A batch of quad blit rows, as a blit gives them for one quad or one tile of it:
// each run the row at dst (count pixels) with the source positions of QuadRowMixFn.
// The runs of a batch cover distinct pixels, so they may be drawn in any order.
struct QuadRowRun {
    uint32_t* dst;
    int64_t u, v, du, dv;
    int32_t count;
};
// Every run as QuadRowMixFn / QuadRowCopyFn draws it.
using QuadRunsMixFn = void (*)(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                               uint32_t opacity);
using QuadRunsCopyFn = void (*)(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch);
// A batch drawn run by run through a row kernel of the kinds above (a mix's opacity
// passed on).
template <auto Row, class... Opacity>
inline void QuadRunsByRows(const QuadRowRun* runs, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                           Opacity... opacity) {
    for (int32_t k = 0; k < n; ++k)
        Row(runs[k].dst, runs[k].count, srcBits, srcPitch, runs[k].u, runs[k].v, runs[k].du, runs[k].dv, opacity...);
}

// A piece of a quad blit between two corners' rows, as the scan converter steps it
// (image/quad_raster.h): before each of its `rows` rows both edges step once (x, u and
// v by dx, du and dv; 19 fraction bits). The row, dstPitch bytes below the one before
// (the first at dst), then covers the columns xl = lx >> 19 .. (rx >> 19) - 1 (none
// when that is empty); its source position starts at (lu, lv) and steps by
// (ru - lu, rv - lv) / div rounded toward zero, div the count of columns (halfOpen) or
// one less (no step for a single column); the columns are cut to clipLeft ..
// clipRight - 1, the position stepped over those cut on the left. Every source position
// lies inside the source. The row is drawn as QuadRowMixFn draws it at the piece's
// opacity. The pieces are drawn in order (a later one's pixels over an earlier one's).
struct QuadPiece {
    uint32_t* dst;
    int64_t lx, lu, lv, ldx, ldu, ldv;
    int64_t rx, ru, rv, rdx, rdu, rdv;
    int32_t rows;
    int32_t clipLeft, clipRight;
    uint32_t opacity;
    bool halfOpen;
};
using QuadPiecesMixFn = void (*)(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                                 int64_t dstPitch);
// Calls row(d, count, u, v, du, dv, opacity) for every row of the pieces that has
// pixels, d its first pixel: the stepping every QuadPiecesMixFn shares.
template <class Row>
[[gnu::always_inline]] inline void ForEachQuadPieceRow(const QuadPiece* pieces, int32_t n, int64_t dstPitch, Row row) {
    for (int32_t k = 0; k < n; ++k) {
        const QuadPiece& p = pieces[k];
        int64_t lx = p.lx, lu = p.lu, lv = p.lv, rx = p.rx, ru = p.ru, rv = p.rv;
        const int64_t clipLeft = p.clipLeft, clipRight = p.clipRight;
        uint8_t* line = reinterpret_cast<uint8_t*>(p.dst);
        for (int32_t r = 0; r < p.rows; ++r, line += dstPitch) {
            lx += p.ldx;
            lu += p.ldu;
            lv += p.ldv;
            rx += p.rdx;
            ru += p.rdu;
            rv += p.rdv;
            const int64_t xl = lx >> 19;
            int64_t count = (rx >> 19) - xl;
            if (count <= 0) continue;
            int64_t du = 0, dv = 0;
            if (count >= 2) {
                // Rounded toward zero through doubles, exact here (quad_raster.h,
                // Quotient), both through one packed division where there is one.
                const double div = static_cast<double>(p.halfOpen ? count : count - 1);
#if defined(__SSE2__)
                const __m128d q = _mm_div_pd(_mm_set_pd(static_cast<double>(rv - lv), static_cast<double>(ru - lu)),
                                             _mm_set1_pd(div));
                du = _mm_cvttsd_si64(q);
                dv = _mm_cvttsd_si64(_mm_unpackhi_pd(q, q));
#else
                du = static_cast<int64_t>(static_cast<double>(ru - lu) / div);
                dv = static_cast<int64_t>(static_cast<double>(rv - lv) / div);
#endif
            }
            if (xl + count > clipRight) count = clipRight - xl;
            if (count <= 0) continue;
            int64_t x = xl, u = lu, v = lv;
            if (x < clipLeft) {
                const int64_t skip = count < clipLeft - x ? count : clipLeft - x;
                x += skip;
                u += skip * du;
                v += skip * dv;
                count -= skip;
            }
            if (count <= 0) continue;
            row(reinterpret_cast<uint32_t*>(line) + x, static_cast<int32_t>(count), u, v, du, dv, p.opacity);
        }
    }
}
// Pieces drawn row by row through a QuadRowMixFn kernel.
template <auto Row>
inline void QuadPiecesByRows(const QuadPiece* pieces, int32_t n, const uint8_t* srcBits, int64_t srcPitch,
                             int64_t dstPitch) {
    ForEachQuadPieceRow(pieces, n, dstPitch,
                        [&](uint32_t* d, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv, uint32_t o) {
                            Row(d, count, srcBits, srcPitch, u, v, du, dv, o);
                        });
}

// ---- Affine rows: source position (u + i * du, v + i * dv) in 16.16.
using AffineRowFn = void (*)(uint32_t* dst, int32_t count, const uint8_t* srcBits, int32_t u, int32_t v, int32_t du,
                             int32_t dv, int32_t srcPitch);
using AffineRowOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint8_t* srcBits, int32_t u, int32_t v,
                                    int32_t du, int32_t dv, int32_t srcPitch, int32_t opacity);

// ---- Box blur: per-column and running sums, in the order B, G, R, A.
struct BoxBlurSums16 {
    uint16_t sum[4];
};
struct BoxBlurSums32 {
    uint32_t sum[4];
};
using BoxBlurColumnSum16Fn = void (*)(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving,
                                      int32_t count);
using BoxBlurColumnSum32Fn = void (*)(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving,
                                      int32_t count);
using BoxBlurRowAverage16Fn = void (*)(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering,
                                       const BoxBlurSums16* leaving, int32_t n, int32_t count);
using BoxBlurRowAverage32Fn = void (*)(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                                       const BoxBlurSums32* leaving, int32_t n, int32_t count);

// ---- Mask composites, tints and ramps
using CrossFadeRowFn = void (*)(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
using MaskFadeRowFn = void (*)(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                               const uint32_t* ramp, int32_t count);
using MaskFadeRowThresholdFn = void (*)(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                                        const uint32_t* ramp, int32_t count, int32_t hi, int32_t lo);
// 256 entries. The entry paired with the colour masked fades may hold a builder
// that writes 256 16-bit entries into the same buffer for its own kernels.
using BuildFadeRampFn = void (*)(uint32_t* ramp, int32_t edge, int32_t width);
using MaskColorRowFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
using MaskColorRowOpacityFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour,
                                       int32_t opacity);
// TintRow, ColorFillRowAlpha, ColorFillRowPremul: (dst, count, colour, strength).
using ColorFillRowFn = void (*)(uint32_t* dst, int32_t count, uint32_t colour, int32_t k);
using FadeAlphaRowFn = void (*)(uint32_t* dst, int32_t count, int32_t k);
using MaskEraseAlphaRowFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count);
using MaskEraseAlphaRowOpacityFn = void (*)(uint32_t* dst, const uint8_t* mask, int32_t count, int32_t opacity);

// ---- Decoders
// The bounded ring decoder's form (decode_rows.h): writes at most dstCapacity
// bytes; returns the new ring position or kLzssRingFailed. The ring holds 4096
// bytes; written may be null.
using LzssDecodeRingFn = uint32_t (*)(uint8_t* dst, uint32_t dstCapacity, const uint8_t* src, uint32_t srcLength,
                                      uint8_t* ring, uint32_t ringPos, uint32_t* written);
// Return the bit position (0-7) where decoding stopped, or 1 for count <= 0.
using RiceRunDecodeWordsFn = int32_t (*)(uint32_t* dst, int32_t count, const uint8_t* src);
using RiceRunDecodePlaneFn = int32_t (*)(uint8_t* dst, int32_t count, const uint8_t* src);
// Return the last pixel written (the start value when none).
using ReconstructRowBlocksFn = uint32_t (*)(const uint32_t* prevRow, uint32_t* row, int32_t width, int32_t firstBlock,
                                            int32_t endBlock, const uint8_t* modes, int32_t resStride,
                                            const uint32_t* residuals, uint32_t start, int32_t oddShift,
                                            uint32_t flags);
using ReconstructRowFn = uint32_t (*)(const uint32_t* prevRow, uint32_t* row, int32_t width, int32_t endBlock,
                                      const uint8_t* modes, int32_t resStride, const uint32_t* residuals,
                                      uint32_t start, int32_t oddShift, uint32_t flags);

// ---- Fills, copies and conversions
// Tone record: gamma, minimum and maximum per channel in the order R, G, B.
struct ToneParams {
    float gammaR;
    int32_t minR;
    int32_t maxR;
    float gammaG;
    int32_t minG;
    int32_t maxG;
    float gammaB;
    int32_t minB;
    int32_t maxB;
};
// FillRow, FillRowLarge, SetColorRow, SetAlphaRow, ColorKeyRow: (dst, count, value).
using FillRowFn = void (*)(uint32_t* dst, int32_t count, uint32_t value);
using SetAlphaBytesRowFn = void (*)(uint32_t* dst, const uint8_t* alphas, int32_t count);
using SwapRowsFn = void (*)(uint32_t* a, uint32_t* b, int32_t count);
using SwapBytesFn = void (*)(uint8_t* a, uint8_t* b, int32_t count);
using ByteRowFn = void (*)(uint8_t* row, int32_t count);
using Grey8ToPixelRowFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count);
using PixelToGrey8RowFn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count);
using ByteToByteRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count);
using Pixel24ToPixelRowFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count);
using Pixel555ToPixelRowFn = void (*)(uint32_t* dst, const uint16_t* src, int32_t count);
using Pixel555ToGrey8RowFn = void (*)(uint8_t* dst, const uint16_t* src, int32_t count);
using IndexToByteRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
using IndexToPixelRowFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
using PixelTo16DitherRowFn = void (*)(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using PixelTo8DitherRowFn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using BuildToneTableFn = void (*)(uint8_t* table, const ToneParams* params);  // table of 768 bytes
using ToneTableDoneFn = void (*)(uint8_t* table);
using ToneRowFn = void (*)(uint32_t* row, int32_t count, const uint8_t* table);
using MaskLevelRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t k);
using SpreadMaskDiscFn = void (*)(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstRows, const uint8_t* src,
                                  int32_t srcPitch, int32_t width, int32_t srcRows, int32_t radius, int32_t strength);
using DeltaDecodeRowFn = void (*)(uint32_t* dst, const uint8_t* above, const uint8_t* const* planes, int32_t count);
using Enlarge2xRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* src);
using AverageRowsFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b);

struct PixelKernelTable {
    // ---- Compositing rows (blend_composite.*), installed by InstallCompositeKernelsC.
    // BlendRowCopyKeepAlpha and CopyRowAlpha are CopyRect's row copies; the
    // compositing installer fills them too.
    BlendRowFn BlendRowCopyKeepAlpha;
    BlendRowFn CopyRowAlpha;
    BlendRowOpacityFn BlendRowCopyOpacity;
    BlendRowOpacityFn BlendRowCopyOpacityKeepAlpha;
    BlendRowFn BlendRowOpaque;
    BlendRowOpacityFn BlendRowOpaqueToAlphaOpacity;
    BlendRowFn BlendRowAlpha;
    BlendRowFn BlendRowAlphaKeepAlpha;
    BlendRowOpacityFn BlendRowAlphaOpacity;
    BlendRowOpacityFn BlendRowAlphaOpacityKeepAlpha;
    BlendRowFn BlendRowAlphaToAlpha;
    BlendRowOpacityFn BlendRowAlphaToAlphaOpacity;
    BlendRowFn BlendRowPremul;
    BlendRowFn BlendRowPremulKeepAlpha;
    BlendRowOpacityFn BlendRowPremulOpacity;
    BlendRowOpacityFn BlendRowPremulOpacityKeepAlpha;
    BlendRowFn BlendRowPremulToPremul;
    BlendRowOpacityFn BlendRowPremulToPremulOpacity;
    BlendRowFn BlendRowAlphaToPremul;
    BlendRowOpacityFn BlendRowAlphaToPremulOpacity;
    BlendRowOpacityFn BlendRowOpaqueToPremulOpacity;
    PixelRowFn PremultiplyRow;
    PixelRowFn UnpremultiplyRow;
    BlendRowOntoColourFn BlendRowOntoColour;

    // ---- Arithmetic rows (blend_arith.*), InstallArithKernelsC.
    BlendRowFn BlendRowAdd;
    BlendRowFn BlendRowAddKeepAlpha;
    BlendRowOpacityFn BlendRowAddOpacity;
    BlendRowOpacityFn BlendRowAddOpacityKeepAlpha;
    BlendRowFn BlendRowLinearBurn;
    BlendRowFn BlendRowLinearBurnKeepAlpha;
    BlendRowOpacityFn BlendRowLinearBurnOpacity;
    BlendRowOpacityFn BlendRowLinearBurnOpacityKeepAlpha;
    BlendRowFn BlendRowMultiply;
    BlendRowFn BlendRowMultiplyKeepAlpha;
    BlendRowOpacityFn BlendRowMultiplyOpacity;
    BlendRowOpacityFn BlendRowMultiplyOpacityKeepAlpha;
    BlendRowFn BlendRowColorDodge;
    BlendRowFn BlendRowColorDodgeKeepAlpha;
    BlendRowOpacityFn BlendRowColorDodgeOpacity;
    BlendRowOpacityFn BlendRowColorDodgeOpacityKeepAlpha;
    BlendRowFn BlendRowDarken;
    BlendRowFn BlendRowDarkenKeepAlpha;
    BlendRowOpacityFn BlendRowDarkenOpacity;
    BlendRowOpacityFn BlendRowDarkenOpacityKeepAlpha;
    BlendRowFn BlendRowLighten;
    BlendRowFn BlendRowLightenKeepAlpha;
    BlendRowOpacityFn BlendRowLightenOpacity;
    BlendRowOpacityFn BlendRowLightenOpacityKeepAlpha;
    BlendRowFn BlendRowScreen;
    BlendRowFn BlendRowScreenKeepAlpha;
    BlendRowOpacityFn BlendRowScreenOpacity;
    BlendRowOpacityFn BlendRowScreenOpacityKeepAlpha;

    // ---- Layer-mode rows (layer_rows.*), InstallLayerKernelsC. Ops 16-31 in order.
#define QLIB_LAYER_SLOTS(Mode)                      \
    BlendRowFn BlendRowLayer##Mode;                 \
    BlendRowFn BlendRowLayer##Mode##KeepAlpha;      \
    BlendRowOpacityFn BlendRowLayer##Mode##Opacity; \
    BlendRowOpacityFn BlendRowLayer##Mode##OpacityKeepAlpha;
    QLIB_LAYER_SLOTS(Normal)
    QLIB_LAYER_SLOTS(Add)
    QLIB_LAYER_SLOTS(LinearBurn)
    QLIB_LAYER_SLOTS(Multiply)
    QLIB_LAYER_SLOTS(Screen)
    QLIB_LAYER_SLOTS(Overlay)
    QLIB_LAYER_SLOTS(HardLight)
    QLIB_LAYER_SLOTS(SoftLight)
    QLIB_LAYER_SLOTS(ColorDodge)
    QLIB_LAYER_SLOTS(ColorDodgePremul)
    QLIB_LAYER_SLOTS(ColorBurn)
    QLIB_LAYER_SLOTS(Lighten)
    QLIB_LAYER_SLOTS(Darken)
    QLIB_LAYER_SLOTS(Difference)
    QLIB_LAYER_SLOTS(DifferencePremul)
    QLIB_LAYER_SLOTS(Exclusion)
#undef QLIB_LAYER_SLOTS

    // ---- Stretch rows, InstallStretchKernelsC.
    StretchRowFn StretchRowCopy;
    StretchRowFn StretchRowCopyKeepAlpha;
    StretchRowOpacityFn StretchRowCopyOpacity;
    StretchRowOpacityFn StretchRowCopyOpacityKeepAlpha;
    StretchRowFn StretchRowOpaque;
    StretchRowOpacityFn StretchRowOpaqueToAlphaOpacity;
    StretchRowFn StretchRowAlpha;
    StretchRowFn StretchRowAlphaKeepAlpha;
    StretchRowOpacityFn StretchRowAlphaOpacity;
    StretchRowOpacityFn StretchRowAlphaOpacityKeepAlpha;
    StretchRowFn StretchRowAlphaToAlpha;
    StretchRowOpacityFn StretchRowAlphaToAlphaOpacity;
    StretchRowFn StretchRowPremul;
    StretchRowFn StretchRowPremulKeepAlpha;
    StretchRowOpacityFn StretchRowPremulOpacity;
    StretchRowOpacityFn StretchRowPremulOpacityKeepAlpha;
    StretchRowFn StretchRowPremulToPremul;
    StretchRowOpacityFn StretchRowPremulToPremulOpacity;
    StretchRowFn StretchRowAlphaToPremul;
    StretchRowOpacityFn StretchRowAlphaToPremulOpacity;
    StretchRowOpacityFn StretchRowOpaqueToPremulOpacity;
    StretchRowFilteredFn StretchRowFilteredCopy;
    StretchRowFilteredOpacityFn StretchRowFilteredCopyOpacity;
    StretchRowFilteredFn StretchRowFilteredPremul;
    StretchRowFilteredOpacityFn StretchRowFilteredPremulOpacity;

    // ---- Affine rows, InstallAffineKernelsC.
    AffineRowFn AffineRowCopy;
    AffineRowFn AffineRowCopyKeepAlpha;
    AffineRowOpacityFn AffineRowCopyOpacity;
    AffineRowOpacityFn AffineRowCopyOpacityKeepAlpha;
    AffineRowFn AffineRowOpaqueToAlpha;
    AffineRowOpacityFn AffineRowOpaqueToAlphaOpacity;
    AffineRowFn AffineRowAlpha;
    AffineRowFn AffineRowAlphaKeepAlpha;
    AffineRowOpacityFn AffineRowAlphaOpacity;
    AffineRowOpacityFn AffineRowAlphaOpacityKeepAlpha;
    AffineRowFn AffineRowAlphaToAlpha;
    AffineRowOpacityFn AffineRowAlphaToAlphaOpacity;
    AffineRowFn AffineRowPremul;
    AffineRowFn AffineRowPremulKeepAlpha;
    AffineRowOpacityFn AffineRowPremulOpacity;
    AffineRowOpacityFn AffineRowPremulOpacityKeepAlpha;
    AffineRowFn AffineRowPremulToPremul;
    AffineRowOpacityFn AffineRowPremulToPremulOpacity;
    AffineRowFn AffineRowAlphaToPremul;
    AffineRowOpacityFn AffineRowAlphaToPremulOpacity;
    AffineRowOpacityFn AffineRowOpaqueToPremulOpacity;
    AffineRowFn AffineRowFilteredCopy;
    AffineRowOpacityFn AffineRowFilteredCopyOpacity;
    AffineRowFn AffineRowFilteredPremul;
    AffineRowOpacityFn AffineRowFilteredPremulOpacity;

    // ---- Picture blit rows onto pictures without alpha (picture_rows.*),
    // InstallPictureKernelsC.
    BlendRowFn PictureAlphaToOpaque;
    BlendRowOpacityFn PictureAlphaOpacityToOpaque;
    BlendRowOpacityFn PictureOpacityToOpaque;
    // B, G, R: P[o][s] + IP[o][d] (the product tables' floor(a * b / 255)); the
    // destination's alpha byte kept. Opacity 0-255.
    BlendRowOpacityFn PictureMixKeepAlpha;
    SmoothRowHorizontalFn SmoothRowHorizontal;
    SmoothRowVerticalFn SmoothRowVertical;
    QuadRowMixFn QuadRowMixKeepAlpha;
    QuadRowCopyFn QuadRowCopy;
    QuadRunsMixFn QuadRunsMixKeepAlpha;
    QuadRunsCopyFn QuadRunsCopy;
    QuadPiecesMixFn QuadPiecesMixKeepAlpha;

    // ---- Box blur, InstallBlurKernelsC.
    BoxBlurColumnSum16Fn BoxBlurColumnSum16;
    BoxBlurColumnSum16Fn BoxBlurColumnSum16Alpha;
    BoxBlurColumnSum32Fn BoxBlurColumnSum32;
    BoxBlurColumnSum32Fn BoxBlurColumnSum32Alpha;
    BoxBlurRowAverage16Fn BoxBlurRowAverage16;
    BoxBlurRowAverage16Fn BoxBlurRowAverage16Alpha;
    BoxBlurRowAverage32Fn BoxBlurRowAverage32;
    BoxBlurRowAverage32Fn BoxBlurRowAverage32Alpha;

    // ---- Mask composites, tints and ramps, InstallMaskKernelsC.
    CrossFadeRowFn CrossFadeRowColor;
    CrossFadeRowFn CrossFadeRowAll;
    CrossFadeRowFn CrossFadeRowAlpha;
    MaskFadeRowFn MaskFadeRowColor;
    MaskFadeRowFn MaskFadeRowAll;
    MaskFadeRowFn MaskFadeRowAlpha;
    MaskFadeRowThresholdFn MaskFadeRowColorThreshold;
    MaskFadeRowThresholdFn MaskFadeRowAllThreshold;
    MaskFadeRowThresholdFn MaskFadeRowAlphaThreshold;
    // Each masked-fade family builds its weight ramp through its own entry, so the
    // colour family's kernels can take a ramp in the form they read.
    BuildFadeRampFn BuildFadeRampColor;
    BuildFadeRampFn BuildFadeRampAll;
    BuildFadeRampFn BuildFadeRampAlpha;
    MaskColorRowFn MaskColorRow;
    MaskColorRowFn MaskColorRowKeepAlpha;
    MaskColorRowOpacityFn MaskColorRowOpacity;
    MaskColorRowOpacityFn MaskColorRowOpacityKeepAlpha;
    MaskColorRowFn MaskColorRowAlpha;
    MaskColorRowOpacityFn MaskColorRowAlphaOpacity;
    MaskColorRowFn MaskColorRowPremul;
    MaskColorRowOpacityFn MaskColorRowPremulOpacity;
    MaskColorRowFn MaskColorRow64;
    MaskColorRowFn MaskColorRow64KeepAlpha;
    MaskColorRowOpacityFn MaskColorRow64Opacity;
    MaskColorRowOpacityFn MaskColorRow64OpacityKeepAlpha;
    MaskColorRowFn MaskColorRow64Alpha;
    MaskColorRowOpacityFn MaskColorRow64AlphaOpacity;
    MaskColorRowFn MaskColorRow64Premul;
    MaskColorRowOpacityFn MaskColorRow64PremulOpacity;
    ColorFillRowFn TintRow;
    ColorFillRowFn ColorFillRowAlpha;
    ColorFillRowFn ColorFillRowPremul;
    FadeAlphaRowFn FadeAlphaRow;
    MaskEraseAlphaRowFn MaskEraseAlphaRow;
    MaskEraseAlphaRowOpacityFn MaskEraseAlphaRowOpacity;
    MaskEraseAlphaRowFn MaskEraseAlphaRow64;
    MaskEraseAlphaRowOpacityFn MaskEraseAlphaRow64Opacity;

    // ---- Decoders, InstallDecodeKernelsC.
    ReconstructRowFn ReconstructRow;
    ReconstructRowBlocksFn ReconstructRowBlocks;
    RiceRunDecodeWordsFn RiceRunDecodeWords;
    RiceRunDecodePlaneFn RiceRunDecodePlane;
    LzssDecodeRingFn LzssDecodeRing;

    // ---- Fills, copies and conversions, InstallFillKernelsC.
    FillRowFn FillRow;
    FillRowFn FillRowLarge;
    FillRowFn SetColorRow;
    FillRowFn SetAlphaRow;
    SetAlphaBytesRowFn SetAlphaBytesRow;
    FillRowFn ColorKeyRow;
    BlendRowFn CopyRow;
    BlendRowFn CopyRowOpaque;
    BlendRowFn UnpremultiplyCopyRow;
    SwapRowsFn SwapRows;
    SwapBytesFn SwapBytes;
    PixelRowFn ReverseRow;
    ByteRowFn ReverseBytes;
    PixelRowFn GreyRow;
    Grey8ToPixelRowFn Grey8ToPixelRow;
    PixelToGrey8RowFn PixelToGrey8Row;
    ByteToByteRowFn Pixel24ToGrey8Row;
    // Pixel24ToPixelRow2 holds the same kernel as Pixel24ToPixelRow.
    Pixel24ToPixelRowFn Pixel24ToPixelRow;
    Pixel24ToPixelRowFn Pixel24ToPixelRow2;
    Pixel555ToPixelRowFn Pixel555ToPixelRow;
    Pixel555ToGrey8RowFn Pixel555ToGrey8Row;
    IndexToByteRowFn Index1ToByteRow;
    ByteToByteRowFn Index1ToIndexRow;
    IndexToPixelRowFn Index1ToPixelRow;
    IndexToByteRowFn Index4ToByteRow;
    ByteToByteRowFn Index4ToIndexRow;
    IndexToPixelRowFn Index4ToPixelRow;
    IndexToByteRowFn Index8ToByteRow;
    IndexToPixelRowFn Index8ToPixelRow;
    PixelTo16DitherRowFn PixelTo565DitherRow;
    PixelTo16DitherRowFn PixelTo555DitherRow;
    PixelTo8DitherRowFn PixelToPalette676DitherRow;
    BuildToneTableFn BuildToneTable;
    ToneTableDoneFn ToneTableDone;
    ToneRowFn ToneRow;
    ToneRowFn ToneRowPremul;
    MaskLevelRowFn MaskLevelRow;
    MaskLevelRowFn MaskLevelAddRow;
    SpreadMaskDiscFn SpreadMaskDisc;
    DeltaDecodeRowFn DeltaDecodeRow3;
    DeltaDecodeRowFn DeltaDecodeRow4;
    Enlarge2xRowFn Enlarge2xRow;
    Enlarge2xRowFn Enlarge2xRowReversed;
    AverageRowsFn AverageRows;
};

constexpr size_t kPixelKernelSlotCount = 270;
static_assert(sizeof(PixelKernelTable) == kPixelKernelSlotCount * sizeof(void (*)()),
              "PixelKernelTable has one function pointer per kernel role");

// The process-wide table. Filled by InitPixelKernels (kernel_install.h); read-only
// afterwards, so any thread may read it without a lock.
extern PixelKernelTable g_PixelKernelTable;
inline const PixelKernelTable& GetPixelKernelTable() { return g_PixelKernelTable; }
