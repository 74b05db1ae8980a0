// Choice of the stretch and affine row kernels for one call, read from the
// kernel table once per call (never per row or pixel).
#pragma once
#include <cstdint>

using StretchRowFn = void (*)(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX);
using StretchRowOpacityFn = void (*)(uint32_t* dst, int count, const uint32_t* srcRow, int x,
                                     int stepX, int opacity);
using StretchRowFilteredFn = void (*)(uint32_t* dst, int count, const uint32_t* row0,
                                      const uint32_t* row1, int fy, int x, int stepX);
using StretchRowFilteredOpacityFn = void (*)(uint32_t* dst, int count, const uint32_t* row0,
                                             const uint32_t* row1, int fy, int x, int stepX,
                                             int opacity);
using AffineRowFn = void (*)(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v, int du,
                             int dv, int srcPitch);
using AffineRowOpacityFn = void (*)(uint32_t* dst, int count, const uint8_t* srcBits, int u, int v,
                                    int du, int dv, int srcPitch, int opacity);
using GeoFillRowFn = void (*)(uint32_t* dst, int count, uint32_t colour);

// Edge operation of a filtered loop (the pixels whose taps reach the clamp edge).
enum class GeoEdgeOp { kCopy, kCopyOpacity, kPremul, kPremulOpacity };

struct GeoKernels {
  bool filtered = false;  // the bilinear kernels below are set, else the nearest ones
  bool withOpacity = false;
  GeoEdgeOp edge = GeoEdgeOp::kCopy;
  StretchRowFn stretch = nullptr;
  StretchRowOpacityFn stretchOpacity = nullptr;
  StretchRowFilteredFn stretchFiltered = nullptr;
  StretchRowFilteredOpacityFn stretchFilteredOpacity = nullptr;
  AffineRowFn affine = nullptr;
  AffineRowOpacityFn affineOpacity = nullptr;
};

// Picks the kernels of op (0-3, 11, 12, 14, 15) for an opacity of exactly 255
// (full) or another value, the keep-destination-alpha choice and the filter
// wish. Ops without a row, and rows without a filtered form, answer as the
// tables of the stretch and affine blits say. Returns false for ops without rows.
bool SelectGeoKernels(int op, bool full, bool keepDstAlpha, bool filter, GeoKernels* out);

// The two fills of the affine blit's outside: whole pixels, or colour bytes only.
GeoFillRowFn GeoFillRow();
GeoFillRowFn GeoSetColorRow();
