// Premultiplied-source, straight-alpha, copy and lerp rows. The MmxExt forms give
// the bytes of the Mmx forms and add prefetch hints only.
//
// Byte lerp used throughout: L(d, s, w) = d + floor((s - d) * w / 256).
#include "pixel/blend_pixel.h"
#include "pixel/lookup_tables.h"
#include "pixel/simd/simd_kernels.h"
#include "pixel/simd/simd_util.h"

using namespace simd;

namespace {

inline __m128i IsOpaque(__m128i S) { return _mm_cmpeq_epi32(Alpha32(S), _mm_set1_epi32(255)); }

// ---- Premultiplied source: min(255, s + d - floor(d * sA / 256)) on all four bytes.
inline __m128i PremulRule(__m128i D, __m128i S) {
    __m128i alo, ahi;
    Spread(Alpha32(S), alo, ahi);
    const __m128i dlo = Lo(D), dhi = Hi(D);
    const __m128i tlo = _mm_sub_epi16(dlo, _mm_srli_epi16(_mm_mullo_epi16(dlo, alo), 8));
    const __m128i thi = _mm_sub_epi16(dhi, _mm_srli_epi16(_mm_mullo_epi16(dhi, ahi), 8));
    return _mm_adds_epu8(S, Pack(tlo, thi));
}
// Pairs whose two source alphas are 255 are copied from the source. (A pair of
// zero sources is left alone, which the rule gives as well.)
inline __m128i PremulPair(__m128i D, __m128i S) { return Select(BothOfPair(IsOpaque(S)), S, PremulRule(D, S)); }

// BlendRowPremul and BlendRowPremulToPremul: alignment pixel, pairs while more
// than two remain, the last one or two alone; only pairs take the opaque copy.
// Portable: colour min(255, s + floor(d * (255 - sA) / 256)), A = sA.
template <bool kPrefetch>
void PremulRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    PairRow<kPrefetch>(dst, src, count, 2, 2, true, PremulPair,
                       [dst, src](int32_t i) { Store1(dst + i, PremulRule(Load1(dst + i), Load1(src + i))); });
}

// B, G, R as PremulRule, A kept; every pixel alike.
template <bool kPrefetch>
void PremulKeepAlphaRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow<kPrefetch>(dst, src, count, [](__m128i D, __m128i S) { return ColourAlpha(PremulRule(D, S), D); });
}

// The source faded first: s' = floor(s * w / 256), w = o + (o >> 7), all four
// bytes; then PremulRule. Portable: o not widened, colour as for BlendRowPremul,
// A = s'A.
template <bool kPrefetch>
void PremulOpacityRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const uint32_t o = opacity & 0xFFFFu;
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(o + (o >> 7)));
    PixelwiseRow<kPrefetch>(dst, src, count, [w](__m128i D, __m128i S) {
        const __m128i s2 =
            Pack(_mm_srli_epi16(_mm_mullo_epi16(Lo(S), w), 8), _mm_srli_epi16(_mm_mullo_epi16(Hi(S), w), 8));
        return PremulRule(D, s2);
    });
}

// ---- Straight alpha
inline __m128i LerpBytes(__m128i D, __m128i S, __m128i wlo, __m128i whi) {
    return Pack(Lerp256(Lo(D), Lo(S), wlo), Lerp256(Hi(D), Hi(S), whi));
}
inline __m128i LerpBytesW32(__m128i D, __m128i S, __m128i w32) {
    __m128i wlo, whi;
    Spread(w32, wlo, whi);
    return LerpBytes(D, S, wlo, whi);
}
// The source alpha spread over the lanes of its widened pixel.
inline __m128i AlphaLanes(__m128i widened) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(widened, 0xFF), 0xFF); }
inline __m128i AlphaRule(__m128i D, __m128i S) {
    const __m128i slo = Lo(S), shi = Hi(S);
    return Pack(Lerp256(Lo(D), slo, AlphaLanes(slo)), Lerp256(Hi(D), shi, AlphaLanes(shi)));
}

// All four bytes L(d, s, sA). Pairs: both opaque are copied, otherwise the rule
// (an opaque pixel next to a non-opaque one included). Alone: an opaque source is
// copied. Rows of at most four pixels go pixel by pixel; alignment pixel, pairs
// while more than four remain. Portable: B, G, R by the rule for every pixel, A 0.
template <bool kPrefetch>
void AlphaRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    PairRow<kPrefetch>(
        dst, src, count, 4, 4, true,
        [](__m128i D, __m128i S) {
            const __m128i opaque = IsOpaque(S);
            if (_mm_movemask_epi8(opaque) == 0xFFFF) return S;  // two opaque pairs: both copied
            return Select(BothOfPair(opaque), S, AlphaRule(D, S));
        },
        [dst, src](int32_t i) {
            const uint32_t s = src[i];
            dst[i] = (s >> 24) == 255
                         ? s
                         : static_cast<uint32_t>(_mm_cvtsi128_si32(AlphaRule(Load1(dst + i), Load1(src + i))));
        });
}

// All four bytes L(d, s, w). Pairs: w = floor(sA * o / 256). Alone:
// w = floor(P * o / 2^32), P the whole source pixel, which is that or one more.
// Portable: w = floor(sA * o / 256) everywhere, A 0.
template <bool kPrefetch>
void AlphaOpacityRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const uint32_t o = opacity & 0xFFFFu;
    const __m128i o32 = _mm_set1_epi32(static_cast<int>(o));
    PairRow<kPrefetch>(
        dst, src, count, 2, 2, true,
        [o32](__m128i D, __m128i S) { return LerpBytesW32(D, S, _mm_srli_epi32(_mm_mullo_epi16(Alpha32(S), o32), 8)); },
        [dst, src, o](int32_t i) {
            const uint32_t w = static_cast<uint32_t>((static_cast<uint64_t>(src[i]) * o) >> 32);
            const __m128i wv = _mm_set1_epi16(static_cast<int16_t>(w));
            Store1(dst + i, LerpBytes(Load1(dst + i), Load1(src + i), wv, wv));
        });
}

// B, G, R L(d, s, sA), A kept; one pixel at a time in any order gives these bytes.
template <bool kPrefetch>
void AlphaKeepAlphaRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    PixelwiseRow<kPrefetch>(dst, src, count, [](__m128i D, __m128i S) { return ColourAlpha(AlphaRule(D, S), D); });
}

// B, G, R L(d, s, W), W = OverWeightTable[sA * 256 + dA]. A: in pairs
// 255 - floor((255 - sA) * (255 - dA) / 256); alone OverAlphaTable[sA * 256 + dA].
// Pairs from the first pixel on, the odd last one alone. Pairs of two opaque
// sources are copied, pairs of two transparent sources leave the destination.
// Portable: the table A for every pixel, no shortcuts. The table lookups make
// this a scalar loop; the colour lerp works on two channels per word.
template <bool kPair>
inline uint32_t AlphaToAlphaPixel(uint32_t d, uint32_t s) {
    const uint32_t sa = s >> 24, da = d >> 24, i = (sa << 8) | da;
    const uint32_t a = kPair ? 255u - (((255u - sa) * (255u - da)) >> 8) : OverAlphaTable[i];
    return pixel_ops::PixelLerpColour(d, s, OverWeightTable[i]) | (a << 24);
}
template <bool kPrefetch>
void AlphaToAlphaRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        if constexpr (kPrefetch) {
            Prefetch(src + i + 4);
            Prefetch(dst + i + 4);
        }
        const uint32_t s0 = src[i], s1 = src[i + 1];
        const uint32_t a0 = s0 >> 24, a1 = s1 >> 24;
        if ((a0 & a1) == 255) {
            dst[i] = s0;
            dst[i + 1] = s1;
        } else if ((a0 | a1) != 0) {
            const uint32_t d0 = dst[i], d1 = dst[i + 1];
            dst[i] = AlphaToAlphaPixel<true>(d0, s0);
            dst[i + 1] = AlphaToAlphaPixel<true>(d1, s1);
        }
    }
    if (i < count) dst[i] = AlphaToAlphaPixel<false>(dst[i], src[i]);
}

// All four bytes L(d, s, o). Portable: A 0.
template <bool kPrefetch>
void CopyOpacityRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(opacity & 0xFFFFu));
    PixelwiseRow<kPrefetch>(dst, src, count, [w](__m128i D, __m128i S) { return LerpBytes(D, S, w, w); });
}

// All four bytes L(first, second, t). Portable: A 0.
template <bool kPrefetch>
void LerpRow(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t t) {
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        if constexpr (kPrefetch) {
            Prefetch(first + i + 8);
            Prefetch(second + i + 8);
        }
        Store4(out + i, LerpBytes(Load4(first + i), Load4(second + i), w, w));
    }
    for (; i < count; ++i) Store1(out + i, LerpBytes(Load1(first + i), Load1(second + i), w, w));
}

}  // namespace

void BlendRowPremulMmx(uint32_t* d, const uint32_t* s, int32_t n) { PremulRow<false>(d, s, n); }
void BlendRowPremulMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { PremulRow<true>(d, s, n); }
void BlendRowPremulToPremulMmx(uint32_t* d, const uint32_t* s, int32_t n) { PremulRow<false>(d, s, n); }
void BlendRowPremulToPremulMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { PremulRow<true>(d, s, n); }
void BlendRowPremulKeepAlphaMmx(uint32_t* d, const uint32_t* s, int32_t n) { PremulKeepAlphaRow<false>(d, s, n); }
void BlendRowPremulKeepAlphaMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { PremulKeepAlphaRow<true>(d, s, n); }
void BlendRowPremulOpacityMmx(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    PremulOpacityRow<false>(d, s, n, o);
}
void BlendRowPremulOpacityMmxExt(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    PremulOpacityRow<true>(d, s, n, o);
}
void BlendRowAlphaMmx(uint32_t* d, const uint32_t* s, int32_t n) { AlphaRow<false>(d, s, n); }
void BlendRowAlphaMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { AlphaRow<true>(d, s, n); }
void BlendRowAlphaOpacityMmx(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    AlphaOpacityRow<false>(d, s, n, o);
}
void BlendRowAlphaOpacityMmxExt(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    AlphaOpacityRow<true>(d, s, n, o);
}
void BlendRowAlphaKeepAlphaMmx(uint32_t* d, const uint32_t* s, int32_t n) { AlphaKeepAlphaRow<false>(d, s, n); }
void BlendRowAlphaKeepAlphaMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { AlphaKeepAlphaRow<true>(d, s, n); }
void BlendRowAlphaToAlphaMmx(uint32_t* d, const uint32_t* s, int32_t n) { AlphaToAlphaRow<false>(d, s, n); }
void BlendRowAlphaToAlphaMmxExt(uint32_t* d, const uint32_t* s, int32_t n) { AlphaToAlphaRow<true>(d, s, n); }
void BlendRowCopyOpacityMmx(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    CopyOpacityRow<false>(d, s, n, o);
}
void BlendRowCopyOpacityMmxExt(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    CopyOpacityRow<true>(d, s, n, o);
}
void LerpRowMmx(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    if (n > 0) LerpRow<false>(out, a, b, n, t);
}
void LerpRowMmxExt(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t) {
    if (n > 0) LerpRow<true>(out, a, b, n, t);
}
