/*
 * Works out, before a blit touches any pixel, which source pixels land on which destination
 * pixels. One computation serves unscaled and nearest-pixel blits: it cuts the rectangles, then
 * brings an integer accumulator to the state the pixel loop would have at the first visible pixel.
 * The other serves the smooth stretch with 16.16 positions and also handles mirrored axes. Both
 * work in 64 bits and narrow to the 32-bit region at the end; a false result means the region must
 * not be used.
 */
#include "image/surface.h"

#include <algorithm>

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: -7 / 2 gives -4 here, not
// -3. Carries needs this while the accumulator is still negative.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Number of times an accumulator that starts at e0 (negative) crosses zero after m
// additions of frac, when each crossing subtracts den (frac < den).
int64_t Carries(int64_t e0, int64_t frac, int64_t den, int64_t m) {
    // With e0 = -5, frac = 2 and den = 4, three additions reach 1, so one crossing is counted.
    // With m = 0 the formula gives -1, hence the limit to 0.
    int64_t c = FloorDiv(e0 + m * frac, den) + 1;
    return c < 0 ? 0 : c;
}

// Source index read for destination index j of a scaled axis.
int64_t SourceIndex(int64_t start, int64_t step, int64_t err, int64_t frac, int64_t den, int64_t j,
                    RegionStepping stepping) {
    // BeforePixel has made one more accumulator addition by the time pixel j is read; whole steps
    // count j times in both kinds.
    int64_t m = stepping == RegionStepping::BeforePixel ? j + 1 : j;
    return start + j * step + Carries(err, frac, den, m);
}

// The largest count n <= count such that destination index n - 1 reads a source index
// below limit (0 when even index 0 does not).
int64_t LimitCount(int64_t count, int64_t limit, int64_t start, int64_t step, int64_t err, int64_t frac, int64_t den,
                   RegionStepping stepping) {
    // Needs count >= 1. The source index never falls as j grows, so if the last pixel is in range
    // all are; otherwise the bisection finds the first one that is not.
    if (SourceIndex(start, step, err, frac, den, count - 1, stepping) < limit) return count;
    int64_t lo = 0, hi = count - 1;  // index lo - 1 is fine (or lo = 0), index hi is not
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (SourceIndex(start, step, err, frac, den, mid, stepping) < limit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

bool SurfaceBase::ComputeClip(BltRegion* region, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                              const SIZE* dstSize, const RECT* clip, RegionStepping stepping) const {
    RECT s = srcRect ? *srcRect : *src.GetRect();
    RECT k = clip ? *clip : m_rect;
    if (!IntersectRects(&k, &k, &m_rect)) return false;

    const int64_t givenW = int64_t(s.right) - s.left, givenH = int64_t(s.bottom) - s.top;
    // Compared with the rectangle as given, before it is cut, so a source that overhangs its
    // picture still counts as unscaled.
    const bool unscaled = !dstSize || (dstSize->cx == givenW && dstSize->cy == givenH);

    RECT cut;
    if (!IntersectRects(&cut, &s, src.GetRect())) return false;

    if (unscaled) {
        // Keep the mapping: the remaining source pixels land where they would have.
        int64_t px = int64_t(x) + (int64_t(cut.left) - s.left), py = int64_t(y) + (int64_t(cut.top) - s.top);
        // A source left of -5 drawn at x = 20 is cut to 0, so px becomes 25. Each clip cut below
        // then moves a source edge and its destination edge by the same amount.
        int64_t sl = cut.left, st = cut.top, sr = cut.right, sb = cut.bottom;
        const int64_t sW = sr - sl, sH = sb - st;
        int64_t dl = px, dt = py, dr = px + sW, db = py + sH;
        if (k.left - px > 0) {
            sl += k.left - px;
            dl = k.left;
        }
        if (k.top - py > 0) {
            st += k.top - py;
            dt = k.top;
        }
        if (px + sW - k.right > 0) {
            sr -= px + sW - k.right;
            dr = k.right;
        }
        if (py + sH - k.bottom > 0) {
            sb -= py + sH - k.bottom;
            db = k.bottom;
        }
        // A blit wholly outside the clip ends with crossed source edges and stops here.
        if (!(sl < sr && st < sb)) return false;
        region->unscaled = 1;
        region->src = RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
        region->dst = RECT{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
        return true;
    }

    // Scaled, nearest source pixel.
    const int64_t dW = dstSize->cx, dH = dstSize->cy;
    if (dW <= 0 || dH <= 0) return false;  // a negative extent never leaves anything either
    // Unlike the unscaled case, x, y and the destination size stay as given: whatever remains of
    // the source is stretched over the whole destination.
    const int64_t sW = int64_t(cut.right) - cut.left, sH = int64_t(cut.bottom) - cut.top;
    int64_t sl = cut.left, st = cut.top;
    int64_t dl = x, dt = y, dr = int64_t(x) + dW, db = int64_t(y) + dH;
    // 10 source pixels onto 4 give step 2 and frac 2 over den 4, that is 2.5 source pixels per
    // destination pixel.
    const int64_t stepX = sW / dW, fracX = sW - stepX * dW;
    const int64_t stepY = sH / dH, fracY = sH - stepY * dH;
    // The stepping state after n destination pixels, exactly as the pixel loops reach
    // it, so that a clipped blit samples the same source pixels as an unclipped one.
    const auto skip = [](int64_t n, int64_t step, int64_t frac, int64_t den, int64_t* pos, int64_t* err) {
        *pos += step * n;
        *err += frac * n;
        // Continuing that example from err -5, skipping 3 pixels adds 6 to pos and brings err to
        // 1; one carry makes pos 7 and err -3.
        if (*err >= 0) {
            const int64_t m = *err / den + 1;
            *pos += m;
            *err -= den * m;
        }
    };
    // Starting one below -den delays a carry that would fall exactly on a whole pixel: in the
    // example, pixel 2 reads source 4, not 5.
    int64_t errX = -dW - 1, errY = -dH - 1;
    if (int64_t n = k.left - dl; n > 0) {
        skip(n, stepX, fracX, dW, &sl, &errX);
        dl = k.left;
    }
    if (int64_t n = k.top - dt; n > 0) {
        skip(n, stepY, fracY, dH, &st, &errY);
        dt = k.top;
    }
    // Cutting the far edges needs no skip, because the stepping state belongs to the first pixel
    // only.
    if (dr > k.right) dr = k.right;
    if (db > k.bottom) db = k.bottom;
    if (!(sl < cut.right && st < cut.bottom && dl < dr && dt < db)) return false;

    // Never read past the source picture, whatever the rounding of the clip did.
    int64_t w = LimitCount(dr - dl, src.Width(), sl, stepX, errX, fracX, dW, stepping);
    int64_t h = LimitCount(db - dt, src.Height(), st, stepY, errY, fracY, dH, stepping);
    if (w <= 0 || h <= 0) return false;
    dr = dl + w;
    db = dt + h;

    region->unscaled = 0;
    // For a scaled region, left and top are the first pixel's stepping position, but right and
    // bottom stay the edges of the cut source. The loop length must come from dst.
    region->src = RECT{int32_t(sl), int32_t(st), cut.right, cut.bottom};
    region->dst = RECT{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
    region->errX = int32_t(errX);
    region->errY = int32_t(errY);
    region->fracX = int32_t(fracX);
    region->fracY = int32_t(fracY);
    region->stepX = int32_t(stepX);
    region->stepY = int32_t(stepY);
    region->denX = int32_t(dW);
    region->denY = int32_t(dH);
    return true;
}

// Negative extents of the destination size or source rectangle mean mirroring. They are turned
// into ordered edges plus a flag for each axis, then each axis is clipped separately.
bool SurfaceBase::ComputeStretchClip(BltRegion* region, const SurfaceBase& src, int32_t x, int32_t y,
                                     const RECT* srcRect, const SIZE* dstSize, const RECT* clip,
                                     StretchPositions* positions) const {
    const RECT k = clip ? *clip : m_rect;
    const RECT s = srcRect ? *srcRect : *src.GetRect();
    int64_t x0 = x, y0 = y;
    int64_t x1 = int64_t(x) + (dstSize ? dstSize->cx : m_size.cx);
    int64_t y1 = int64_t(y) + (dstSize ? dstSize->cy : m_size.cy);
    int64_t dW = x1 - x0, dH = y1 - y0;
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    int64_t sW = sr - sl, sH = sb - st;
    if (dW == 0 || sW == 0 || dH == 0 || sH == 0) return false;
    // Extents are compared with their signs, so 10 against -10 is a mirrored stretch. Equal sizes
    // return true without any visibility test.
    if (dW == sW && dH == sH) {
        region->unscaled = 1;
        return true;
    }
    region->unscaled = 0;
    const int64_t cl = std::max<int64_t>(k.left, 0), ct = std::max<int64_t>(k.top, 0);
    const int64_t cr = std::min<int64_t>(k.right, m_size.cx), cb = std::min<int64_t>(k.bottom, m_size.cy);

    // Each reversed extent toggles the flag, so reversing both source and destination cancels out.
    // With x = 100 and cx = -40 the destination becomes 60..100, mirrored.
    bool mirrorX = false, mirrorY = false;
    if (dW < 0) {
        std::swap(x0, x1);
        dW = -dW;
        mirrorX = !mirrorX;
    }
    if (dH < 0) {
        std::swap(y0, y1);
        dH = -dH;
        mirrorY = !mirrorY;
    }
    if (sW < 0) {
        std::swap(sl, sr);
        mirrorX = !mirrorX;
    }
    if (sH < 0) {
        std::swap(st, sb);
        mirrorY = !mirrorY;
    }
    // Read only inside the source picture.
    sl = std::max<int64_t>(sl, 0);
    st = std::max<int64_t>(st, 0);
    sr = std::min<int64_t>(sr, src.Width());
    sb = std::min<int64_t>(sb, src.Height());
    if (!(sl < sr && st < sb)) return false;
    // The size is taken again after the cut, so the steps spread the remaining source over the
    // full destination.
    sW = sr - sl;
    sH = sb - st;

    struct Axis {
        int64_t start, pos, step, count;
    };
    auto axis = [](int64_t d0, int64_t d1, int64_t c0, int64_t c1, int64_t near, int64_t far, int64_t step,
                   bool mirror) {
        Axis a{};
        if (!mirror) {
            if (d0 < c0) {
                a.start = c0;
                // Clipped pixels still advance the source: d0 = -10, c0 = 0, a half-pixel step and
                // near = 4 start at source position 9.0.
                a.pos = (c0 - d0) * step + near * 65536;
            } else {
                a.start = d0;
                a.pos = near * 65536;
            }
            a.step = step;
        } else {
            a.step = -step;
            if (d0 < c0) {
                a.start = c0;
                a.pos = far * 65536 + (c0 - d0) * a.step - 1;
            } else {
                a.start = d0;
                // One unit below the far edge keeps the first read inside: far = 8 gives 524287,
                // whose whole part is 7.
                a.pos = far * 65536 - 1;
            }
        }
        // Zero or negative when the axis lies outside the clip; the caller then returns false.
        a.count = std::min(d1, c1) - a.start;
        return a;
    };
    // Truncating the step keeps the span from overrunning the source: 100 onto 300 gives 21845,
    // and 300 steps cover slightly less than 100 pixels.
    const int64_t stepU = sW * 65536 / dW, stepV = sH * 65536 / dH;
    const Axis ax = axis(x0, x1, cl, cr, sl, sr, stepU, mirrorX);
    if (ax.count <= 0) return false;
    const Axis ay = axis(y0, y1, ct, cb, st, sb, stepV, mirrorY);
    if (ay.count <= 0) return false;

    auto fill = [](const Axis& a, bool mirror, int32_t& lo, int32_t& hi, int32_t& step, int32_t& frac, int32_t& err,
                   int32_t& den) {
        lo = int32_t(a.pos >> 16);
        hi = int32_t(lo + ((a.count * a.step) >> 16) + 1);
        den = 65536;
        step = int32_t(a.step >> 16);
        if (!mirror) {
            frac = int32_t(a.step & 0xFFFF);
            // The accumulator reaches 0 just as the position enters the next source pixel: at 1.5
            // it is -32768, and a half-pixel step brings it to 0.
            err = int32_t((a.pos & 0xFFFF) - 65536);
        } else {
            frac = int32_t((-a.step) & 0xFFFF);
            err = int32_t(((-a.pos) & 0xFFFF) - 65536);
        }
    };
    region->dst =
        RECT{int32_t(ax.start), int32_t(ay.start), int32_t(ax.start + ax.count), int32_t(ay.start + ay.count)};
    fill(ax, mirrorX, region->src.left, region->src.right, region->stepX, region->fracX, region->errX, region->denX);
    fill(ay, mirrorY, region->src.top, region->src.bottom, region->stepY, region->fracY, region->errY, region->denY);
    // Filled only for a scaled, visible region. The starts belong to the first clipped pixel, not
    // to x and y.
    if (positions) {
        positions->u = ax.pos;
        positions->v = ay.pos;
        positions->stepU = ax.step;
        positions->stepV = ay.step;
        positions->mirrorX = mirrorX;
        positions->mirrorY = mirrorY;
    }
    return true;
}
