// Helpers shared by the stretch and affine dispatchers.
#pragma once
#include <cstdint>

#include "pixel/pixel_surface.h"
#include "pixel/stretch_select.h"

// Largest extent (and source coordinate) whose 16.16 form fits in 32 bits.
constexpr int64_t kGeoMaxExtent = 32767;

// The draw of one edge pixel of a filtered loop: d' = op(d, c).
uint32_t GeoEdgePixel(GeoEdgeOp op, uint32_t d, uint32_t c, uint32_t opacity);
