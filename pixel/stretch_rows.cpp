// The kernels run their arithmetic in blocks over contiguous arrays; let GCC
// vectorise those loops at -O2 too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif
#include "pixel/stretch_rows.h"

#include "pixel/stretch_pixel_ops.h"

using namespace geo_px;

// Pairs per-pixel blend operations with two sampling loops: NearestRow takes one source pixel per
// destination pixel, while FilteredRow first mixes four taps from two rows. Each function does no
// more than choose the loop and the operation object, so stepping belongs to the loop and blending
// to the operation. Opacity is constant along a row, so it travels inside that object.
// SelectGeoKernels picks among the kernel-table entries of these names once per call.
void StretchRowCopy(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpCopy{});
}

void StretchRowCopyKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpCopyKeepAlpha{});
}

// A weight of 255 out of 256 stops just short of the source: d = 0, s = 255, o = 255 gives
// floor(255 * 255 / 256) = 254. Full opacity is therefore routed to StretchRowCopy instead.
void StretchRowCopyOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpCopyOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowCopyOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpCopyOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

// Serves both opaque operations at full opacity, because at alpha 255 straight and premultiplied
// colour are the same.
void StretchRowOpaque(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpOpaque{});
}

void StretchRowOpaqueToAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpOpaqueToAlphaOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlpha{});
}

void StretchRowAlphaKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaKeepAlpha{});
}

// The two alphas are multiplied and floored before the blend, so sa = 128 with o = 128 gives
// weight 64.
void StretchRowAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowAlphaOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

void StretchRowAlphaToAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaToAlpha{});
}

void StretchRowAlphaToAlphaOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaToAlphaOpacity{static_cast<uint32_t>(opacity)});
}

// The source is added unweighted because its colour already carries its alpha; d = 200 under sa =
// 128 keeps floor(200 * 127 / 256) = 99.
void StretchRowPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremul{});
}

void StretchRowPremulKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremulKeepAlpha{});
}

void StretchRowPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremulOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowPremulOpacityKeepAlpha(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremulOpacityKeepAlpha{static_cast<uint32_t>(opacity)});
}

// The cap on the union alpha matters when both pixels are opaque: 255 + 255 - floor(255 * 255 /
// 256) = 256, which does not fit in a byte.
void StretchRowPremulToPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremulToPremul{});
}

void StretchRowPremulToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpPremulToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowAlphaToPremul(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaToPremul{});
}

void StretchRowAlphaToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpAlphaToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowOpaqueToPremulOpacity(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX, int opacity) {
    NearestRow(dst, count, srcRow, x, stepX, OpOpaqueToPremulOpacity{static_cast<uint32_t>(opacity)});
}

void StretchRowClear(uint32_t* dst, int count, const uint32_t* srcRow, int x, int stepX) {
    NearestRow(dst, count, srcRow, x, stepX, OpClear{});
}

// With x = 0x18000 the taps are columns 1 and 2 at fx = 128, so the column after the index must
// exist too. A fy of 255 becomes weight 256 and takes row1 alone, while 127 stays 127.
void StretchRowFilteredCopy(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                            int stepX) {
    FilteredRow(dst, count, row0, row1, fy, x, stepX, OpCopy{});
}

void StretchRowFilteredCopyOpacity(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                                   int stepX, int opacity) {
    const uint32_t o = static_cast<uint32_t>(opacity);
    // Adding one above 7 turns o = 255 into weight 256, which yields c exactly; 8 becomes 9, and 0
    // still leaves the destination unchanged.
    FilteredRow(dst, count, row0, row1, fy, x, stepX, OpLerp4{o > 7u ? o + 1u : o});
}

void StretchRowFilteredPremul(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy, int x,
                              int stepX) {
    FilteredRow(dst, count, row0, row1, fy, x, stepX, OpPremul{});
}

// Scaling all four bytes of the filtered pixel alike keeps it premultiplied: a byte of 200 at o =
// 128 becomes 100.
void StretchRowFilteredPremulOpacity(uint32_t* dst, int count, const uint32_t* row0, const uint32_t* row1, int fy,
                                     int x, int stepX, int opacity) {
    FilteredRow(dst, count, row0, row1, fy, x, stepX, OpPremulOpacity{static_cast<uint32_t>(opacity)});
}
