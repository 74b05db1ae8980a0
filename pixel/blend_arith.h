// Row kernels of the arithmetic operations Add, LinearBurn, Multiply, ColorDodge,
// Darken, Lighten and Screen, four variants each. The source colour enters the
// formula directly (not weighted by its alpha); the opacity moves the source toward
// the operation's neutral colour, or mixes the result for Darken and Lighten.
// Rows: (dst, src, count[, opacity 1-254]); count <= 0 writes nothing; dst may
// equal src.
#pragma once
#include <cstdint>

#define QLIB_DECLARE_ARITH_ROWS(Op)                                                                  \
    void BlendRow##Op(uint32_t* dst, const uint32_t* src, int32_t count);                            \
    void BlendRow##Op##KeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);                 \
    void BlendRow##Op##Opacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity); \
    void BlendRow##Op##OpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity);

QLIB_DECLARE_ARITH_ROWS(Add)
QLIB_DECLARE_ARITH_ROWS(LinearBurn)
QLIB_DECLARE_ARITH_ROWS(Multiply)
QLIB_DECLARE_ARITH_ROWS(ColorDodge)
QLIB_DECLARE_ARITH_ROWS(Darken)
QLIB_DECLARE_ARITH_ROWS(Lighten)
QLIB_DECLARE_ARITH_ROWS(Screen)

#undef QLIB_DECLARE_ARITH_ROWS
