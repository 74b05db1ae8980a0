// The row walk shared by the nearest-pixel blit loops: visits every destination
// pixel of a clipped region with the source pixel that lands on it.
#pragma once
#include <cstdint>

#include "image/surface.h"

// op(uint32_t& d, uint32_t s) for every pixel of the region, rows top to bottom,
// pixels left to right. Scaled regions step through the source as `stepping` says;
// the accumulators restart at every row.
template <RegionStepping Stepping, class Op>
inline void WalkRegion(const BltRegion& r, const SurfaceBase& dst, const SurfaceBase& src, Op&& op) {
    const int32_t w = r.dst.right - r.dst.left;
    const int32_t h = r.dst.bottom - r.dst.top;
    if (w <= 0 || h <= 0) return;
    if (r.unscaled) {
        for (int32_t j = 0; j < h; ++j) {
            uint32_t* d = dst.Row(r.dst.top + j) + r.dst.left;
            const uint32_t* s = src.Row(r.src.top + j) + r.src.left;
            for (int32_t i = 0; i < w; ++i) op(d[i], s[i]);
        }
        return;
    }
    int32_t sy = r.src.top;
    int32_t ey = r.errY;
    for (int32_t j = 0; j < h; ++j) {
        if constexpr (Stepping == RegionStepping::BeforePixel) {
            ey += r.fracY;
            if (ey >= 0) {
                ++sy;
                ey -= r.denY;
            }
        }
        uint32_t* d = dst.Row(r.dst.top + j) + r.dst.left;
        const uint32_t* s = src.Row(sy);
        int32_t sx = r.src.left;
        int32_t ex = r.errX;
        for (int32_t i = 0; i < w; ++i) {
            if constexpr (Stepping == RegionStepping::BeforePixel) {
                ex += r.fracX;
                if (ex >= 0) {
                    ++sx;
                    ex -= r.denX;
                }
                op(d[i], s[sx]);
                sx += r.stepX;
            } else {
                op(d[i], s[sx]);
                sx += r.stepX;
                ex += r.fracX;
                if (ex >= 0) {
                    ++sx;
                    ex -= r.denX;
                }
            }
        }
        sy += r.stepY;
        if constexpr (Stepping == RegionStepping::AfterPixel) {
            ey += r.fracY;
            if (ey >= 0) {
                ++sy;
                ey -= r.denY;
            }
        }
    }
}

// row(d, s, count) for every row of an unscaled region.
template <class RowFn>
inline void ForEachUnscaledRow(const BltRegion& r, const SurfaceBase& dst, const SurfaceBase& src, RowFn&& row) {
    const int32_t w = r.dst.right - r.dst.left;
    for (int32_t j = 0; j < r.dst.bottom - r.dst.top; ++j)
        row(dst.Row(r.dst.top + j) + r.dst.left, src.Row(r.src.top + j) + r.src.left, w);
}
