// Choice of the stretch and affine row kernels for one call, read from the
// kernel table once per call (never per row or pixel).
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"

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

// Picks the kernel-table entries of op (0-3, 11, 12, 14, 15) for an opacity of
// exactly 255 (full) or another value, the keep-destination-alpha choice and
// the filter wish. The stretch entry is the one the stretch blend uses for the
// same choice; rows without a filtered form are nearest whatever the filter,
// and ops 1, 3, 12, 14, 15 ignore the keep choice. Returns false for ops
// without rows (4-10, 13, 16 and above, negative codes).
bool SelectGeoKernels(int op, bool full, bool keepDstAlpha, bool filter, GeoKernels* out);
