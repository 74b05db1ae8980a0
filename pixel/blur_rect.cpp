/*
 * Clips the rectangle, puts the window's ends in order and picks one of the four sweep passes by
 * window size and alpha mode. The two pointer entries reject null arguments and forward to the
 * by-value one with the alpha flag fixed. Every rejection comes before a pass is called, so a
 * false return leaves the pixels as they were.
 */
#include "pixel/blur_rect.h"

#include <algorithm>
#include <utility>

#include "pixel/blur_pass.h"
#include "pixel/kernel_install.h"
#include "pixel/kernel_table.h"

bool BlurRect(PixelSurface surface, PixelRect rect, BlurWindow w, bool alpha) {
    if (surface.bits == nullptr || surface.width <= 0 || surface.height <= 0) return false;
    BoxBlurArea area;
    area.left = std::max(rect.left, 0);
    area.top = std::max(rect.top, 0);
    area.right = std::min(rect.right, surface.width);
    area.bottom = std::min(rect.bottom, surface.height);
    if (area.right <= area.left || area.bottom <= area.top) return false;

    if (w.x1 < w.x0) std::swap(w.x0, w.x1);
    if (w.y1 < w.y0) std::swap(w.y0, w.y1);
    if (w.x0 == 0 && w.y0 == 0 && w.x1 == 0 && w.y1 == 0) return false;
    // Both ends count, hence the + 1: x -1..1 and y -2..2 give 3 x 5 = 15 pixels.
    const int64_t n = (static_cast<int64_t>(w.y1) - w.y0 + 1) * (static_cast<int64_t>(w.x1) - w.x0 + 1);
    // A window this large is not blurred at all, so the call reports failure.
    if (n >= (int64_t{1} << 24)) return false;

    area.bits = surface.bits;
    area.pitch = surface.pitch;
    area.width = surface.width;
    area.height = surface.height;
    area.x0 = w.x0;
    area.y0 = w.y0;
    area.x1 = w.x1;
    area.y1 = w.y1;
    if (!BoxBlurWindowFits(area)) return false;

    InitPixelKernels();
    const PixelKernelTable& t = GetPixelKernelTable();
    // At most 255 pixels of value 255 add up to 65025, which fits 16 bits; from 256 pixels on, the
    // 32-bit pair is taken.
    if (n < 256) {
        if (alpha)
            BoxBlurPass16Alpha(area, t.BoxBlurColumnSum16Alpha, t.BoxBlurRowAverage16Alpha);
        else
            BoxBlurPass16(area, t.BoxBlurColumnSum16, t.BoxBlurRowAverage16);
    } else {
        if (alpha)
            BoxBlurPass32Alpha(area, t.BoxBlurColumnSum32Alpha, t.BoxBlurRowAverage32Alpha);
        else
            BoxBlurPass32(area, t.BoxBlurColumnSum32, t.BoxBlurRowAverage32);
    }
    return true;
}

bool BlurSurface(PixelSurface* surface, const PixelRect* rect, const BlurWindow* window) {
    if (surface == nullptr || rect == nullptr || window == nullptr) return false;
    return BlurRect(*surface, *rect, *window, false);
}

bool BlurSurfaceAlpha(PixelSurface* surface, const PixelRect* rect, const BlurWindow* window) {
    if (surface == nullptr || rect == nullptr || window == nullptr) return false;
    return BlurRect(*surface, *rect, *window, true);
}
