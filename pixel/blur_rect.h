// Box blur of a rectangle of a PixelSurface: every pixel becomes the rounded
// average of the surface pixels in a window around it (the window is cut at the
// surface edges, not the rectangle's). Pixels outside the rectangle are read,
// never written.
#pragma once
#include <cstdint>

#include "pixel/pixel_surface.h"

// Window offsets relative to the output pixel, inclusive: columns x + x0 .. x + x1,
// rows y + y0 .. y + y1. The picture's blur (left, up, right, down) is
// {-left, -up, right, down}.
struct BlurWindow {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// Blurs rect (clipped to the surface) with the window (its ends put in order).
// alpha: average alpha-weighted colour and restore straight colour (pictures
// with alpha). Returns false and changes nothing for an unusable surface, an
// empty clipped rectangle, an all-zero window, a window of 2^24 pixels or more,
// a window that starts below the pixel's row (y0 > 0 after ordering) or one
// that leaves some output pixel without a single surface pixel; else true.
bool BlurRect(PixelSurface surface, PixelRect rect, BlurWindow window, bool alpha);
bool BlurSurface(PixelSurface* surface, const PixelRect* rect, const BlurWindow* window);
bool BlurSurfaceAlpha(PixelSurface* surface, const PixelRect* rect, const BlurWindow* window);
