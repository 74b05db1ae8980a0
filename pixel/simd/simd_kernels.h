// Processor-specific row kernels of the blend families (x86 builds only). Each
// takes the arguments of the portable kernel of its PixelKernelTable slot; the
// suffix names the feature level it is installed for (Mmx: CPUF_MMX, MmxExt:
// CPUF_MMX and CPUF_MMXEXT). Where their bytes differ from the portable kernel's,
// the comment at the definition says how; several results depend on which pixels
// of the row are processed in pairs, i.e. on the row's length and alignment.
#pragma once
#include <cstdint>

#define QLIB_SIMD_ROW(Name) void Name(uint32_t* dst, const uint32_t* src, int32_t count);
#define QLIB_SIMD_ROW_O(Name) void Name(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);

// ---- Premultiplied-source blends (ops 11, 12)
QLIB_SIMD_ROW(BlendRowPremulMmx)
QLIB_SIMD_ROW(BlendRowPremulMmxExt)
QLIB_SIMD_ROW(BlendRowPremulKeepAlphaMmx)
QLIB_SIMD_ROW(BlendRowPremulKeepAlphaMmxExt)
QLIB_SIMD_ROW_O(BlendRowPremulOpacityMmx)
QLIB_SIMD_ROW_O(BlendRowPremulOpacityMmxExt)
QLIB_SIMD_ROW(BlendRowPremulToPremulMmx)
QLIB_SIMD_ROW(BlendRowPremulToPremulMmxExt)

// ---- Straight-alpha, copy and lerp blends (ops 2, 3, 0)
QLIB_SIMD_ROW(BlendRowAlphaMmx)
QLIB_SIMD_ROW(BlendRowAlphaMmxExt)
QLIB_SIMD_ROW_O(BlendRowAlphaOpacityMmx)
QLIB_SIMD_ROW_O(BlendRowAlphaOpacityMmxExt)
QLIB_SIMD_ROW(BlendRowAlphaKeepAlphaMmx)
QLIB_SIMD_ROW(BlendRowAlphaKeepAlphaMmxExt)
QLIB_SIMD_ROW(BlendRowAlphaToAlphaMmx)
QLIB_SIMD_ROW(BlendRowAlphaToAlphaMmxExt)
QLIB_SIMD_ROW_O(BlendRowCopyOpacityMmx)
QLIB_SIMD_ROW_O(BlendRowCopyOpacityMmxExt)
// Slot CrossFadeRowColor: out = L(first, second, t) on all four bytes.
void LerpRowMmx(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t t);
void LerpRowMmxExt(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t t);

// ---- Additive and byte-wise blends (ops 4-10)
QLIB_SIMD_ROW(BlendRowAddMmx)
QLIB_SIMD_ROW(BlendRowAddKeepAlphaMmx)
QLIB_SIMD_ROW_O(BlendRowAddOpacityMmx)
QLIB_SIMD_ROW(BlendRowLinearBurnMmx)
QLIB_SIMD_ROW(BlendRowLinearBurnKeepAlphaMmx)
QLIB_SIMD_ROW_O(BlendRowLinearBurnOpacityMmx)
QLIB_SIMD_ROW(BlendRowMultiplyMmx)
QLIB_SIMD_ROW(BlendRowMultiplyKeepAlphaMmx)
QLIB_SIMD_ROW_O(BlendRowMultiplyOpacityMmx)
QLIB_SIMD_ROW_O(BlendRowMultiplyOpacityKeepAlphaMmx)
QLIB_SIMD_ROW(BlendRowDarkenMmx)
QLIB_SIMD_ROW(BlendRowDarkenKeepAlphaMmx)
QLIB_SIMD_ROW(BlendRowLightenMmx)
QLIB_SIMD_ROW(BlendRowLightenKeepAlphaMmx)
QLIB_SIMD_ROW(BlendRowScreenMmx)
QLIB_SIMD_ROW(BlendRowScreenKeepAlphaMmx)
QLIB_SIMD_ROW_O(BlendRowScreenOpacityMmx)
QLIB_SIMD_ROW_O(BlendRowScreenOpacityKeepAlphaMmx)

// ---- Layer modes (ops 16-31), four variants each
#define QLIB_SIMD_LAYER(Mode)                        \
    QLIB_SIMD_ROW(BlendRowLayer##Mode##Mmx)          \
    QLIB_SIMD_ROW(BlendRowLayer##Mode##KeepAlphaMmx) \
    QLIB_SIMD_ROW_O(BlendRowLayer##Mode##OpacityMmx) \
    QLIB_SIMD_ROW_O(BlendRowLayer##Mode##OpacityKeepAlphaMmx)
QLIB_SIMD_LAYER(Normal)
QLIB_SIMD_LAYER(Add)
QLIB_SIMD_LAYER(LinearBurn)
QLIB_SIMD_LAYER(Multiply)
QLIB_SIMD_LAYER(Screen)
QLIB_SIMD_LAYER(Overlay)
QLIB_SIMD_LAYER(HardLight)
QLIB_SIMD_LAYER(SoftLight)
QLIB_SIMD_LAYER(ColorDodge)
QLIB_SIMD_LAYER(ColorDodgePremul)
QLIB_SIMD_LAYER(ColorBurn)
QLIB_SIMD_LAYER(Lighten)
QLIB_SIMD_LAYER(Darken)
QLIB_SIMD_LAYER(Difference)
QLIB_SIMD_LAYER(DifferencePremul)
QLIB_SIMD_LAYER(Exclusion)
#undef QLIB_SIMD_LAYER

#undef QLIB_SIMD_ROW
#undef QLIB_SIMD_ROW_O

// ---- Per-channel lookup on premultiplied pixels (slot ToneRowPremul); tables:
// 256 bytes each for B, G, R.
void ChannelLookupRowMmx(uint32_t* row, int32_t count, const uint8_t* tables);

// ---- Mask-weighted lerp (slots MaskFadeRowColor, MaskFadeRowColorThreshold) and
// the ramp builder of their weight table (slot BuildFadeRampColor). The weight
// table is 256 signed 16-bit weights of the first source in units of 1/32768,
// passed through the slots' uint32_t pointer.
void MaskLerpRowMmx(uint32_t* dst, const uint32_t* first, const uint32_t* second, const uint8_t* mask,
                    const uint32_t* weights, int32_t count);
void MaskLerpRowMmxExt(uint32_t* dst, const uint32_t* first, const uint32_t* second, const uint8_t* mask,
                       const uint32_t* weights, int32_t count);
void MaskLerpRowCutoffMmx(uint32_t* dst, const uint32_t* first, const uint32_t* second, const uint8_t* mask,
                          const uint32_t* weights, int32_t count, int32_t upper, int32_t lower);
void MaskLerpRowCutoffMmxExt(uint32_t* dst, const uint32_t* first, const uint32_t* second, const uint8_t* mask,
                             const uint32_t* weights, int32_t count, int32_t upper, int32_t lower);
// Writes 256 uint16_t entries into the buffer: 0 below edge - width, rising to
// 32640 at edge and staying there.
void BuildFadeRamp16(uint32_t* ramp, int32_t edge, int32_t width);
