// The sweep of the box blur over one rectangle of a pixel surface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pixel/blur_box.h"

struct BoxBlurArea {
    uint32_t* bits;  // pixel (x, y) is the word at bits + y * pitch + 4 x (pitch in bytes)
    ptrdiff_t pitch;
    int width, height;
    int left, top, right, bottom;  // the rectangle, inside the surface and not empty
    int x0, y0, x1, y1;            // the window, ordered (x0 <= x1, y0 <= y1)
};

// True when every output pixel of the area's rectangle has at least one window
// pixel inside the surface and the window does not start below the pixel's row
// (y0 <= 0), the two conditions of the sweep.
bool BoxBlurWindowFits(const BoxBlurArea& area);

// The four passes: 16-bit sums for windows below 256 pixels, 32-bit sums
// below 2^24; the alpha passes average alpha-weighted colour. The area has to
// satisfy BoxBlurWindowFits.
void BoxBlurPass16(const BoxBlurArea& area, BoxBlurColumnSum16Fn column, BoxBlurRowAverage16Fn row);
void BoxBlurPass16Alpha(const BoxBlurArea& area, BoxBlurColumnSum16Fn column, BoxBlurRowAverage16Fn row);
void BoxBlurPass32(const BoxBlurArea& area, BoxBlurColumnSum32Fn column, BoxBlurRowAverage32Fn row);
void BoxBlurPass32Alpha(const BoxBlurArea& area, BoxBlurColumnSum32Fn column, BoxBlurRowAverage32Fn row);
