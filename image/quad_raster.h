// Scan conversion of a quadrilateral given in Z order (corner 0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right), shared by the quad blits and the quad
// fill. Destination x positions and source coordinates step in fixed point with 19
// fraction bits, kept in 64 bits so that any coordinate within kQuadCoordLimit steps
// exactly as the 13.19 arithmetic does where that fits.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <utility>

#include "image/geometry.h"

// Corners beyond +-kQuadCoordLimit are refused (nothing is drawn).
constexpr int64_t kQuadCoordLimit = int64_t(1) << 20;

// For each corner its two neighbours along the edges and its opposite corner.
extern const int32_t QuadCornerTable[4][3];

// One row piece to draw: destination row y, pixels x .. x + count - 1 (already
// clipped), and for blits the 19-bit fixed-point source position of pixel x and the
// step per pixel.
struct QuadSpan {
    int32_t y;
    int32_t x;
    int32_t count;
    int64_t u, v;
    int64_t du, dv;
};

// Calls fn(ctx, span) for every row piece of the quadrilateral inside clip (which
// the caller has cut to the destination), rows top to bottom. src (the source
// corners) may be null for fills. Returns false when a corner lies beyond
// kQuadCoordLimit (nothing is drawn); a shape that draws nothing still returns true.
bool RasterizeQuadSpans(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans,
                        void (*fn)(void* ctx, const QuadSpan& span), void* ctx);

// The scan converter itself, inline so that the span function is too.
namespace quad_raster_detail {

inline constexpr int64_t kQuadOne = int64_t(1) << 19;

// a / b rounded toward zero, for b != 0 and |a| below 2^53 (here at most 2^42: the
// coordinates lie within kQuadCoordLimit). a and b are exact as doubles and the
// quotient's rounding error, below |a / b| * 2^-53, is smaller than its distance
// 1 / |b| to the next integer away from zero, so the truncated double is the
// integer quotient; the divider of doubles is faster than the 64-bit one.
inline int64_t Quotient(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
}

// a1 / b and a2 / b as Quotient gives them, both through one packed division where
// there is one (each lane is rounded as the single division rounds).
inline void Quotients(int64_t a1, int64_t a2, int64_t b, int64_t* q1, int64_t* q2) {
#if defined(__SSE2__)
    const __m128d q =
        _mm_div_pd(_mm_set_pd(static_cast<double>(a2), static_cast<double>(a1)), _mm_set1_pd(static_cast<double>(b)));
    *q1 = _mm_cvttsd_si64(q);
    *q2 = _mm_cvttsd_si64(_mm_unpackhi_pd(q, q));
#else
    *q1 = Quotient(a1, b);
    *q2 = Quotient(a2, b);
#endif
}

struct Edge {
    int64_t x = 0, dx = 0;
    int64_t u = 0, du = 0;
    int64_t v = 0, dv = 0;

    void Advance(int64_t n) {
        x += n * dx;
        u += n * du;
        v += n * dv;
    }
};

// With kPieces the raster calls fn(left, right, y, rows) for each piece of rows it
// would draw (the edges as they stand before the piece's first row, each row stepping
// them first) in place of fn(span) for each row.
template <class SpanFn, bool kPieces = false>
struct Raster {
    const POINT* dst;
    const POINT* src;
    RECT clip;
    bool halfOpen;
    SpanFn& fn;
    Edge left, right;
    int64_t y = 0;

    // Makes the edge from corner p to corner q take effect, unless its height is 0.
    [[gnu::always_inline]] void SetEdge(Edge& e, int32_t p, int32_t q) {
        const int64_t dy = int64_t(dst[q].y) - dst[p].y;
        if (dy == 0) return;
        e.dx = Quotient((int64_t(dst[q].x) - dst[p].x) * kQuadOne, dy);
        if (src) {
            Quotients((int64_t(src[q].x) - src[p].x) * kQuadOne, (int64_t(src[q].y) - src[p].y) * kQuadOne, dy, &e.du,
                      &e.dv);
            e.u = int64_t(src[p].x) * kQuadOne;
            e.v = int64_t(src[p].y) * kQuadOne;
        }
    }

    [[gnu::always_inline]] void DrawRow() {
        const int64_t xl = left.x >> 19, xr = right.x >> 19;
        int64_t count = xr - xl;
        if (count <= 0) return;
        int64_t du = 0, dv = 0;
        if (src && count >= 2) {
            const int64_t div = halfOpen ? count : count - 1;
            Quotients(right.u - left.u, right.v - left.v, div, &du, &dv);
        }
        if (xl + count > clip.right) count = clip.right - xl;
        if (count <= 0) return;
        int64_t x = xl, u = left.u, v = left.v;
        if (x < clip.left) {
            const int64_t n = std::min(count, clip.left - x);
            x += n;
            u += n * du;
            v += n * dv;
            count -= n;
        }
        if (count <= 0) return;
        fn(QuadSpan{int32_t(y), int32_t(x), int32_t(count), u, v, du, dv});
    }

    // A band of `rows` rows: each row first advances both edges, then draws. Rows
    // outside the clip advance the edges without drawing, in one step. By pieces, the
    // last band leaves the edges where they are (nothing reads them after it).
    template <bool kLast = false>
    [[gnu::always_inline]] void Band(int64_t rows) {
        if (rows <= 0) return;
        const int64_t skip = std::clamp<int64_t>(int64_t(clip.top) - y, 0, rows);
        if (skip > 0) {
            left.Advance(skip);
            right.Advance(skip);
            y += skip;
            rows -= skip;
        }
        const int64_t drawn = std::min<int64_t>(rows, int64_t(clip.bottom) - y);
        if constexpr (kPieces) {
            if (drawn <= 0) return;
            fn(left, right, y, drawn);
            if constexpr (kLast) return;
            left.Advance(drawn);
            right.Advance(drawn);
            y += drawn;
        } else {
            for (int64_t k = 0; k < drawn; ++k) {
                left.Advance(1);
                right.Advance(1);
                DrawRow();
                ++y;
            }
        }
        // Rows below the clip draw nothing, here or in a later band.
    }
};

// One step of the corners' selection sort: the first of key[0 .. kLast] with the
// largest (y, x) swaps places with key[kLast]. Every index is a constant once the
// loops unroll, so that the keys stay in registers (an indexed swap would go through
// memory and wait for its own stores).
template <int kLast>
[[gnu::always_inline]] inline void MoveLargestLast(uint64_t (&key)[4]) {
    uint64_t best = key[0];
    int cand = 0;
#pragma GCC unroll 4
    for (int k = 1; k <= kLast; ++k)
        if ((key[k] >> 2) > (best >> 2)) {
            best = key[k];
            cand = k;
        }
#pragma GCC unroll 4
    for (int k = 0; k < kLast; ++k) key[k] = k == cand ? key[kLast] : key[k];
    key[kLast] = best;
}

// True when every corner lies within +-kQuadCoordLimit: x + limit within 0 .. 2 limit,
// as an unsigned word (every other value wraps outside it).
[[gnu::always_inline]] inline bool CornersInRange(const POINT* p) {
    constexpr uint32_t kLimit = uint32_t(kQuadCoordLimit), kSpan = 2 * uint32_t(kQuadCoordLimit);
#if defined(__SSE2__)
    // The eight words at once: flipping the top bit makes the unsigned comparison a
    // signed one.
    static_assert(sizeof(POINT) == 8, "four corners are eight words");
    const __m128i bias = _mm_set1_epi32(int32_t(kLimit ^ 0x80000000u));
    const __m128i most = _mm_set1_epi32(int32_t(kSpan ^ 0x80000000u));
    const __m128i a = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bias);
    const __m128i b = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 1), bias);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(a, most), _mm_cmpgt_epi32(b, most))) == 0;
#else
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(uint32_t(p[i].x) + kLimit > kSpan) | uint32_t(uint32_t(p[i].y) + kLimit > kSpan);
    return out == 0;
#endif
}

// srcInRange: the caller has checked the source corners against the limit already.
template <bool kPieces = false, class SpanFn>
bool RasterizeQuadWith(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans, SpanFn& span,
                       bool srcInRange = false) {
    if (!CornersInRange(dst) || (src && !srcInRange && !CornersInRange(src))) return false;
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

    // Sorted by y, then by x. Each corner is one integer, y and x above
    // its index: both lie within +-kQuadCoordLimit, so with 2^21 added they take 22
    // bits each and the integers without the index compare as (y, x) does: y from bit
    // kKeyRowShift, x from bit 2. (Corners as structs of three fields would be read
    // back by the swaps in other widths than they were written.) Corners at distinct
    // points have one order however sorted: a sorting network of compare-exchanges
    // without branches. Coinciding corners keep the order a selection sort gives them,
    // from the keys as they were.
    constexpr int kKeyRowShift = 34;
    uint64_t key[4];
#if defined(__SSE2__)
    {
        // A corner's two words read as one 64-bit lane are x + 2^32 y: each word biased
        // and shifted by 2 on its own, the lane is the key without its index.
        const __m128i bias = _mm_set1_epi32(int32_t(1) << 21);
        const __m128i c01 =
            _mm_or_si128(_mm_slli_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)), bias), 2),
                         _mm_set_epi64x(1, 0));
        const __m128i c23 = _mm_or_si128(
            _mm_slli_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst) + 1), bias), 2),
            _mm_set_epi64x(3, 2));
        key[0] = uint64_t(_mm_cvtsi128_si64(c01));
        key[1] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c01, c01)));
        key[2] = uint64_t(_mm_cvtsi128_si64(c23));
        key[3] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c23, c23)));
    }
#else
    for (int i = 0; i < 4; ++i)
        key[i] = (uint64_t(int64_t(dst[i].y) + (int64_t(1) << 21)) << kKeyRowShift) |
                 (uint64_t(int64_t(dst[i].x) + (int64_t(1) << 21)) << 2) | uint64_t(i);
#endif
    {
        const uint64_t k0 = key[0], k1 = key[1], k2 = key[2], k3 = key[3];
        auto exchange = [&key](int i, int j) {
            const uint64_t a = key[i], b = key[j];
            key[i] = a < b ? a : b;
            key[j] = a < b ? b : a;
        };
        exchange(0, 1);
        exchange(2, 3);
        exchange(0, 2);
        exchange(1, 3);
        exchange(1, 2);
        if (((key[0] ^ key[1]) >> 2) == 0 || ((key[1] ^ key[2]) >> 2) == 0 || ((key[2] ^ key[3]) >> 2) == 0) {
            key[0] = k0;
            key[1] = k1;
            key[2] = k2;
            key[3] = k3;
            MoveLargestLast<3>(key);
            MoveLargestLast<2>(key);
            MoveLargestLast<1>(key);
        }
    }
    // The corners in order: their indices and rows, read from the keys.
    const int32_t r1 = int32_t(key[1] & 3), r2 = int32_t(key[2] & 3);
    const int32_t t = int32_t(key[0] & 3);
    const int32_t a = QuadCornerTable[t][0], b = QuadCornerTable[t][1], o = QuadCornerTable[t][2];
    if (r1 == o) return true;
    const int64_t x0 = dst[t].x, y0 = dst[t].y;
    const int64_t cross =
        (int64_t(dst[a].y) - y0) * (int64_t(dst[b].x) - x0) - (int64_t(dst[b].y) - y0) * (int64_t(dst[a].x) - x0);
    const int32_t cl = cross >= 0 ? a : b;
    const int32_t cr = cross >= 0 ? b : a;

    const int64_t h0 = int64_t(key[1] >> kKeyRowShift) - int64_t(key[0] >> kKeyRowShift);
    const int64_t h1 = int64_t(key[2] >> kKeyRowShift) - int64_t(key[1] >> kKeyRowShift);
    const int64_t h2 = int64_t(key[3] >> kKeyRowShift) - int64_t(key[2] >> kKeyRowShift);

    Raster<SpanFn, kPieces> ras{dst, src, clip, halfOpenSpans, span, {}, {}, y0};
    ras.left.x = x0 * kQuadOne;
    ras.right.x = (h0 == 0 ? int64_t(dst[cr].x) : x0) * kQuadOne;
    ras.SetEdge(ras.left, t, cl);
    ras.SetEdge(ras.right, t, cr);
    ras.Band(h0);

    const bool firstIsLeft = r1 == cl;
    if (firstIsLeft)
        ras.SetEdge(ras.left, cl, o);
    else
        ras.SetEdge(ras.right, cr, o);
    ras.Band(h1);

    if (firstIsLeft) {
        if (r2 == cr)
            ras.SetEdge(ras.right, cr, o);
        else
            ras.SetEdge(ras.left, o, cr);
    } else {
        if (r2 == cl)
            ras.SetEdge(ras.left, cl, o);
        else
            ras.SetEdge(ras.right, o, cl);
    }
    ras.template Band<true>(h2);
    return true;
}

}  // namespace quad_raster_detail

// The same with any callable span(const QuadSpan&), called inline (the blits draw
// many small quads, whose spans are short).
template <class SpanFn>
bool RasterizeQuad(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans, SpanFn&& span) {
    return quad_raster_detail::RasterizeQuadWith(dst, src, clip, halfOpenSpans, span);
}

// The same by pieces: piece(left, right, y, rows) for each run of rows between two
// corners' rows (Raster, kPieces), for a caller that steps the rows itself.
template <class PieceFn>
bool RasterizeQuadPieces(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans, PieceFn&& piece,
                         bool srcInRange = false) {
    return quad_raster_detail::RasterizeQuadWith<true>(dst, src, clip, halfOpenSpans, piece, srcInRange);
}
