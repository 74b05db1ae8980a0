// IQBg::FillRect, IQBg::FillQuad and IQBg::FillAlpha.
#include <algorithm>

#include "core/diagnostics.h"
#include "image/bg.h"
#include "image/bg_blt.h"
#include "image/opaque_blt.h"
#include "image/quad_raster.h"

namespace {

inline uint32_t Byte(uint32_t p, int shift) { return (p >> shift) & 255; }

// The per-pixel operations of the fills; c is the colour 0x00RRGGBB.
struct SetOpaqueAlpha {  // picture with alpha, opacity 255
    uint32_t c;
    uint32_t operator()(uint32_t) const { return c | 0xFF000000u; }
};
// Both fills return early at opacity 0, so o is at least 1 here and the outA = 0 case of
// BltOverAlphaPixel cannot arise.
struct OverColour {  // picture with alpha, other opacities
    uint32_t c, o;
    uint32_t operator()(uint32_t d) const { return BltOverAlphaPixel(d, c, o); }
};
struct SetColourClearAlpha {  // FillRect on a picture without alpha, opacity 255
    uint32_t c;
    uint32_t operator()(uint32_t) const { return c; }
};
// The top byte of d is kept because c brings 0 there. FillRect at the same opacity writes 0 into
// that byte, so the two operations are not interchangeable.
struct SetColourKeepAlpha {  // FillQuad on a picture without alpha, opacity 255
    uint32_t c;
    uint32_t operator()(uint32_t d) const { return (d & 0xFF000000u) | c; }
};
// The two weighted bytes are added without a clamp, so the tables must never sum above 255, or a
// carry would spill into the next colour.
struct MixColour {
    uint32_t c, o;
    uint32_t operator()(uint32_t d) const {
        uint32_t out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (Product(o, Byte(c, shift)) + ComplementProduct(o, Byte(d, shift))) << shift;
        return out;
    }
};
struct AddColour {  // c already scaled by the opacity
    uint32_t c;
    uint32_t operator()(uint32_t d) const {
        uint32_t out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            // The sum is held to 255 so that no carry reaches the next colour: 200 + 100 gives 300
            // and is stored as 255.
            const uint32_t v = Byte(d, shift) + Byte(c, shift);
            out |= (v > 255 ? 255 : v) << shift;
        }
        return out;
    }
};

// Applies the opacity to the colour once per fill instead of once per pixel; the top byte comes
// out 0.
uint32_t ScaleColour(uint32_t c, uint32_t o) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= Product(o, Byte(c, shift)) << shift;
    return out;
}

// The operation is a template parameter, so it is chosen once per fill and not per pixel. No
// bounds are checked here: area must already be cut to the picture.
template <class Op>
void RectFillLoop(uint32_t** rows, const RECT& area, Op op) {
    const int32_t w = area.right - area.left;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint32_t* d = rows[y] + area.left;
        for (int32_t i = 0; i < w; ++i) d[i] = op(d[i]);
    }
}

// Each span is indexed straight into the rows, so clip is the only bound. It has to lie inside the
// picture, which FillQuad ensures before the call.
template <class Op>
void QuadFillLoop(uint32_t** rows, const POINT* points, const RECT& clip, Op op) {
    RasterizeQuad(points, nullptr, clip, false, [&](const QuadSpan& span) {
        uint32_t* d = rows[span.y] + span.x;
        for (int32_t i = 0; i < span.count; ++i) d[i] = op(d[i]);
    });
}

}  // namespace

// Cuts the picture's rectangle by clip and rect, then picks one operation for the whole area. Mode
// matters only without alpha, where 1 adds and 0 and 2 both replace or mix. Opacity 0 is answered
// first, so even an unknown mode then succeeds.
HRESULT QLibBg::FillRect(uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clip, int32_t mode) {
    if (opacity == 0) return QLIB_S_OK;
    if (!m_hasAlpha && mode != 0 && mode != 1 && mode != 2) return QLIB_E_FAIL;
    RECT area = m_rect;
    if (!m_pixels) return QLIB_S_OK;
    if (clip && !IntersectRects(&area, &area, clip)) return QLIB_S_OK;
    if (rect && !IntersectRects(&area, &area, rect)) return QLIB_S_OK;
    // Still needed when clip and rect are both null, since nothing has yet tested whether m_rect
    // itself is empty.
    if (area.left >= area.right || area.top >= area.bottom) return QLIB_S_OK;
    // The caller's top byte is dropped because the operations OR the colour into pixels and rely
    // on 0 there.
    const uint32_t c = colour & 0xFFFFFF, o = opacity;
    uint32_t** rows = GetRows();
    if (m_hasAlpha) {
        if (o == 255)
            RectFillLoop(rows, area, SetOpaqueAlpha{c});
        else
            RectFillLoop(rows, area, OverColour{c, o});
    } else if (mode == 1) {
        RectFillLoop(rows, area, AddColour{o == 255 ? c : ScaleColour(c, o)});
    } else {
        if (o == 255)
            RectFillLoop(rows, area, SetColourClearAlpha{c});
        else
            RectFillLoop(rows, area, MixColour{c, o});
    }
    return QLIB_S_OK;
}

HRESULT QLibBg::FillQuad(const POINT points[4], uint32_t colour, uint8_t opacity, const RECT* clip, int32_t mode) {
    // Tested before the opacity, so missing points fail even when nothing would be drawn.
    if (!points) return QLIB_E_FAIL;
    if (opacity == 0) return QLIB_S_OK;
    if (!m_hasAlpha && mode != 0 && mode != 1 && mode != 2) return QLIB_E_FAIL;
    // A caller's clip may reach outside the picture, so it is cut to m_rect before any span is
    // made.
    RECT k = clip ? *clip : m_rect;
    if (!m_pixels || !IntersectRects(&k, &k, &m_rect)) return QLIB_S_OK;
    const uint32_t c = colour & 0xFFFFFF, o = opacity;
    uint32_t** rows = GetRows();
    if (m_hasAlpha) {
        if (o == 255)
            QuadFillLoop(rows, points, k, SetOpaqueAlpha{c});
        else
            QuadFillLoop(rows, points, k, OverColour{c, o});
    } else if (mode == 1) {
        if (o == 255)
            QuadFillLoop(rows, points, k, AddColour{c});
        else
            QuadFillLoop(rows, points, k, AddColour{ScaleColour(c, o)});
    } else {
        if (o == 255)
            QuadFillLoop(rows, points, k, SetColourKeepAlpha{c});
        else
            QuadFillLoop(rows, points, k, MixColour{c, o});
    }
    return QLIB_S_OK;
}

// A mask with alpha goes to FillAlphaMask. One without alpha has no shape to give, so when its tag
// is -1 the target rectangle is filled evenly in mode 0; any other tag is refused.
HRESULT QLibBg::FillAlpha(IQBg* mask, int32_t x, int32_t y, uint32_t colour, uint8_t opacity, const RECT* maskRect,
                          const SIZE* size, const RECT* clip) {
    if (!mask) {
        QLibDebugChannel().Printf("QLibBg::FillAlpha: no mask picture");
        return QLIB_E_FAIL;
    }
    if (mask->HasAlpha()) return FillAlphaMask(mask, x, y, colour, opacity, maskRect, size, clip);
    if (mask->GetTag() != -1) {
        QLibErrorChannel().Printf("FillAlpha:Can't use  this method");
        return QLIB_E_FAIL;
    }
    int32_t w = 0, h = 0;
    if (size) {
        w = size->cx;
        h = size->cy;
    } else {
        mask->GetSize(&w, &h);
    }
    // The far edges are added in 64 bits and then held to the 32-bit range: x = 2147483600 with w
    // = 100 gives 2147483647, where a 32-bit sum would overflow.
    auto edge = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const RECT r{x, y, edge(int64_t(x) + w), edge(int64_t(y) + h)};
    return FillRect(colour, opacity, &r, clip, 0);
}

HRESULT QLibBg::FillAlphaMask(IQBg* mask, int32_t x, int32_t y, uint32_t colour, uint8_t opacity,
                              const RECT* maskRect, const SIZE* size, const RECT* clip) {
    if (!mask || opacity == 0) return QLIB_S_OK;
    BltRegion r;
    // A failed ComputeClip is taken as nothing to draw and reported as success, like the empty
    // intersections in FillRect.
    if (QLibFailed(ComputeClip(&r, mask, x, y, maskRect, size, clip))) return QLIB_S_OK;
    Surface<PixelXRGB> d(m_pixels, m_rect.right, m_rect.bottom, m_pitch, GetRows());
    FillAlphaMaskRows(r, d, MakeSurface<PixelARGB>(mask), colour & 0xFFFFFF, opacity);
    return QLIB_S_OK;
}
