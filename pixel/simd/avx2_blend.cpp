// AVX2 forms of the straight-alpha (op 2) and overlay (op 21) rows; see
// avx2_kernels.h. This file alone is compiled for AVX2. It includes no header
// with inline functions or templates shared with other files, and keeps its own
// helpers local, so no AVX2 copy of a shared function can stand in for the
// portable one elsewhere.
//
// Eight pixels per step, in two 128-bit halves; the byte arithmetic is the
// 16-bit lane arithmetic of the kernels they stand for, which never mixes
// pixels, so the halves compute what two four-pixel steps compute. Runs of
// pixels whose result is known from the source alone are skipped (the
// destination stays) or copied without arithmetic.
#include <immintrin.h>

#include <cstdint>

#include "pixel/simd/avx2_kernels.h"
#include "pixel/simd/simd_kernels.h"
#include "pixel/simd/simd_picture.h"

namespace {

inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i Lo(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline __m256i Hi(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
inline __m256i Pack(__m256i lo, __m256i hi) { return _mm256_packus_epi16(lo, hi); }
inline __m256i AlphaBits() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }
inline __m256i ColourBytes() { return _mm256_set1_epi32(0x00FFFFFF); }

// d + floor((s - d) * w / 256) on 16-bit lanes, w 0-256 (exact in 16 bits).
inline __m256i Lerp256(__m256i d, __m256i s, __m256i w) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(d, 8), _mm256_mullo_epi16(_mm256_sub_epi16(s, d), w)),
                             8);
}
// The alpha lane of each widened pixel over its four lanes.
inline __m256i AlphaLanes(__m256i widened) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(widened, 0xFF), 0xFF);
}
// All four bytes L(d, s, sA).
inline __m256i AlphaRule(__m256i D, __m256i S) {
    const __m256i slo = Lo(S), shi = Hi(S);
    return Pack(Lerp256(Lo(D), slo, AlphaLanes(slo)), Lerp256(Hi(D), shi, AlphaLanes(shi)));
}
// Skipped runs leave the destination unread; a hint half a kilobyte ahead keeps
// its lines coming for the pixels after the run.
inline void PrefetchAhead(const uint32_t* dst) { _mm_prefetch(reinterpret_cast<const char*>(dst + 128), _MM_HINT_T0); }
inline bool AllTransparent(__m256i S) { return _mm256_testz_si256(S, AlphaBits()) != 0; }
inline bool AllOpaque(__m256i S) { return _mm256_testc_si256(S, AlphaBits()) != 0; }

// Steps of eight pixels over the row, as long as eight remain; op(dst, S) writes
// the eight results of a step whose sources are not all transparent (the kernels
// using this leave the destination where the source alpha is 0). Returns the
// pixels done.
template <class Op>
inline int32_t EightsOfVisible(uint32_t* dst, const uint32_t* src, int32_t count, Op op) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i S = Load8(src + i);
        PrefetchAhead(dst + i);
        if (!AllTransparent(S)) op(dst + i, S);
    }
    return i;
}

// Four pairs (pixels 0-1, 2-3, 4-5, 6-7): a pair of two opaque sources is copied,
// any other pixel takes the rule; the rule leaves the destination where the
// source alpha is 0.
inline void AlphaPairs(uint32_t* dst, const uint32_t* src) {
    const __m256i S = Load8(src);
    PrefetchAhead(dst);
    if (AllTransparent(S)) return;
    if (AllOpaque(S)) {
        Store8(dst, S);
        return;
    }
    const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(S, 24), _mm256_set1_epi32(255));
    const __m256i both = _mm256_and_si256(opaque, _mm256_shuffle_epi32(opaque, 0xB1));
    Store8(dst, _mm256_blendv_epi8(AlphaRule(Load8(dst), S), S, both));
}

// m = floor(s * d / 128) where d < 128, else 2 (s + d) - m - 255.
inline __m256i OverlayR(__m256i s, __m256i d) {
    const __m256i m = _mm256_srli_epi16(_mm256_mullo_epi16(s, d), 7);
    const __m256i sum2 = _mm256_slli_epi16(_mm256_add_epi16(s, d), 1);
    const __m256i other = _mm256_sub_epi16(_mm256_sub_epi16(sum2, m), _mm256_set1_epi16(255));
    const __m256i low = _mm256_cmpgt_epi16(_mm256_set1_epi16(128), d);
    return _mm256_blendv_epi8(other, m, low);
}

// Overlay frame: w = a >> 1 (times the opacity / 256), out = d + floor((r - d) * w / 128)
// per lane, the A lane's weight 0 with kKeepAlpha. A weight of 0 leaves the pixel.
template <bool kOpacity, bool kKeepAlpha>
inline void OverlayEight(uint32_t* dst, const uint32_t* src, __m256i o32) {
    const __m256i S = Load8(src);
    PrefetchAhead(dst);
    if (_mm256_testz_si256(S, _mm256_set1_epi32(static_cast<int>(0xFE000000u)))) return;  // all a >> 1 = 0
    __m256i w32 = _mm256_srli_epi32(S, 25);
    if constexpr (kOpacity) {
        w32 = _mm256_srli_epi32(_mm256_mullo_epi16(w32, o32), 8);
        if (_mm256_testz_si256(w32, w32)) return;
    }
    const __m256i w2 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
    __m256i wlo = _mm256_unpacklo_epi32(w2, w2), whi = _mm256_unpackhi_epi32(w2, w2);
    if constexpr (kKeepAlpha) {
        const __m256i colourLanes = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
        wlo = _mm256_and_si256(wlo, colourLanes);
        whi = _mm256_and_si256(whi, colourLanes);
    }
    const __m256i D = Load8(dst);
    const __m256i slo = Lo(S), shi = Hi(S), dlo = Lo(D), dhi = Hi(D);
    const __m256i rlo = _mm256_sub_epi16(OverlayR(slo, dlo), dlo);
    const __m256i rhi = _mm256_sub_epi16(OverlayR(shi, dhi), dhi);
    const __m256i lo = _mm256_add_epi16(dlo, _mm256_srai_epi16(_mm256_mullo_epi16(rlo, wlo), 7));
    const __m256i hi = _mm256_add_epi16(dhi, _mm256_srai_epi16(_mm256_mullo_epi16(rhi, whi), 7));
    Store8(dst, Pack(lo, hi));
}

// Picture blit arithmetic: colour bytes hi(s * ws) + hi(d * wd), weights one per
// 32-bit lane; alpha byte 0.
inline __m256i WeightedSum(__m256i S, __m256i D, __m256i ws32, __m256i wd32) {
    const __m256i ws16 = _mm256_or_si256(ws32, _mm256_slli_epi32(ws32, 16));
    const __m256i wd16 = _mm256_or_si256(wd32, _mm256_slli_epi32(wd32, 16));
    const __m256i wsl = _mm256_unpacklo_epi32(ws16, ws16), wsh = _mm256_unpackhi_epi32(ws16, ws16);
    const __m256i wdl = _mm256_unpacklo_epi32(wd16, wd16), wdh = _mm256_unpackhi_epi32(wd16, wd16);
    const __m256i lo = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(Lo(S), wsl), 8),
                                        _mm256_srli_epi16(_mm256_mullo_epi16(Lo(D), wdl), 8));
    const __m256i hi = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(Hi(S), wsh), 8),
                                        _mm256_srli_epi16(_mm256_mullo_epi16(Hi(D), wdh), 8));
    return _mm256_and_si256(Pack(lo, hi), ColourBytes());
}

template <bool kOpacity, bool kKeepAlpha>
inline int32_t OverlayBody(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m256i o32 = _mm256_set1_epi32(static_cast<int>(opacity & 0xFFFFu));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) OverlayEight<kOpacity, kKeepAlpha>(dst + i, src + i, o32);
    return i;
}

}  // namespace

// The kernel it stands for: rows of at most four pixels pixel by pixel; a
// destination not on 8 bytes has its first pixel alone; pairs while more than
// four pixels remain; the rest alone. The steps of eight cover pairs only while
// more than four pixels remain after them, and the remaining calls of the
// stood-for kernel start on an 8-byte destination, so they take the same pixels
// alone and in pairs as one call over the whole row.
void BlendRowAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count <= 4) {
        BlendRowAlphaMmxExt(dst, src, count);
        return;
    }
    int32_t i = 0;
    if ((reinterpret_cast<uintptr_t>(dst) & 7u) != 0) {
        BlendRowAlphaMmxExt(dst, src, 1);
        i = 1;
    }
    for (; count - i > 4 + 6; i += 8) AlphaPairs(dst + i, src + i);
    BlendRowAlphaMmxExt(dst + i, src + i, count - i);
}

// Every pixel alike: colour L(d, s, sA), A kept; a source alpha of 0 leaves the pixel.
void BlendRowAlphaKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    const int32_t i = EightsOfVisible(dst, src, count, [](uint32_t* d, __m256i S) {
        const __m256i D = Load8(d);
        Store8(d, _mm256_or_si256(_mm256_and_si256(AlphaRule(D, S), ColourBytes()), _mm256_and_si256(D, AlphaBits())));
    });
    BlendRowAlphaKeepAlphaMmxExt(dst + i, src + i, count - i);
}

// The kernel it stands for takes pixels alone in rows of at most two pixels and in
// the alignment pixel, pairs while more than two remain (w = floor(sA o / 256)
// for both), the rest alone (w from the whole source pixel). Steps of eight cover
// pairs only while more than two pixels remain after them; see BlendRowAlphaAvx2.
void BlendRowAlphaOpacityAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    if (count <= 2) {
        BlendRowAlphaOpacityMmxExt(dst, src, count, opacity);
        return;
    }
    int32_t i = 0;
    if ((reinterpret_cast<uintptr_t>(dst) & 7u) != 0) {
        BlendRowAlphaOpacityMmxExt(dst, src, 1, opacity);
        i = 1;
    }
    const __m256i o32 = _mm256_set1_epi32(static_cast<int>(opacity & 0xFFFFu));
    for (; count - i > 2 + 6; i += 8) {
        const __m256i S = Load8(src + i);
        PrefetchAhead(dst + i);
        if (AllTransparent(S)) continue;
        const __m256i w32 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(S, 24), o32), 8);
        const __m256i w2 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
        const __m256i D = Load8(dst + i);
        Store8(dst + i, Pack(Lerp256(Lo(D), Lo(S), _mm256_unpacklo_epi32(w2, w2)),
                             Lerp256(Hi(D), Hi(S), _mm256_unpackhi_epi32(w2, w2))));
    }
    BlendRowAlphaOpacityMmxExt(dst + i, src + i, count - i, opacity);
}

void BlendRowLayerOverlayAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    const int32_t i = OverlayBody<false, false>(dst, src, count, 0);
    BlendRowLayerOverlayMmx(dst + i, src + i, count - i);
}
void BlendRowLayerOverlayKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    const int32_t i = OverlayBody<false, true>(dst, src, count, 0);
    BlendRowLayerOverlayKeepAlphaMmx(dst + i, src + i, count - i);
}
void BlendRowLayerOverlayOpacityAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const int32_t i = OverlayBody<true, false>(dst, src, count, opacity);
    BlendRowLayerOverlayOpacityMmx(dst + i, src + i, count - i, opacity);
}
void BlendRowLayerOverlayOpacityKeepAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const int32_t i = OverlayBody<true, true>(dst, src, count, opacity);
    BlendRowLayerOverlayOpacityKeepAlphaMmx(dst + i, src + i, count - i, opacity);
}

// A = 0 leaves the pixel, A = 255 writes the source colour, else the weighted sum.
void PictureAlphaToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count) {
    const int32_t i = EightsOfVisible(dst, src, count, [](uint32_t* d, __m256i S) {
        if (AllOpaque(S)) {
            Store8(d, _mm256_and_si256(S, ColourBytes()));
            return;
        }
        const __m256i D = Load8(d);
        const __m256i a = _mm256_srli_epi32(S, 24);
        __m256i out = WeightedSum(S, D, a, _mm256_sub_epi32(_mm256_set1_epi32(256), a));
        out =
            _mm256_blendv_epi8(out, _mm256_and_si256(S, ColourBytes()), _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));
        Store8(d, _mm256_blendv_epi8(out, D, _mm256_cmpeq_epi32(a, _mm256_setzero_si256())));
    });
    PictureAlphaToOpaqueRowSse2(dst + i, src + i, count - i);
}

// A = 0 leaves the pixel; t = hi(A * o) (o at A = 255), weights t and 255 - t.
void PictureAlphaOpacityToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m256i full = _mm256_set1_epi32(255), o32 = _mm256_set1_epi32(static_cast<int>(opacity));
    const int32_t i = EightsOfVisible(dst, src, count, [full, o32](uint32_t* d, __m256i S) {
        const __m256i D = Load8(d);
        const __m256i a = _mm256_srli_epi32(S, 24);
        const __m256i t =
            _mm256_blendv_epi8(_mm256_srli_epi32(_mm256_mullo_epi16(a, o32), 8), o32, _mm256_cmpeq_epi32(a, full));
        const __m256i out = WeightedSum(S, D, t, _mm256_sub_epi32(full, t));
        Store8(d, _mm256_blendv_epi8(out, D, _mm256_cmpeq_epi32(a, _mm256_setzero_si256())));
    });
    PictureAlphaOpacityToOpaqueRowSse2(dst + i, src + i, count - i, opacity);
}

// All four bytes d + 2 * high16((s - d) * o * 128), packed with unsigned saturation.
void PictureOpacityToOpaqueRowAvx2(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(opacity * 128));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i S = Load8(src + i), D = Load8(dst + i);
        const __m256i dl = Lo(D), dh = Hi(D);
        const __m256i lo =
            _mm256_add_epi16(dl, _mm256_slli_epi16(_mm256_mulhi_epi16(_mm256_sub_epi16(Lo(S), dl), w), 1));
        const __m256i hi =
            _mm256_add_epi16(dh, _mm256_slli_epi16(_mm256_mulhi_epi16(_mm256_sub_epi16(Hi(S), dh), w), 1));
        Store8(dst + i, Pack(lo, hi));
    }
    PictureOpacityToOpaqueRowSse2(dst + i, src + i, count - i, opacity);
}
