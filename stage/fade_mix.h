// The blend of the fades: out = current + 2 * floor((old - current) * w / 65536) per
// channel, w the old picture's weight from 0 (current) to 0x7f80 (old exactly).
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fade {

inline uint8_t MixChannel(uint32_t oldC, uint32_t curC, int32_t w) {
    const int32_t diff = static_cast<int32_t>(oldC) - static_cast<int32_t>(curC);
    // floor((old - current) * w / 65536) as the arithmetic shift gives it.
    int32_t v = static_cast<int32_t>(curC) + 2 * ((diff * w) >> 16);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline uint32_t MixPixel(uint32_t o, uint32_t c, int32_t w) {
    if (w >= 0x7f80) return o;  // the full weight is the old scene itself
    if (w == 0) return c;
    return static_cast<uint32_t>(MixChannel(o & 0xff, c & 0xff, w)) |
           static_cast<uint32_t>(MixChannel((o >> 8) & 0xff, (c >> 8) & 0xff, w)) << 8 |
           static_cast<uint32_t>(MixChannel((o >> 16) & 0xff, (c >> 16) & 0xff, w)) << 16 |
           static_cast<uint32_t>(MixChannel(o >> 24, c >> 24, w)) << 24;
}

// One row of the blend: w(x) is the weight of pixel x. Two pixels per step with 16-bit
// packed arithmetic (the high half of the signed product is the floor of (d * w) / 65536),
// then the odd pixel alone. A pixel with the full weight is the old pixel itself.
template <class Weight>
void MixRow(uint32_t* d, const uint32_t* o, const uint32_t* c, int32_t n, Weight w) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(0x7f80);
    for (; x + 2 <= n; x += 2) {
        const int16_t w0 = static_cast<int16_t>(w(x)), w1 = static_cast<int16_t>(w(x + 1));
        const __m128i wv = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
        const __m128i ov = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + x)), zero);
        const __m128i cv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + x)), zero);
        const __m128i prod = _mm_mulhi_epi16(_mm_sub_epi16(ov, cv), wv);
        __m128i r = _mm_add_epi16(cv, _mm_add_epi16(prod, prod));
        const __m128i isFull = _mm_cmpeq_epi16(wv, full);
        r = _mm_or_si128(_mm_and_si128(isFull, ov), _mm_andnot_si128(isFull, r));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(r, r));
    }
#endif
    for (; x < n; ++x) d[x] = MixPixel(o[x], c[x], w(x));
}

}  // namespace fade
