/*
 * Adds a weighted source row to a weighted destination row in place, four pixels at a time with
 * SSE2 where it is available. One index runs through both loops, so the scalar loop finishes the
 * last one to three pixels, or does the whole row without SSE2. One function uses a single pair of
 * factors for the row, the other looks a pair up by each pixel's alpha.
 */
#include "image/opaque_rows.h"

#include "image/opaque_blt.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
namespace {

// Unaligned access, because a row may start at any pixel and so at any multiple of 4 bytes.
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// min(255, hi(s * m) + hi(d * n)) per byte of four pixels; m and n hold the factors of
// the low two and the high two pixels in 16-bit lanes.
inline __m128i AddLanes(__m128i s4, __m128i d4, __m128i mLo, __m128i mHi, __m128i nLo, __m128i nHi) {
    // Bytes are widened to 16 bits, where the largest product, 255 * 255 = 65025, still fits
    // unsigned; hence the logical shift. A sum is at most 508, which the saturating pack caps: 200
    // and 100 with factors 255 give 199 + 99 = 298, stored as 255.
    const __m128i zero = _mm_setzero_si128();
    const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
    const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
    const __m128i lo =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sl, mLo), 8), _mm_srli_epi16(_mm_mullo_epi16(dl, nLo), 8));
    const __m128i hi =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sh, mHi), 8), _mm_srli_epi16(_mm_mullo_epi16(dh, nHi), 8));
    return _mm_packus_epi16(lo, hi);
}

}  // namespace
#endif

void AddOpaqueRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t dstMul, uint32_t srcMul) {
    int32_t i = 0;
    srcMul &= 0xFFFFFF;  // the alpha lane gets factor 0, so its result is 0
    dstMul &= 0xFFFFFF;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The low half is enough: the four pixels share one factor, so the same lanes serve both
    // halves in AddLanes.
    const __m128i m = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(srcMul)), zero);
    const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(dstMul)), zero);
    for (; i + 4 <= n; i += 4) Store(d + i, AddLanes(Load(s + i), Load(d + i), m, m, k, k));
#endif
    for (; i < n; ++i) d[i] = AddPixel(d[i], s[i], srcMul, dstMul);
}

void AddAlphaRow(uint32_t* d, const uint32_t* s, int32_t n, const uint32_t* srcFactors, const uint32_t* dstFactors) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i s4 = Load(s + i);
        // Lanes with source alpha 0 become all ones, the form the bitwise Select needs.
        const __m128i m0 = _mm_cmpeq_epi32(_mm_srli_epi32(s4, 24), zero);
        if (_mm_movemask_epi8(m0) == 0xFFFF) continue;
        const uint32_t a0 = s[i] >> 24, a1 = s[i + 1] >> 24, a2 = s[i + 2] >> 24, a3 = s[i + 3] >> 24;
        // _mm_set_epi32 takes the highest lane first, so a3 leads and a0 lands beside s[i].
        const __m128i t = _mm_set_epi32(int32_t(srcFactors[a3]), int32_t(srcFactors[a2]), int32_t(srcFactors[a1]),
                                        int32_t(srcFactors[a0]));
        const __m128i u = _mm_set_epi32(int32_t(dstFactors[a3]), int32_t(dstFactors[a2]), int32_t(dstFactors[a1]),
                                        int32_t(dstFactors[a0]));
        const __m128i d4 = Load(d + i);
        // The table entries must have a zero top byte, as AlphaWeightTables::Build leaves them; it
        // is what makes the result's alpha byte 0 here.
        const __m128i out = AddLanes(s4, d4, _mm_unpacklo_epi8(t, zero), _mm_unpackhi_epi8(t, zero),
                                     _mm_unpacklo_epi8(u, zero), _mm_unpackhi_epi8(u, zero));
        Store(d + i, Select(m0, d4, out));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t a = s[i] >> 24;
        if (a != 0) d[i] = AddPixel(d[i], s[i], srcFactors[a], dstFactors[a]);
    }
}
