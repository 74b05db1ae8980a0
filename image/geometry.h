// Plain geometry records of the picture interfaces: rectangles {left, top, right,
// bottom} with right and bottom exclusive, sizes {cx, cy} and points {x, y}, all
// signed 32-bit. A rectangle is the same record the pixel kernels take.
#pragma once
#include <cstdint>

#include "pixel/pixel_surface.h"

using RECT = PixelRect;

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// out = a ∩ b (signed comparisons). True when the result is not empty (left < right
// and top < bottom); otherwise out becomes {0, 0, 0, 0}. Both inputs are read before
// out is written, so out may be a or b.
inline bool IntersectRects(RECT* out, const RECT* a, const RECT* b) {
    RECT r;
    r.left = a->left > b->left ? a->left : b->left;
    r.top = a->top > b->top ? a->top : b->top;
    r.right = a->right < b->right ? a->right : b->right;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    if (r.left < r.right && r.top < r.bottom) {
        *out = r;
        return true;
    }
    *out = RECT{};
    return false;
}
