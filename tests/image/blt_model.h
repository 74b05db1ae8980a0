// A scalar model of IQBg::Blt written from the rules: which source pixel lands on
// each destination pixel, and what the pixel becomes. It works in absolute
// destination coordinates and plain divisions, independently of the clip records
// and loops of the implementation. Mirrored smooth stretches and the overlay mode
// are not modelled.
#pragma once
#include <algorithm>
#include <optional>
#include <vector>

#include "image_test_util.h"

namespace imagetest {

// Arguments of one Blt call, kept together so that the same call can go to the picture through
// RunBlt and to ModelBlt. An empty optional stands for a null pointer argument.
struct BltCall {
    int32_t x = 0, y = 0;
    uint8_t opacity = 255;
    std::optional<RECT> srcRect;
    std::optional<SIZE> dstSize;
    std::optional<RECT> clip;
    int32_t mode = 0;
};

// A copy of a picture's pixels, so the model can still read the destination as it was before the
// call. px holds the rows one after another without padding. At does no bounds check, so callers
// clamp or test the coordinates first.
struct PictureData {
    int32_t w = 0, h = 0;
    bool alpha = false;
    std::vector<uint32_t> px;
    uint32_t At(int64_t x, int64_t y) const { return px[size_t(y * w + x)]; }
};

inline PictureData Data(IQBg* bg) {
    PictureData d;
    bg->GetSize(&d.w, &d.h);
    d.alpha = bg->HasAlpha();
    d.px = Snapshot(bg);
    return d;
}

// Nearest stepping of a scaled axis whose first `skip` destination pixels are cut
// away by the clip: the clip starts the walk where stepping from the first pixel
// reaches (a clipped blit samples what the unclipped one samples there), then the
// walk goes on pixel by pixel (after = use the pixel, then advance). Returns the
// source offsets of the next n destination pixels.
inline std::vector<int64_t> NearestOffsets(int64_t sW, int64_t dW, int64_t skip, int64_t n, bool after) {
    std::vector<int64_t> out;
    // An integer error walk: step is the whole part of sW / dW and frac the remainder. For 2 -> 4,
    // step is 0, frac is 2 and e starts at -5, then runs -3, -1, 1, so the third addition is the
    // first to carry. The extra -1 in the start value delays a carry that falls exactly on a
    // boundary and keeps the last offset below sW.
    int64_t step = sW / dW, frac = sW - step * dW, e = -dW - 1, idx = 0;
    for (int64_t i = 0; i < skip; ++i) {
        idx += step;
        e += frac;
        if (e >= 0) {
            ++idx;
            e -= dW;
        }
    }
    for (int64_t i = 0; i < n; ++i) {
        if (after) {
            out.push_back(idx);
            idx += step;
            e += frac;
            if (e >= 0) {
                ++idx;
                e -= dW;
            }
        } else {
            e += frac;
            if (e >= 0) {
                ++idx;
                e -= dW;
            }
            out.push_back(idx);
            idx += step;
        }
    }
    return out;
}

inline uint32_t ModelPixel(const PictureData& dst, bool srcAlpha, uint32_t d, uint32_t s, uint32_t o, int32_t mode) {
    if (dst.alpha) {
        // At opacity 255 the source alpha is used unscaled. A source without alpha takes the
        // opacity as its alpha, so its own top byte has no effect. The mode is not read for these
        // destinations.
        uint32_t a = srcAlpha ? (o == 255 ? (s >> 24) : P(o, s >> 24)) : o;
        return ModelOver(d, s, a);
    }
    const uint32_t A = s >> 24;
    if (mode == 0 || mode == 2) {
        // The full copy keeps all four bytes of the source, while the branches below return a zero
        // top byte whenever they draw.
        if (!srcAlpha) return o == 255 ? s : ModelLanes(d, s, o);
        if (A == 0) return d;
        if (o == 255) {
            if (A == 255) return s & 0xFFFFFF;
            uint32_t out = 0;
            for (int i = 0; i < 3; ++i) out |= ((Ch(s, i) * A >> 8) + (Ch(d, i) * (256 - A) >> 8)) << (8 * i);
            return out;
        }
        // These weights add up to 255, not 256, so even t = 0 darkens: a lane of 255 becomes 255 *
        // 255 >> 8 = 254. Alpha 255 takes o itself because 255 * o >> 8 would come out one lower.
        uint32_t t = A < 255 ? (A * o) >> 8 : o;
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) out |= ((Ch(s, i) * t >> 8) + (Ch(d, i) * (255 - t) >> 8)) << (8 * i);
        return out;
    }
    if (mode == 1) {
        uint32_t t = o;
        if (srcAlpha) {
            // Must leave before the sum: the destination weight of 255 would lower the pixel even
            // with nothing to add.
            if (A == 0) return d;
            t = A < 255 ? (A * o) >> 8 : o;
        }
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i)
            out |= std::min<uint32_t>(255, (Ch(s, i) * t >> 8) + (Ch(d, i) * 255 >> 8)) << (8 * i);
        return out;
    }
    return d;
}

// The smooth pixel from its four taps.
inline uint32_t ModelSmooth(bool srcAlpha, uint32_t d, uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11,
                            int64_t fx, int64_t fy, uint32_t o) {
    // Moves in even steps and rounds down: from 0 to 200 at f = 128 it gives 2 * 50 = 100. From 1
    // to 0 at f = 1 it gives -1, which is why the final value goes through Clamp.
    auto lerp = [](int64_t a, int64_t b, int64_t f) { return a + 2 * FloorDiv((b - a) * f * 128, 65536); };
    if (!srcAlpha) {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            int64_t v = lerp(lerp(Ch(p00, i), Ch(p01, i), fx), lerp(Ch(p10, i), Ch(p11, i), fx), fy);
            if (o != 255) v = int64_t(Ch(d, i)) + 2 * FloorDiv((v - int64_t(Ch(d, i))) * o * 128, 65536);
            out |= Clamp(v) << (8 * i);
        }
        return out;
    }
    // With source alpha each tap is first blended over the destination pixel, and the four blended
    // results are interpolated afterwards. Interpolating the raw taps first would let the colour
    // of transparent pixels bleed in.
    auto tap = [&](uint32_t p) {
        if (o == 255) return ModelLanes(d, p, p >> 24);
        uint32_t w = P(p >> 24, o);
        uint32_t q = d & 0xFF000000u;
        for (int i = 0; i < 3; ++i) q |= (P(w, Ch(p, i)) + IP(w, Ch(d, i))) << (8 * i);
        return q;
    };
    auto lerpPixel = [](uint32_t a, uint32_t b, int64_t f) {
        // k reaches at most 127, so this path is slightly coarser than the one without alpha: from
        // 0 to 200 at f = 128, k is 63 and the result 98, not 100.
        int64_t k = 255 * f / 512;
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            int64_t ca = Ch(a, i), cb = Ch(b, i);
            out |= Clamp(ca + 2 * FloorDiv((cb - ca) * k, 256)) << (8 * i);
        }
        return out;
    };
    return lerpPixel(lerpPixel(tap(p00), tap(p01), fx), lerpPixel(tap(p10), tap(p11), fx), fy);
}

// The expected destination after the call, or nullopt when the call is outside what
// the model covers.
inline std::optional<std::vector<uint32_t>> ModelBlt(const PictureData& dst, const PictureData& src, const BltCall& c) {
    std::vector<uint32_t> out = dst.px;
    if (c.opacity == 0 || dst.w == 0) return out;
    if (c.mode == 14) return std::nullopt;
    // Only destinations without alpha ignore unknown modes; with alpha, each mode that gets this
    // far is drawn as a plain over.
    if (!dst.alpha && c.mode != 0 && c.mode != 1 && c.mode != 2) return out;
    RECT k{0, 0, dst.w, dst.h};
    if (c.clip) {
        k.left = std::max(k.left, c.clip->left);
        k.top = std::max(k.top, c.clip->top);
        k.right = std::min(k.right, c.clip->right);
        k.bottom = std::min(k.bottom, c.clip->bottom);
    }
    const RECT s = c.srcRect ? *c.srcRect : RECT{0, 0, src.w, src.h};
    // The part of the requested rectangle that lies inside the source. An inverted rectangle ends
    // up empty here.
    RECT cut{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, src.w), std::min(s.bottom, src.h)};
    const bool cutEmpty = cut.left >= cut.right || cut.top >= cut.bottom;
    const uint32_t o = c.opacity;
    auto put = [&](int64_t X, int64_t Y, uint32_t v) { out[size_t(Y * dst.w + X)] = v; };

    const bool smooth = !dst.alpha && c.mode == 2;
    const int64_t gW = int64_t(s.right) - s.left, gH = int64_t(s.bottom) - s.top;
    if (smooth) {
        // Without a size the smooth mode stretches over the whole destination picture, whereas the
        // nearest path below falls back to the source rectangle's size.
        const int64_t dW = c.dstSize ? c.dstSize->cx : dst.w, dH = c.dstSize ? c.dstSize->cy : dst.h;
        if (dW == 0 || dH == 0 || gW == 0 || gH == 0) return out;
        if (!(dW == gW && dH == gH)) {
            if (dW < 0 || dH < 0 || gW < 0 || gH < 0) return std::nullopt;  // mirrored
            if (cutEmpty) return out;
            // The steps come from the cut rectangle, so what remains of the source is spread over
            // the full requested size.
            const int64_t sW = cut.right - cut.left, sH = cut.bottom - cut.top;
            const int64_t step = sW * 65536 / dW, stepV = sH * 65536 / dH;
            const int64_t X0 = c.x, Y0 = c.y;
            const int64_t cl = std::max(0, k.left), ct = std::max(0, k.top);
            const int64_t startX = std::max(X0, cl), startY = std::max(Y0, ct);
            const int64_t endX = std::min<int64_t>(X0 + dW, std::min(k.right, dst.w));
            const int64_t endY = std::min<int64_t>(Y0 + dH, std::min(k.bottom, dst.h));
            const int64_t u = cut.left * 65536 + (startX - X0) * step;
            int64_t n = endX - startX;
            if ((step & 0xFFFF) != 0) n = std::clamp<int64_t>((int64_t(src.w - 1) * 65536 - u) / step, 0, n);
            for (int64_t Y = startY; Y < endY; ++Y) {
                // Sampling starts off by the fractional part of the step. For 2 -> 4 rows the step
                // is 0.5, so the samples lie at 0.5, 1, 1.5 and 2, and the clamps below hold the
                // last ones on the bottom row.
                const int64_t py = cut.top * 65536 + (Y - Y0) * stepV + (stepV & 0xFFFF);
                const int64_t r0 = std::clamp<int64_t>(py >> 16, 0, src.h - 1);
                const int64_t r1 = std::min<int64_t>((py >> 16) + 1, src.h - 1);
                for (int64_t X = startX; X < endX; ++X) {
                    const int64_t px = cut.left * 65536 + (X - X0) * step + (step & 0xFFFF);
                    const int64_t c0 = std::clamp<int64_t>(px >> 16, 0, src.w - 1);
                    // Past the first n columns the right tap equals the left one, which switches
                    // off horizontal interpolation near the source's right edge.
                    const int64_t c1 = X - startX < n ? std::min<int64_t>((px >> 16) + 1, src.w - 1) : c0;
                    const uint32_t d = dst.At(X, Y);
                    put(X, Y,
                        ModelSmooth(src.alpha, d, src.At(c0, r0), src.At(c1, r0), src.At(c0, r1), src.At(c1, r1),
                                    (px >> 8) & 255, (py >> 8) & 255, o));
                }
            }
            return out;
        }
        // Equal sizes: as mode 0 at the source rectangle's size.
    }

    if (cutEmpty) return out;
    const bool unscaled = smooth || !c.dstSize || (c.dstSize->cx == gW && c.dstSize->cy == gH);
    if (unscaled) {
        for (int64_t Y = k.top; Y < k.bottom; ++Y)
            for (int64_t X = k.left; X < k.right; ++X) {
                // Offsets count from the uncut rectangle: with s.left = -2 the first two columns
                // are skipped and the picture keeps its place instead of sliding left.
                const int64_t sx = X - c.x + s.left, sy = Y - c.y + s.top;
                if (sx < cut.left || sx >= cut.right || sy < cut.top || sy >= cut.bottom) continue;
                put(X, Y, ModelPixel(dst, src.alpha, dst.At(X, Y), src.At(sx, sy), o, c.mode));
            }
        return out;
    }
    const int64_t dW = c.dstSize->cx, dH = c.dstSize->cy;
    if (dW <= 0 || dH <= 0) return out;
    const bool after = !dst.alpha;
    const int64_t sW = cut.right - cut.left, sH = cut.bottom - cut.top;
    const int64_t x0 = std::max<int64_t>(k.left, c.x), y0 = std::max<int64_t>(k.top, c.y);
    const int64_t x1 = std::min<int64_t>(k.right, c.x + dW), y1 = std::min<int64_t>(k.bottom, c.y + dH);
    if (x0 >= x1 || y0 >= y1) return out;
    // The skip counts are measured from the unclipped corner, so a clip changes which pixels are
    // drawn but not what they sample.
    const auto cols = NearestOffsets(sW, dW, x0 - c.x, x1 - x0, after);
    const auto rows = NearestOffsets(sH, dH, y0 - c.y, y1 - y0, after);
    for (int64_t Y = y0; Y < y1; ++Y)
        for (int64_t X = x0; X < x1; ++X) {
            const int64_t sx = cut.left + cols[size_t(X - x0)], sy = cut.top + rows[size_t(Y - y0)];
            if (sx >= src.w || sy >= src.h) continue;
            put(X, Y, ModelPixel(dst, src.alpha, dst.At(X, Y), src.At(sx, sy), o, c.mode));
        }
    return out;
}

// The pointers refer into c, so c has to stay alive for the length of the call.
inline HRESULT RunBlt(IQBg* dst, IQBg* src, const BltCall& c) {
    return dst->Blt(src, c.x, c.y, c.opacity, c.srcRect ? &*c.srcRect : nullptr, c.dstSize ? &*c.dstSize : nullptr,
                    c.clip ? &*c.clip : nullptr, c.mode);
}

}  // namespace imagetest
