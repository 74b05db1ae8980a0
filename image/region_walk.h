// The row walk shared by the nearest-pixel blit loops: visits every destination
// pixel of a clipped region with the source pixel that lands on it.
#pragma once
#include <cstdint>
#include <vector>

#include "image/surface.h"

// The source positions along one axis of a scaled region: Next() gives the position
// for the next destination pixel (or row). The error term grows by `frac` a pixel and,
// once it reaches 0, the position moves one pixel more; `stepping` says whether that
// happens before the pixel is read or after.
template <RegionStepping Stepping>
struct RegionAxis {
    int32_t pos;
    int32_t err;
    int32_t step;
    int32_t frac;
    int32_t den;

    int32_t Next() {
        if constexpr (Stepping == RegionStepping::BeforePixel) Carry();
        const int32_t at = pos;
        pos += step;
        if constexpr (Stepping == RegionStepping::AfterPixel) Carry();
        return at;
    }

private:
    void Carry() {
        err += frac;
        if (err >= 0) {
            ++pos;
            err -= den;
        }
    }
};

template <RegionStepping Stepping>
RegionAxis<Stepping> RegionColumns(const BltRegion& r) {
    return {r.src.left, r.errX, r.stepX, r.fracX, r.denX};
}
template <RegionStepping Stepping>
RegionAxis<Stepping> RegionRows(const BltRegion& r) {
    return {r.src.top, r.errY, r.stepY, r.fracY, r.denY};
}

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
    RegionAxis<Stepping> rows = RegionRows<Stepping>(r);
    for (int32_t j = 0; j < h; ++j) {
        uint32_t* d = dst.Row(r.dst.top + j) + r.dst.left;
        const uint32_t* s = src.Row(rows.Next());
        RegionAxis<Stepping> cols = RegionColumns<Stepping>(r);
        for (int32_t i = 0; i < w; ++i) op(d[i], s[cols.Next()]);
    }
}

// row(d, s, count) for every row of an unscaled region.
template <class RowFn>
inline void ForEachUnscaledRow(const BltRegion& r, const SurfaceBase& dst, const SurfaceBase& src, RowFn&& row) {
    const int32_t w = r.dst.right - r.dst.left;
    for (int32_t j = 0; j < r.dst.bottom - r.dst.top; ++j)
        row(dst.Row(r.dst.top + j) + r.dst.left, src.Row(r.src.top + j) + r.src.left, w);
}

// row(d, s, count) for every row of a region. A scaled region's source pixels are
// first gathered into a row of their own by the region's stepping (the columns are
// the same for every row), so the unscaled row loops serve both.
template <RegionStepping Stepping, class RowFn>
inline void ForEachRegionRow(const BltRegion& r, const SurfaceBase& dst, const SurfaceBase& src, RowFn&& row) {
    if (r.unscaled) {
        ForEachUnscaledRow(r, dst, src, row);
        return;
    }
    const int32_t w = r.dst.right - r.dst.left;
    const int32_t h = r.dst.bottom - r.dst.top;
    if (w <= 0 || h <= 0) return;
    std::vector<int32_t> cols(static_cast<size_t>(w));
    RegionAxis<Stepping> columns = RegionColumns<Stepping>(r);
    for (int32_t i = 0; i < w; ++i) cols[size_t(i)] = columns.Next();
    std::vector<uint32_t> gathered(static_cast<size_t>(w));
    RegionAxis<Stepping> rows = RegionRows<Stepping>(r);
    for (int32_t j = 0; j < h; ++j) {
        const uint32_t* s = src.Row(rows.Next());
        for (int32_t i = 0; i < w; ++i) gathered[size_t(i)] = s[cols[size_t(i)]];
        row(dst.Row(r.dst.top + j) + r.dst.left, gathered.data(), w);
    }
}
