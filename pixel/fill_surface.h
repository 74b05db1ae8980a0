// Operations over a rectangle of a PixelSurface built on the fill, conversion
// and tint row kernels, and single-pixel accessors. Rectangles are
// {x0, y0, x1, y1} (right and bottom exclusive) and are clipped to the surface
// first; the operations with a result return false without effect when the
// clipped rectangle is empty or the surface is unusable.
#pragma once
#include <cstdint>

#include "pixel/kernel_table.h"
#include "pixel/pixel_surface.h"

// FillRow on every row (FillRowLarge from 16384 pixels on).
bool FillSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// strength 0: false; clamped to 0-255; 255 sets the colour bytes, otherwise TintRow.
bool TintSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                     int32_t strength);
// opacity 0 or less: false; 255 or more fills with the colour at alpha 255;
// otherwise ColorFillRowPremul (premultiplied) or ColorFillRowAlpha.
bool ColorFillSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                          int32_t opacity, bool premultiplied);
// strength 0: false; clamped to 0-255; 255 clears the alpha bytes, otherwise FadeAlphaRow.
bool FadeAlphaSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t strength);
bool SetAlphaSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t alpha);
void GreySurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Nothing for the identity record; else a tone table through ToneRow (or
// ToneRowPremul), released with ToneTableDone also when a row kernel throws.
void ToneSurfaceRect(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ToneParams* tone);
void ToneSurfaceRectPremul(const PixelSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const ToneParams* tone);
// Upside down / left to right within the rectangle (clipped like the others).
void FlipSurfaceRect(const PixelSurface& s, const PixelRect* rect);
void MirrorSurfaceRect(const PixelSurface& s, const PixelRect* rect);

// Pixel accessors; a position outside the surface reads 0 and writes nothing (false).
uint32_t GetSurfacePixel(const PixelSurface& s, int32_t x, int32_t y);
bool SetSurfacePixel(const PixelSurface& s, int32_t x, int32_t y, uint32_t colour);
bool SetSurfacePixelColor(const PixelSurface& s, int32_t x, int32_t y, uint32_t colour);
bool SetSurfacePixelAlpha(const PixelSurface& s, int32_t x, int32_t y, uint32_t alpha);
