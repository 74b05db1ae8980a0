// Affine blit: a source rectangle drawn into a parallelogram given by three
// destination points (where the source's top-left, top-right and bottom-left
// corners land), by inverse mapping per destination row, nearest or bilinear.
#pragma once
#include <cstdint>

#include "pixel/stretch_geometry.h"

// Stand-alone forms of the 16.16 arithmetic of the blit.
int FixedIntPart(int a);     // (a >> 16) - 1 when a < 0, else a >> 16
int FixedDiv(int a, int b);  // (a * 65536) / b in 64 bits, toward zero; b != 0
int FixedMul(int a, int b);  // (a * b) / 65536 in 64 bits, toward zero

// Draws the source rectangle srcRect of src into the parallelogram whose
// corners (x0, y0, x1, y1, x2, y2) are where the source's top-left, top-right and
// bottom-left corners land (pixel centres are integer points), inside the clip
// cut to the destination. flags: see kGeoFilterBits and kGeoTapsWholeSource. With fillOutside
// every clip pixel outside the parallelogram takes fillColour (colour bytes
// only with keepDstAlpha). outRect, when not null, receives the rectangle
// changed. Returns true when a span was drawn or the outside was filled.
//
// Refused (false, nothing written, outRect untouched): an empty source
// rectangle or one outside the source surface, an opacity outside 0-255, an op
// without affine rows (4-10, 13, 16 and above), corners or steps outside the
// 16.16 range (+-32767 pixels), and a shape that misses the effective clip. A
// parallelogram without area has no span (only the outside fill, if asked).
// Starts the kernel library when nothing has yet.
bool AffineBlendRect(const PixelSurface& dst, PixelRect clip, const PixelSurface* src, PixelRect srcRect,
                     const double corners[6], int32_t op, int32_t opacity, PixelRect* outRect, bool keepDstAlpha,
                     uint32_t flags, bool fillOutside, uint32_t fillColour);

// The same with a 2 x 3 matrix: a source point (x, y), in pixels from the
// centre of the source rectangle's top-left pixel, maps to
// (m0 x + m2 y + m4, m1 x + m3 y + m5).
bool AffineBlendRectF(const PixelSurface& dst, PixelRect clip, const PixelSurface* src, PixelRect srcRect,
                      const double matrix[6], int32_t op, int32_t opacity, PixelRect* outRect, bool keepDstAlpha,
                      uint32_t flags, bool fillOutside, uint32_t fillColour);
