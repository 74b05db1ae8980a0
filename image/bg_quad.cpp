// IQBg::BltQuad and IQBg::BltParallelogram: nearest-pixel blits through the four
// corners of a quadrilateral.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/diagnostics.h"
#include "image/bg.h"
#include "image/bg_blt.h"
#include "image/quad_batch.h"
#include "image/quad_raster.h"
#include "pixel/kernel_table.h"

namespace {

inline uint32_t Byte(uint32_t p, int shift) { return (p >> shift) & 255; }

// The per-pixel operations, one loop each.
struct OverSrcAlpha {  // destination and source with alpha, opacity 255
    uint32_t operator()(uint32_t d, uint32_t s) const {
        const uint32_t a = s >> 24;
        return a == 0 ? d : BltOverAlphaPixel(d, s, a);
    }
};
struct OverSrcAlphaOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const {
        const uint32_t a = Product(s >> 24, o);
        return a == 0 ? d : BltOverAlphaPixel(d, s, a);
    }
};
struct OverOpaque {
    uint32_t operator()(uint32_t, uint32_t s) const { return s | 0xFF000000u; }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
    }
};
struct OverOpaqueOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return BltOverAlphaPixel(d, s, o); }
};
struct CopyWhole {
    uint32_t operator()(uint32_t, uint32_t s) const { return s; }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { std::memcpy(d, s, size_t(n) * 4u); }
    // The gathered pixels go straight to the destination.
    void Gather(uint32_t* d, int32_t n, const uint8_t* bits, int64_t pitch, int64_t u, int64_t v, int64_t du,
                int64_t dv) const {
        GetPixelKernelTable().QuadRowCopy(d, n, bits, pitch, u, v, du, dv);
    }
    void Runs(const QuadRowRun* runs, int32_t n, const uint8_t* bits, int64_t pitch) const {
        GetPixelKernelTable().QuadRunsCopy(runs, n, bits, pitch);
    }
};
// B, G, R: P[w][s] + IP[w][d]; the alpha byte kept.
inline uint32_t MixKeepAlpha(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (Product(w, Byte(s, shift)) + ComplementProduct(w, Byte(d, shift))) << shift;
    return out;
}
struct MixOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return MixKeepAlpha(d, s, o); }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { GetPixelKernelTable().PictureMixKeepAlpha(d, s, n, o); }
    void Gather(uint32_t* d, int32_t n, const uint8_t* bits, int64_t pitch, int64_t u, int64_t v, int64_t du,
                int64_t dv) const {
        GetPixelKernelTable().QuadRowMixKeepAlpha(d, n, bits, pitch, u, v, du, dv, o);
    }
    void Runs(const QuadRowRun* runs, int32_t n, const uint8_t* bits, int64_t pitch) const {
        GetPixelKernelTable().QuadRunsMixKeepAlpha(runs, n, bits, pitch, o);
    }
};
struct AlphaLanes {  // all four bytes clamp(d + 2 floor((s - d) sA 128 / 65536))
    uint32_t operator()(uint32_t d, uint32_t s) const {
        const int32_t a = int32_t(s >> 24);
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(s)), zero);
        const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(d)), zero);
        const __m128i w = _mm_set1_epi16(int16_t(a * 128));
        const __m128i v = _mm_add_epi16(d16, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(s16, d16), w), 1));
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t sc = int32_t(Byte(s, shift)), dc = int32_t(Byte(d, shift));
            int32_t v = dc + 2 * (((sc - dc) * (a * 128)) >> 16);
            out |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
        }
        return out;
#endif
    }
};
struct AlphaMixOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return MixKeepAlpha(d, s, Product(s >> 24, o)); }
};
// B, G, R: min(255, d + P[w][s]); the alpha byte kept.
inline uint32_t AddKeepAlpha(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = Byte(d, shift) + Product(w, Byte(s, shift));
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}
struct AddOpaque {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return AddKeepAlpha(d, s, o); }
};
struct AddAlpha {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return AddKeepAlpha(d, s, Product(s >> 24, o)); }
};

struct QuadSource {
    const uint8_t* bits;
    int32_t pitch;
    int64_t width, height;
};

// The operation over a row of gathered source pixels: the operation's own row form
// where it has one, else pixel by pixel.
template <class Op>
void ApplyRow(const Op& op, uint32_t* d, const uint32_t* s, int32_t n) {
    if constexpr (requires { op.Row(d, s, n); })
        op.Row(d, s, n);
    else
        for (int32_t i = 0; i < n; ++i) d[i] = op(d[i], s[i]);
}

// A span pixel by pixel, each source position checked (pixels outside the source
// leave the destination). Used where the source is the destination itself.
template <class Op>
void SpanPerPixel(uint32_t* d, const QuadSource& src, const QuadSpan& span, const Op& op) {
    int64_t u = span.u, v = span.v;
    for (int32_t i = 0; i < span.count; ++i, u += span.du, v += span.dv) {
        const int64_t col = u >> 19, row = v >> 19;
        if (col < 0 || col >= src.width || row < 0 || row >= src.height) continue;
        const uint32_t s = reinterpret_cast<const uint32_t*>(src.bits + row * src.pitch)[col];
        d[i] = op(d[i], s);
    }
}

// The pixels of a span whose source position lies inside the source form one run
// (the positions step linearly): found from both ends, it becomes the span returned
// (count 0 when there is none).
[[gnu::always_inline]] inline QuadSpan InsideRun(const QuadSource& src, const QuadSpan& span) {
    auto inside = [&src](int64_t u, int64_t v) {
        const int64_t col = u >> 19, row = v >> 19;
        return col >= 0 && col < src.width && row >= 0 && row < src.height;
    };
    if (span.count <= 0) return span;
    // Both ends inside: the whole run is (the usual case, checked first).
    if (inside(span.u, span.v) &&
        inside(span.u + int64_t(span.count - 1) * span.du, span.v + int64_t(span.count - 1) * span.dv))
        return span;
    int32_t first = 0, last = span.count;
    int64_t u = span.u, v = span.v;
    while (first < last && !inside(u, v)) ++first, u += span.du, v += span.dv;
    while (last > first && !inside(span.u + int64_t(last - 1) * span.du, span.v + int64_t(last - 1) * span.dv)) --last;
    return QuadSpan{span.y, span.x + first, last - first, u, v, span.du, span.dv};
}

// True when every source position of the quad lies inside the source, so that no
// span needs InsideRun: each position the scan converter steps to lies between the
// source corners (an edge's position moves from its first corner toward its second
// by a step rounded toward zero, and a span's likewise from its left end toward its
// right one), so corners on pixels of the source keep every position on them.
[[gnu::always_inline]] inline bool CornersInside(const QuadSource& src, const POINT* srcPts) {
    return QuadMixBatch::CornersInside(srcPts, src.width, src.height);
}

// True when the run reads the source pixels (u >> 19) + i of row v >> 19, pixel i
// reading the i-th one: then it reads them in place. Pixel i reads column
// (u >> 19) + i + ((f + i (du - 1)) >> 19), f the fraction bits of u, du - 1 the
// step's difference from one pixel: the last term is 0 for every i when
// f + i (du - 1) stays within 0 .. 2^19 - 1, and as it is linear in i, when it does
// at both ends (i = 0 holds, being f). A step of exactly one pixel is the usual
// case; the rows of an unturned quad one pixel narrower than its source (the
// divisor count - 1 of closed spans) step a little more and read the same pixels.
[[gnu::always_inline]] inline bool ReadsInPlace(const QuadSpan& run) {
    constexpr int64_t kOne = int64_t(1) << 19;
    if (run.dv != 0) return false;
    const int64_t last = (run.u & (kOne - 1)) + int64_t(run.count - 1) * (run.du - kOne);
    return last >= 0 && last < kOne;
}

// A run of source positions all inside the source: the source pixels are read in
// place when the run walks a source row one pixel a step, else gathered (straight
// into the operation where it takes them so), then the operation runs over them.
template <class Op>
void DrawRun(uint32_t* d, const QuadSource& src, const QuadSpan& run, const Op& op) {
    int32_t n = run.count;
    int64_t u = run.u, v = run.v;
    if (n <= 0) return;
    if (ReadsInPlace(run)) {
        ApplyRow(op, d, reinterpret_cast<const uint32_t*>(src.bits + (v >> 19) * src.pitch) + (u >> 19), n);
        return;
    }
    if constexpr (requires { op.Gather(d, n, src.bits, int64_t(src.pitch), u, v, run.du, run.dv); }) {
        op.Gather(d, n, src.bits, int64_t(src.pitch), u, v, run.du, run.dv);
        return;
    }
    constexpr int32_t kChunk = 256;
    uint32_t buffer[kChunk];
    while (n > 0) {
        const int32_t k = n < kChunk ? n : kChunk;
        if (run.dv == 0) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(src.bits + (v >> 19) * src.pitch);
            for (int32_t i = 0; i < k; ++i, u += run.du) buffer[i] = row[u >> 19];
        } else {
            for (int32_t i = 0; i < k; ++i, u += run.du, v += run.dv)
                buffer[i] = reinterpret_cast<const uint32_t*>(src.bits + (v >> 19) * src.pitch)[u >> 19];
        }
        ApplyRow(op, d, buffer, k);
        d += k;
        n -= k;
    }
}

// Operations with a batch form take the runs that gather their source (the runs of
// one quad or one tile) in one call.
template <class Op>
constexpr bool kBatches = requires(const Op& op, const QuadRowRun* r, const uint8_t* b) {
    op.Runs(r, 1, b, 4);
};

// Collects the runs of one batch; rows that read a source row one pixel a step, and
// every run of an operation without a batch form, are drawn at once by DrawRun. The
// runs of a batch lie on distinct pixels, so the order they are drawn in does not
// change the bytes.
template <class Op, int32_t kSize>
struct RunBatch {
    const QuadSource& src;
    const Op& op;
    QuadRowRun runs[kSize];
    // The next free entry: a pointer, which the runs' own fields cannot alias, so
    // that it stays in a register from row to row.
    QuadRowRun* next = runs;

    RunBatch(const QuadSource& s, const Op& o) : src(s), op(o) {}
    void Add(uint32_t* d, const QuadSpan& run) {
        if constexpr (!kBatches<Op>) {
            DrawRun(d, src, run, op);
            return;
        }
        if (run.count <= 0) return;
        if (ReadsInPlace(run)) {
            DrawRun(d, src, run, op);
            return;
        }
        // The span's fields were stored one by one: read them the same way. (Two read
        // as one wider load cannot take them from the stores in flight and wait for
        // the stores to finish, for most of a small quad's time.)
        int64_t u = run.u, v = run.v, du = run.du, dv = run.dv;
        asm("" : "+r"(u), "+r"(v), "+r"(du), "+r"(dv));
        *next++ = QuadRowRun{d, u, v, du, dv, run.count};
        if (next == runs + kSize) Flush();
    }
    void Flush() {
        if constexpr (kBatches<Op>)
            if (next > runs) op.Runs(runs, int32_t(next - runs), src.bits, int64_t(src.pitch));
        next = runs;
    }
};

// Runs of a turned picture are drawn in tiles of kTileRows rows and kTileColumns
// columns: the source pixels a tile reads lie close together, where whole rows would
// walk across many source rows (and pages) each.
constexpr int32_t kTileRows = 16, kTileColumns = 64;

template <class Op>
void DrawRunsTiled(uint32_t** rows, const QuadSource& src, const QuadSpan* runs, int32_t n, const Op& op) {
    int32_t left = INT32_MAX, right = INT32_MIN;
    bool turned = false;
    for (int32_t k = 0; k < n; ++k) {
        if (runs[k].count <= 0) continue;
        left = std::min(left, runs[k].x);
        right = std::max(right, runs[k].x + runs[k].count);
        turned = turned || runs[k].dv != 0;
    }
    if (left >= right) return;
    if (!turned || right - left <= kTileColumns) {
        for (int32_t k = 0; k < n; ++k) DrawRun(rows[runs[k].y] + runs[k].x, src, runs[k], op);
        return;
    }
    for (int32_t x0 = left; x0 < right; x0 += kTileColumns) {
        const int32_t x1 = x0 + kTileColumns;
        RunBatch<Op, kTileRows> batch(src, op);
        for (int32_t k = 0; k < n; ++k) {
            const QuadSpan& r = runs[k];
            const int32_t a = std::max(r.x, x0), b = std::min(r.x + r.count, x1);
            if (a >= b) continue;
            const int64_t skip = a - r.x;
            const QuadSpan piece{r.y, a, b - a, r.u + skip * r.du, r.v + skip * r.dv, r.du, r.dv};
            batch.Add(rows[r.y] + a, piece);
        }
        batch.Flush();
    }
}

template <class Op>
void QuadBlitLoop(IQBg* dstBg, const QuadSource& src, const POINT* srcPts, const POINT* dstPts, const RECT& clip,
                  bool halfOpen, Op op) {
    uint32_t** rows = dstBg->GetRows();
    if (src.bits == reinterpret_cast<const uint8_t*>(dstBg->GetPixels())) {
        RasterizeQuad(dstPts, srcPts, clip, halfOpen,
                      [&](const QuadSpan& span) { SpanPerPixel(rows[span.y] + span.x, src, span, op); });
        return;
    }
    // A quad no wider than a tile (the blocks of the block fade: many, small) draws
    // each run as it comes.
    const int32_t left = std::min({dstPts[0].x, dstPts[1].x, dstPts[2].x, dstPts[3].x});
    const int32_t right = std::max({dstPts[0].x, dstPts[1].x, dstPts[2].x, dstPts[3].x});
    if (int64_t(right) - left <= kTileColumns) {
        // Its rows go to the kernel in batches where the operation has a batch form:
        // the scan converter's rows do not wait on the drawing, nor the drawing on a
        // call a row.
        RunBatch<Op, 64> batch(src, op);
        if (CornersInside(src, srcPts))
            RasterizeQuad(dstPts, srcPts, clip, halfOpen,
                          [&](const QuadSpan& span) { batch.Add(rows[span.y] + span.x, span); });
        else
            RasterizeQuad(dstPts, srcPts, clip, halfOpen, [&](const QuadSpan& span) {
                const QuadSpan run = InsideRun(src, span);
                batch.Add(rows[run.y] + run.x, run);
            });
        batch.Flush();
        return;
    }
    // Each destination row is drawn once, so the rows of a band may be drawn in any order.
    QuadSpan band[kTileRows];
    int32_t held = 0;
    RasterizeQuad(dstPts, srcPts, clip, halfOpen, [&](const QuadSpan& span) {
        band[held++] = InsideRun(src, span);
        if (held == kTileRows) {
            DrawRunsTiled(rows, src, band, held, op);
            held = 0;
        }
    });
    DrawRunsTiled(rows, src, band, held, op);
}

}  // namespace

HRESULT QLibBg::BltQuad(IQBg* src, const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, const RECT* clip,
                        bool halfOpenSpans, int32_t mode) {
    if (!src || !srcPts || !dstPts) {
        QLibDebugChannel().Printf("QLibBg::BltQuad: no source picture or corners");
        return QLIB_E_FAIL;
    }
    if (opacity == 0) return QLIB_S_OK;
    if (!m_hasAlpha && mode != 0 && mode != 1 && mode != 2) return QLIB_E_FAIL;
    RECT k = clip ? *clip : m_rect;
    if (!m_pixels || !IntersectRects(&k, &k, &m_rect)) return QLIB_S_OK;
    int32_t sw = 0, sh = 0;
    src->GetSize(&sw, &sh);
    const QuadSource s{reinterpret_cast<const uint8_t*>(src->GetPixels()), src->GetPitch(), src->GetPixels() ? sw : 0,
                       src->GetPixels() ? sh : 0};
    const bool srcAlpha = src->HasAlpha();
    const uint32_t o = opacity;
    if (m_hasAlpha) {
        if (srcAlpha) {
            if (o == 255)
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, OverSrcAlpha{});
            else
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, OverSrcAlphaOpacity{o});
        } else {
            if (o == 255)
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, OverOpaque{});
            else
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, OverOpaqueOpacity{o});
        }
    } else if (mode == 1) {
        if (srcAlpha)
            QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, AddAlpha{o});
        else
            QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, AddOpaque{o});
    } else {
        if (srcAlpha) {
            if (o == 255)
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, AlphaLanes{});
            else
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, AlphaMixOpacity{o});
        } else {
            if (o == 255)
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, CopyWhole{});
            else
                QuadBlitLoop(this, s, srcPts, dstPts, k, halfOpenSpans, MixOpacity{o});
        }
    }
    return QLIB_S_OK;
}

HRESULT QLibBg::BltParallelogram(IQBg* src, const RECT* srcRect, const POINT dstPts[3], uint8_t opacity,
                                 const RECT* clip, int32_t mode) {
    if (!src || !dstPts) {
        QLibDebugChannel().Printf("QLibBg::BltParallelogram: no source picture or corners");
        return QLIB_E_FAIL;
    }
    int32_t sw = 0, sh = 0;
    src->GetSize(&sw, &sh);
    const RECT r = srcRect ? *srcRect : RECT{0, 0, sw, sh};
    const POINT srcPts[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    // The fourth corner d1 + d2 - d0, kept inside the range the scan converter takes.
    auto fourth = [](int32_t a, int32_t b, int32_t c) {
        const int64_t v = int64_t(a) + b - c;
        return int32_t(v < -kQuadCoordLimit - 1 ? -kQuadCoordLimit - 1
                                                : (v > kQuadCoordLimit + 1 ? kQuadCoordLimit + 1 : v));
    };
    const POINT dst4[4] = {
        dstPts[0],
        dstPts[1],
        dstPts[2],
        {fourth(dstPts[1].x, dstPts[2].x, dstPts[0].x), fourth(dstPts[1].y, dstPts[2].y, dstPts[0].y)}};
    return BltQuad(src, srcPts, dst4, opacity, clip, false, mode);
}

bool QuadMixBatch::Reset(IQBg* dst, IQBg* src, bool halfOpenSpans) {
    m_ready = false;
    m_held = 0;
    if (!dst || !src || dst->HasAlpha() || src->HasAlpha()) return false;
    int32_t dw = 0, dh = 0, sw = 0, sh = 0;
    dst->GetSize(&dw, &dh);
    src->GetSize(&sw, &sh);
    uint32_t** rows = dst->GetRows();
    if (!dst->GetPixels() || !src->GetPixels() || !rows || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    if (reinterpret_cast<const void*>(src->GetPixels()) == reinterpret_cast<const void*>(dst->GetPixels()))
        return false;
    // The kernel steps from row to row by one pitch: the rows must lie so.
    m_dstBits = reinterpret_cast<uint8_t*>(rows[0]);
    m_dstPitch = dh > 1 ? reinterpret_cast<uint8_t*>(rows[1]) - m_dstBits : 0;
    for (int32_t y = 0; y < dh; ++y)
        if (reinterpret_cast<uint8_t*>(rows[y]) != m_dstBits + y * m_dstPitch) return false;
    m_rect = RECT{0, 0, dw, dh};
    m_srcBits = reinterpret_cast<const uint8_t*>(src->GetPixels());
    m_srcPitch = src->GetPitch();
    m_srcWidth = sw;
    m_srcHeight = sh;
    m_srcInRange = sw <= kQuadCoordLimit && sh <= kQuadCoordLimit;
    m_halfOpen = halfOpenSpans;
    m_ready = true;
    return true;
}

bool QuadMixBatch::Takes(const POINT srcPts[4], uint8_t opacity) const {
    return m_ready && opacity != 0 && opacity != 255 && srcPts && CornersInside(srcPts, m_srcWidth, m_srcHeight);
}

void QuadMixBatch::Add(const POINT srcPts[4], const POINT dstPts[4], uint8_t opacity, const RECT& clip) {
    RECT k = clip;
    if (!IntersectRects(&k, &k, &m_rect)) return;
    if (m_held > kPieces - 3) Flush();
    RasterizeQuadPieces(
        dstPts, srcPts, k, m_halfOpen,
        [&](const quad_raster_detail::Edge& l, const quad_raster_detail::Edge& r, int64_t y, int64_t rows) {
            QuadPiece& p = m_pieces[m_held++];
            p.dst = reinterpret_cast<uint32_t*>(m_dstBits + y * m_dstPitch);
            p.lx = l.x;
            p.lu = l.u;
            p.lv = l.v;
            p.ldx = l.dx;
            p.ldu = l.du;
            p.ldv = l.dv;
            p.rx = r.x;
            p.ru = r.u;
            p.rv = r.v;
            p.rdx = r.dx;
            p.rdu = r.du;
            p.rdv = r.dv;
            p.rows = int32_t(rows);
            p.clipLeft = k.left;
            p.clipRight = k.right;
            p.opacity = opacity;
            p.halfOpen = m_halfOpen;
        },
        m_srcInRange);  // the source corners lie inside the source (Takes)
}

void QuadMixBatch::Flush() {
    if (m_held > 0) GetPixelKernelTable().QuadPiecesMixKeepAlpha(m_pieces, m_held, m_srcBits, m_srcPitch, m_dstPitch);
    m_held = 0;
}
