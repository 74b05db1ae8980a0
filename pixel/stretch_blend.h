// Scaled path of the stretch blend: 16.16 stepping, mirroring on an axis where
// exactly one extent is negative, nearest or filtered sampling, one row kernel
// per destination row.
#pragma once
#include <cstdint>

#include "pixel/stretch_geometry.h"

// Draws srcRect of src into dstRect of dst, scaled by 16.16 stepping and cut
// by clip (and the destination surface), with op 0-3, 11, 12, 14 or 15, an
// opacity 0-255 (every value but 255 selects the opacity rows), the
// keep-destination-alpha choice and the filter flags (bits 0-3: 0 nearest,
// else bilinear for Copy and Premul without keep; bit 4: filter taps may use
// the whole source surface). An axis whose two extents differ in sign is
// mirrored. Equal extents hand the call, cut by the clip, to the rectangle
// blend (any op it knows, flags unused).
//
// Returns false when nothing is drawn: zero extents, an empty clipped
// rectangle, and the calls the rows cannot take: extents of 32768 or more
// (16.16 overflow), a source rectangle outside the source surface, an opacity
// outside 0-255, and, for different sizes, an op without stretch rows (4-10,
// 13, 16 and above: the overlay of the picture blit among them). A source that
// shares pixel memory with the written area is read from a private copy.
// Starts the kernel library when nothing has yet.
bool StretchBlendRect(const PixelSurface& dst, PixelRect clip, PixelRect dstRect, const PixelSurface* src,
                      PixelRect srcRect, int32_t op, int32_t opacity, bool keepDstAlpha, uint32_t flags);

// The scaled half of StretchBlendRect: draws srcRect of src into dstRect of dst, cut by clip, when the extents
// differ (the equal-size case belongs to the rectangle blend). Returns false
// when nothing can be drawn: a zero or too large extent (16.16 overflow), a
// source rectangle outside the source surface, an opacity outside 0-255, an op
// without stretch rows, or an empty clipped rectangle.
bool StretchBlendScaled(const PixelSurface& dst, PixelRect clip, PixelRect dstRect, const PixelSurface& src,
                        PixelRect srcRect, int op, int opacity, bool keepDstAlpha, unsigned flags);
