// AVX2 forms of the quad blit rows and the smooth stretch passes (simd_picture.h).
// This file alone among the picture rows is compiled for AVX2; like avx2_blend.cpp
// it keeps its helpers local, so no AVX2 copy of a shared inline function can stand
// in for the portable one elsewhere. Tails shorter than a step go to the SSE2 or
// portable forms, which give the same bytes.
#include <immintrin.h>

#include <cstdint>

#include "pixel/simd/simd_picture.h"

namespace {

inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The eight source pixels u + i du, v + i dv (i = 0 .. 7), loaded one by one (the
// gather instruction is slower than eight loads on the processors at hand). Lane i
// lies ((fv + i dv) >> 19) * stride + ((fu + i du) >> 19) pixels from the pixel at
// (u >> 19, v >> 19), fu and fv the fraction bits of u and v: exact in 32-bit lanes
// while the steps stay below kMaxStep and the stride below kMaxStride.
constexpr int64_t kMaxStep = int64_t(1) << 23;
constexpr int64_t kMaxStride = int64_t(1) << 22;

// The pixels base[off[0]] .. base[off[3]], loaded one by one, each but the first
// straight into its lane.
inline __m128i LoadAt4(const uint32_t* base, const int32_t* off) {
    __m128i x = _mm_cvtsi32_si128(static_cast<int32_t>(base[off[0]]));
    x = _mm_insert_epi32(x, static_cast<int32_t>(base[off[1]]), 1);
    x = _mm_insert_epi32(x, static_cast<int32_t>(base[off[2]]), 2);
    return _mm_insert_epi32(x, static_cast<int32_t>(base[off[3]]), 3);
}

// The pixels base[off[0]] .. base[off[7]].
inline __m256i LoadAt8(const uint32_t* base, const int32_t* off) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(LoadAt4(base, off)), LoadAt4(base, off + 4), 1);
}

struct Gather8 {
    const uint8_t* bits;
    int64_t pitch;
    __m256i iu, iv, stride;

    Gather8(const uint8_t* b, int64_t p, int64_t du, int64_t dv) : bits(b), pitch(p) {
        const __m256i i = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        iu = _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(du)));
        iv = _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(dv)));
        stride = _mm256_set1_epi32(static_cast<int32_t>(p / 4));
    }
    static bool Fits(int64_t pitch, int64_t du, int64_t dv) {
        return pitch % 4 == 0 && pitch / 4 < kMaxStride && du > -kMaxStep && du < kMaxStep && dv > -kMaxStep &&
               dv < kMaxStep;
    }
    __m256i operator()(int64_t u, int64_t v) const {
        const __m256i fu = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u & 0x7FFFF)), iu);
        const __m256i fv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(v & 0x7FFFF)), iv);
        alignas(32) int32_t off[8];
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(off),
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(fv, 19), stride), _mm256_srai_epi32(fu, 19)));
        return LoadAt8(reinterpret_cast<const uint32_t*>(bits + (v >> 19) * pitch) + (u >> 19), off);
    }
};

// floor(x / 255) for every 16-bit x: hi16(x * 0x8081) >> 7.
inline __m256i Div255(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// Eight pixels of PictureMixKeepAlphaPixel.
inline __m256i MixKeepAlpha8(__m256i s, __m256i d, __m256i ws, __m256i wd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    const __m256i lo = _mm256_add_epi16(Div255(_mm256_mullo_epi16(sl, ws)), Div255(_mm256_mullo_epi16(dl, wd)));
    const __m256i hi = _mm256_add_epi16(Div255(_mm256_mullo_epi16(sh, ws)), Div255(_mm256_mullo_epi16(dh, wd)));
    return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

// a + 2 * hi16((b - a) * w), the smooth stretch's lane.
inline __m256i Lerp16(__m256i a, __m256i b, __m256i w) {
    return _mm256_add_epi16(a, _mm256_slli_epi16(_mm256_mulhi_epi16(_mm256_sub_epi16(b, a), w), 1));
}

}  // namespace

void QuadRowMixKeepAlphaAvx2(uint32_t* d, int32_t n, const uint8_t* bits, int64_t pitch, int64_t u, int64_t v,
                             int64_t du, int64_t dv, uint32_t o) {
    int32_t i = 0;
    if (Gather8::Fits(pitch, du, dv)) {
        const Gather8 gather(bits, pitch, du, dv);
        const __m256i ws = _mm256_set1_epi16(static_cast<int16_t>(o));
        const __m256i wd = _mm256_set1_epi16(static_cast<int16_t>(255 - o));
        for (; i + 8 <= n; i += 8, u += 8 * du, v += 8 * dv)
            Store8(d + i, MixKeepAlpha8(gather(u, v), Load8(d + i), ws, wd));
        if (i < n) {
            // The last one to seven pixels through the same lanes, the destination
            // read and written under a mask (the short rows of small quads end here
            // every time).
            const int32_t k = n - i;
            auto at = [&](int32_t j) {
                return j < k ? _mm_cvtsi32_si128(static_cast<int32_t>(reinterpret_cast<const uint32_t*>(
                                   bits + ((v + j * dv) >> 19) * pitch)[(u + j * du) >> 19]))
                             : _mm_setzero_si128();
            };
            const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(0), at(1)), _mm_unpacklo_epi32(at(2), at(3)));
            const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(4), at(5)), _mm_unpacklo_epi32(at(6), at(7)));
            const __m256i s8 = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            int* dp = reinterpret_cast<int*>(d + i);
            _mm256_maskstore_epi32(dp, mask, MixKeepAlpha8(s8, _mm256_maskload_epi32(dp, mask), ws, wd));
        }
        return;
    }
    if (i < n) QuadRowMixKeepAlphaSse2(d + i, n - i, bits, pitch, u, v, du, dv, o);
}

void QuadRowCopyAvx2(uint32_t* d, int32_t n, const uint8_t* bits, int64_t pitch, int64_t u, int64_t v, int64_t du,
                     int64_t dv) {
    int32_t i = 0;
    if (n >= 8 && Gather8::Fits(pitch, du, dv)) {
        const Gather8 gather(bits, pitch, du, dv);
        for (; i + 8 <= n; i += 8, u += 8 * du, v += 8 * dv) Store8(d + i, gather(u, v));
    }
    for (; i < n; ++i, u += du, v += dv) d[i] = reinterpret_cast<const uint32_t*>(bits + (v >> 19) * pitch)[u >> 19];
}

namespace {

// The batches. A run's lanes hold the source positions relative to its first pixel
// (fraction bits of u and v plus i du, i dv), stepped by 8 du, 8 dv from chunk to
// chunk; the pixels are read from the first one's address plus each lane's
// row * stride + column. Each run goes in whole steps of eight, then its last one to
// eight pixels under a mask (a run of at most eight, most rows of a small quad,
// takes that step alone), the lanes outside the mask reading the run's first pixel.
struct RunLanes {
    const uint32_t* first;
    __m256i u, v, du8, dv8;

    // True when every lane's position and offset of a run of count pixels fits in
    // 32 bits (runs beyond it take the row kernels).
    static bool Fits(int64_t pitch, int64_t du, int64_t dv, int32_t count) {
        if (pitch % 4 != 0 || pitch / 4 >= kMaxStride) return false;
        const int64_t n = int64_t(count) + 8;
        const int64_t au = du < 0 ? -du : du, av = dv < 0 ? -dv : dv;
        if (au >= kMaxStep || av >= kMaxStep) return false;
        const int64_t reachU = n * au + (int64_t(1) << 19), reachV = n * av + (int64_t(1) << 19);
        return reachU < (int64_t(1) << 30) && reachV < (int64_t(1) << 30) &&
               ((reachV >> 19) + 1) * (pitch / 4) + (reachU >> 19) + 1 < (int64_t(1) << 30);
    }
    RunLanes(const uint8_t* bits, int64_t pitch, const QuadRowRun& r) {
        const __m256i i = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        first = reinterpret_cast<const uint32_t*>(bits + (r.v >> 19) * pitch) + (r.u >> 19);
        u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(r.u & 0x7FFFF)),
                             _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(r.du))));
        v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(r.v & 0x7FFFF)),
                             _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int32_t>(r.dv))));
        du8 = _mm256_set1_epi32(static_cast<int32_t>(8 * r.du));
        dv8 = _mm256_set1_epi32(static_cast<int32_t>(8 * r.dv));
    }
    // The eight pixels of the current chunk (lanes outside mask: the first pixel),
    // then the lanes step to the next chunk. With kReload the offsets are read back
    // from memory as they were written: the compiler would otherwise take them out of
    // the register one by one, on the shuffle units the mix needs too.
    template <bool kReload = false>
    __m256i Next(__m256i stride, __m256i mask) {
        alignas(32) int32_t off[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                           _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 19), stride),
                                                             _mm256_srai_epi32(u, 19)),
                                            mask));
        if constexpr (kReload) asm("" : "+m"(off));
        u = _mm256_add_epi32(u, du8);
        v = _mm256_add_epi32(v, dv8);
        return LoadAt8(first, off);
    }
};

// Eight pixels of PictureMixKeepAlphaPixel for an opacity o of 1 to 254 through one
// multiply a product: floor(o * x / 255) = (x * (257 o + 1)) >> 16 for every byte x
// and every such o (the error x (1 - o / 255) / 65536 stays below the distance from
// o x / 255 to the next integer, at least 1 / 255). cs and cd hold 257 o + 1 and
// 257 (255 - o) + 1.
inline __m256i MixKeepAlphaOne8(__m256i s, __m256i d, __m256i cs, __m256i cd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), cs),
                                        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(d, zero), cd));
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), cs),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(d, zero), cd));
    return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

// Four pixels of MixKeepAlphaOne8.
inline __m128i MixKeepAlphaOne4(__m128i s, __m128i d, __m128i cs, __m128i cd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo =
        _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(s, zero), cs), _mm_mulhi_epu16(_mm_unpacklo_epi8(d, zero), cd));
    const __m128i hi =
        _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(s, zero), cs), _mm_mulhi_epu16(_mm_unpackhi_epi8(d, zero), cd));
    return _mm_blendv_epi8(_mm_packus_epi16(lo, hi), d, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

// Asks for the source lines of the row's continuation, the eight chunk starts
// count, count + 8, ... pixels on, for runs of kPrefetchRun pixels or more: those
// are the pieces of a wide turned quad, drawn in tiles left to right, whose next
// tile goes on from there. The lines a turned row reads are far apart, out of reach
// of the processor's own prefetching. (The short rows of small quads have no such
// continuation.)
constexpr int32_t kPrefetchRun = 32;

// Inlined before the optimiser's side-effect analysis, which takes a function of
// prefetches alone for one without effect and drops its calls.
[[gnu::always_inline]] inline void PrefetchAhead(const uint8_t* bits, int64_t pitch, const QuadRowRun& r) {
    if (r.count < kPrefetchRun) return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(bits);
    int64_t u = r.u + int64_t(r.count) * r.du, v = r.v + int64_t(r.count) * r.dv;
    for (int j = 0; j < 8; ++j, u += 8 * r.du, v += 8 * r.dv)
        __builtin_prefetch(reinterpret_cast<const void*>(base + uintptr_t((v >> 19) * pitch + (u >> 19) * 4)), 0, 3);
}

// Each run of a batch through RunLanes: beyond(r) for a run RunLanes cannot take, else
// whole(d, pixels) for every whole step of eight and last(d, mask, pixels) for its last
// one to eight pixels (kReload as RunLanes::Next).
template <bool kReload, class Beyond, class Whole, class Last>
[[gnu::always_inline]] inline void ForEachRunChunk(const QuadRowRun* runs, int32_t n, const uint8_t* bits,
                                                   int64_t pitch, Beyond beyond, Whole whole, Last last) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(pitch / 4));
    for (int32_t k = 0; k < n; ++k) {
        const QuadRowRun& r = runs[k];
        if (r.count <= 0) continue;
        if (!RunLanes::Fits(pitch, r.du, r.dv, r.count)) {
            beyond(r);
            continue;
        }
        PrefetchAhead(bits, pitch, r);
        RunLanes lanesOf(bits, pitch, r);
        uint32_t* d = r.dst;
        int32_t left = r.count;
        for (; left > 8; left -= 8, d += 8) whole(d, lanesOf.Next<kReload>(stride, all));
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
        last(d, mask, lanesOf.Next<kReload>(stride, mask));
    }
}

}  // namespace

void QuadRunsMixKeepAlphaAvx2(const QuadRowRun* runs, int32_t n, const uint8_t* bits, int64_t pitch, uint32_t o) {
    if (o == 0 || o >= 255) {
        QuadRunsByRows<QuadRowMixKeepAlphaAvx2>(runs, n, bits, pitch, o);
        return;
    }
    const __m256i cs = _mm256_set1_epi16(static_cast<int16_t>(257 * o + 1));
    const __m256i cd = _mm256_set1_epi16(static_cast<int16_t>(257 * (255 - o) + 1));
    ForEachRunChunk<true>(
        runs, n, bits, pitch,
        [&](const QuadRowRun& r) { QuadRowMixKeepAlphaAvx2(r.dst, r.count, bits, pitch, r.u, r.v, r.du, r.dv, o); },
        [&](uint32_t* d, __m256i s) { Store8(d, MixKeepAlphaOne8(s, Load8(d), cs, cd)); },
        [&](uint32_t* d, __m256i mask, __m256i s) {
            int* dp = reinterpret_cast<int*>(d);
            _mm256_maskstore_epi32(dp, mask, MixKeepAlphaOne8(s, _mm256_maskload_epi32(dp, mask), cs, cd));
        });
}

// The pieces' rows go straight to the lanes: a row's source positions relative to
// its first pixel fit 32-bit lanes while it has at most kPieceRowMost pixels, steps
// below kPieceStepMost (four columns or rows: steps of exactly two either way, a quad
// shrunk to half its size, are common) and a stride below kPieceStrideMost (reach at
// most (kPieceRowMost + 8) kPieceStepMost + 2^19 < 2^29, so at most 2^10 rows and
// columns from the first pixel); other rows take the row kernel.
constexpr int64_t kPieceRowMost = 240, kPieceStepMost = int64_t(1) << 21, kPieceStrideMost = int64_t(1) << 19;
static_assert((kPieceRowMost + 8) * kPieceStepMost + (int64_t(1) << 19) < (int64_t(1) << 29), "the lanes' reach");

namespace {

// 1.5 * 2^52 as a double: an integer |x| < 2^51 added to its bits gives the double
// 1.5 * 2^52 + x, so that the subtraction of 1.5 * 2^52 leaves x exactly, and back.
constexpr double kMagic = 6755399441055744.0;
constexpr int64_t kMagicBits = 0x4338000000000000;

inline __m128d ToDoubles(__m128i x) {
    return _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(x, _mm_set1_epi64x(kMagicBits))), _mm_set1_pd(kMagic));
}
// Whole doubles below 2^51 in magnitude, as integers plus kMagicBits (whose low 32
// bits are 0: the low halves are the integers' own).
inline __m128i ToBiasedIntegers(__m128d q) { return _mm_castpd_si128(_mm_add_pd(q, _mm_set1_pd(kMagic))); }

// The rows of a piece as ForEachQuadPieceRow steps them, the source positions and
// their steps held as (u, v) pairs: each pair's step rounded toward zero through one
// packed division of doubles, as there (the differences and the quotients, within
// 2^40, are exact as doubles and convert both ways without rounding). Rows whose
// lanes fit (kPieceRowMost, kPieceStepMost) go to the lanes, other rows to the row
// kernel.
[[gnu::always_inline]] inline void MixPieceByLanes(const QuadPiece& p, const uint8_t* bits, int64_t pitch,
                                                   int64_t dstPitch, __m256i stride, __m256i cs, __m256i cd) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i all = _mm256_set1_epi32(-1);
    int64_t lx = p.lx, rx = p.rx;
    __m128i luv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.lu));
    __m128i ruv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.ru));
    const __m128i lduv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.ldu));
    const __m128i rduv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.rdu));
    const int64_t clipLeft = p.clipLeft, clipRight = p.clipRight, less = p.halfOpen ? 0 : 1;
    uint8_t* line = reinterpret_cast<uint8_t*>(p.dst);
    for (int32_t r = 0; r < p.rows; ++r, line += dstPitch) {
        lx += p.ldx;
        rx += p.rdx;
        luv = _mm_add_epi64(luv, lduv);
        ruv = _mm_add_epi64(ruv, rduv);
        const int64_t xl = lx >> 19;
        int64_t count = (rx >> 19) - xl;
        if (count <= 0) continue;
        // The steps plus kMagicBits (0 for a single column).
        __m128i duv = _mm_set1_epi64x(kMagicBits);
        if (count >= 2)
            duv = ToBiasedIntegers(_mm_round_pd(
                _mm_div_pd(ToDoubles(_mm_sub_epi64(ruv, luv)), _mm_set1_pd(static_cast<double>(count - less))),
                _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
        if (xl + count > clipRight) count = clipRight - xl;
        if (count <= 0) continue;
        int64_t x = xl;
        __m128i uv = luv;
        if (x < clipLeft) {
            const int64_t skip = count < clipLeft - x ? count : clipLeft - x;
            x += skip;
            uv = _mm_add_epi64(uv, _mm_set_epi64x(skip * (_mm_extract_epi64(duv, 1) - kMagicBits),
                                                  skip * (_mm_cvtsi128_si64(duv) - kMagicBits)));
            count -= skip;
        }
        if (count <= 0) continue;
        uint32_t* d = reinterpret_cast<uint32_t*>(line) + x;
        const int64_t u = _mm_cvtsi128_si64(uv), v = _mm_extract_epi64(uv, 1);
        // Steps within +-kPieceStepMost: each plus kPieceStepMost below 2 kPieceStepMost.
        const __m128i reach = _mm_srli_epi64(_mm_sub_epi64(duv, _mm_set1_epi64x(kMagicBits - kPieceStepMost)), 22);
        if (count > kPieceRowMost || !_mm_testz_si128(reach, reach)) {
            QuadRowMixKeepAlphaAvx2(d, static_cast<int32_t>(count), bits, pitch, u, v,
                                    _mm_cvtsi128_si64(duv) - kMagicBits, _mm_extract_epi64(duv, 1) - kMagicBits,
                                    p.opacity);
            continue;
        }
        const uint32_t* first = reinterpret_cast<const uint32_t*>(bits + (v >> 19) * pitch) + (u >> 19);
        // The lanes' positions relative to the first pixel: the fraction bits of u and
        // v (the low 19 bits of the pair's words) plus i du, i dv.
        const __m128i f = _mm_srli_epi64(_mm_slli_epi64(uv, 45), 45);
        const __m256i su = _mm256_broadcastd_epi32(duv), sv = _mm256_broadcastd_epi32(_mm_unpackhi_epi64(duv, duv));
        __m256i pu = _mm256_add_epi32(_mm256_broadcastd_epi32(f), _mm256_mullo_epi32(lanes, su));
        __m256i pv = _mm256_add_epi32(_mm256_broadcastd_epi32(_mm_unpackhi_epi64(f, f)), _mm256_mullo_epi32(lanes, sv));
        const __m256i du8 = _mm256_slli_epi32(su, 3), dv8 = _mm256_slli_epi32(sv, 3);
        auto next = [&](__m256i mask) {
            alignas(32) int32_t off[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                               _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(pv, 19), stride),
                                                                 _mm256_srai_epi32(pu, 19)),
                                                mask));
            asm("" : "+m"(off));
            pu = _mm256_add_epi32(pu, du8);
            pv = _mm256_add_epi32(pv, dv8);
            return LoadAt8(first, off);
        };
        int32_t left = static_cast<int32_t>(count);
        for (; left > 8; left -= 8, d += 8) Store8(d, MixKeepAlphaOne8(next(all), Load8(d), cs, cd));
        int* dp = reinterpret_cast<int*>(d);
        if (left <= 4) {
            // The last one to four pixels through half the lanes.
            const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(left), _mm256_castsi256_si128(lanes));
            alignas(16) int32_t off[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(off),
                            _mm_and_si128(_mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(_mm256_castsi256_si128(pv), 19),
                                                                        _mm256_castsi256_si128(stride)),
                                                        _mm_srai_epi32(_mm256_castsi256_si128(pu), 19)),
                                          mask));
            asm("" : "+m"(off));
            const __m128i src = LoadAt4(first, off);
            _mm_maskstore_epi32(dp, mask,
                                MixKeepAlphaOne4(src, _mm_maskload_epi32(dp, mask), _mm256_castsi256_si128(cs),
                                                 _mm256_castsi256_si128(cd)));
            continue;
        }
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
        _mm256_maskstore_epi32(dp, mask, MixKeepAlphaOne8(next(mask), _mm256_maskload_epi32(dp, mask), cs, cd));
    }
}

}  // namespace

void QuadPiecesMixKeepAlphaAvx2(const QuadPiece* pieces, int32_t n, const uint8_t* bits, int64_t pitch,
                                int64_t dstPitch) {
    const bool strideFits = pitch % 4 == 0 && pitch >= 0 && pitch / 4 < kPieceStrideMost;
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(pitch / 4));
    // A piece at a time, so that its opacity's factors are set up once.
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t o = pieces[k].opacity;
        if (!strideFits || o == 0 || o >= 255) {
            ForEachQuadPieceRow(pieces + k, 1, dstPitch,
                                [&](uint32_t* d, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                                    uint32_t) { QuadRowMixKeepAlphaAvx2(d, count, bits, pitch, u, v, du, dv, o); });
            continue;
        }
        const __m256i cs = _mm256_set1_epi16(static_cast<int16_t>(257 * o + 1));
        const __m256i cd = _mm256_set1_epi16(static_cast<int16_t>(257 * (255 - o) + 1));
        MixPieceByLanes(pieces[k], bits, pitch, dstPitch, stride, cs, cd);
    }
}

void QuadRunsCopyAvx2(const QuadRowRun* runs, int32_t n, const uint8_t* bits, int64_t pitch) {
    ForEachRunChunk<false>(
        runs, n, bits, pitch,
        [&](const QuadRowRun& r) { QuadRowCopyAvx2(r.dst, r.count, bits, pitch, r.u, r.v, r.du, r.dv); },
        [](uint32_t* d, __m256i s) { Store8(d, s); },
        [](uint32_t* d, __m256i mask, __m256i s) { _mm256_maskstore_epi32(reinterpret_cast<int*>(d), mask, s); });
}

void SmoothRowHorizontalAvx2(int16_t* out, const uint32_t* row, const int32_t* c0, const int32_t* c1,
                             const int16_t* weights, int32_t n) {
    int32_t i = 0;
    auto four = [row](const int32_t* c) {
        const __m128i p0 = _mm_cvtsi32_si128(static_cast<int32_t>(row[c[0]]));
        const __m128i p1 = _mm_cvtsi32_si128(static_cast<int32_t>(row[c[1]]));
        const __m128i p2 = _mm_cvtsi32_si128(static_cast<int32_t>(row[c[2]]));
        const __m128i p3 = _mm_cvtsi32_si128(static_cast<int32_t>(row[c[3]]));
        return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3)));
    };
    // Where the second tap of all four pixels is the column after the first (every
    // pixel but those at the right edge), each pixel's two taps come in one 8-byte
    // load and are parted by two shuffles.
    auto pair = [row](int32_t c) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c)); };
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= n; i += 4) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 4 * i));
        const __m128i k0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + i));
        const __m128i k1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + i));
        __m256i a, b;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_sub_epi32(k1, k0), one)) == 0xFFFF) {
            const __m128 x = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(c0[i]), pair(c0[i + 1])));
            const __m128 y = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(c0[i + 2]), pair(c0[i + 3])));
            a = _mm256_cvtepu8_epi16(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))));
            b = _mm256_cvtepu8_epi16(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
        } else {
            a = four(c0 + i);
            b = four(c1 + i);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), Lerp16(a, b, w));
    }
    if (i < n) SmoothRowHorizontalSse2(out + 4 * i, row, c0 + i, c1 + i, weights + 4 * i, n - i);
}

void SmoothRowVerticalAvx2(uint32_t* d, const int16_t* h0, const int16_t* h1, int32_t fy, int32_t opacity, int32_t n) {
    int32_t i = 0;
    const __m256i wy = _mm256_set1_epi16(static_cast<int16_t>(fy * 128));
    const __m256i wo = _mm256_set1_epi16(static_cast<int16_t>(opacity * 128));
    auto load = [](const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    auto widen = [](const uint32_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    for (; i + 8 <= n; i += 8) {
        __m256i lo = Lerp16(load(h0 + 4 * i), load(h1 + 4 * i), wy);
        __m256i hi = Lerp16(load(h0 + 4 * i + 16), load(h1 + 4 * i + 16), wy);
        if (opacity != 255) {
            lo = Lerp16(widen(d + i), lo, wo);
            hi = Lerp16(widen(d + i + 4), hi, wo);
        }
        // The pack works within 128-bit halves: pixels 0 1 4 5 2 3 6 7, put back in order.
        Store8(d + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
    if (i < n) SmoothRowVerticalSse2(d + i, h0 + 4 * i, h1 + 4 * i, fy, opacity, n - i);
}
