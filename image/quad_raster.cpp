/*
 * Holds the quads' corner table and lets callers with a plain function and context pointer use the
 * inline scan converter.
 */
#include "image/quad_raster.h"

const int32_t QuadCornerTable[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

bool RasterizeQuadSpans(const POINT dst[4], const POINT* src, const RECT& clip, bool halfOpenSpans,
                        void (*fn)(void*, const QuadSpan&), void* ctx) {
    auto span = [fn, ctx](const QuadSpan& s) { fn(ctx, s); };
    return quad_raster_detail::RasterizeQuadWith(dst, src, clip, halfOpenSpans, span);
}
