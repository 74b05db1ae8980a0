// Affine blit: a source rectangle drawn into a parallelogram given by three
// destination points (where the source's top-left, top-right and bottom-left
// corners land), by inverse mapping per destination row, nearest or bilinear.
#pragma once
#include <cstdint>

#include "pixel/stretch_geometry.h"

// Stand-alone forms of the 16.16 arithmetic of the blit.
int FixedIntPart(int a);       // (a >> 16) - 1 when a < 0, else a >> 16
int FixedDiv(int a, int b);    // (a * 65536) / b in 64 bits, toward zero; b != 0
int FixedMul(int a, int b);    // (a * b) / 65536 in 64 bits, toward zero

// corners: x0, y0, x1, y1, x2, y2 (top-left, top-right, bottom-left corner of
// the source rectangle in the destination; pixel centres are integer points).
// Returns true when a span was drawn or the outside was filled. Refuses
// (false, nothing written, outRect untouched) an empty or out-of-source source
// rectangle, an opacity outside 0-255, an op without affine rows, corners or
// steps outside the 16.16 range, and an effective clip that misses the shape.
// A parallelogram without area has no span.
bool AffineBlendView(const GeoView& dst, GeoRect clip, const GeoView& src, GeoRect srcRect,
                     const double corners[6], int op, int opacity, GeoRect* outRect,
                     bool keepDstAlpha, unsigned flags, bool fillOutside, uint32_t fillColour);

// The same with a 2 x 3 matrix: a source point (x, y), in pixels from the
// centre of the source rectangle's top-left pixel, maps to
// (m0 x + m2 y + m4, m1 x + m3 y + m5).
bool AffineBlendViewF(const GeoView& dst, GeoRect clip, const GeoView& src, GeoRect srcRect,
                      const double matrix[6], int op, int opacity, GeoRect* outRect,
                      bool keepDstAlpha, unsigned flags, bool fillOutside, uint32_t fillColour);
