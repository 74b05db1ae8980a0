// Helpers shared by the processor-specific row kernels: 128-bit loads and stores
// of one, two or four pixels, widening to 16-bit lanes and the row drivers.
//
// The kernels keep the results of the two-pixel (64-bit) processing they stand
// for: a "pair" is always two neighbouring pixels handled together, and an xmm
// register holds two pairs side by side, each in its own 64-bit half, so every
// per-pair decision is taken per half. Only SSE2 integer instructions are used
// (always present on x86-64); no MMX register is touched, so no EMMS is needed
// before floating-point code runs again.
#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace simd {

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store2(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load1(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }
inline void Store1(uint32_t* p, __m128i v) { *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

inline __m128i Zero() { return _mm_setzero_si128(); }
// Bytes of pixels 0-1 (Lo) or 2-3 (Hi) as 16-bit lanes B, G, R, A, B, G, R, A.
inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline __m128i Pack(__m128i lo, __m128i hi) { return _mm_packus_epi16(lo, hi); }

// Per-pixel values (one per 32-bit lane, at most 0xFFFF) repeated over the four
// 16-bit lanes of each widened pixel.
inline void Spread(__m128i w32, __m128i& lo, __m128i& hi) {
    const __m128i w2 = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
    lo = _mm_unpacklo_epi32(w2, w2);
    hi = _mm_unpackhi_epi32(w2, w2);
}
// The alpha byte of every pixel, one per 32-bit lane.
inline __m128i Alpha32(__m128i v) { return _mm_srli_epi32(v, 24); }

inline __m128i AlphaMask() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
inline __m128i ColourMask() { return _mm_set1_epi32(0x00FFFFFF); }
// Lane mask clearing the A lane of widened pixels.
inline __m128i ColourLanes16() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }
// Bytes: colour of a, alpha of b.
inline __m128i ColourAlpha(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(a, ColourMask()), _mm_and_si128(b, AlphaMask()));
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// Mask of the pixels whose pair partner (the other pixel of the same 64-bit half)
// also has its lane mask set.
inline __m128i BothOfPair(__m128i m32) { return _mm_and_si128(m32, _mm_shuffle_epi32(m32, 0xB1)); }

// d + floor((s - d) * w / 256) on 16-bit lanes, w 0-256: (d * 256 + (s - d) * w)
// lies within 0..65280, so the wrapping 16-bit sum is exact.
inline __m128i Lerp256(__m128i d, __m128i s, __m128i w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(s, d), w)), 8);
}

inline void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// Applies a per-pixel register operation `op(d, s)` (any grouping gives the same
// bytes) to count pixels, four at a time, the rest one at a time. kPrefetch adds a
// prefetch hint for the source ahead (the extended-MMX forms).
template <bool kPrefetch = false, class Op>
inline void PixelwiseRow(uint32_t* dst, const uint32_t* src, int32_t count, Op op) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        if constexpr (kPrefetch) Prefetch(src + i + 8);
        Store4(dst + i, op(Load4(dst + i), Load4(src + i)));
    }
    for (; i < count; ++i) Store1(dst + i, op(Load1(dst + i), Load1(src + i)));
}

// The loop of the two-pixel kernels. A row of at most `smallMax` pixels is done
// pixel by pixel. Otherwise: with `align`, a destination address that is not a
// multiple of 8 has its first pixel done alone; then pairs while more than `keep`
// pixels remain; the rest alone. `pair(d, s)` handles one or two pairs (one per
// 64-bit half), `alone(i)` pixel i.
template <bool kPrefetch, class PairOp, class AloneOp>
inline void PairRow(uint32_t* dst, const uint32_t* src, int32_t count, int32_t smallMax, int32_t keep, bool align,
                    PairOp pair, AloneOp alone) {
    if (count <= 0) return;
    int32_t i = 0;
    if (count <= smallMax) {
        for (; i < count; ++i) alone(i);
        return;
    }
    if (align && (reinterpret_cast<uintptr_t>(dst) & 7u) != 0) {
        alone(0);
        i = 1;
    }
    for (; count - i > keep + 2; i += 4) {
        if constexpr (kPrefetch) Prefetch(src + i + 4);
        Store4(dst + i, pair(Load4(dst + i), Load4(src + i)));
    }
    for (; count - i > keep; i += 2) {
        if constexpr (kPrefetch) Prefetch(src + i + 4);
        Store2(dst + i, pair(Load2(dst + i), Load2(src + i)));
    }
    for (; i < count; ++i) alone(i);
}

}  // namespace simd
