// Per-channel lookup on premultiplied pixels, the mask-weighted lerp rows and the
// 16-bit ramp builder that makes their weight table.
#include <cstring>

#include "pixel/lookup_tables.h"
#include "pixel/simd/simd_kernels.h"
#include "pixel/simd/simd_util.h"

using namespace simd;

// One pixel per step. a = 255: each colour byte through its table. A zero pixel
// stays. Otherwise per colour byte c: u = 255 when c > a, else
// min(255, floor(c * ReciprocalTable16[a] / 256)); c' = min(255,
// floor(T[u] * (a + (a >> 7)) / 256) + max(0, c - a)); A unchanged.
void ChannelLookupRowMmx(uint32_t* row, int32_t count, const uint8_t* tables) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        const uint32_t a = p >> 24;
        if (a == 255) {
            row[i] = (p & 0xFF000000u) | tables[p & 0xFF] |
                     (static_cast<uint32_t>(tables[256 + ((p >> 8) & 0xFF)]) << 8) |
                     (static_cast<uint32_t>(tables[512 + ((p >> 16) & 0xFF)]) << 16);
            continue;
        }
        if (p == 0) continue;
        const uint32_t r = ReciprocalTable16[a];
        const uint32_t wa = a + (a >> 7);
        uint32_t out = p & 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t c = (p >> (8 * ch)) & 0xFF;
            uint32_t u = 255;
            if (c <= a) {
                u = (c * r) >> 8;
                if (u > 255) u = 255;
            }
            const uint32_t excess = c > a ? c - a : 0;
            uint32_t v = ((tables[256 * ch + u] * wa) >> 8) + excess;
            if (v > 255) v = 255;
            out |= v << (8 * ch);
        }
        row[i] = out;
    }
}

namespace {

inline int16_t Weight(const uint32_t* weights, uint8_t m) {
    int16_t t;
    std::memcpy(&t, reinterpret_cast<const unsigned char*>(weights) + 2 * m, 2);
    return t;
}

// g + 2 * floor((f - g) * t / 65536) per byte, saturated; t per pixel in t32.
inline __m128i MaskLerp(__m128i F, __m128i G, __m128i t32) {
    __m128i tlo, thi;
    Spread(_mm_and_si128(t32, _mm_set1_epi32(0xFFFF)), tlo, thi);
    const __m128i glo = Lo(G), ghi = Hi(G);
    const __m128i hlo = _mm_mulhi_epi16(_mm_sub_epi16(Lo(F), glo), tlo);
    const __m128i hhi = _mm_mulhi_epi16(_mm_sub_epi16(Hi(F), ghi), thi);
    return Pack(_mm_add_epi16(glo, _mm_add_epi16(hlo, hlo)), _mm_add_epi16(ghi, _mm_add_epi16(hhi, hhi)));
}

template <bool kPrefetch>
void MaskLerpRowT(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask, const uint32_t* weights,
                  int32_t count) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        if constexpr (kPrefetch) {
            Prefetch(f + i + 4);
            Prefetch(g + i + 4);
        }
        const __m128i t = _mm_setr_epi32(Weight(weights, mask[i]), Weight(weights, mask[i + 1]),
                                         Weight(weights, mask[i + 2]), Weight(weights, mask[i + 3]));
        Store4(dst + i, MaskLerp(Load4(f + i), Load4(g + i), t));
    }
    for (; i < count; ++i)
        Store1(dst + i, MaskLerp(Load1(f + i), Load1(g + i), _mm_cvtsi32_si128(Weight(weights, mask[i]))));
}

// Pairs from the first pixel on; the cut-offs are tested per pair, on the second
// pixel's mask byte first. The odd last pixel always goes through the lerp.
template <bool kPrefetch>
void MaskLerpRowCutoffT(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask,
                        const uint32_t* weights, int32_t count, int32_t upper, int32_t lower) {
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        if constexpr (kPrefetch) Prefetch(mask + i + 4);
        const int32_t m1 = mask[i], m2 = mask[i + 1];
        if (m2 >= upper) {
            if (m1 >= upper) {
                Store2(dst + i, Load2(f + i));
                continue;
            }
        } else if (m2 < lower) {
            if (m1 < lower) {
                Store2(dst + i, Load2(g + i));
                continue;
            }
        }
        if constexpr (kPrefetch) {
            Prefetch(f + i + 4);
            Prefetch(g + i + 4);
        }
        const __m128i t = _mm_setr_epi32(Weight(weights, mask[i]), Weight(weights, mask[i + 1]), 0, 0);
        Store2(dst + i, MaskLerp(Load2(f + i), Load2(g + i), t));
    }
    if (i < count) Store1(dst + i, MaskLerp(Load1(f + i), Load1(g + i), _mm_cvtsi32_si128(Weight(weights, mask[i]))));
}

}  // namespace

void MaskLerpRowMmx(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask, const uint32_t* w,
                    int32_t count) {
    MaskLerpRowT<false>(dst, f, g, mask, w, count);
}
void MaskLerpRowMmxExt(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask, const uint32_t* w,
                       int32_t count) {
    MaskLerpRowT<true>(dst, f, g, mask, w, count);
}
void MaskLerpRowCutoffMmx(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask, const uint32_t* w,
                          int32_t count, int32_t upper, int32_t lower) {
    MaskLerpRowCutoffT<false>(dst, f, g, mask, w, count, upper, lower);
}
void MaskLerpRowCutoffMmxExt(uint32_t* dst, const uint32_t* f, const uint32_t* g, const uint8_t* mask,
                             const uint32_t* w, int32_t count, int32_t upper, int32_t lower) {
    MaskLerpRowCutoffT<true>(dst, f, g, mask, w, count, upper, lower);
}

// Entry i (signed comparisons, 64-bit so no edge or width overflows): 0 below
// edge - width, 32640 from edge + width on, otherwise q = trunc((i - (edge -
// width)) * 255 / width) and 0 for q < 0, else min(q, 255) * 128. With a width of
// 0 or less the middle band is empty.
void BuildFadeRamp16(uint32_t* ramp, int32_t edge, int32_t width) {
    uint16_t out[256];
    const int64_t lo = static_cast<int64_t>(edge) - width;
    const int64_t hi = static_cast<int64_t>(edge) + width;
    for (int64_t i = 0; i < 256; ++i) {
        int64_t v;
        if (i < lo) {
            v = 0;
        } else if (i >= hi) {
            v = 32640;
        } else {
            const int64_t q = (i - lo) * 255 / width;
            v = q < 0 ? 0 : (q > 255 ? 255 : q) * 128;
        }
        out[i] = static_cast<uint16_t>(v);
    }
    std::memcpy(ramp, out, sizeof(out));
}
