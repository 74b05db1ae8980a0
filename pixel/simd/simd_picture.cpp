// SSE2 rows of the picture blits onto pictures without alpha; the tails go
// through the portable pixel forms, which give the same bytes.
#include <emmintrin.h>

#include "pixel/cpu_features.h"
#include "pixel/picture_rows.h"
#include "pixel/simd/install_simd.h"
#include "pixel/simd/simd_picture.h"

namespace {

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Per pixel: colour bytes hi(s * ws) + hi(d * wd), each weight given in the four
// 32-bit lanes (one per pixel); the alpha byte comes out 0.
inline __m128i WeightedSum(__m128i s4, __m128i d4, __m128i ws32, __m128i wd32) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ws16 = _mm_or_si128(ws32, _mm_slli_epi32(ws32, 16));
    const __m128i wd16 = _mm_or_si128(wd32, _mm_slli_epi32(wd32, 16));
    const __m128i wsl = _mm_unpacklo_epi32(ws16, ws16), wsh = _mm_unpackhi_epi32(ws16, ws16);
    const __m128i wdl = _mm_unpacklo_epi32(wd16, wd16), wdh = _mm_unpackhi_epi32(wd16, wd16);
    const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
    const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
    const __m128i lo =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sl, wsl), 8), _mm_srli_epi16(_mm_mullo_epi16(dl, wdl), 8));
    const __m128i hi =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sh, wsh), 8), _mm_srli_epi16(_mm_mullo_epi16(dh, wdh), 8));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace

void PictureAlphaToOpaqueRowSse2(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255), c256 = _mm_set1_epi32(256);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4) {
        const __m128i s4 = Load(s + i);
        const __m128i a = _mm_srli_epi32(s4, 24);
        const __m128i m0 = _mm_cmpeq_epi32(a, zero), m255 = _mm_cmpeq_epi32(a, full);
        if (_mm_movemask_epi8(m0) == 0xFFFF) continue;  // fully transparent: nothing to do
        const __m128i d4 = Load(d + i);
        __m128i out = WeightedSum(s4, d4, a, _mm_sub_epi32(c256, a));
        out = Select(m255, _mm_and_si128(s4, colour), out);
        Store(d + i, Select(m0, d4, out));
    }
    for (; i < n; ++i) d[i] = PictureAlphaToOpaquePixel(d[i], s[i]);
}

void PictureAlphaOpacityToOpaqueRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
    const __m128i o32 = _mm_set1_epi32(static_cast<int32_t>(o));
    for (; i + 4 <= n; i += 4) {
        const __m128i s4 = Load(s + i);
        const __m128i a = _mm_srli_epi32(s4, 24);
        const __m128i m0 = _mm_cmpeq_epi32(a, zero), m255 = _mm_cmpeq_epi32(a, full);
        if (_mm_movemask_epi8(m0) == 0xFFFF) continue;
        const __m128i d4 = Load(d + i);
        // t = hi(a * o), or o at a = 255 (a * o fits in the low 16 bits of each lane).
        const __m128i t = Select(m255, o32, _mm_srli_epi32(_mm_mullo_epi16(a, o32), 8));
        const __m128i out = WeightedSum(s4, d4, t, _mm_sub_epi32(full, t));
        Store(d + i, Select(m0, d4, out));
    }
    for (; i < n; ++i) d[i] = PictureAlphaOpacityToOpaquePixel(d[i], s[i], o);
}

void PictureOpacityToOpaqueRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(o * 128));
    for (; i + 4 <= n; i += 4) {
        const __m128i s4 = Load(s + i), d4 = Load(d + i);
        const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
        const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
        // d + 2 * high16((s - d) * o * 128), packed with unsigned saturation.
        const __m128i lo = _mm_add_epi16(dl, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(sl, dl), w), 1));
        const __m128i hi = _mm_add_epi16(dh, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(sh, dh), w), 1));
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) d[i] = PictureOpacityPixel(d[i], s[i], o);
}

void InstallSimdPictureKernels(PixelKernelTable& table, uint32_t word) {
    if ((word & CPUF_SSE2) == 0) return;
    const bool avx2 = (word & CPUF_AVX2) != 0;
    table.PictureAlphaToOpaque = avx2 ? PictureAlphaToOpaqueRowAvx2 : PictureAlphaToOpaqueRowSse2;
    table.PictureAlphaOpacityToOpaque = avx2 ? PictureAlphaOpacityToOpaqueRowAvx2 : PictureAlphaOpacityToOpaqueRowSse2;
    table.PictureOpacityToOpaque = avx2 ? PictureOpacityToOpaqueRowAvx2 : PictureOpacityToOpaqueRowSse2;
}
