// Row kernels of the sixteen layer modes (BlendOp 16-31), four variants each:
// per colour channel r = mode(s, d), then d + floor((r - d) * w / 256) with
// w = source alpha (or floor(alpha * opacity / 256)). The alpha byte becomes 0 in
// the plain and Opacity variants and is kept in the KeepAlpha variants. The two
// premultiplied modes scale the source by w and store the mode's result directly;
// DifferencePremul keeps the destination alpha in all four variants.
// Rows: (dst, src, count[, opacity]); count <= 0 writes nothing; dst may equal src.
#pragma once
#include <cstdint>

#define QLIB_DECLARE_LAYER_ROWS(Mode)                                                                       \
    void BlendRowLayer##Mode(uint32_t* dst, const uint32_t* src, int32_t count);                            \
    void BlendRowLayer##Mode##KeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);                 \
    void BlendRowLayer##Mode##Opacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity); \
    void BlendRowLayer##Mode##OpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);

QLIB_DECLARE_LAYER_ROWS(Normal)
QLIB_DECLARE_LAYER_ROWS(Add)
QLIB_DECLARE_LAYER_ROWS(LinearBurn)
QLIB_DECLARE_LAYER_ROWS(Multiply)
QLIB_DECLARE_LAYER_ROWS(Screen)
QLIB_DECLARE_LAYER_ROWS(Overlay)
QLIB_DECLARE_LAYER_ROWS(HardLight)
QLIB_DECLARE_LAYER_ROWS(SoftLight)
QLIB_DECLARE_LAYER_ROWS(ColorDodge)
QLIB_DECLARE_LAYER_ROWS(ColorDodgePremul)
QLIB_DECLARE_LAYER_ROWS(ColorBurn)
QLIB_DECLARE_LAYER_ROWS(Lighten)
QLIB_DECLARE_LAYER_ROWS(Darken)
QLIB_DECLARE_LAYER_ROWS(Difference)
QLIB_DECLARE_LAYER_ROWS(DifferencePremul)
QLIB_DECLARE_LAYER_ROWS(Exclusion)

#undef QLIB_DECLARE_LAYER_ROWS
