// Scan conversion of a quadrilateral given in Z order (corner 0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right), shared by the quad blits and the quad
// fill. Destination x positions and source coordinates step in fixed point with 19
// fraction bits, kept in 64 bits so that any coordinate within kQuadCoordLimit steps
// exactly as the 13.19 arithmetic does where that fits.
#pragma once
#include <cstdint>

#include <type_traits>

#include "image/geometry.h"

// Corners beyond +-kQuadCoordLimit are refused (nothing is drawn).
constexpr int64_t kQuadCoordLimit = int64_t(1) << 20;

// For each corner its two neighbours along the edges and its opposite corner.
extern const int32_t QuadCornerTable[4][3];

struct QuadCorner {
    int32_t index;
    int32_t x;
    int32_t y;
};

// Order of corners: by y, then by x; the difference a.y - b.y, or a.x - b.x.
inline int32_t CompareQuadCorners(const QuadCorner* a, const QuadCorner* b) {
    return a->y != b->y ? a->y - b->y : a->x - b->x;
}

// One row piece to draw: destination row y, pixels x .. x + count - 1 (already
// clipped), and for blits the 19-bit fixed-point source position of pixel x and the
// step per pixel.
struct QuadSpan {
    int32_t y;
    int32_t x;
    int32_t count;
    int64_t u, v;
    int64_t du, dv;
};

// Calls fn(ctx, span) for every row piece of the quadrilateral inside clip (which
// the caller has cut to the destination), rows top to bottom. src (the source
// corners) may be null for fills. Returns false when a corner lies beyond
// kQuadCoordLimit (nothing is drawn); a shape that draws nothing still returns true.
bool RasterizeQuadSpans(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans,
                        void (*fn)(void* ctx, const QuadSpan& span), void* ctx);

// The same with any callable span(const QuadSpan&).
template <class SpanFn>
bool RasterizeQuad(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans, SpanFn&& span) {
    using F = std::remove_reference_t<SpanFn>;
    return RasterizeQuadSpans(
        dst, src, clip, halfOpenSpans, [](void* ctx, const QuadSpan& s) { (*static_cast<F*>(ctx))(s); },
        const_cast<void*>(static_cast<const void*>(&span)));
}
