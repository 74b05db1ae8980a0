#include "image/bg_blt.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/diagnostics.h"
#include "image/bg.h"
#include "image/opaque_blt.h"
#include "image/region_walk.h"
#include "pixel/kernel_table.h"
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

#if defined(__SSE2__)
// The same pixel operations on the four bytes of a pixel at once, in 16-bit lanes
// (the low four lanes of a register hold B, G, R, A).
inline __m128i Unpack(uint32_t p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(p)), _mm_setzero_si128()); }
inline uint32_t Pack(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }
// a + 2 * high16((b - a) * w), w = f * 128.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i w) {
    return _mm_add_epi16(a, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(b, a), w), 1));
}
inline __m128i Clamp255(__m128i v) { return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(255)), _mm_setzero_si128()); }
// LerpPixel without the alpha clearing: a + 2 * floor((b - a) * K / 256), clamped.
inline __m128i LerpPixelLanes(__m128i a, __m128i b, __m128i k) {
    return Clamp255(_mm_add_epi16(a, _mm_slli_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), k), 8), 1)));
}
inline __m128i TapOverAlphaLanes(__m128i d, uint32_t p) {
    return Clamp255(LerpLanes(d, Unpack(p), _mm_set1_epi16(int16_t((p >> 24) * 128))));
}

// floor(x / 255) for 0 <= x <= 65534, per 16-bit lane.
inline __m128i Div255Lanes16(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
inline __m128i Div255Lanes32(__m128i x) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}
// The over pixel of four pixels at once; a holds each pixel's source alpha in its
// 32-bit lane. The weight quotients are exact in single precision (their fractions
// stay at least 1/255 away from the next integer).
inline __m128i OverLanes(__m128i d4, __m128i s4, __m128i a) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255);
    const __m128i dA = _mm_srli_epi32(d4, 24);
    const __m128i k = Div255Lanes32(_mm_mullo_epi16(dA, _mm_sub_epi32(c255, a)));
    const __m128i outA = _mm_add_epi32(a, k);
    const __m128 fOut = _mm_cvtepi32_ps(outA);
    const __m128i ws = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_mullo_epi16(a, c255)), fOut));
    const __m128i wd = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_mullo_epi16(k, c255)), fOut));
    const __m128i ws16 = _mm_or_si128(ws, _mm_slli_epi32(ws, 16)), wd16 = _mm_or_si128(wd, _mm_slli_epi32(wd, 16));
    const __m128i sl = _mm_unpacklo_epi8(s4, zero), sh = _mm_unpackhi_epi8(s4, zero);
    const __m128i dl = _mm_unpacklo_epi8(d4, zero), dh = _mm_unpackhi_epi8(d4, zero);
    const __m128i lo = _mm_add_epi16(Div255Lanes16(_mm_mullo_epi16(sl, _mm_unpacklo_epi32(ws16, ws16))),
                                     Div255Lanes16(_mm_mullo_epi16(dl, _mm_unpacklo_epi32(wd16, wd16))));
    const __m128i hi = _mm_add_epi16(Div255Lanes16(_mm_mullo_epi16(sh, _mm_unpackhi_epi32(ws16, ws16))),
                                     Div255Lanes16(_mm_mullo_epi16(dh, _mm_unpackhi_epi32(wd16, wd16))));
    const __m128i colour = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
    const __m128i out = _mm_or_si128(colour, _mm_slli_epi32(outA, 24));
    const __m128i none = _mm_cmpeq_epi32(outA, zero);  // outA = 0 leaves the pixel
    return _mm_or_si128(_mm_and_si128(none, d4), _mm_andnot_si128(none, out));
}
#endif

// Over rows of a region: alphaOf(s) gives the source alpha (times the
// opacity) of a pixel; alphaLanes the same for four pixels.
template <RegionStepping Stepping, class AlphaOf, class AlphaLanes>
void OverRows(const BltRegion& r, const SurfaceBase& dst, const SurfaceBase& src, AlphaOf alphaOf,
              [[maybe_unused]] AlphaLanes alphaLanes) {
    ForEachRegionRow<Stepping>(r, dst, src, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        int32_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
            const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), OverLanes(d4, s4, alphaLanes(s4)));
        }
#endif
        for (; i < n; ++i) d[i] = BltOverAlphaPixel(d[i], s[i], alphaOf(s[i]));
    });
}

// The smooth stretch of a source without alpha: each source row's horizontal
// interpolation is made once into 16-bit lanes and kept while destination rows use
// it (two rows are kept: a destination row reads two source rows), then each
// destination row is the vertical interpolation of its two (with the opacity toward
// the destination). The lanes are those of the one-pixel form, so the bytes are too.
void SmoothOpaqueRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, const BltRegion& r,
                      const std::vector<Tap>& cols, const std::vector<Tap>& rows, int32_t o) {
    const int32_t w = r.dst.right - r.dst.left, h = r.dst.bottom - r.dst.top;
    std::vector<int32_t> c0(static_cast<size_t>(w)), c1(static_cast<size_t>(w));
    std::vector<int16_t> weights(size_t(w) * 4);
    for (int32_t i = 0; i < w; ++i) {
        const Tap& t = cols[size_t(i)];
        c0[size_t(i)] = t.i0;
        c1[size_t(i)] = t.i1;
        for (int k = 0; k < 4; ++k) weights[size_t(i) * 4 + k] = int16_t(t.f * 128);
    }
    std::vector<int16_t> lanes(size_t(w) * 8);
    int16_t* slot[2] = {lanes.data(), lanes.data() + size_t(w) * 4};
    int32_t held[2] = {-1, -1};
    const PixelKernelTable& k = GetPixelKernelTable();
    // The lanes of source row y, made in a slot other than the one holding `keep`.
    auto lanesOf = [&](int32_t y, int32_t keep) -> const int16_t* {
        for (int s = 0; s < 2; ++s)
            if (held[s] == y) return slot[s];
        const int s = held[0] == keep ? 1 : 0;
        k.SmoothRowHorizontal(slot[s], src.Row(y), c0.data(), c1.data(), weights.data(), w);
        held[s] = y;
        return slot[s];
    };
    for (int32_t j = 0; j < h; ++j) {
        const Tap& ty = rows[size_t(j)];
        const int16_t* h0 = lanesOf(ty.i0, ty.i1);
        const int16_t* h1 = lanesOf(ty.i1, ty.i0);
        k.SmoothRowVertical(dst.Row(r.dst.top + j) + r.dst.left, h0, h1, ty.f, o, w);
    }
}

}  // namespace

void BltToOpaque(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcHasAlpha, int32_t x, int32_t y,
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
#if defined(__SSE2__)
    const __m128i o32 = _mm_set1_epi32(int32_t(o));
    auto sourceAlpha = [](__m128i s4) { return _mm_srli_epi32(s4, 24); };
    auto sourceAlphaOpacity = [o32](__m128i s4) { return Div255Lanes32(_mm_mullo_epi16(_mm_srli_epi32(s4, 24), o32)); };
    auto opacityAlpha = [o32](__m128i) { return o32; };
#else
    auto sourceAlpha = [](int) { return 0; };
    auto sourceAlphaOpacity = sourceAlpha;
    auto opacityAlpha = sourceAlpha;
#endif
    if (srcHasAlpha) {
        if (o == 255) {
            OverRows<kBefore>(
                r, dst, src, [](uint32_t s) { return s >> 24; }, sourceAlpha);
        } else {
            const uint8_t* row = &ProductTable[o * 256];
            OverRows<kBefore>(
                r, dst, src, [row](uint32_t s) { return uint32_t(row[s >> 24]); }, sourceAlphaOpacity);
        }
    } else if (o == 255) {
        WalkRegion<kBefore>(r, dst, src, [](uint32_t& d, uint32_t s) { d = s | 0xFF000000u; });
    } else {
        OverRows<kBefore>(
            r, dst, src, [o](uint32_t) { return o; }, opacityAlpha);
    }
}

void BltSmoothRows(const Surface<PixelXRGB>& dst, const SurfaceBase& src, bool srcAlpha, int32_t x, int32_t y,
                   uint8_t opacity, const RECT* srcRect, const SIZE* dstSize, const RECT* clip) {
    BltRegion r;
    StretchPositions pos;
    if (!dst.ComputeStretchClip(&r, src, x, y, srcRect, dstSize, clip, &pos)) return;
    if (r.unscaled) {
        BltToOpaque(dst, src, srcAlpha, x, y, opacity, srcRect, dstSize, clip);
        return;
    }
    const int32_t w = r.dst.right - r.dst.left, h = r.dst.bottom - r.dst.top;
    const int32_t sw = src.Width(), sh = src.Height();
    std::vector<Tap> cols, rows;
    if (!pos.mirrorX) {
        // The pixels that take their second horizontal tap from the next column,
        // counted once per blit.
        int64_t twoTap = w;
        if ((pos.stepU & 0xFFFF) != 0)
            twoTap = std::clamp<int64_t>((int64_t(sw - 1) * 65536 - pos.u) / pos.stepU, 0, w);
        ForwardTaps(cols, pos.u, pos.stepU, w, sw, twoTap);
    } else {
        MirroredTaps(cols, pos.u, pos.stepU, w, sw);
    }
    if (!pos.mirrorY)
        ForwardTaps(rows, pos.v, pos.stepV, h, sh, h);  // the bottom row repeats through the clamp
    else
        MirroredTaps(rows, pos.v, pos.stepV, h, sh);

    const int32_t o = opacity;
    if (!srcAlpha) {
        SmoothOpaqueRows(dst, src, r, cols, rows, o);
        return;
    }
    for (int32_t j = 0; j < h; ++j) {
        const Tap& ty = rows[size_t(j)];
        const uint32_t* r0 = src.Row(ty.i0);
        const uint32_t* r1 = src.Row(ty.i1);
        uint32_t* d = dst.Row(r.dst.top + j) + r.dst.left;
        const int32_t fy = ty.f;
#if defined(__SSE2__)
        const __m128i ky = _mm_set1_epi16(int16_t((255 * fy * 128) >> 16));
#endif
        for (int32_t i = 0; i < w; ++i) {
            const Tap& tx = cols[size_t(i)];
            const uint32_t p00 = r0[tx.i0], p01 = r0[tx.i1], p10 = r1[tx.i0], p11 = r1[tx.i1];
            const int32_t fx = tx.f;
#if defined(__SSE2__)
            if (o == 255) {
                const __m128i dd = Unpack(d[i]);
                const __m128i kx = _mm_set1_epi16(int16_t((255 * fx * 128) >> 16));
                const __m128i top = LerpPixelLanes(TapOverAlphaLanes(dd, p00), TapOverAlphaLanes(dd, p01), kx);
                const __m128i bottom = LerpPixelLanes(TapOverAlphaLanes(dd, p10), TapOverAlphaLanes(dd, p11), kx);
                d[i] = Pack(LerpPixelLanes(top, bottom, ky)) & 0x00FFFFFFu;
                continue;
            }
#endif
            {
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
        const RECT dRect{x, y, int32_t(dr), int32_t(db)};
        // Equal sizes reach the overlay rows of the rectangle blend; the overlay has no
        // stretch rows, so different sizes draw nothing.
        StretchBlendRect(d, k, dRect, &s, sr, BlendOp::LayerOverlay, opacity, m_hasAlpha, 0);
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
            BltToOpaque(d, MakeSurface<PixelARGB>(src), srcHasAlpha, x, y, opacity, srcRect, dstSize, clip);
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
        default: break;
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
