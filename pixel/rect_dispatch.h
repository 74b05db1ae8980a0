// Rectangle blend and copy between two PixelSurface views.
//
// Both clip the source rectangle to the source surface and then to the destination
// surface, choose one row kernel from the kernel table and call it once per row.
// They start the kernel library themselves when nothing has yet.
//
// Overlap: when the source and destination pixels of one call share memory (judged
// by their address ranges, whatever records describe them), the result is that of
// reading the whole source rectangle before writing.
#pragma once
#include <cstdint>

#include "pixel/pixel_surface.h"

// Composites srcRect of src onto dst with its top-left pixel at (x, y), using the
// BlendOp `op` at `opacity` (1-255), keeping dst's alpha bytes when keepDstAlpha is
// set (for the operations that have such variants). Returns false when nothing is
// drawn: opacity 0, an opacity outside 0-255, an op without kernels (13, negative,
// above 31), a missing surface, or an empty clipped rectangle; else true.
bool BlendRect(const PixelSurface& dst, int32_t x, int32_t y, const PixelSurface* src, PixelRect srcRect, int32_t op,
               int32_t opacity, bool keepDstAlpha);

// Copies srcRect of src to dst at (x, y). Modes: 1 colour bytes (dst alpha kept),
// 2 alpha bytes (dst colour kept), 3 whole pixels. Returns false for another mode, a
// missing surface or an empty clipped rectangle; else true.
bool CopyRect(const PixelSurface& dst, int32_t x, int32_t y, const PixelSurface* src, PixelRect srcRect, int32_t mode);
