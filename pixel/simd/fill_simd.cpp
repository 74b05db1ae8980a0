// Colour fills in MMX and SSE: plain fills in 64-byte lines, the colour-only
// fill, the tint, the straight-alpha and premultiplied fills with an opacity and
// the three 65-level mask fills.
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "pixel/lookup_tables.h"
#include "pixel/simd/mmx_moves.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

using namespace mmx_moves;

namespace {

inline bool LineAligned(const uint32_t* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

// Single pixels up to a 64-byte boundary, whole lines of sixteen pixels while
// sixteen remain, then single pixels. Line(p) writes sixteen pixels at p.
template <typename Single, typename Line>
inline void LineLoop(uint32_t* dst, int32_t count, Single single, Line line) {
    int32_t i = 0;
    while (i < count && !LineAligned(dst + i)) single(dst + i++);
    for (; count - i >= 16; i += 16) line(dst + i);
    while (i < count) single(dst + i++);
}

inline __m64 Pair(uint32_t v) { return _mm_set_pi32(static_cast<int>(v), static_cast<int>(v)); }

// The SSE plain fill: lines of four 16-byte stores, non-temporal when Streaming.
template <bool Streaming>
void FillRowSseLines(uint32_t* dst, int32_t count, uint32_t colour) {
    if (count <= 0) return;
    float f;
    std::memcpy(&f, &colour, 4);
    const __m128 c = _mm_set1_ps(f);
    LineLoop(
        dst, count, [colour](uint32_t* p) { *p = colour; },
        [c](uint32_t* p) {
            float* q = reinterpret_cast<float*>(p);
            for (int k = 0; k < 16; k += 4) {
                if constexpr (Streaming)
                    _mm_stream_ps(q + k, c);
                else
                    _mm_store_ps(q + k, c);
            }
        });
}

}  // namespace

void FillRowMmx(uint32_t* dst, int32_t count, uint32_t colour) {
    if (count <= 0) return;
    const __m64 c = Pair(colour);
    LineLoop(
        dst, count, [colour](uint32_t* p) { *p = colour; },
        [c](uint32_t* p) {
            for (int k = 0; k < 8; ++k) Store64(p + 2 * k, c);
        });
    _mm_empty();
}

// Four pixels a store, wherever the row starts: on a row already in the cache
// this outruns the line-aligned loop (no single-pixel head).
void FillRowSse(uint32_t* dst, int32_t count, uint32_t colour) {
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c);
    for (; i < count; ++i) dst[i] = colour;
}

void FillRowStreamingSse(uint32_t* dst, int32_t count, uint32_t colour) {
    if (count <= 0) return;
    FillRowSseLines<true>(dst, count, colour);
    // Non-temporal stores are weakly ordered: fence them so another thread that
    // is told the fill is done sees the pixels.
    _mm_sfence();
}

// The lines are done in 128-bit SSE2 registers (four pixels each), the same bytes
// as the 8-byte pairs.
void FillRowColourMmx(uint32_t* dst, int32_t count, uint32_t colour) {
    if (count <= 0) return;
    const uint32_t c = colour & 0x00FFFFFFu;
    const __m128i cc = _mm_set1_epi32(static_cast<int>(c));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    LineLoop(
        dst, count, [c](uint32_t* p) { *p = (*p & 0xFF000000u) | c; },
        [cc, keep](uint32_t* p) {
            __m128i* q = reinterpret_cast<__m128i*>(p);
            for (int k = 0; k < 4; ++k)
                _mm_store_si128(q + k, _mm_or_si128(_mm_and_si128(_mm_load_si128(q + k), keep), cc));
        });
}

namespace {

// Two pixels widened to 16-bit lanes (low and high pixel).
inline __m64 WidenLo(__m64 v) { return _mm_unpacklo_pi8(v, _mm_setzero_si64()); }
inline __m64 WidenHi(__m64 v) { return _mm_unpackhi_pi8(v, _mm_setzero_si64()); }
inline __m64 Lanes(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return _mm_set_pi16(static_cast<short>(a), static_cast<short>(r), static_cast<short>(g), static_cast<short>(b));
}

// Pixels one alone up to an 8-byte address, then pairs while more than two remain,
// then single pixels.
template <typename One, typename Two>
inline void AlignedPairLoop(uint32_t* dst, int32_t count, One one, Two two) {
    int32_t i = 0;
    if (count > 0 && (reinterpret_cast<uintptr_t>(dst) & 7) != 0) one(dst + i++);
    for (; count - i > 2; i += 2) two(dst + i);
    for (; i < count; ++i) one(dst + i);
}

}  // namespace

void FillRowColourOpacityMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    if (count <= 0) return;
    const uint32_t o = static_cast<uint32_t>(opacity);
    const __m64 co = _mm_mullo_pi16(Lanes(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 0),
                                    _mm_set1_pi16(static_cast<short>(o)));
    const __m64 inv = _mm_set1_pi16(static_cast<short>(255 - o));
    const __m64 keepA = Pair(0xFF000000u), keepC = Pair(0x00FFFFFFu);
    auto blend = [&](__m64 lanes) { return _mm_srli_pi16(_mm_add_pi16(_mm_mullo_pi16(lanes, inv), co), 8); };
    auto one = [&](uint32_t* p) {
        const __m64 d = Load32(p);
        const __m64 v = _mm_packs_pu16(blend(WidenLo(d)), _mm_setzero_si64());
        Store32(p, _mm_or_si64(_mm_and_si64(d, keepA), _mm_and_si64(v, keepC)));
    };
    auto two = [&](uint32_t* p) {
        const __m64 d = Load64(p);
        const __m64 v = _mm_packs_pu16(blend(WidenLo(d)), blend(WidenHi(d)));
        Store64(p, _mm_or_si64(_mm_and_si64(d, keepA), _mm_and_si64(v, keepC)));
    };
    AlignedPairLoop(dst, count, one, two);
    _mm_empty();
}

void FillRowBlendMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    if (count <= 0) return;
    const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
    const uint8_t* weights = OverWeightTable + o * 256;
    const uint8_t* alphas = OverAlphaTable + o * 256;
    const __m64 c = Lanes(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 0);
    // ((d << 8) + (c - d) * w) >> 8 per colour lane; the A lane is replaced.
    auto lanes = [&](__m64 d, uint32_t da) {
        const __m64 w = _mm_set1_pi16(static_cast<short>(weights[da]));
        const __m64 v = _mm_add_pi16(_mm_slli_pi16(d, 8), _mm_mullo_pi16(_mm_sub_pi16(c, d), w));
        return _mm_or_si64(_mm_and_si64(_mm_srli_pi16(v, 8), _mm_set_pi16(0, -1, -1, -1)),
                           _mm_set_pi16(static_cast<short>(alphas[da]), 0, 0, 0));
    };
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        const __m64 d = Load64(dst + i);
        Store64(dst + i, _mm_packs_pu16(lanes(WidenLo(d), dst[i] >> 24), lanes(WidenHi(d), dst[i + 1] >> 24)));
    }
    for (; i < count; ++i)
        Store32(dst + i, _mm_packs_pu16(lanes(WidenLo(Load32(dst + i)), dst[i] >> 24), _mm_setzero_si64()));
    _mm_empty();
}

void FillRowBlendPremulMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    if (count <= 0) return;
    const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
    const uint32_t ow = o + (o >> 7);
    const __m64 p =
        Lanes(((colour & 0xFF) * ow) >> 8, (((colour >> 8) & 0xFF) * ow) >> 8, (((colour >> 16) & 0xFF) * ow) >> 8, ow);
    const __m64 w = _mm_set1_pi16(static_cast<short>(ow));
    auto blend = [&](__m64 d) { return _mm_add_pi16(_mm_sub_pi16(d, _mm_srli_pi16(_mm_mullo_pi16(d, w), 8)), p); };
    auto one = [&](uint32_t* q) { Store32(q, _mm_packs_pu16(blend(WidenLo(Load32(q))), _mm_setzero_si64())); };
    auto two = [&](uint32_t* q) {
        const __m64 d = Load64(q);
        Store64(q, _mm_packs_pu16(blend(WidenLo(d)), blend(WidenHi(d))));
    };
    AlignedPairLoop(dst, count, one, two);
    _mm_empty();
}

// ---- 65-level mask fills ------------------------------------------------------

namespace {

enum class MaskKind { Plain, ToAlpha, ToPremul };

inline uint32_t Level(uint8_t m) { return m > 64 ? 64u : m; }

template <MaskKind Kind>
inline __m64 MaskLanes(__m64 d, uint32_t da, uint32_t m, __m64 c) {
    if constexpr (Kind == MaskKind::Plain) {
        // d + ((c - d) * m >> 6), arithmetic shift; every byte, A too.
        const __m64 diff = _mm_mullo_pi16(_mm_sub_pi16(c, d), _mm_set1_pi16(static_cast<short>(m)));
        return _mm_add_pi16(d, _mm_srai_pi16(diff, 6));
    } else if constexpr (Kind == MaskKind::ToAlpha) {
        const uint32_t idx = m * 256 + da;
        const __m64 w = _mm_set1_pi16(OverWeightTable65[idx]);
        const __m64 v = _mm_add_pi16(_mm_slli_pi16(d, 8), _mm_mullo_pi16(_mm_sub_pi16(c, d), w));
        return _mm_or_si64(_mm_and_si64(_mm_srli_pi16(v, 8), _mm_set_pi16(0, -1, -1, -1)),
                           _mm_set_pi16(static_cast<short>(OverAlphaTable65[idx]), 0, 0, 0));
    } else {
        // c has the A lane at 256: (c * m) >> 6 gives c m >> 6 and 4 m at once.
        const __m64 mm = _mm_set1_pi16(static_cast<short>(m));
        const __m64 dm = _mm_srli_pi16(_mm_mullo_pi16(d, mm), 6);
        const __m64 cm = _mm_srli_pi16(_mm_mullo_pi16(c, mm), 6);
        return _mm_add_pi16(_mm_sub_pi16(d, dm), cm);
    }
}

// Plain and ToPremul: four pixels at a time in 128-bit SSE2 registers. Their
// rules leave a pixel of level 0 unchanged, so the pair shortcut of the 64-bit
// form has no visible effect and is not needed here.
template <MaskKind Kind, bool Pf>
int32_t MaskFillWide(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour) {
    const uint32_t ca = Kind == MaskKind::ToPremul ? 256u : colour >> 24;
    const __m128i c = _mm_set_epi16(static_cast<short>(ca), static_cast<short>((colour >> 16) & 0xFF),
                                    static_cast<short>((colour >> 8) & 0xFF), static_cast<short>(colour & 0xFF),
                                    static_cast<short>(ca), static_cast<short>((colour >> 16) & 0xFF),
                                    static_cast<short>((colour >> 8) & 0xFF), static_cast<short>(colour & 0xFF));
    const __m128i z = _mm_setzero_si128(), cap = _mm_set1_epi16(64);
    auto lanes = [&](__m128i d, __m128i m) {
        if constexpr (Kind == MaskKind::Plain)
            return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c, d), m), 6));
        const __m128i dm = _mm_srli_epi16(_mm_mullo_epi16(d, m), 6);
        return _mm_add_epi16(_mm_sub_epi16(d, dm), _mm_srli_epi16(_mm_mullo_epi16(c, m), 6));
    };
    int32_t i = 0;
    for (; count - i >= 4; i += 4) {
        Prefetch<Pf>(mask + i + 8);
        uint32_t m4;
        std::memcpy(&m4, mask + i, 4);
        // Levels as 16-bit lanes (capped at 64), each spread over its pixel's four lanes.
        const __m128i m16 = _mm_min_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), z), cap);
        const __m128i m01 = _mm_unpacklo_epi16(m16, m16);  // m0 m0 m1 m1 m2 m2 m3 m3
        const __m128i mlo = _mm_unpacklo_epi32(m01, m01);  // m0 x4, m1 x4
        const __m128i mhi = _mm_unpackhi_epi32(m01, m01);  // m2 x4, m3 x4
        __m128i* q = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(q);
        _mm_storeu_si128(q, _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, z), mlo), lanes(_mm_unpackhi_epi8(d, z), mhi)));
    }
    return i;
}

template <MaskKind Kind, bool Pf>
void MaskFill(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour) {
    if (count <= 0) return;
    if constexpr (Kind != MaskKind::ToAlpha) {
        const int32_t done = MaskFillWide<Kind, Pf>(dst, mask, count, colour);
        dst += done;
        mask += done;
        count -= done;
        if (count == 0) return;
    }
    const uint32_t ca = Kind == MaskKind::ToPremul ? 256u : colour >> 24;
    const __m64 c = Lanes(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, ca);
    const __m64 z = _mm_setzero_si64();
    auto one = [&](int32_t i) {
        const uint32_t m = Level(mask[i]);
        Store32(dst + i, _mm_packs_pu16(MaskLanes<Kind>(WidenLo(Load32(dst + i)), dst[i] >> 24, m, c), z));
    };
    int32_t i = 0;
    if (Kind == MaskKind::ToPremul && (reinterpret_cast<uintptr_t>(dst) & 7) != 0) one(i++);
    for (; count - i >= 2; i += 2) {
        Prefetch<Pf>(mask + i + 8);
        const uint32_t m0 = Level(mask[i]), m1 = Level(mask[i + 1]);
        if ((m0 | m1) == 0) continue;  // the rule leaves both pixels as they are
        const __m64 d = Load64(dst + i);
        Store64(dst + i, _mm_packs_pu16(MaskLanes<Kind>(WidenLo(d), dst[i] >> 24, m0, c),
                                        MaskLanes<Kind>(WidenHi(d), dst[i + 1] >> 24, m1, c)));
    }
    for (; i < count; ++i) one(i);
    _mm_empty();
}

}  // namespace

void MaskFillRowMmx(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::Plain, false>(d, m, n, c);
}
void MaskFillRowMmxExt(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::Plain, true>(d, m, n, c);
}
void MaskFillRowToAlphaMmx(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::ToAlpha, false>(d, m, n, c);
}
void MaskFillRowToAlphaMmxExt(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::ToAlpha, true>(d, m, n, c);
}
void MaskFillRowToPremulMmx(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::ToPremul, false>(d, m, n, c);
}
void MaskFillRowToPremulMmxExt(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskFill<MaskKind::ToPremul, true>(d, m, n, c);
}
