#include "image/bg_blt.h"

#include <algorithm>
#include <vector>

#include "core/diagnostics.h"
#include "image/bg.h"
#include "image/opaque_blt.h"
#include "image/region_walk.h"
#include "pixel/rect_dispatch.h"
#include "pixel/stretch_blend.h"

namespace {

constexpr RegionStepping kBefore = RegionStepping::BeforePixel;

inline uint32_t Clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The taps of one destination column or row of the smooth stretch.
struct Tap {
    int32_t i0, i1;  // the two source columns (rows)
    int32_t f;       // 8-bit weight of i1
};

// Taps of a forward axis: position p = pos + frac + k * step (frac the fraction of
// step). The first `twoTap` entries interpolate toward the next column, the others
// use their own column twice; columns are kept inside 0..limit-1.
void ForwardTaps(std::vector<Tap>& taps, int64_t pos, int64_t step, int32_t count, int32_t limit, int64_t twoTap) {
    const int64_t frac = step & 0xFFFF;
    taps.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        const int64_t p = pos + frac + int64_t(k) * step;
        const int64_t c = std::clamp<int64_t>(p >> 16, 0, limit - 1);
        const int64_t n = k < twoTap ? std::min<int64_t>((p >> 16) + 1, limit - 1) : c;
        taps[size_t(k)] = Tap{int32_t(c), int32_t(std::max<int64_t>(n, 0)), int32_t((p >> 8) & 0xFF)};
    }
}

// Taps of a mirrored axis: position pos + k * step (step negative).
void MirroredTaps(std::vector<Tap>& taps, int64_t pos, int64_t step, int32_t count, int32_t limit) {
    taps.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        const int64_t p = pos + int64_t(k) * step;
        const int64_t c = std::clamp<int64_t>(p >> 16, 0, limit - 1);
        const int64_t n = std::clamp<int64_t>((p >> 16) + 1, 0, limit - 1);
        taps[size_t(k)] = Tap{int32_t(c), int32_t(n), int32_t((p >> 8) & 0xFF)};
    }
}

// Smooth pixel without source alpha: bilinear in 16-bit lanes on all four bytes,
// then (with an opacity) blended toward the destination.
template <bool WithOpacity>
inline uint32_t SmoothOpaque(uint32_t d, uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int32_t fx,
                             int32_t fy, int32_t o) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto b = [shift](uint32_t p) { return int32_t((p >> shift) & 255); };
        int32_t v = LerpLane(LerpLane(b(p00), b(p01), fx), LerpLane(b(p10), b(p11), fx), fy);
        if constexpr (WithOpacity) v = b(d) + 2 * (((v - b(d)) * (o * 128)) >> 16);
        out |= Clamp255(v) << shift;
    }
    return out;
}

// A tap of a source with alpha laid over the destination pixel.
inline uint32_t TapOverAlpha(uint32_t d, uint32_t p) {
    const int32_t a = int32_t(p >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t pc = int32_t((p >> shift) & 255), dc = int32_t((d >> shift) & 255);
        out |= Clamp255(dc + 2 * (((pc - dc) * (a * 128)) >> 16)) << shift;
    }
    return out;
}

inline uint32_t TapOverAlphaOpacity(uint32_t d, uint32_t p, uint32_t o) {
    const uint32_t w = Product(p >> 24, o);
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (Product(w, (p >> shift) & 255) + ComplementProduct(w, (d >> shift) & 255)) << shift;
    return out;
}

}  // namespace

void BltAlphaRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                  uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    if (!srcHasAlpha) {
        if (opacity == 255)
            BltCopyToOpaque(dst, src, x, y, srcRect, dstSize, clip);
        else
            BltOpacityToOpaque(dst, src, x, y, opacity, srcRect, dstSize, clip);
    } else {
        if (opacity == 255)
            BltAlphaToOpaque(dst, src, x, y, srcRect, dstSize, clip);
        else
            BltAlphaOpacityToOpaque(dst, src, x, y, opacity, srcRect, dstSize, clip);
    }
}

void BltOverRows(const Surface<PixelARGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                 uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (!dst.ComputeClip(&r, src, x, y, srcRect, dstSize, clip, kBefore)) return;
    const uint32_t o = opacity;
    if (srcHasAlpha) {
        if (o == 255) {
            WalkRegion<kBefore>(r, dst, src, [](uint32_t& d, uint32_t s) {
                const uint32_t a = s >> 24;
                if (a == 255)
                    d = s;
                else if (a != 0)
                    d = BltOverAlphaPixel(d, s, a);
            });
        } else {
            const uint8_t* row = &ProductTable[o * 256];
            WalkRegion<kBefore>(r, dst, src, [row](uint32_t& d, uint32_t s) {
                const uint32_t a = row[s >> 24];
                if (a != 0) d = BltOverAlphaPixel(d, s, a);
            });
        }
    } else {
        if (o == 255)
            WalkRegion<kBefore>(r, dst, src, [](uint32_t& d, uint32_t s) { d = s | 0xFF000000u; });
        else
            WalkRegion<kBefore>(r, dst, src, [o](uint32_t& d, uint32_t s) { d = BltOverAlphaPixel(d, s, o); });
    }
}

void BltSmoothRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
                   uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    StretchPositions pos;
    if (!dst.ComputeStretchClip(&r, src, x, y, srcRect, dstSize, clip, &pos)) return;
    if (r.unscaled) {
        BltAlphaRows(dst, src, srcHasAlpha, x, y, opacity, srcRect, dstSize, clip);
        return;
    }
    const int32_t w = r.dst.right - r.dst.left, h = r.dst.bottom - r.dst.top;
    const int32_t sw = src.Width(), sh = src.Height();
    std::vector<Tap> cols, rows;
    if (!pos.mirrorX) {
        // The pixels that take their second horizontal tap from the next column,
        // counted once per blit.
        int64_t twoTap = w;
        if ((pos.stepU & 0xFFFF) != 0) twoTap = std::clamp<int64_t>((int64_t(sw - 1) * 65536 - pos.u) / pos.stepU, 0, w);
        ForwardTaps(cols, pos.u, pos.stepU, w, sw, twoTap);
    } else {
        MirroredTaps(cols, pos.u, pos.stepU, w, sw);
    }
    if (!pos.mirrorY)
        ForwardTaps(rows, pos.v, pos.stepV, h, sh, h);  // the bottom row repeats through the clamp
    else
        MirroredTaps(rows, pos.v, pos.stepV, h, sh);

    const int32_t o = opacity;
    for (int32_t j = 0; j < h; ++j) {
        const Tap& ty = rows[size_t(j)];
        const uint32_t* r0 = src.Row(ty.i0);
        const uint32_t* r1 = src.Row(ty.i1);
        uint32_t* d = dst.Row(r.dst.top + j) + r.dst.left;
        const int32_t fy = ty.f;
        for (int32_t i = 0; i < w; ++i) {
            const Tap& tx = cols[size_t(i)];
            const uint32_t p00 = r0[tx.i0], p01 = r0[tx.i1], p10 = r1[tx.i0], p11 = r1[tx.i1];
            const int32_t fx = tx.f;
            if (!srcHasAlpha) {
                d[i] = o == 255 ? SmoothOpaque<false>(d[i], p00, p01, p10, p11, fx, fy, o)
                                : SmoothOpaque<true>(d[i], p00, p01, p10, p11, fx, fy, o);
            } else {
                uint32_t q00, q01, q10, q11;
                if (o == 255) {
                    q00 = TapOverAlpha(d[i], p00);
                    q01 = TapOverAlpha(d[i], p01);
                    q10 = TapOverAlpha(d[i], p10);
                    q11 = TapOverAlpha(d[i], p11);
                } else {
                    q00 = TapOverAlphaOpacity(d[i], p00, uint32_t(o));
                    q01 = TapOverAlphaOpacity(d[i], p01, uint32_t(o));
                    q10 = TapOverAlphaOpacity(d[i], p10, uint32_t(o));
                    q11 = TapOverAlphaOpacity(d[i], p11, uint32_t(o));
                }
                d[i] = LerpPixel(LerpPixel(q00, q01, fx), LerpPixel(q10, q11, fx), fy);
            }
        }
    }
}

HRESULT QLibBg::Blt(IQBg* src, int32_t x, int32_t y, uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                    const RECT* clip, int32_t mode) {
    if (!src) {
        QLibDebugChannel().Printf("QLibBg::Blt ソース画像が指定されていません");
        return QLIB_E_FAIL;
    }
    if (opacity == 0) return QLIB_S_OK;
    const bool srcHasAlpha = src->HasAlpha();

    if (mode == BgBltMode::Overlay) {
        if (!m_pixels || !src->GetPixels()) return QLIB_S_OK;
        int32_t sw = 0, sh = 0;
        src->GetSize(&sw, &sh);
        PixelSurface d{m_pixels, m_pitch, m_rect.right, m_rect.bottom};
        PixelSurface s{src->GetPixels(), src->GetPitch(), sw, sh};
        RECT k = clip ? *clip : m_rect;
        if (!IntersectRects(&k, &k, &m_rect)) return QLIB_S_OK;
        RECT sr = srcRect ? *srcRect : *src->GetRect();
        const int64_t dr = int64_t(x) + (dstSize ? dstSize->cx : m_rect.right);
        const int64_t db = int64_t(y) + (dstSize ? dstSize->cy : m_rect.bottom);
        if (dr < INT32_MIN || dr > INT32_MAX || db < INT32_MIN || db > INT32_MAX) return QLIB_S_OK;
        RECT dRect{x, y, int32_t(dr), int32_t(db)};
        const int64_t dW = dr - x, dH = db - y;
        const int64_t sW = int64_t(sr.right) - sr.left, sH = int64_t(sr.bottom) - sr.top;
        if (dW == 0 || dH == 0 || sW == 0 || sH == 0) return QLIB_S_OK;
        if (dW == sW && dH == sH) {
            // Equal sizes: cut by the clip, moving the source rectangle along.
            int64_t sl = sr.left, st = sr.top;
            int64_t dl = dRect.left, dt = dRect.top;
            if (k.left > dl) {
                sl += k.left - dl;
                dl = k.left;
            }
            if (k.top > dt) {
                st += k.top - dt;
                dt = k.top;
            }
            int64_t sRight = sr.right, sBottom = sr.bottom;
            if (dRect.right > k.right) sRight -= int64_t(dRect.right) - k.right;
            if (dRect.bottom > k.bottom) sBottom -= int64_t(dRect.bottom) - k.bottom;
            if (sl >= sRight || st >= sBottom) return QLIB_S_OK;
            BlendRect(d, int32_t(dl), int32_t(dt), &s,
                      PixelRect{int32_t(sl), int32_t(st), int32_t(sRight), int32_t(sBottom)}, BlendOp::LayerOverlay,
                      opacity, m_hasAlpha);
        } else {
            StretchBlendScaled(d, k, dRect, s, sr, BlendOp::LayerOverlay, opacity, m_hasAlpha, 0);
        }
        return QLIB_S_OK;
    }

    if (m_hasAlpha) {
        Surface<PixelARGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
        BltOverRows(d, MakeSurface<PixelARGB>(src), srcHasAlpha, x, y, opacity, srcRect, dstSize, clip);
        return QLIB_S_OK;
    }
    Surface<PixelXRGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
    switch (mode) {
        case BgBltMode::Alpha:
            BltAlphaRows(d, MakeSurface<PixelARGB>(src), srcHasAlpha, x, y, opacity, srcRect, dstSize, clip);
            break;
        case BgBltMode::Add:
            if (srcHasAlpha)
                AddBltAlpha(src, x, y, 0xFFFFFF, opacity * 0x010101u, srcRect, dstSize, clip);
            else
                AddBlt(src, x, y, 0xFFFFFF, opacity * 0x010101u, srcRect, dstSize, clip);
            break;
        case BgBltMode::Smooth:
            BltSmoothRows(d, MakeSurface<PixelARGB>(src), srcHasAlpha, x, y, opacity, srcRect, dstSize, clip);
            break;
        default:
            break;
    }
    return QLIB_S_OK;
}

HRESULT QLibBg::AddBlt(IQBg* src, int32_t x, int32_t y, uint32_t dstMul, uint32_t srcMul, const RECT* srcRect,
                       const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (QLibFailed(ComputeClip(&r, src, x, y, srcRect, dstSize, clip))) return QLIB_S_OK;
    Surface<PixelXRGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
    AddRowsOpaque(r, d, MakeSurface<PixelXRGB>(src), dstMul, srcMul);
    return QLIB_S_OK;
}

HRESULT QLibBg::AddBltAlpha(IQBg* src, int32_t x, int32_t y, uint32_t dstMul, uint32_t srcMul, const RECT* srcRect,
                            const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    if (QLibFailed(ComputeClip(&r, src, x, y, srcRect, dstSize, clip))) return QLIB_S_OK;
    Surface<PixelXRGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
    AddRowsAlpha(r, d, MakeSurface<PixelARGB>(src), dstMul, srcMul);
    return QLIB_S_OK;
}
