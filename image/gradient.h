// Vertical colour gradients composited over a block of 32-bit pixels (bytes B, G, R,
// A) through a coverage mask: the drawing core of decorated text (shadow, edge and
// face of glyphs). A single colour is the gradient whose two ends are equal.
//
// Row 0 gets colour a; each channel moves by step = ((b - a) * 256) / height
// (truncated) per row in 8.8 fixed point, so the last row stays short of b unless the
// ends are equal. With x+ = x + 1 for x > 0 and the row's gradient colour g and
// alpha ga, a pixel d with coverage m becomes
//   sa = (ga+ * m) >> 8, t = (sa+ * dA) >> 8, outA = dA + sa - t (0: pixel unchanged),
//   colour = min(255, ((d * dA+ >> 8) + (g * sa+ >> 8) - (d * t+ >> 8)) * (65536 / outA) >> 8)
// (premultiplied over, divided by the new alpha).
//
// Every routine checks its own limits: nothing is drawn for a null pointer, a width
// or height below 1, or a pitch smaller than a row.
#pragma once
#include <cstdint>

// Coverage from an 8-bit mask of width bytes per row (rows back to back); pixels
// with mask 0 are skipped.
void GradientOverMask8(uint32_t* dst, int32_t dstPitch, const uint8_t* mask, int32_t width, int32_t height,
                       uint32_t colourA, uint32_t colourB);
// Coverage from the alpha bytes of width source pixels per row (rows back to back);
// pixels are skipped where the coverage or the row's gradient alpha is 0.
void GradientOverMask32(uint32_t* dst, int32_t dstPitch, const uint32_t* src, int32_t width, int32_t height,
                        uint32_t colourA, uint32_t colourB);
// Full coverage.
void GradientOver(uint32_t* dst, int32_t dstPitch, int32_t width, int32_t height, uint32_t colourA, uint32_t colourB);

// The source form of GradientOverMask32 with its own pitch in bytes (pictures).
void GradientOverMask32Pitch(uint32_t* dst, int32_t dstPitch, const uint32_t* src, int32_t srcPitch, int32_t width,
                             int32_t height, uint32_t colourA, uint32_t colourB);

// One pixel: d composited with gradient colour g (alpha byte = gradient alpha) at
// coverage m. Exposed for tests.
uint32_t GradientOverPixel(uint32_t d, uint32_t g, uint32_t m);
