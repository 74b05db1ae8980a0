#include "image/quad_raster.h"

#include <algorithm>
#include <utility>

const int32_t QuadCornerTable[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

namespace {

constexpr int64_t kOne = int64_t(1) << 19;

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

struct Raster {
    const POINT* dst;
    const POINT* src;
    RECT clip;
    bool halfOpen;
    void (*fn)(void*, const QuadSpan&);
    void* ctx;
    Edge left, right;
    int64_t y = 0;

    // Makes the edge from corner p to corner q take effect, unless its height is 0.
    void SetEdge(Edge& e, int32_t p, int32_t q) {
        const int64_t dy = int64_t(dst[q].y) - dst[p].y;
        if (dy == 0) return;
        e.dx = (int64_t(dst[q].x) - dst[p].x) * kOne / dy;
        if (src) {
            e.du = (int64_t(src[q].x) - src[p].x) * kOne / dy;
            e.dv = (int64_t(src[q].y) - src[p].y) * kOne / dy;
            e.u = int64_t(src[p].x) * kOne;
            e.v = int64_t(src[p].y) * kOne;
        }
    }

    void DrawRow() {
        const int64_t xl = left.x >> 19, xr = right.x >> 19;
        int64_t count = xr - xl;
        if (count <= 0) return;
        int64_t du = 0, dv = 0;
        if (src && count >= 2) {
            const int64_t div = halfOpen ? count : count - 1;
            du = (right.u - left.u) / div;
            dv = (right.v - left.v) / div;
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
        fn(ctx, QuadSpan{int32_t(y), int32_t(x), int32_t(count), u, v, du, dv});
    }

    // A band of `rows` rows: each row first advances both edges, then draws. Rows
    // outside the clip advance the edges without drawing, in one step.
    void Band(int64_t rows) {
        if (rows <= 0) return;
        const int64_t skip = std::clamp<int64_t>(int64_t(clip.top) - y, 0, rows);
        if (skip > 0) {
            left.Advance(skip);
            right.Advance(skip);
            y += skip;
            rows -= skip;
        }
        const int64_t drawn = std::min<int64_t>(rows, int64_t(clip.bottom) - y);
        for (int64_t k = 0; k < drawn; ++k) {
            left.Advance(1);
            right.Advance(1);
            DrawRow();
            ++y;
        }
        // Rows below the clip draw nothing, here or in a later band.
    }
};

bool InRange(const POINT& p) {
    return p.x >= -kQuadCoordLimit && p.x <= kQuadCoordLimit && p.y >= -kQuadCoordLimit && p.y <= kQuadCoordLimit;
}

}  // namespace

bool RasterizeQuadSpans(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans,
                        void (*fn)(void*, const QuadSpan&), void* ctx) {
    for (int i = 0; i < 4; ++i)
        if (!InRange(dst[i]) || (src && !InRange(src[i]))) return false;
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

    // Selection sort by (y, x); it also fixes the order of coinciding corners.
    QuadCorner r[4];
    for (int i = 0; i < 4; ++i) r[i] = QuadCorner{i, dst[i].x, dst[i].y};
    for (int last = 3; last >= 1; --last) {
        int cand = 0;
        for (int k = 1; k <= last; ++k)
            if (CompareQuadCorners(&r[k], &r[cand]) > 0) cand = k;
        std::swap(r[cand], r[last]);
    }

    const int32_t t = r[0].index;
    const int32_t a = QuadCornerTable[t][0], b = QuadCornerTable[t][1], o = QuadCornerTable[t][2];
    const int64_t x0 = dst[t].x, y0 = dst[t].y;
    const int64_t cross = (int64_t(dst[a].y) - y0) * (int64_t(dst[b].x) - x0) -
                          (int64_t(dst[b].y) - y0) * (int64_t(dst[a].x) - x0);
    const int32_t cl = cross >= 0 ? a : b;
    const int32_t cr = cross >= 0 ? b : a;
    if (r[1].index == o) return true;

    const int64_t h0 = int64_t(r[1].y) - r[0].y;
    const int64_t h1 = int64_t(r[2].y) - r[1].y;
    const int64_t h2 = int64_t(r[3].y) - r[2].y;

    Raster ras{dst, src, clip, halfOpenSpans, fn, ctx, {}, {}, y0};
    ras.left.x = x0 * kOne;
    ras.right.x = (h0 == 0 ? int64_t(dst[cr].x) : x0) * kOne;
    ras.SetEdge(ras.left, t, cl);
    ras.SetEdge(ras.right, t, cr);
    ras.Band(h0);

    const bool firstIsLeft = r[1].index == cl;
    if (firstIsLeft)
        ras.SetEdge(ras.left, cl, o);
    else
        ras.SetEdge(ras.right, cr, o);
    ras.Band(h1);

    if (firstIsLeft) {
        if (r[2].index == cr)
            ras.SetEdge(ras.right, cr, o);
        else
            ras.SetEdge(ras.left, o, cr);
    } else {
        if (r[2].index == cl)
            ras.SetEdge(ras.left, cl, o);
        else
            ras.SetEdge(ras.right, o, cl);
    }
    ras.Band(h2);
    return true;
}
