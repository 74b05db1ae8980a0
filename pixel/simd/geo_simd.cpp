// MMX row kernels of the scaled and affine blits, and of the row averaging and 2x
// enlargement. Every pixel is widened to four 16-bit lanes and all four channels
// are computed at once, so the alpha byte follows the colour rule of each kernel.
//
// Where the portable kernels differ (see simd_geo_blur_fill_decode.h): the MMX opacity and
// alpha rows lerp the A byte too (the portable ones write 0 there), the
// premultiplied rows use d - (d a >> 8) + s on all four bytes, the bilinear
// filtered opacity rows weigh by o + (o >> 7), and the affine bilinear sample
// keeps the horizontal weight unwidened.
#include <emmintrin.h>
#include <mmintrin.h>

#include "pixel/simd/mmx_moves.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

using namespace mmx_moves;

namespace {

inline __m64 W(uint32_t p) { return Widen(_mm_cvtsi32_si64(static_cast<int>(p))); }
inline uint32_t Narrow(__m64 lanes) { return Low32(_mm_packs_pu16(lanes, _mm_setzero_si64())); }
inline __m64 Splat(uint32_t w) { return _mm_set1_pi16(static_cast<short>(w)); }

// d + floor((s - d) w / 256) per lane, w 0-256: the 16-bit product shifted right
// logically keeps floor(...) modulo 256 in its low byte; the byte sum is exact.
inline __m64 Lerp(__m64 d, __m64 s, __m64 w) {
    const __m64 t = _mm_srli_pi16(_mm_mullo_pi16(_mm_sub_pi16(s, d), w), 8);
    return _mm_and_si64(_mm_add_pi16(d, t), _mm_set1_pi16(0xFF));
}

// The alpha lane of a widened pixel.
inline uint32_t Alpha(__m64 s) { return static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_srli_si64(s, 48))) & 0xFFFF; }

// min(255, d - (d a >> 8) + s), saturated by the pack.
inline __m64 PremulOver(__m64 d, __m64 s) {
    const __m64 a = Splat(Alpha(s));
    return _mm_add_pi16(_mm_sub_pi16(d, _mm_srli_pi16(_mm_mullo_pi16(d, a), 8)), s);
}

// Bilinear sample: horizontal weight wx, vertical wy (both as given).
inline __m64 Sample(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
    const __m64 x = Splat(wx);
    const __m64 top = Lerp(W(p00), W(p01), x);
    const __m64 bottom = Lerp(W(p10), W(p11), x);
    return Lerp(top, bottom, Splat(wy));
}

inline uint32_t Widened(uint32_t f) { return f + (f >> 7); }

// ---- stretch rows ---------------------------------------------------------------

// Nearest: op(d, s) per pixel; four pixels a step from the step's start position.
template <typename Op>
inline void NearestLoop(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx, Op op) {
    if (count <= 0) return;
    const uint32_t ux = static_cast<uint32_t>(x), udx = static_cast<uint32_t>(dx);
    int32_t i = 0;
    auto at = [&](int32_t k) { return src[static_cast<int32_t>(ux + static_cast<uint32_t>(k) * udx) >> 16]; };
    for (; count - i >= 4; i += 4) {
        const uint32_t s0 = at(i), s1 = at(i + 1), s2 = at(i + 2), s3 = at(i + 3);
        dst[i] = op(dst[i], s0);
        dst[i + 1] = op(dst[i + 1], s1);
        dst[i + 2] = op(dst[i + 2], s2);
        dst[i + 3] = op(dst[i + 3], s3);
    }
    for (; i < count; ++i) dst[i] = op(dst[i], at(i));
    _mm_empty();
}

// The same with four pixels a step in one 128-bit register: quad(D, S) computes
// the four results from the destination pixels and the four gathered sources, with
// the lane arithmetic of op (each pixel's bytes depend only on its own d and s).
template <typename Quad, typename Op>
inline void NearestLoop4(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx, Quad quad, Op op) {
    if (count <= 0) return;
    const uint32_t ux = static_cast<uint32_t>(x), udx = static_cast<uint32_t>(dx);
    int32_t i = 0;
    auto at = [&](int32_t k) { return src[static_cast<int32_t>(ux + static_cast<uint32_t>(k) * udx) >> 16]; };
    for (; count - i >= 4; i += 4) {
        const __m128i S = _mm_setr_epi32(static_cast<int>(at(i)), static_cast<int>(at(i + 1)),
                                         static_cast<int>(at(i + 2)), static_cast<int>(at(i + 3)));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, quad(_mm_loadu_si128(d), S));
    }
    for (; i < count; ++i) dst[i] = op(dst[i], at(i));
    _mm_empty();
}

inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline __m128i AlphaLanes16(__m128i widened) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(widened, 0xFF), 0xFF); }
// Lerp on 16-bit lanes, as the MMX Lerp.
inline __m128i Lerp16(__m128i d, __m128i s, __m128i w) {
    const __m128i t = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), w), 8);
    return _mm_and_si128(_mm_add_epi16(d, t), _mm_set1_epi16(0xFF));
}
// PremulOver on 16-bit lanes: d - (d a >> 8) + s.
inline __m128i PremulOver16(__m128i d, __m128i s) {
    return _mm_add_epi16(_mm_sub_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(d, AlphaLanes16(s)), 8)), s);
}

// The bilinear loop with two pixels a step in one 128-bit register (lanes 0-3 the
// first pixel, 4-7 the second): their four taps are gathered side by side and
// sampled with the lane arithmetic of Sample; pair(D, S) gives the two results
// from the widened destination and samples; an odd last pixel takes op.
template <typename Pair, typename Op>
inline void FilteredLoop2(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, int32_t fy,
                          int32_t x, int32_t dx, Pair pair, Op op) {
    if (count <= 0) return;
    const uint32_t wy = Widened(static_cast<uint32_t>(fy) & 0xFF);
    const __m128i wyv = _mm_set1_epi16(static_cast<short>(wy));
    const uint32_t ux = static_cast<uint32_t>(x), udx = static_cast<uint32_t>(dx);
    auto two = [](uint32_t a, uint32_t b) {
        return Lo16(_mm_setr_epi32(static_cast<int>(a), static_cast<int>(b), 0, 0));
    };
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        const int32_t pos0 = static_cast<int32_t>(ux + static_cast<uint32_t>(i) * udx);
        const int32_t pos1 = static_cast<int32_t>(ux + static_cast<uint32_t>(i + 1) * udx);
        const int32_t j0 = pos0 >> 16, j1 = pos1 >> 16;
        const short fx0 = static_cast<short>((static_cast<uint32_t>(pos0) >> 8) & 0xFF);
        const short fx1 = static_cast<short>((static_cast<uint32_t>(pos1) >> 8) & 0xFF);
        const __m128i wx = _mm_setr_epi16(fx0, fx0, fx0, fx0, fx1, fx1, fx1, fx1);
        const __m128i top = Lerp16(two(row0[j0], row0[j1]), two(row0[j0 + 1], row0[j1 + 1]), wx);
        const __m128i bottom = Lerp16(two(row1[j0], row1[j1]), two(row1[j0 + 1], row1[j1 + 1]), wx);
        const __m128i S = Lerp16(top, bottom, wyv);
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storel_epi64(d, _mm_packus_epi16(pair(Lo16(_mm_loadl_epi64(d)), S), _mm_setzero_si128()));
    }
    if (i < count) {
        const int32_t pos = static_cast<int32_t>(ux + static_cast<uint32_t>(i) * udx);
        const int32_t j = pos >> 16;
        const uint32_t fx = (static_cast<uint32_t>(pos) >> 8) & 0xFF;
        dst[i] = op(dst[i], Sample(row0[j], row0[j + 1], row1[j], row1[j + 1], fx, wy));
    }
    _mm_empty();
}

}  // namespace

void StretchRowCopyMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx) {
    NearestLoop(dst, count, src, x, dx, [](uint32_t, uint32_t s) { return s; });
}

void StretchRowCopyOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx,
                              int32_t opacity) {
    const __m64 o = Splat(static_cast<uint32_t>(opacity) & 0xFFFF);
    NearestLoop(dst, count, src, x, dx, [o](uint32_t d, uint32_t s) { return Narrow(Lerp(W(d), W(s), o)); });
}

// These two take four pixels a step in SSE2 registers (the same lane arithmetic).
void StretchRowAlphaMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx) {
    NearestLoop4(
        dst, count, src, x, dx,
        [](__m128i D, __m128i S) {
            const __m128i slo = Lo16(S), shi = Hi16(S);
            return _mm_packus_epi16(Lerp16(Lo16(D), slo, AlphaLanes16(slo)), Lerp16(Hi16(D), shi, AlphaLanes16(shi)));
        },
        [](uint32_t d, uint32_t s) { return Narrow(Lerp(W(d), W(s), Splat(s >> 24))); });
}

void StretchRowPremulMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t dx) {
    NearestLoop4(
        dst, count, src, x, dx,
        [](__m128i D, __m128i S) {
            return _mm_packus_epi16(PremulOver16(Lo16(D), Lo16(S)), PremulOver16(Hi16(D), Hi16(S)));
        },
        [](uint32_t d, uint32_t s) { return Narrow(PremulOver(W(d), W(s))); });
}

// The four filtered rows take two pixels a step in SSE2 registers (the same lane
// arithmetic as the MMX pixel, which serves an odd last pixel).
void StretchRowFilteredCopyMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, int32_t fy,
                               int32_t x, int32_t dx) {
    FilteredLoop2(
        dst, count, row0, row1, fy, x, dx, [](__m128i, __m128i s) { return s; },
        [](uint32_t, __m64 s) { return Narrow(s); });
}

void StretchRowFilteredCopyOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                      int32_t fy, int32_t x, int32_t dx, int32_t opacity) {
    const uint32_t w = Widened(static_cast<uint32_t>(opacity) & 0xFF);
    const __m128i o2 = _mm_set1_epi16(static_cast<short>(w));
    const __m64 o = Splat(w);
    FilteredLoop2(
        dst, count, row0, row1, fy, x, dx, [o2](__m128i d, __m128i s) { return Lerp16(d, s, o2); },
        [o](uint32_t d, __m64 s) { return Narrow(Lerp(W(d), s, o)); });
}

void StretchRowFilteredPremulMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, int32_t fy,
                                 int32_t x, int32_t dx) {
    FilteredLoop2(
        dst, count, row0, row1, fy, x, dx, [](__m128i d, __m128i s) { return PremulOver16(d, s); },
        [](uint32_t d, __m64 s) { return Narrow(PremulOver(W(d), s)); });
}

void StretchRowFilteredPremulOpacityMmx(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                        int32_t fy, int32_t x, int32_t dx, int32_t opacity) {
    const uint32_t w = Widened(static_cast<uint32_t>(opacity) & 0xFF);
    const __m128i o2 = _mm_set1_epi16(static_cast<short>(w));
    const __m64 o = Splat(w);
    FilteredLoop2(
        dst, count, row0, row1, fy, x, dx,
        [o2](__m128i d, __m128i s) { return PremulOver16(d, _mm_srli_epi16(_mm_mullo_epi16(s, o2), 8)); },
        [o](uint32_t d, __m64 s) { return Narrow(PremulOver(W(d), _mm_srli_pi16(_mm_mullo_pi16(s, o), 8))); });
}

// ---- affine rows ----------------------------------------------------------------

namespace {

inline uint32_t SourceAt(const uint8_t* bits, int32_t pitch, int32_t u, int32_t v) {
    const uint8_t* p = bits + static_cast<int64_t>(v >> 16) * pitch + static_cast<int64_t>(u >> 16) * 4;
    uint32_t px;
    __builtin_memcpy(&px, p, 4);
    return px;
}

template <typename Op>
inline void AffineNearest(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                          int32_t dv, int32_t pitch, Op op) {
    if (count <= 0) {
        _mm_empty();
        return;
    }
    // Two positions kept (pixels i and i + 1), each advanced by twice (du, dv).
    uint32_t u0 = static_cast<uint32_t>(u), v0 = static_cast<uint32_t>(v);
    uint32_t u1 = u0 + static_cast<uint32_t>(du), v1 = v0 + static_cast<uint32_t>(dv);
    const uint32_t du2 = 2 * static_cast<uint32_t>(du), dv2 = 2 * static_cast<uint32_t>(dv);
    auto px = [&](uint32_t uu, uint32_t vv) {
        return SourceAt(bits, pitch, static_cast<int32_t>(uu), static_cast<int32_t>(vv));
    };
    int32_t i = 0;
    for (; count - i >= 4; i += 4) {
        dst[i] = op(dst[i], px(u0, v0));
        dst[i + 1] = op(dst[i + 1], px(u1, v1));
        u0 += du2, v0 += dv2, u1 += du2, v1 += dv2;
        dst[i + 2] = op(dst[i + 2], px(u0, v0));
        dst[i + 3] = op(dst[i + 3], px(u1, v1));
        u0 += du2, v0 += dv2, u1 += du2, v1 += dv2;
    }
    for (; i < count; ++i) {
        dst[i] = op(dst[i], px(u0, v0));
        u0 = u1, v0 = v1;
        u1 += static_cast<uint32_t>(du), v1 += static_cast<uint32_t>(dv);
    }
    _mm_empty();
}

template <typename Op>
inline void AffineFiltered(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                           int32_t dv, int32_t pitch, Op op) {
    if (count <= 0) {
        _mm_empty();
        return;
    }
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    auto one = [&](int32_t k) {
        const int32_t su = static_cast<int32_t>(uu), sv = static_cast<int32_t>(vv);
        const uint8_t* p = bits + static_cast<int64_t>(sv >> 16) * pitch + static_cast<int64_t>(su >> 16) * 4;
        uint32_t q[4];
        __builtin_memcpy(&q[0], p, 4);
        __builtin_memcpy(&q[1], p + 4, 4);
        __builtin_memcpy(&q[2], p + pitch, 4);
        __builtin_memcpy(&q[3], p + pitch + 4, 4);
        const uint32_t fx = (uu >> 8) & 0xFF, fy = (vv >> 8) & 0xFF;
        dst[k] = op(dst[k], Sample(q[0], q[1], q[2], q[3], fx, Widened(fy)));
        uu += static_cast<uint32_t>(du);
        vv += static_cast<uint32_t>(dv);
    };
    int32_t i = 0;
    for (; count - i >= 2; i += 2) {
        one(i);
        one(i + 1);
    }
    if (i < count) one(i);
    _mm_empty();
}

}  // namespace

void AffineRowCopyMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                      int32_t pitch) {
    AffineNearest(dst, count, bits, u, v, du, dv, pitch, [](uint32_t, uint32_t s) { return s; });
}

void AffineRowCopyOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                             int32_t dv, int32_t pitch, int32_t opacity) {
    const __m64 o = Splat(static_cast<uint32_t>(opacity) & 0xFFFF);
    AffineNearest(dst, count, bits, u, v, du, dv, pitch,
                  [o](uint32_t d, uint32_t s) { return Narrow(Lerp(W(d), W(s), o)); });
}

void AffineRowFilteredCopyMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                              int32_t dv, int32_t pitch) {
    AffineFiltered(dst, count, bits, u, v, du, dv, pitch, [](uint32_t, __m64 s) { return Narrow(s); });
}

void AffineRowFilteredCopyOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v,
                                     int32_t du, int32_t dv, int32_t pitch, int32_t opacity) {
    const __m64 o = Splat(Widened(static_cast<uint32_t>(opacity) & 0xFF));
    AffineFiltered(dst, count, bits, u, v, du, dv, pitch,
                   [o](uint32_t d, __m64 s) { return Narrow(Lerp(W(d), s, o)); });
}

void AffineRowFilteredPremulMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v, int32_t du,
                                int32_t dv, int32_t pitch) {
    AffineFiltered(dst, count, bits, u, v, du, dv, pitch,
                   [](uint32_t d, __m64 s) { return Narrow(PremulOver(W(d), s)); });
}

void AffineRowFilteredPremulOpacityMmx(uint32_t* dst, int32_t count, const uint8_t* bits, int32_t u, int32_t v,
                                       int32_t du, int32_t dv, int32_t pitch, int32_t opacity) {
    const __m64 o = Splat(Widened(static_cast<uint32_t>(opacity) & 0xFF));
    AffineFiltered(dst, count, bits, u, v, du, dv, pitch, [o](uint32_t d, __m64 s) {
        return Narrow(PremulOver(W(d), _mm_srli_pi16(_mm_mullo_pi16(s, o), 8)));
    });
}

// ---- averaging and 2x enlargement -------------------------------------------------

namespace {

// Per byte floor((a + b) / 2): (a & b) + ((a ^ b) >> 1 without the bits that
// cross into the byte below).
inline __m64 Avg(__m64 a, __m64 b) {
    return _mm_add_pi8(_mm_and_si64(a, b), _mm_and_si64(_mm_srli_pi16(_mm_xor_si64(a, b), 1), _mm_set1_pi8(0x7F)));
}

template <int Dir>
void Enlarge(uint32_t* dst, int32_t count, const uint32_t* src) {
    if (count <= 0) return;
    const int32_t m = (count - 1) / 2;
    int32_t k = 0;
    // Pixels 2k and 2k + 1 from source k (walked in direction Dir) and the next.
    for (; k < m; ++k) {
        const __m64 a = Load32(src + Dir * k), b = Load32(src + Dir * (k + 1));
        Store64(dst + 2 * k, _mm_unpacklo_pi32(a, Avg(a, b)));
    }
    for (int32_t i = 2 * m; i < count; ++i) dst[i] = src[Dir * m];
    _mm_empty();
}

}  // namespace

void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b) {
    int32_t i = 0;
    for (; count - i >= 4; i += 4) {
        Store64(dst + i, Avg(Load64(a + i), Load64(b + i)));
        Store64(dst + i + 2, Avg(Load64(a + i + 2), Load64(b + i + 2)));
    }
    for (; i < count; ++i) Store32(dst + i, Avg(Load32(a + i), Load32(b + i)));
    _mm_empty();
}

void UpscaleRow2xMmx(uint32_t* dst, int32_t count, const uint32_t* src) { Enlarge<1>(dst, count, src); }

void UpscaleRow2xMirroredMmx(uint32_t* dst, int32_t count, const uint32_t* src) { Enlarge<-1>(dst, count, src); }
