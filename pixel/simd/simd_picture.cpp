// SSE2 rows of the picture blits onto pictures without alpha; the tails go
// through the portable pixel forms, which give the same bytes.
#include <emmintrin.h>

#include "pixel/cpu_features.h"
#include "pixel/picture_rows.h"
#include "pixel/simd/install_simd.h"
#include "pixel/simd/simd_picture.h"

namespace {

// Blends rows of 32-bit pixels onto a destination row, four at a time, and installs these kernels
// into a PixelKernelTable. The row functions widen bytes to 16-bit lanes, weight source against
// destination and pack back. WeightedSum serves the two alpha-driven rows, MixKeepAlpha4 the
// constant-opacity mixes, including the quad rows that first gather source pixels along a stepped
// u, v line. Scaling takes two passes: SmoothRowHorizontalSse2 leaves 16-bit channels, which
// SmoothRowVerticalSse2 blends and packs. Leftover pixels go through a portable function or the
// partial load and store helpers, so no access passes the row's end.
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Per pixel: colour bytes hi(s * ws) + hi(d * wd), each weight given in the four
// 32-bit lanes (one per pixel); the alpha byte comes out 0.
inline __m128i WeightedSum(__m128i s4, __m128i d4, __m128i ws32, __m128i wd32) {
    const __m128i zero = _mm_setzero_si128();
    // Copies each pixel's weight into both halves of its 32-bit lane; the unpacks below then widen
    // it to 64 bits, one copy per channel.
    const __m128i ws16 = _mm_or_si128(ws32, _mm_slli_epi32(ws32, 16));
    const __m128i wd16 = _mm_or_si128(wd32, _mm_slli_epi32(wd32, 16));
    const __m128i wsl = _mm_unpacklo_epi32(ws16, ws16), wsh = _mm_unpackhi_epi32(ws16, ws16);
    const __m128i wdl = _mm_unpacklo_epi32(wd16, wd16), wdh = _mm_unpackhi_epi32(wd16, wd16);
    const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
    const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
    // Products reach 255 * 256 = 65280, so the shift must be the logical one; an arithmetic shift
    // would treat large products as negative. With s = 200, d = 100 and both weights 128: 100 + 50
    // = 150.
    const __m128i lo =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sl, wsl), 8), _mm_srli_epi16(_mm_mullo_epi16(dl, wdl), 8));
    const __m128i hi =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sh, wsh), 8), _mm_srli_epi16(_mm_mullo_epi16(dh, wdh), 8));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// The first k (1-3) pixels at p into the low lanes, and back; the other lanes read 0
// and are not written.
inline __m128i LoadPartial(const uint32_t* p, int32_t k) {
    if (k == 1) return _mm_cvtsi32_si128(static_cast<int32_t>(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    if (k == 2) return two;
    // The k = 3 case: two pixels in lanes 0 and 1, the third in lane 2, lane 3 zero. k must be 1
    // to 3, since any value other than 1 or 2 reads three pixels.
    return _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int32_t>(p[2])));
}
inline void StorePartial(uint32_t* p, __m128i v, int32_t k) {
    if (k == 1) {
        p[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    // Moves lane 2 down to lane 0 so the third pixel can be written alone.
    if (k == 3) p[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)));
}

// Works bit by bit, so each mask lane must be all ones or all zeros, as the compares produce.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Four pixels of PictureMixKeepAlphaPixel: B, G, R floor(o * s / 255) +
// floor((255 - o) * d / 255), the alpha byte of d kept. floor(x / 255) is
// hi16(x * 0x8081) >> 7 for every 16-bit x.
struct MixKeepAlpha4 {
    // o must lie in 0..255. Products then stay within 65025, and the two quotients add up to at
    // most o + (255 - o) = 255, so the final pack has nothing to clamp. With o = 100, s = 200, d =
    // 50: 78 + 30 = 108.
    __m128i ws, wd;
    explicit MixKeepAlpha4(uint32_t o)
        : ws(_mm_set1_epi16(static_cast<int16_t>(o))), wd(_mm_set1_epi16(static_cast<int16_t>(255 - o))) {}
    static __m128i Div255(__m128i x) {
        // The high multiply has to be unsigned, as both the constant and x can exceed 32767. For x
        // = 255 the high half is 128 and the result 1; for x = 254 it is 127 and the result 0.
        return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
    }
    __m128i operator()(__m128i s4, __m128i d4) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
        const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
        const __m128i lo = _mm_add_epi16(Div255(_mm_mullo_epi16(sl, ws)), Div255(_mm_mullo_epi16(dl, wd)));
        const __m128i hi = _mm_add_epi16(Div255(_mm_mullo_epi16(sh, ws)), Div255(_mm_mullo_epi16(dh, wd)));
        return Select(_mm_set1_epi32(static_cast<int32_t>(0xFF000000u)), d4, _mm_packus_epi16(lo, hi));
    }
};

}  // namespace

// Pixels with source alpha 0 keep the destination whole, its top byte included; the others are
// written with a top byte of 0.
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
        // Opaque pixels are copied because the weighted form falls short: 255 * 255 >> 8 is 254.
        out = Select(m255, _mm_and_si128(s4, colour), out);
        // Applied last so that transparent pixels get d4 back unchanged; WeightedSum would have
        // cleared their top byte.
        Store(d + i, Select(m0, d4, out));
    }
    for (; i < n; ++i) d[i] = PictureAlphaToOpaquePixel(d[i], s[i]);
}

// Expects o in 0..255, so that a * o fits 16 bits and 255 - t stays non-negative. Unlike
// PictureAlphaToOpaqueRowSse2, opaque pixels are weighted too, with t = o.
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
        // The weights add up to 255 here, not 256. For a = 128 and o = 128, t is 64 and the
        // destination weight 191.
        const __m128i out = WeightedSum(s4, d4, t, _mm_sub_epi32(full, t));
        Store(d + i, Select(m0, d4, out));
    }
    for (; i < n; ++i) d[i] = PictureAlphaOpacityToOpaquePixel(d[i], s[i], o);
}

void PictureOpacityToOpaqueRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    // o may be at most 255: 255 * 128 = 32640 still fits a signed lane, while 256 would wrap to a
    // negative weight.
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(o * 128));
    auto four = [zero, w](__m128i s4, __m128i d4) {
        const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
        const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
        // d + 2 * high16((s - d) * o * 128), packed with unsigned saturation.
        const __m128i lo = _mm_add_epi16(dl, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(sl, dl), w), 1));
        const __m128i hi = _mm_add_epi16(dh, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(sh, dh), w), 1));
        // Saturation matters because the floor rounds negative steps down: s = 0, d = 1, o = 255
        // gives 1 - 2 = -1, stored as 0. The top byte is blended like the colours.
        return _mm_packus_epi16(lo, hi);
    };
    for (; i + 4 <= n; i += 4) Store(d + i, four(Load(s + i), Load(d + i)));
    // The last one to three pixels through the same lanes (short rows are common).
    if (i < n) StorePartial(d + i, four(LoadPartial(s + i, n - i), LoadPartial(d + i, n - i)), n - i);
}

void PictureMixKeepAlphaRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    const MixKeepAlpha4 four(o);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) Store(d + i, four(Load(s + i), Load(d + i)));
    if (i < n) StorePartial(d + i, four(LoadPartial(s + i, n - i), LoadPartial(d + i, n - i)), n - i);
}

// Nearest-pixel sampling: u and v carry 19 fraction bits, so u = 1835008 (3.5 * 2^19) reads column
// 3. The caller must keep every stepped position inside the source, as nothing here clamps it.
void QuadRowMixKeepAlphaSse2(uint32_t* d, int32_t n, const uint8_t* bits, int64_t pitch, int64_t u, int64_t v,
                             int64_t du, int64_t dv, uint32_t o) {
    const MixKeepAlpha4 four(o);
    auto at = [&](int64_t uu, int64_t vv) {
        // pitch counts bytes, so it is applied before the cast; the column then indexes whole
        // pixels.
        return _mm_cvtsi32_si128(
            static_cast<int32_t>(reinterpret_cast<const uint32_t*>(bits + (vv >> 19) * pitch)[uu >> 19]));
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p0 = at(u, v), p1 = at(u + du, v + dv), p2 = at(u + 2 * du, v + 2 * dv),
                      p3 = at(u + 3 * du, v + 3 * dv);
        // Integer steps, so advancing by four at once lands exactly where four single steps would.
        u += 4 * du;
        v += 4 * dv;
        const __m128i s4 = _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3));
        Store(d + i, four(s4, Load(d + i)));
    }
    if (i < n) {
        const int32_t k = n - i;
        // Samples are fetched only for the k pixels left, so positions beyond the row are never
        // read.
        __m128i s4 = at(u, v);
        if (k > 1) s4 = _mm_unpacklo_epi32(s4, at(u + du, v + dv));
        if (k > 2) s4 = _mm_unpacklo_epi64(s4, at(u + 2 * du, v + 2 * dv));
        StorePartial(d + i, four(s4, LoadPartial(d + i, k)), k);
    }
}

// The row kernel goes in as a template argument, so the pixel arithmetic stays in
// QuadRowMixKeepAlphaSse2.
void QuadRunsMixKeepAlphaSse2(const QuadRowRun* runs, int32_t n, const uint8_t* bits, int64_t pitch, uint32_t o) {
    QuadRunsByRows<QuadRowMixKeepAlphaSse2>(runs, n, bits, pitch, o);
}

void QuadPiecesMixKeepAlphaSse2(const QuadPiece* pieces, int32_t n, const uint8_t* bits, int64_t pitch,
                                int64_t dstPitch) {
    QuadPiecesByRows<QuadRowMixKeepAlphaSse2>(pieces, n, bits, pitch, dstPitch);
}

// Output pixel i blends row[c0[i]] towards row[c1[i]]. Both weights and out hold four 16-bit
// values per pixel, hence the 4 * i offsets.
void SmoothRowHorizontalSse2(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                             const int16_t* weights, int32_t n) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    auto pair = [row, zero](int32_t a, int32_t b) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(row[a])),
                                                    _mm_cvtsi32_si128(static_cast<int32_t>(row[b]))),
                                 zero);
    };
    for (; i + 2 <= n; i += 2) {
        const __m128i a = pair(c0[i], c0[i + 1]), b = pair(c1[i], c1[i + 1]);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i));
        // Weights count in 1/32768: a = 100, b = 200, w = 16384 gives 100 + 2 * 25 = 150. The sum
        // is stored unclamped and may dip just below 0, so out must stay signed until the vertical
        // pass packs it.
        const __m128i v = _mm_add_epi16(a, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(b, a), w), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), v);
    }
    if (i < n) SmoothRowHorizontalC(out + 4 * i, row, c0 + i, c1 + i, weights + 4 * i, n - i);
}

// Blends h0 towards h1 by fy, then the destination towards that result by opacity. Both factors
// are scaled by 128 and must not exceed 255, or the signed weight wraps.
void SmoothRowVerticalSse2(uint32_t* d, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity, int32_t n) {
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(fy * 128));
    const __m128i wo = _mm_set1_epi16(static_cast<int16_t>(opacity * 128));
    auto lerp = [](__m128i a, __m128i b, __m128i w) {
        return _mm_add_epi16(a, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(b, a), w), 1));
    };
    auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 4 <= n; i += 4) {
        __m128i lo = lerp(load(h0 + 4 * i), load(h1 + 4 * i), wy);
        // Eight values further on are pixels 2 and 3 of this step.
        __m128i hi = lerp(load(h0 + 4 * i + 8), load(h1 + 4 * i + 8), wy);
        // At 255 the destination is neither read nor blended. The lerp would not reach its target
        // there: from 0 to 255 it yields 254.
        if (opacity != 255) {
            const __m128i d4 = Load(d + i);
            lo = lerp(_mm_unpacklo_epi8(d4, zero), lo, wo);
            hi = lerp(_mm_unpackhi_epi8(d4, zero), hi, wo);
        }
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    if (i < n) SmoothRowVerticalC(d + i, h0 + 4 * i, h1 + 4 * i, fy, opacity, n - i);
}

void InstallSimdPictureKernels(PixelKernelTable& table, uint32_t word) {
    // Without SSE2 the table keeps the entries it came with, even if the AVX2 bit is set.
    if ((word & CPUF_SSE2) == 0) return;
    const bool avx2 = (word & CPUF_AVX2) != 0;
    table.PictureAlphaToOpaque = avx2 ? PictureAlphaToOpaqueRowAvx2 : PictureAlphaToOpaqueRowSse2;
    table.PictureAlphaOpacityToOpaque = avx2 ? PictureAlphaOpacityToOpaqueRowAvx2 : PictureAlphaOpacityToOpaqueRowSse2;
    table.PictureOpacityToOpaque = avx2 ? PictureOpacityToOpaqueRowAvx2 : PictureOpacityToOpaqueRowSse2;
    // This entry takes the SSE2 row on AVX2 processors too.
    table.PictureMixKeepAlpha = PictureMixKeepAlphaRowSse2;
    table.QuadRowMixKeepAlpha = avx2 ? QuadRowMixKeepAlphaAvx2 : QuadRowMixKeepAlphaSse2;
    table.QuadRunsMixKeepAlpha = avx2 ? QuadRunsMixKeepAlphaAvx2 : QuadRunsMixKeepAlphaSse2;
    table.QuadPiecesMixKeepAlpha = avx2 ? QuadPiecesMixKeepAlphaAvx2 : QuadPiecesMixKeepAlphaSse2;
    // The two copy entries change only with AVX2; otherwise they keep what the table already held.
    if (avx2) table.QuadRowCopy = QuadRowCopyAvx2;
    if (avx2) table.QuadRunsCopy = QuadRunsCopyAvx2;
    table.SmoothRowHorizontal = avx2 ? SmoothRowHorizontalAvx2 : SmoothRowHorizontalSse2;
    table.SmoothRowVertical = avx2 ? SmoothRowVerticalAvx2 : SmoothRowVerticalSse2;
}
