// Scaled path of the stretch blend: 16.16 stepping, mirroring on an axis where
// exactly one extent is negative, nearest or filtered sampling, one row kernel
// per destination row.
#pragma once
#include <cstdint>

#include "pixel/stretch_geometry.h"

// Draws srcRect of src into dstRect of dst, cut by clip, when the extents
// differ (the equal-size case belongs to the rectangle blend). Returns false
// when nothing can be drawn: a zero or too large extent (16.16 overflow), a
// source rectangle outside the source surface, an opacity outside 0-255, an op
// without stretch rows, or an empty clipped rectangle.
bool StretchBlendScaled(const PixelSurface& dst, PixelRect clip, PixelRect dstRect, const PixelSurface& src,
                        PixelRect srcRect, int op, int opacity, bool keepDstAlpha, unsigned flags);
