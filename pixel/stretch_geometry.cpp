/*
 * Supports the scaled draws with an overlap test on pixel memory, a packed copy of a source area
 * and the blend of single edge pixels. A caller tests for overlap first and, if needed, reads
 * through the view of the copy.
 */
#include "pixel/stretch_geometry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pixel/stretch_pixel_ops.h"

namespace {

// [first, last) byte addresses that the rows of r occupy.
void ByteRange(const PixelSurface& s, const PixelRect& r, uintptr_t* first, uintptr_t* last) {
    // A negative pitch puts the last row at the lowest address, hence the min and max. Rows 0..3
    // at pitch -400 and columns 0..10 span -800 to 40.
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.bits);
    const intptr_t top = static_cast<intptr_t>(r.top) * s.pitch;
    const intptr_t bottom = static_cast<intptr_t>(r.bottom - 1) * s.pitch;
    const intptr_t lo = std::min(top, bottom) + static_cast<intptr_t>(r.left) * 4;
    const intptr_t hi = std::max(top, bottom) + static_cast<intptr_t>(r.right) * 4;
    *first = base + static_cast<uintptr_t>(lo);
    *last = base + static_cast<uintptr_t>(hi);
}

}  // namespace

bool GeoAreasOverlap(const PixelSurface& a, const PixelRect& ra, const PixelSurface& b, const PixelRect& rb) {
    uintptr_t a0, a1, b0, b1;
    ByteRange(a, ra, &a0, &a1);
    ByteRange(b, rb, &b0, &b1);
    // Padding and columns between rows count too, so side-by-side rectangles of several rows can
    // report an overlap.
    return a0 < b1 && b0 < a1;
}

bool GeoCopySourceArea(const PixelSurface& src, const PixelRect& area, GeoSourceCopy* out) {
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    try {
        out->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(out->pixels.data() + static_cast<size_t>(y) * w, src.PixelAddress(area.left, area.top + y),
                    static_cast<size_t>(w) * 4);
    }
    // The view points into pixels, so it is set after the resize.
    out->view = PixelSurface{out->pixels.data(), w * 4, w, h};
    return true;
}

uint32_t GeoEdgePixel(GeoEdgeOp op, uint32_t d, uint32_t c, uint32_t opacity) {
    switch (op) {
        case GeoEdgeOp::kCopy: return c;
        case GeoEdgeOp::kCopyOpacity: return geo_px::Lerp4(d, c, opacity);
        case GeoEdgeOp::kPremul: return geo_px::PremulOver(d, c);
        case GeoEdgeOp::kPremulOpacity: return geo_px::PremulOver(d, geo_px::Scale4(c, opacity));
    }
    return d;
}
