// IQBg::BltQuad and IQBg::BltParallelogram: nearest-pixel blits through the four
// corners of a quadrilateral.
#include "core/diagnostics.h"
#include "image/bg.h"
#include "image/bg_blt.h"
#include "image/quad_raster.h"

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
};
struct OverOpaqueOpacity {
    uint32_t o;
    uint32_t operator()(uint32_t d, uint32_t s) const { return BltOverAlphaPixel(d, s, o); }
};
struct CopyWhole {
    uint32_t operator()(uint32_t, uint32_t s) const { return s; }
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
};
struct AlphaLanes {  // all four bytes clamp(d + 2 floor((s - d) sA 128 / 65536))
    uint32_t operator()(uint32_t d, uint32_t s) const {
        const int32_t a = int32_t(s >> 24);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t sc = int32_t(Byte(s, shift)), dc = int32_t(Byte(d, shift));
            int32_t v = dc + 2 * (((sc - dc) * (a * 128)) >> 16);
            out |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
        }
        return out;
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

template <class Op>
void QuadBlitLoop(IQBg* dstBg, const QuadSource& src, const POINT* srcPts, const POINT* dstPts, const RECT& clip,
                  bool halfOpen, Op op) {
    uint32_t** rows = dstBg->GetRows();
    RasterizeQuad(dstPts, srcPts, clip, halfOpen, [&](const QuadSpan& span) {
        uint32_t* d = rows[span.y] + span.x;
        int64_t u = span.u, v = span.v;
        for (int32_t i = 0; i < span.count; ++i, u += span.du, v += span.dv) {
            const int64_t col = u >> 19, row = v >> 19;
            if (col < 0 || col >= src.width || row < 0 || row >= src.height) continue;
            const uint32_t s = reinterpret_cast<const uint32_t*>(src.bits + row * src.pitch)[col];
            d[i] = op(d[i], s);
        }
    });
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
        return int32_t(v < -kQuadCoordLimit - 1 ? -kQuadCoordLimit - 1 : (v > kQuadCoordLimit + 1 ? kQuadCoordLimit + 1 : v));
    };
    const POINT dst4[4] = {dstPts[0], dstPts[1], dstPts[2],
                           {fourth(dstPts[1].x, dstPts[2].x, dstPts[0].x), fourth(dstPts[1].y, dstPts[2].y, dstPts[0].y)}};
    return BltQuad(src, srcPts, dst4, opacity, clip, false, mode);
}
