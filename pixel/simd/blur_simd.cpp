// Box-blur column sums and row averages in MMX, extended MMX and SSE. The column
// sums use 128-bit SSE2 registers, the 32-bit row averages plain 32 x 32 -> 64-bit
// multiplies (MMX has none); the results are those of the 64-bit MMX forms.
//
// The column sums and the 16-bit row averages give the portable kernels' bytes.
// The 32-bit row averages multiply by the reciprocal floor(2^32 / n) and keep the
// high half (n >= 3), which is at most one below the exact quotient of the
// portable kernel. The extended-MMX members only add prefetch hints.
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#include "pixel/lookup_tables.h"
#include "pixel/simd/mmx_moves.h"
#include "pixel/simd/simd_geo_blur_fill_decode.h"

using namespace mmx_moves;

namespace {

// ---- column sums -----------------------------------------------------------
//
// 128-bit SSE2 registers (every x86-64 processor has them): two 16-bit records or
// one 32-bit record per register, the same per-lane sums as the MMX form.

// Lanes B, G, R, A of the pixels in the low half (one pixel) or the whole low
// 64 bits (two pixels); the alpha form weighs B, G, R by a + (a >> 7) (>> 8) and
// keeps A: the factor vector is (a', a', a', 256) per pixel.
template <bool Alpha>
inline __m128i Contribution(__m128i pixels) {
    const __m128i x = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
    if constexpr (!Alpha) {
        return x;
    } else {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
        const __m128i keep = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i factors = _mm_or_si128(_mm_and_si128(a, keep), _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0));
        return _mm_srli_epi16(_mm_mullo_epi16(x, factors), 8);
    }
}

inline __m128i LoadPixels2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadPixel1(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }

template <bool Alpha, bool Pf>
void ColumnSum16(BoxBlurSums16* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    if (count <= 0) return;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        Prefetch<Pf>(entering + i + 16);
        Prefetch<Pf>(leaving + i + 16);
        for (int k = 0; k < 4; k += 2) {
            __m128i* rec = reinterpret_cast<__m128i*>(sums + i + k);
            __m128i s = _mm_loadu_si128(rec);
            s = _mm_add_epi16(s, Contribution<Alpha>(LoadPixels2(entering + i + k)));
            s = _mm_sub_epi16(s, Contribution<Alpha>(LoadPixels2(leaving + i + k)));
            _mm_storeu_si128(rec, s);
        }
    }
    for (; i < count; ++i) {
        __m128i* rec = reinterpret_cast<__m128i*>(sums + i);
        __m128i s = _mm_loadl_epi64(rec);
        s = _mm_add_epi16(s, Contribution<Alpha>(LoadPixel1(entering + i)));
        s = _mm_sub_epi16(s, Contribution<Alpha>(LoadPixel1(leaving + i)));
        _mm_storel_epi64(rec, s);
    }
}

template <bool Alpha, bool Pf>
void ColumnSum32(BoxBlurSums32* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    if (count <= 0) return;
    const __m128i z = _mm_setzero_si128();
    auto one = [&](int k) {
        __m128i* rec = reinterpret_cast<__m128i*>(sums + k);
        __m128i s = _mm_loadu_si128(rec);
        s = _mm_add_epi32(s, _mm_unpacklo_epi16(Contribution<Alpha>(LoadPixel1(entering + k)), z));
        s = _mm_sub_epi32(s, _mm_unpacklo_epi16(Contribution<Alpha>(LoadPixel1(leaving + k)), z));
        _mm_storeu_si128(rec, s);
    };
    // Two columns a step: one widening of two pixels gives both records' lanes.
    auto two = [&](int k) {
        const __m128i in = Contribution<Alpha>(LoadPixels2(entering + k));
        const __m128i out = Contribution<Alpha>(LoadPixels2(leaving + k));
        __m128i* rec = reinterpret_cast<__m128i*>(sums + k);
        __m128i s0 = _mm_loadu_si128(rec), s1 = _mm_loadu_si128(rec + 1);
        s0 = _mm_sub_epi32(_mm_add_epi32(s0, _mm_unpacklo_epi16(in, z)), _mm_unpacklo_epi16(out, z));
        s1 = _mm_sub_epi32(_mm_add_epi32(s1, _mm_unpackhi_epi16(in, z)), _mm_unpackhi_epi16(out, z));
        _mm_storeu_si128(rec, s0);
        _mm_storeu_si128(rec + 1, s1);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        Prefetch<Pf>(entering + i + 16);
        Prefetch<Pf>(leaving + i + 16);
        two(i);
        two(i + 2);
    }
    for (; i < count; ++i) one(i);
}

// ---- row averages, 16-bit ----------------------------------------------------

inline uint32_t Unpremultiply(uint32_t px) {
    const uint32_t a = px >> 24;
    const uint8_t* t = UnpremultiplyTable + a * 256;
    return (a << 24) | (static_cast<uint32_t>(t[(px >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(t[(px >> 8) & 0xFF]) << 8) | t[px & 0xFF];
}

inline __m64 Update16(__m64 s, const BoxBlurSums16* in, const BoxBlurSums16* out) {
    return _mm_sub_pi16(_mm_add_pi16(s, Load64(in)), Load64(out));
}

// The average of each lane computed alone: ((s + half) * (r << 16)) >> 32, i.e.
// ((s + half) * r) >> 16; s itself for n = 1.
inline uint32_t ScalarAverage16(__m64 s, uint32_t n, uint32_t half, uint32_t r) {
    const uint64_t v = static_cast<uint64_t>(_mm_cvtm64_si64(s));
    uint32_t px = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t x = static_cast<uint32_t>((v >> (16 * ch)) & 0xFFFF);
        const uint32_t avg = n == 1 ? x : static_cast<uint32_t>((static_cast<uint64_t>(x + half) * (r << 16)) >> 32);
        px |= (avg & 0xFFFF) << (8 * ch);
    }
    return px;
}

template <bool Alpha, bool Pf>
void RowAverage16(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering, const BoxBlurSums16* leaving,
                  int32_t n, int32_t count) {
    if (count <= 0) return;
    const uint32_t un = static_cast<uint32_t>(n);
    const uint32_t half = un >> 1, r = 65536u / un;
    __m64 s = Load64(running);
    int i = 0;
    if (n >= 3 && n < 128) {
        // All four lanes at once: (s + half) and r stay below 32768, so the signed
        // high multiply is exact.
        const __m64 h = _mm_set1_pi16(static_cast<short>(half));
        const __m64 rr = _mm_set1_pi16(static_cast<short>(r));
        const __m64 z = _mm_setzero_si64();
        auto one = [&](int k) {
            const __m64 avg = _mm_mulhi_pi16(_mm_add_pi16(s, h), rr);
            const uint32_t px = Low32(_mm_packs_pu16(avg, z));
            out[k] = Alpha ? Unpremultiply(px) : px;
            s = Update16(s, entering + k, leaving + k);
        };
        const int step = Alpha ? 2 : 4;
        for (; i + step <= count; i += step)
            for (int k = 0; k < step; ++k) one(i + k);
        for (; i < count; ++i) one(i);
    } else {
        for (; i + 2 <= count; i += 2) {
            if constexpr (Alpha) {
                Prefetch<Pf>(entering + i + 8);
                Prefetch<Pf>(leaving + i + 8);
            }
            for (int k = 0; k < 2; ++k) {
                const uint32_t px = ScalarAverage16(s, un, half, r);
                out[i + k] = Alpha ? Unpremultiply(px) : px;
                s = Update16(s, entering + i + k, leaving + i + k);
            }
        }
        for (; i < count; ++i) {
            const uint32_t px = ScalarAverage16(s, un, half, r);
            out[i] = Alpha ? Unpremultiply(px) : px;
            s = Update16(s, entering + i, leaving + i);
        }
    }
    Store64(running, s);
    _mm_empty();
}

// SSE form: pmulhuw takes r up to 32768, so every n >= 2 goes through one vector
// multiply; n = 1 copies the sums.
template <bool Alpha>
void RowAverage16Sse(uint32_t* out, BoxBlurSums16* running, const BoxBlurSums16* entering, const BoxBlurSums16* leaving,
                     int32_t n, int32_t count) {
    if (count <= 0) return;
    const uint32_t un = static_cast<uint32_t>(n);
    const uint32_t half = un >> 1, r = 65536u / un;
    __m64 s = Load64(running);
    const __m64 z = _mm_setzero_si64();
    if (n == 1) {
        for (int i = 0; i < count; ++i) {
            const uint32_t px = ScalarAverage16(s, 1, 0, 0);
            out[i] = Alpha ? Unpremultiply(px) : px;
            s = Update16(s, entering + i, leaving + i);
        }
    } else {
        const __m64 h = _mm_set1_pi16(static_cast<short>(half));
        const __m64 rr = _mm_set1_pi16(static_cast<short>(r));
        for (int i = 0; i < count; ++i) {
            const __m64 x = _mm_add_pi16(s, h);
            // Sums whose x passed 65535 or whose average passed 255 are outside the
            // blur's range; the scalar form keeps the portable kernel's bytes there.
            uint32_t px;
            const __m64 avg = _mm_mulhi_pu16(x, rr);
            const __m64 wrapped =
                _mm_cmpgt_pi16(_mm_xor_si64(s, _mm_set1_pi16(-32768)), _mm_set1_pi16(static_cast<short>(32767 - half)));
            if (_mm_cvtm64_si64(_mm_or_si64(wrapped, _mm_srli_pi16(avg, 8))) == 0) {
                px = Low32(_mm_packs_pu16(avg, z));
            } else {
                // An average above 255 only comes from sums that are not a window's.
                px = ScalarAverage16(s, un, half, r);
            }
            out[i] = Alpha ? Unpremultiply(px) : px;
            s = Update16(s, entering + i, leaving + i);
        }
    }
    Store64(running, s);
    _mm_empty();
}

// ---- row averages, 32-bit ----------------------------------------------------

template <bool Alpha, bool Pf, bool Exact>
void RowAverage32Loop(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering,
                      const BoxBlurSums32* leaving, uint32_t un, int32_t count) {
    const uint32_t half = un >> 1;
    const uint64_t r = Exact ? 0 : (uint64_t{1} << 32) / un;
    // The running sums stay in four registers; the multiplies are 32 x 32 -> 64.
    uint32_t s0 = running->sum[0], s1 = running->sum[1], s2 = running->sum[2], s3 = running->sum[3];
    auto average = [&](uint32_t s) -> uint32_t {
        const uint32_t x = s + half;
        if constexpr (Exact) return x / un;
        return static_cast<uint32_t>((x * r) >> 32);
    };
    auto one = [&](int k) {
        uint32_t b = average(s0), g = average(s1), r2 = average(s2);
        const uint32_t a = average(s3);
        if constexpr (Alpha) {
            const uint8_t* t = UnpremultiplyTable + (a & 0xFF) * 256;
            b = t[b & 0xFF];
            g = t[g & 0xFF];
            r2 = t[r2 & 0xFF];
        }
        out[k] = b | (g << 8) | (r2 << 16) | (a << 24);
        s0 += entering[k].sum[0] - leaving[k].sum[0];
        s1 += entering[k].sum[1] - leaving[k].sum[1];
        s2 += entering[k].sum[2] - leaving[k].sum[2];
        s3 += entering[k].sum[3] - leaving[k].sum[3];
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        Prefetch<Pf>(entering + i + 4);
        Prefetch<Pf>(leaving + i + 4);
        one(i);
        one(i + 1);
    }
    for (; i < count; ++i) one(i);
    running->sum[0] = s0;
    running->sum[1] = s1;
    running->sum[2] = s2;
    running->sum[3] = s3;
}

// n of 1 or 2: the reciprocal does not fit, the exact quotient is taken.
template <bool Alpha, bool Pf>
void RowAverage32(uint32_t* out, BoxBlurSums32* running, const BoxBlurSums32* entering, const BoxBlurSums32* leaving,
                  int32_t n, int32_t count) {
    if (count <= 0) return;
    const uint32_t un = static_cast<uint32_t>(n);
    if (un < 3)
        RowAverage32Loop<Alpha, Pf, true>(out, running, entering, leaving, un, count);
    else
        RowAverage32Loop<Alpha, Pf, false>(out, running, entering, leaving, un, count);
}

}  // namespace

void BoxBlurColumnSum16Mmx(BoxBlurSums16* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum16<false, false>(s, e, l, c);
}
void BoxBlurColumnSum16MmxExt(BoxBlurSums16* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum16<false, true>(s, e, l, c);
}
void BoxBlurColumnSum16AlphaMmx(BoxBlurSums16* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum16<true, false>(s, e, l, c);
}
void BoxBlurColumnSum16AlphaMmxExt(BoxBlurSums16* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum16<true, true>(s, e, l, c);
}
void BoxBlurColumnSum32Mmx(BoxBlurSums32* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum32<false, false>(s, e, l, c);
}
void BoxBlurColumnSum32MmxExt(BoxBlurSums32* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum32<false, true>(s, e, l, c);
}
void BoxBlurColumnSum32AlphaMmx(BoxBlurSums32* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum32<true, false>(s, e, l, c);
}
void BoxBlurColumnSum32AlphaMmxExt(BoxBlurSums32* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    ColumnSum32<true, true>(s, e, l, c);
}

void BoxBlurRowAverage16Mmx(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l, int32_t n,
                            int32_t c) {
    RowAverage16<false, false>(o, r, e, l, n, c);
}
// Same instructions as the MMX member.
void BoxBlurRowAverage16MmxExt(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l, int32_t n,
                               int32_t c) {
    RowAverage16<false, false>(o, r, e, l, n, c);
}
void BoxBlurRowAverage16AlphaMmx(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l,
                                 int32_t n, int32_t c) {
    RowAverage16<true, false>(o, r, e, l, n, c);
}
void BoxBlurRowAverage16AlphaMmxExt(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l,
                                    int32_t n, int32_t c) {
    RowAverage16<true, true>(o, r, e, l, n, c);
}
void BoxBlurRowAverage16Sse(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l, int32_t n,
                            int32_t c) {
    RowAverage16Sse<false>(o, r, e, l, n, c);
}
void BoxBlurRowAverage16AlphaSse(uint32_t* o, BoxBlurSums16* r, const BoxBlurSums16* e, const BoxBlurSums16* l,
                                 int32_t n, int32_t c) {
    RowAverage16Sse<true>(o, r, e, l, n, c);
}
void BoxBlurRowAverage32Mmx(uint32_t* o, BoxBlurSums32* r, const BoxBlurSums32* e, const BoxBlurSums32* l, int32_t n,
                            int32_t c) {
    RowAverage32<false, false>(o, r, e, l, n, c);
}
void BoxBlurRowAverage32MmxExt(uint32_t* o, BoxBlurSums32* r, const BoxBlurSums32* e, const BoxBlurSums32* l, int32_t n,
                               int32_t c) {
    RowAverage32<false, true>(o, r, e, l, n, c);
}
void BoxBlurRowAverage32AlphaMmx(uint32_t* o, BoxBlurSums32* r, const BoxBlurSums32* e, const BoxBlurSums32* l,
                                 int32_t n, int32_t c) {
    RowAverage32<true, false>(o, r, e, l, n, c);
}
void BoxBlurRowAverage32AlphaMmxExt(uint32_t* o, BoxBlurSums32* r, const BoxBlurSums32* e, const BoxBlurSums32* l,
                                    int32_t n, int32_t c) {
    RowAverage32<true, true>(o, r, e, l, n, c);
}
