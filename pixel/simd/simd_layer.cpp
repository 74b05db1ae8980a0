// Layer-mode rows (ops 16-31). Shared frame: the weight w = a >> 1, or
// ((a >> 1) * opacity) >> 8 in the Opacity variants (a the source alpha); per
// channel out = d + floor((r - d) * w / 128), clamped to 0..255, with the A lane's
// weight 0 in the KeepAlpha variants. r is the mode's value for each channel.
// ColorDodgePremul and DifferencePremul scale the source by w / 128 instead and
// store the mode's result itself.
//
// Against the portable kernels (weight a or (a * opacity) >> 8 over 256, A byte 0
// in the plain and Opacity variants): B, G, R equal wherever 2w equals the
// portable weight and otherwise end up to one (two with opacity) levels closer to
// d; the overlay and hard-light r come from floor(s * d / 128) instead of the
// portable table; the A byte of the plain and Opacity variants is interpolated.
// Each pixel's result depends only on its own s, d and the opacity.
#include "pixel/lookup_tables.h"
#include "pixel/simd/simd_kernels.h"
#include "pixel/simd/simd_util.h"

using namespace simd;

namespace {

// Everything a mode needs of four pixels: packed and widened source and destination.
struct Quad {
    __m128i S, D;                // packed
    __m128i slo, shi, dlo, dhi;  // widened
};

// Modes hand the frame r - d for both halves.
struct ModeNormal {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        lo = _mm_sub_epi16(q.slo, q.dlo);
        hi = _mm_sub_epi16(q.shi, q.dhi);
    }
};
inline void DiffOfPacked(const Quad& q, __m128i r, __m128i& lo, __m128i& hi) {
    lo = _mm_sub_epi16(Lo(r), q.dlo);
    hi = _mm_sub_epi16(Hi(r), q.dhi);
}
struct ModeAdd {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) { DiffOfPacked(q, _mm_adds_epu8(q.S, q.D), lo, hi); }
};
struct ModeLinearBurn {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        DiffOfPacked(q, _mm_subs_epu8(q.D, _mm_xor_si128(q.S, _mm_set1_epi32(-1))), lo, hi);
    }
};
struct ModeMultiply {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        lo = _mm_sub_epi16(_mm_srli_epi16(_mm_mullo_epi16(q.slo, q.dlo), 8), q.dlo);
        hi = _mm_sub_epi16(_mm_srli_epi16(_mm_mullo_epi16(q.shi, q.dhi), 8), q.dhi);
    }
};
// r - d = s - floor(s * d / 256) formed directly.
struct ModeScreen {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        lo = _mm_sub_epi16(q.slo, _mm_srli_epi16(_mm_mullo_epi16(q.slo, q.dlo), 8));
        hi = _mm_sub_epi16(q.shi, _mm_srli_epi16(_mm_mullo_epi16(q.shi, q.dhi), 8));
    }
};
// m = floor(s * d / 128) where the selector < 128, else 2 * (s + d) - m - 255.
template <bool kOnSource>
struct ModeOverlayLike {
    static __m128i R(__m128i s, __m128i d) {
        const __m128i m = _mm_srli_epi16(_mm_mullo_epi16(s, d), 7);
        const __m128i sum2 = _mm_slli_epi16(_mm_add_epi16(s, d), 1);
        const __m128i other = _mm_sub_epi16(_mm_sub_epi16(sum2, m), _mm_set1_epi16(255));
        const __m128i low = _mm_cmpgt_epi16(_mm_set1_epi16(128), kOnSource ? s : d);
        return Select(low, m, other);
    }
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        lo = _mm_sub_epi16(R(q.slo, q.dlo), q.dlo);
        hi = _mm_sub_epi16(R(q.shi, q.dhi), q.dhi);
    }
};
using ModeOverlay = ModeOverlayLike<false>;
using ModeHardLight = ModeOverlayLike<true>;

// Table modes: r = T[s * 256 + d] for B, G, R, and the source alpha for A.
inline uint32_t TableR(const uint8_t* t, uint32_t s, uint32_t d) {
    return static_cast<uint32_t>(t[((s & 0xFF) << 8) | (d & 0xFF)]) |
           (static_cast<uint32_t>(t[(s & 0xFF00) | ((d >> 8) & 0xFF)]) << 8) |
           (static_cast<uint32_t>(t[((s >> 8) & 0xFF00) | ((d >> 16) & 0xFF)]) << 16) | (s & 0xFF000000u);
}
template <const uint8_t* kTable>
struct ModeTable {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        alignas(16) uint32_t s[4], d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), q.S);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), q.D);
        // Built in registers: reloading four scalar stores as one vector would stall.
        const __m128i r =
            _mm_setr_epi32(static_cast<int>(TableR(kTable, s[0], d[0])), static_cast<int>(TableR(kTable, s[1], d[1])),
                           static_cast<int>(TableR(kTable, s[2], d[2])), static_cast<int>(TableR(kTable, s[3], d[3])));
        DiffOfPacked(q, r, lo, hi);
    }
};
using ModeSoftLight = ModeTable<LayerSoftLightTable>;
using ModeColorDodge = ModeTable<LayerColorDodgeTable>;
using ModeColorBurn = ModeTable<LayerColorBurnTable>;

// max(s, d) = s + sat(d - s) and the like: the same bytes as the byte min/max.
struct ModeLighten {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) { DiffOfPacked(q, _mm_max_epu8(q.S, q.D), lo, hi); }
};
struct ModeDarken {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) { DiffOfPacked(q, _mm_min_epu8(q.S, q.D), lo, hi); }
};
struct ModeDifference {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        DiffOfPacked(q, _mm_or_si128(_mm_subs_epu8(q.S, q.D), _mm_subs_epu8(q.D, q.S)), lo, hi);
    }
};
// r - d = s - floor(s * d / 128).
struct ModeExclusion {
    static void Diff(const Quad& q, __m128i& lo, __m128i& hi) {
        lo = _mm_sub_epi16(q.slo, _mm_srli_epi16(_mm_mullo_epi16(q.slo, q.dlo), 7));
        hi = _mm_sub_epi16(q.shi, _mm_srli_epi16(_mm_mullo_epi16(q.shi, q.dhi), 7));
    }
};

// The weights of four pixels spread over their lanes (A lane 0 for KeepAlpha).
template <bool kOpacity>
inline __m128i Weight32(__m128i S, __m128i opacity32) {
    const __m128i w = _mm_srli_epi32(S, 25);  // a >> 1
    if constexpr (kOpacity) return _mm_srli_epi32(_mm_mullo_epi16(w, opacity32), 8);
    return w;
}
template <bool kOpacity, bool kKeepAlpha>
inline void Weights(__m128i S, __m128i opacity32, __m128i& wlo, __m128i& whi) {
    Spread(Weight32<kOpacity>(S, opacity32), wlo, whi);
    if constexpr (kKeepAlpha) {
        wlo = _mm_and_si128(wlo, ColourLanes16());
        whi = _mm_and_si128(whi, ColourLanes16());
    }
}

template <class Mode, bool kOpacity, bool kKeepAlpha>
inline void LayerRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i o32 = _mm_set1_epi32(static_cast<int>(opacity & 0xFFFFu));
    PixelwiseRow(dst, src, count, [o32](__m128i D, __m128i S) {
        const __m128i w32 = Weight32<kOpacity>(S, o32);
        // Weight 0 (transparent sources) leaves all four pixels as they are.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(w32, _mm_setzero_si128())) == 0xFFFF) return D;
        Quad q{S, D, Lo(S), Hi(S), Lo(D), Hi(D)};
        __m128i wlo, whi, rlo, rhi;
        Spread(w32, wlo, whi);
        if constexpr (kKeepAlpha) {
            wlo = _mm_and_si128(wlo, ColourLanes16());
            whi = _mm_and_si128(whi, ColourLanes16());
        }
        Mode::Diff(q, rlo, rhi);
        const __m128i lo = _mm_add_epi16(q.dlo, _mm_srai_epi16(_mm_mullo_epi16(rlo, wlo), 7));
        const __m128i hi = _mm_add_epi16(q.dhi, _mm_srai_epi16(_mm_mullo_epi16(rhi, whi), 7));
        return Pack(lo, hi);
    });
}

// Ops 25 and 30: s' = floor(s * w_c / 128) per channel, then the mode on (s', d).
template <bool kDodge, bool kOpacity, bool kKeepAlpha>
inline void LayerPremulRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m128i o32 = _mm_set1_epi32(static_cast<int>(opacity & 0xFFFFu));
    PixelwiseRow(dst, src, count, [o32](__m128i D, __m128i S) {
        __m128i wlo, whi;
        Weights<kOpacity, kKeepAlpha>(S, o32, wlo, whi);
        const __m128i s2 =
            Pack(_mm_srli_epi16(_mm_mullo_epi16(Lo(S), wlo), 7), _mm_srli_epi16(_mm_mullo_epi16(Hi(S), whi), 7));
        if constexpr (kDodge) {
            alignas(16) uint32_t s[4], d[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(s), s2);
            _mm_store_si128(reinterpret_cast<__m128i*>(d), D);
            const __m128i r = _mm_setr_epi32(static_cast<int>(TableR(LayerColorDodgeTable, s[0], d[0])),
                                             static_cast<int>(TableR(LayerColorDodgeTable, s[1], d[1])),
                                             static_cast<int>(TableR(LayerColorDodgeTable, s[2], d[2])),
                                             static_cast<int>(TableR(LayerColorDodgeTable, s[3], d[3])));
            // Colour from the table; A: the scaled source alpha, or the destination's.
            return ColourAlpha(r, kKeepAlpha ? D : s2);
        } else {
            return _mm_or_si128(_mm_subs_epu8(s2, D), _mm_subs_epu8(D, s2));
        }
    });
}

}  // namespace

#define QLIB_SIMD_LAYER_ROWS(Name, Row, ...)                                                                       \
    void BlendRowLayer##Name##Mmx(uint32_t* dst, const uint32_t* src, int32_t count) {                             \
        Row<__VA_ARGS__, false, false>(dst, src, count, 0);                                                        \
    }                                                                                                              \
    void BlendRowLayer##Name##KeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count) {                    \
        Row<__VA_ARGS__, false, true>(dst, src, count, 0);                                                         \
    }                                                                                                              \
    void BlendRowLayer##Name##OpacityMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {          \
        Row<__VA_ARGS__, true, false>(dst, src, count, o);                                                         \
    }                                                                                                              \
    void BlendRowLayer##Name##OpacityKeepAlphaMmx(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) { \
        Row<__VA_ARGS__, true, true>(dst, src, count, o);                                                          \
    }

QLIB_SIMD_LAYER_ROWS(Normal, LayerRow, ModeNormal)
QLIB_SIMD_LAYER_ROWS(Add, LayerRow, ModeAdd)
QLIB_SIMD_LAYER_ROWS(LinearBurn, LayerRow, ModeLinearBurn)
QLIB_SIMD_LAYER_ROWS(Multiply, LayerRow, ModeMultiply)
QLIB_SIMD_LAYER_ROWS(Screen, LayerRow, ModeScreen)
QLIB_SIMD_LAYER_ROWS(Overlay, LayerRow, ModeOverlay)
QLIB_SIMD_LAYER_ROWS(HardLight, LayerRow, ModeHardLight)
QLIB_SIMD_LAYER_ROWS(SoftLight, LayerRow, ModeSoftLight)
QLIB_SIMD_LAYER_ROWS(ColorDodge, LayerRow, ModeColorDodge)
QLIB_SIMD_LAYER_ROWS(ColorDodgePremul, LayerPremulRow, true)
QLIB_SIMD_LAYER_ROWS(ColorBurn, LayerRow, ModeColorBurn)
QLIB_SIMD_LAYER_ROWS(Lighten, LayerRow, ModeLighten)
QLIB_SIMD_LAYER_ROWS(Darken, LayerRow, ModeDarken)
QLIB_SIMD_LAYER_ROWS(Difference, LayerRow, ModeDifference)
QLIB_SIMD_LAYER_ROWS(DifferencePremul, LayerPremulRow, false)
QLIB_SIMD_LAYER_ROWS(Exclusion, LayerRow, ModeExclusion)
#undef QLIB_SIMD_LAYER_ROWS
