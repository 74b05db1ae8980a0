// Helpers shared by the stretch and affine dispatchers.
#pragma once
#include <cstdint>
#include <vector>

#include "pixel/pixel_surface.h"
#include "pixel/stretch_select.h"

// Largest extent (and source coordinate) whose 16.16 form fits in 32 bits.
constexpr int64_t kGeoMaxExtent = 32767;

// Flag bits of the stretch and affine blits: any of bits 0-3 asks for bilinear
// filtering (Copy and Premul without keeping the destination alpha), bit 4 lets
// the filter taps read the whole source surface rather than its rectangle.
constexpr uint32_t kGeoFilterBits = 15u;
constexpr uint32_t kGeoTapsWholeSource = 16u;

// The draw of one edge pixel of a filtered loop: d' = op(d, c).
uint32_t GeoEdgePixel(GeoEdgeOp op, uint32_t d, uint32_t c, uint32_t opacity);

// Whether the pixel memory of rectangle ra of surface a and that of rb of b
// (both non-empty and inside their surfaces) share any byte: the address
// ranges from each rectangle's first to its last pixel are compared.
bool GeoAreasOverlap(const PixelSurface& a, const PixelRect& ra, const PixelSurface& b, const PixelRect& rb);

// A private copy of one area of a source surface; view covers exactly the
// area, so a caller reading through it shifts its source coordinates by
// (-area.left, -area.top).
struct GeoSourceCopy {
    std::vector<uint32_t> pixels;
    PixelSurface view;
};

// Copies area (non-empty, inside src) into out; false when memory runs out.
bool GeoCopySourceArea(const PixelSurface& src, const PixelRect& area, GeoSourceCopy* out);
