// Additive and byte-wise blend rows (ops 4-10). Every pixel follows the same rule
// wherever it lies in the row. Against the portable kernels: identical bytes,
// except that Multiply, MultiplyOpacity, Screen and ScreenOpacity compute the A
// byte by the colour rule with the source alpha (the portable kernels write a
// constant there).
#include "pixel/simd/simd_kernels.h"
#include "pixel/simd/simd_util.h"

using namespace simd;

namespace {

inline __m128i Ones() { return _mm_set1_epi32(-1); }
// Opacity as a 16-bit factor for the colour lanes, 0 in the A lanes.
inline __m128i ColourFactor(uint32_t o) {
    const int16_t v = static_cast<int16_t>(o & 0xFFFFu);
    return _mm_set_epi16(0, v, v, v, 0, v, v, v);
}
inline __m128i AllFactor(uint32_t o) { return _mm_set1_epi16(static_cast<int16_t>(o & 0xFFFFu)); }

// floor(x * y / 256) per byte, with y's A lane optionally replaced.
inline __m128i MulShift8(__m128i x, __m128i y) {
    return Pack(_mm_srli_epi16(_mm_mullo_epi16(Lo(x), Lo(y)), 8), _mm_srli_epi16(_mm_mullo_epi16(Hi(x), Hi(y)), 8));
}
// floor(v * f / 256) per byte, f a 16-bit lane factor.
inline __m128i ScaleBy(__m128i v, __m128i f) {
    return Pack(_mm_srli_epi16(_mm_mullo_epi16(Lo(v), f), 8), _mm_srli_epi16(_mm_mullo_epi16(Hi(v), f), 8));
}
// 255 - floor((255 - y) * o / 256) for the lanes where f = o (the byte stays
// 255 - 0 = 255 where f = 0, i.e. toward white).
inline __m128i TowardWhite(__m128i y, __m128i f) {
    const __m128i inv = _mm_xor_si128(y, Ones());
    return _mm_xor_si128(ScaleBy(inv, f), Ones());
}
// Multiply of two packed rows, the A lane of the product with factor 256 when
// keepA (so the A byte comes out as x).
inline __m128i Multiply(__m128i x, __m128i y, bool keepA) {
    const __m128i aLane = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    __m128i ylo = Lo(y), yhi = Hi(y);
    if (keepA) {
        const __m128i keep = ColourLanes16();
        ylo = _mm_or_si128(_mm_and_si128(ylo, keep), aLane);
        yhi = _mm_or_si128(_mm_and_si128(yhi, keep), aLane);
    }
    return Pack(_mm_srli_epi16(_mm_mullo_epi16(Lo(x), ylo), 8), _mm_srli_epi16(_mm_mullo_epi16(Hi(x), yhi), 8));
}
inline __m128i Screen(__m128i x, __m128i y) {
    return _mm_xor_si128(MulShift8(_mm_xor_si128(x, Ones()), _mm_xor_si128(y, Ones())), Ones());
}

}  // namespace

// ---- Add
void BlendRowAddMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); });
}
void BlendRowAddKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count,
                 [](__m128i d, __m128i s) { return _mm_adds_epu8(d, _mm_and_si128(s, ColourMask())); });
}
// Fills both Opacity slots: the A factor is 0, so the A byte stays the destination's.
void BlendRowAddOpacityMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = ColourFactor(opacity);
    PixelwiseRow(dst, src, count, [f](__m128i d, __m128i s) { return _mm_adds_epu8(d, ScaleBy(s, f)); });
}

// ---- LinearBurn: sat(x - (255 - y)).
void BlendRowLinearBurnMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return _mm_subs_epu8(d, _mm_xor_si128(s, Ones())); });
}
void BlendRowLinearBurnKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count,
                 [](__m128i d, __m128i s) { return _mm_subs_epu8(d, _mm_andnot_si128(s, ColourMask())); });
}
// Fills both Opacity slots: x - floor((255 - y) * o / 256), A factor 0.
void BlendRowLinearBurnOpacityMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = ColourFactor(opacity);
    PixelwiseRow(dst, src, count,
                 [f](__m128i d, __m128i s) { return _mm_subs_epu8(d, ScaleBy(_mm_xor_si128(s, Ones()), f)); });
}

// ---- Multiply: floor(x * y / 256); the plain forms multiply the A bytes too.
void BlendRowMultiplyMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return Multiply(d, s, false); });
}
void BlendRowMultiplyKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return Multiply(d, s, true); });
}
// The source moves toward white: 255 - floor((255 - y) * o / 256), A byte included.
void BlendRowMultiplyOpacityMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = AllFactor(opacity);
    PixelwiseRow(dst, src, count, [f](__m128i d, __m128i s) { return Multiply(d, TowardWhite(s, f), false); });
}
void BlendRowMultiplyOpacityKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = AllFactor(opacity);
    PixelwiseRow(dst, src, count, [f](__m128i d, __m128i s) { return Multiply(d, TowardWhite(s, f), true); });
}

// ---- Darken and Lighten
void BlendRowDarkenMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return _mm_min_epu8(d, s); });
}
void BlendRowDarkenKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) {
        return _mm_sub_epi8(d, _mm_and_si128(_mm_subs_epu8(d, s), ColourMask()));
    });
}
void BlendRowLightenMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return _mm_max_epu8(d, s); });
}
void BlendRowLightenKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) {
        return _mm_add_epi8(d, _mm_subs_epu8(_mm_and_si128(s, ColourMask()), d));
    });
}

// ---- Screen: 255 - floor((255 - x) * (255 - y) / 256); the plain forms treat the
// A bytes alike.
void BlendRowScreenMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return Screen(d, s); });
}
void BlendRowScreenKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow(dst, src, count, [](__m128i d, __m128i s) { return ColourAlpha(Screen(d, s), d); });
}
// The source moves toward black: floor(y * o / 256), A byte included.
void BlendRowScreenOpacityMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = AllFactor(opacity);
    PixelwiseRow(dst, src, count, [f](__m128i d, __m128i s) { return Screen(d, ScaleBy(s, f)); });
}
void BlendRowScreenOpacityKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i f = AllFactor(opacity);
    PixelwiseRow(dst, src, count, [f](__m128i d, __m128i s) { return ColourAlpha(Screen(d, ScaleBy(s, f)), d); });
}
