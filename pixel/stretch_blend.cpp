/*
 * Scales a source rectangle onto a destination rectangle by stepping 16.16 source positions, and
 * hands equal-size draws to BlendRect. StretchBlendRect compares the signed extents and picks the
 * route. StretchBlendScaled selects the row kernels, normalises and clips the rectangles, copies
 * an overlapping source aside and packs the result into a StretchJob. NearestRows or FilteredRows
 * then walks that job row by row and calls the kernel through a lambda. The geometry checks have
 * to come first, because the row loops and pointer helpers do no bounds checks on the surfaces.
 */
#include "pixel/stretch_blend.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pixel/rect_dispatch.h"
#include "pixel/stretch_pixel_ops.h"

namespace {

// One scaled draw after clipping: everything the row loops need.
struct StretchJob {
    // Column 0 of row 0 of the surface or of its private copy; source positions count from here,
    // not from the source rectangle.
    const uint8_t* srcBits;
    int32_t srcPitch;
    PixelRect clamp;         // taps of the filtered loops stay inside
    int64_t sW, sH, dW, dH;  // full extents after normalising
    // The starts already include the pixels cut off by the clip; a step is negative on a mirrored
    // axis.
    int32_t startX, startY, stepX, stepY;
    int32_t width, height;  // of the clipped destination rectangle
    // First pixel of the clipped rectangle, so index 0 of a destination row is column x0.
    uint8_t* dstRow;
    int32_t dstPitch;
};

const uint32_t* SrcRow(const StretchJob& j, int64_t row) {
    return reinterpret_cast<const uint32_t*>(j.srcBits + row * j.srcPitch);
}

uint32_t* DstRow(const StretchJob& j, int32_t r) {
    return reinterpret_cast<uint32_t*>(j.dstRow + static_cast<int64_t>(r) * j.dstPitch);
}

// Destination pixel (x0 + i, y0 + r) takes source pixel ((startX + i*stepX) >> 16,
// (startY + r*stepY) >> 16): no half-pixel offset.
template <class Call>
void NearestRows(const StretchJob& j, Call call) {
    // With sH = 3, dH = 5 and no clipping, stepY is 39321 and rows 0 to 4 read source rows 0, 0,
    // 1, 1, 2.
    for (int32_t r = 0; r < j.height; ++r) {
        const int64_t y = static_cast<int64_t>(j.startY) + static_cast<int64_t>(r) * j.stepY;
        call(DstRow(j, r), j.width, SrcRow(j, y >> 16), j.startX, j.stepX);
    }
}

// Start of the centred samples: L = (s << 16) - 65536 - (d - 1) * |step|.
int64_t CentredStart(int32_t start, int32_t step, int64_t s, int64_t d) {
    // L is the slack between the span of the source pixel centres and the span of the samples;
    // half of it goes before the first sample. Enlarging 2 pixels to 4 gives step 32768 and L =
    // -32768, so a forward start of 0 becomes -16384 and the samples fall at -0.25, 0.25, 0.75 and
    // 1.25, symmetric about 0.5.
    const int64_t l = (s << 16) - 65536 - (d - 1) * std::llabs(step);
    return step >= 0 ? start + l / 2 : static_cast<int64_t>(start) + step - l / 2;
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Filtered rows: the pixels whose taps would leave the clamp rectangle take the
// edge colour of their side (vertically interpolated) through the edge
// operation; the rest go to the filtered kernel in one call.
template <class Call>
void FilteredRows(const StretchJob& j, GeoEdgeOp edge, uint32_t opacity, Call call) {
    // The full extents are passed, not the clipped ones, so a narrower clip does not shift the
    // samples.
    const int64_t fx0 = CentredStart(j.startX, j.stepX, j.sW, j.dW);
    const int64_t fy0 = CentredStart(j.startY, j.stepY, j.sH, j.dH);
    const int64_t xMin = static_cast<int64_t>(j.clamp.left) << 16;
    // A sample in column c also reads column c + 1, so positions must stay below the last column.
    // A clamp of 0..4 gives xMax = 3.0: position 2.5 reads columns 2 and 3, while 3.0 already
    // takes the edge colour.
    const int64_t xMax = (static_cast<int64_t>(j.clamp.right) << 16) - 65536;
    const int64_t step = j.stepX;
    for (int32_t r = 0; r < j.height; ++r) {
        const int64_t y = fy0 + static_cast<int64_t>(r) * j.stepY;
        const uint32_t fy = static_cast<uint32_t>(y >> 8) & 255u;
        // Both rows are clamped separately. Above the top edge, y = -16384 gives rows -1 and 0,
        // which both become row 0 for a clamp starting at 0, so the weight fy = 192 mixes a row
        // with itself and changes nothing.
        const int64_t i0 = Clamp64(y >> 16, j.clamp.top, j.clamp.bottom - 1);
        const int64_t i1 = Clamp64((y >> 16) + 1, j.clamp.top, j.clamp.bottom - 1);
        const uint32_t* row0 = SrcRow(j, i0);
        const uint32_t* row1 = SrcRow(j, i1);
        const uint32_t cLeft = geo_px::Lerp4(row0[j.clamp.left], row1[j.clamp.left], fy);
        const uint32_t cRight = geo_px::Lerp4(row0[j.clamp.right - 1], row1[j.clamp.right - 1], fy);
        uint32_t* dst = DstRow(j, r);
        auto xAt = [&](int32_t i) { return fx0 + static_cast<int64_t>(i) * step; };

        // The right end of the row is trimmed first and n shrinks with it. On a mirrored axis the
        // positions fall, so this end can lie beyond the left source edge; hence both sides are
        // tested.
        int32_t n = j.width;
        const int64_t xe = xAt(n - 1);
        if (xe < xMin) {
            while (n > 0 && xAt(n - 1) < xMin) {
                --n;
                dst[n] = GeoEdgePixel(edge, dst[n], cLeft, opacity);
            }
        } else if (xe >= xMax) {
            while (n > 0 && xAt(n - 1) >= xMax) {
                --n;
                dst[n] = GeoEdgePixel(edge, dst[n], cRight, opacity);
            }
        }
        // Stopping at n keeps a pixel already drawn by the trimming above from being blended
        // twice, for example when the whole row lies on one side of the clamp.
        int32_t head = 0;
        if (fx0 < xMin) {
            while (head < n && xAt(head) < xMin) {
                dst[head] = GeoEdgePixel(edge, dst[head], cLeft, opacity);
                ++head;
            }
        } else if (fx0 >= xMax) {
            while (head < n && xAt(head) >= xMax) {
                dst[head] = GeoEdgePixel(edge, dst[head], cRight, opacity);
                ++head;
            }
        }
        // Positions move in one direction along the row, so with both ends trimmed the pixels from
        // head to n - 1 have both horizontal taps inside the clamp. Nothing is left when the edges
        // took the whole row.
        if (head < n) {
            call(dst + head, n - head, row0, row1, static_cast<int>(fy), static_cast<int32_t>(xAt(head)), j.stepX);
        }
    }
}

}  // namespace

bool StretchBlendScaled(const PixelSurface& dst, PixelRect clip, PixelRect dstRect, const PixelSurface& src,
                        PixelRect srcRect, int op, int opacity, bool keepDstAlpha, unsigned flags) {
    if (dst.bits == nullptr || src.bits == nullptr || opacity < 0 || opacity > 255) return false;
    GeoKernels k;
    // Selecting the kernels first makes an unsupported op fail before a source copy is allocated
    // or a pixel is written.
    if (!SelectGeoKernels(op, opacity == 255, keepDstAlpha, (flags & kGeoFilterBits) != 0, &k)) return false;

    // Extents, normalised per axis; an axis is mirrored when exactly one of its
    // two extents was negative.
    int64_t dl = dstRect.left, dr = dstRect.right, dt = dstRect.top, db = dstRect.bottom;
    int64_t sl = srcRect.left, sr = srcRect.right, st = srcRect.top, sb = srcRect.bottom;
    bool xForward = true, yForward = true;
    // Each swap toggles the flag, so two swaps on one axis cancel out. Drawing 0..5 into 10..0
    // becomes 0..10 with xForward false.
    if (dr < dl) {
        std::swap(dl, dr);
        xForward = !xForward;
    }
    if (db < dt) {
        std::swap(dt, db);
        yForward = !yForward;
    }
    if (sr < sl) {
        std::swap(sl, sr);
        xForward = !xForward;
    }
    if (sb < st) {
        std::swap(st, sb);
        yForward = !yForward;
    }
    const int64_t dW = dr - dl, dH = db - dt, sW = sr - sl, sH = sb - st;
    // Zero extents have to be gone before the step divisions below.
    if (dW == 0 || dH == 0 || sW == 0 || sH == 0) return false;
    // 16.16 positions: extents and source coordinates must stay below 32768.
    if (dW > kGeoMaxExtent || dH > kGeoMaxExtent || sW > kGeoMaxExtent || sH > kGeoMaxExtent) return false;
    // The rows read the source unchecked: its rectangle has to lie inside it.
    if (sl < 0 || st < 0 || sr > src.width || sb > src.height || sr > kGeoMaxExtent || sb > kGeoMaxExtent) return false;

    const int64_t cl = std::max<int64_t>(clip.left, 0), ct = std::max<int64_t>(clip.top, 0);
    const int64_t cr = std::min<int64_t>(clip.right, dst.width);
    const int64_t cb = std::min<int64_t>(clip.bottom, dst.height);

    // Corners are compared in 64 bits; rectangles that do not meet give a width or height below 1.
    const int64_t x0 = std::max(dl, cl), y0 = std::max(dt, ct);
    const int64_t width = std::min(dr, cr) - x0, height = std::min(db, cb) - y0;
    if (width < 1 || height < 1) return false;

    // Taps of the filtered loops stay in the clamp rectangle, the nearest ones in
    // the source rectangle (which the clamp rectangle contains).
    PixelRect clamp{static_cast<int32_t>(sl), static_cast<int32_t>(st), static_cast<int32_t>(sr),
                    static_cast<int32_t>(sb)};
    if (flags & kGeoTapsWholeSource) clamp = PixelRect{0, 0, src.width, src.height};
    // A source that shares pixel memory with the written rectangle is read from
    // a private copy, so that no row reads what an earlier row wrote.
    GeoSourceCopy copy;
    // The view of the copy starts at the clamp corner, so the source coordinates move by that
    // corner before clamp itself is reset. A clamp of 10..20 with sl = 12 becomes 0..10 with sl =
    // 2. The copy must live until the last row is drawn, since srcBits points into it.
    const PixelSurface* from = &src;
    const PixelRect written{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x0 + width),
                            static_cast<int32_t>(y0 + height)};
    if (GeoAreasOverlap(dst, written, src, clamp)) {
        if (!GeoCopySourceArea(src, clamp, &copy)) return false;
        from = &copy.view;
        sl -= clamp.left;
        sr -= clamp.left;
        st -= clamp.top;
        sb -= clamp.top;
        clamp = PixelRect{0, 0, clamp.right - clamp.left, clamp.bottom - clamp.top};
    }

    StretchJob j;
    j.srcBits = reinterpret_cast<const uint8_t*>(from->bits);
    j.srcPitch = from->pitch;
    j.clamp = clamp;
    j.sW = sW;
    j.sH = sH;
    j.dW = dW;
    j.dH = dH;
    // Rounding the step down keeps the last nearest sample inside the source: for 3 pixels onto 5,
    // 4 * 39321 = 157284 is still column 2.
    int32_t stepX = static_cast<int32_t>((sW << 16) / dW);
    int32_t stepY = static_cast<int32_t>((sH << 16) / dH);
    int64_t startX, startY;
    if (xForward) {
        startX = (sl << 16) + (x0 - dl) * stepX;
    } else {
        stepX = -stepX;
        // One unit below the right edge puts the first mirrored sample in the last column instead
        // of past it. For 3 pixels onto 5 it starts at 196607 and reads columns 2, 2, 1, 1, 0.
        startX = (sr << 16) - 1 + (x0 - dl) * stepX;
    }
    if (yForward) {
        startY = (st << 16) + (y0 - dt) * stepY;
    } else {
        stepY = -stepY;
        startY = (sb << 16) - 1 + (y0 - dt) * stepY;
    }
    j.startX = static_cast<int32_t>(startX);
    j.startY = static_cast<int32_t>(startY);
    j.stepX = stepX;
    j.stepY = stepY;
    j.width = static_cast<int32_t>(width);
    j.height = static_cast<int32_t>(height);
    j.dstRow = reinterpret_cast<uint8_t*>(dst.bits) + y0 * dst.pitch + x0 * 4;
    j.dstPitch = dst.pitch;

    const uint32_t o = static_cast<uint32_t>(opacity);
    // The selected kernel set decides here, not the flags, so a filter request can still end in
    // nearest rows.
    if (k.filtered) {
        if (k.withOpacity) {
            FilteredRows(j, k.edge, o,
                         [&](uint32_t* d, int n, const uint32_t* r0, const uint32_t* r1, int fy, int x, int sx) {
                             k.stretchFilteredOpacity(d, n, r0, r1, fy, x, sx, opacity);
                         });
        } else {
            FilteredRows(j, k.edge, o,
                         [&](uint32_t* d, int n, const uint32_t* r0, const uint32_t* r1, int fy, int x, int sx) {
                             k.stretchFiltered(d, n, r0, r1, fy, x, sx);
                         });
        }
    } else if (k.withOpacity) {
        NearestRows(j, [&](uint32_t* d, int n, const uint32_t* s, int x, int sx) {
            k.stretchOpacity(d, n, s, x, sx, opacity);
        });
    } else {
        NearestRows(j, [&](uint32_t* d, int n, const uint32_t* s, int x, int sx) { k.stretch(d, n, s, x, sx); });
    }
    return true;
}

bool StretchBlendRect(const PixelSurface& dst, PixelRect clip, PixelRect dstRect, const PixelSurface* src,
                      PixelRect srcRect, int32_t op, int32_t opacity, bool keepDstAlpha, uint32_t flags) {
    if (src == nullptr || dst.bits == nullptr || src->bits == nullptr) return false;
    if (opacity < 0 || opacity > 255) return false;
    const int64_t dW = static_cast<int64_t>(dstRect.right) - dstRect.left;
    const int64_t dH = static_cast<int64_t>(dstRect.bottom) - dstRect.top;
    const int64_t sW = static_cast<int64_t>(srcRect.right) - srcRect.left;
    const int64_t sH = static_cast<int64_t>(srcRect.bottom) - srcRect.top;
    if (dW == 0 || dH == 0 || sW == 0 || sH == 0) return false;
    // Extents are compared with their signs, so a mirrored draw of equal size (10 against -10)
    // also takes the scaled path.
    if (dW != sW || dH != sH) {
        return StretchBlendScaled(dst, clip, dstRect, *src, srcRect, op, opacity, keepDstAlpha, flags);
    }
    // Equal sizes: cut the destination rectangle by the clip, moving the source
    // rectangle with it; the rectangle blend clips to both surfaces itself.
    int64_t dl = dstRect.left, dt = dstRect.top, dr = dstRect.right, db = dstRect.bottom;
    int64_t sl = srcRect.left, st = srcRect.top, sr = srcRect.right, sb = srcRect.bottom;
    // With clip.left = 0, a destination left of -5 and a source left of 20 become 0 and 25.
    if (clip.left > dl) {
        sl += clip.left - dl;
        dl = clip.left;
    }
    if (clip.top > dt) {
        st += clip.top - dt;
        dt = clip.top;
    }
    // BlendRect gets its size from the source rectangle alone, so the right and bottom cuts are
    // applied there and dr and db stay as they were.
    if (dr > clip.right) sr -= dr - clip.right;
    if (db > clip.bottom) sb -= db - clip.bottom;
    // The shifted corners may no longer fit 32 bits; such a call is refused rather than narrowed
    // to wrong coordinates.
    const int64_t values[] = {dl, dt, sl, st, sr, sb};
    for (int64_t v : values) {
        if (v < INT32_MIN || v > INT32_MAX) return false;
    }
    return BlendRect(dst, static_cast<int32_t>(dl), static_cast<int32_t>(dt), src,
                     PixelRect{static_cast<int32_t>(sl), static_cast<int32_t>(st), static_cast<int32_t>(sr),
                               static_cast<int32_t>(sb)},
                     op, opacity, keepDstAlpha);
}
