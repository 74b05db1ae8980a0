// Plain geometry shared by the stretch and affine dispatchers: a borrowed
// pixel view and a rectangle, as the dispatchers see them after unpacking the
// caller's records.
#pragma once
#include <cstdint>

#include "pixel/stretch_select.h"

struct GeoView {
  uint32_t* bits = nullptr;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t width = 0;
  int32_t height = 0;
};

struct GeoRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Largest extent (and coordinate) whose 16.16 form fits in 32 bits.
constexpr int64_t kGeoMaxExtent = 32767;

// The draw of one edge pixel of a filtered loop: d' = op(d, c).
uint32_t GeoEdgePixel(GeoEdgeOp op, uint32_t d, uint32_t c, uint32_t opacity);
