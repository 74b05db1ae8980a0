/*
 * Blends a vertical colour gradient over rows of 32-bit pixels, with or without a mask. The fills
 * reject unusable dimensions, set up one Gradient, take a single colour from it per row and pass
 * that to GradientOverPixel with the mask value, or 255 when there is no mask. The arithmetic is
 * integer throughout, with shifts by 8 in place of divisions by 255.
 */
#include "image/gradient.h"

#include <climits>
#include <cstdint>

namespace {

// Maps 255 to 256, so that a multiplication followed by >> 8 leaves a value unchanged at full
// alpha: 255 * 256 >> 8 = 255. Zero stays zero.
inline uint32_t Plus(uint32_t x) { return x + (x > 0 ? 1u : 0u); }

// Per-channel 8.8 gradient state: value and step, channels B, G, R, A.
struct Gradient {
    int32_t value[4];
    int32_t step[4];
    Gradient(uint32_t a, uint32_t b, int32_t height) {
        for (int i = 0; i < 4; ++i) {
            const int32_t ca = int32_t((a >> (8 * i)) & 255), cb = int32_t((b >> (8 * i)) & 255);
            value[i] = ca * 256;
            // height must be at least 1, which Usable ensures. Truncation keeps the values between
            // the two ends, so Colour needs no clamp. A differing second colour is approached but
            // not reached: 0 to 255 over 4 rows steps by 16320 and gives 0, 63, 127 and 191.
            step[i] = ((cb - ca) * 256) / height;
        }
    }
    uint32_t Colour() const {
        uint32_t c = 0;
        for (int i = 0; i < 4; ++i) c |= uint32_t(value[i] >> 8) << (8 * i);
        return c;
    }
    void Next() {
        for (int i = 0; i < 4; ++i) value[i] += step[i];
    }
};

bool Usable(const void* dst, int32_t dstPitch, int32_t width, int32_t height) {
    return dst && width >= 1 && height >= 1 && int64_t(dstPitch) >= int64_t(width) * 4;
}

inline uint32_t* Row(uint32_t* base, int32_t pitch, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + int64_t(pitch) * y);
}

}  // namespace

uint32_t GradientOverPixel(uint32_t d, uint32_t g, uint32_t m) {
    const uint32_t ga = g >> 24, dA = d >> 24;
    // For opaque black under white of alpha 128 with m = 255: sa = 128, t = 128, outA = 255, inv =
    // 257 and num = 128, so each colour channel becomes 32896 >> 8 = 128.
    const uint32_t sa = (Plus(ga) * m) >> 8;
    const uint32_t t = (Plus(sa) * dA) >> 8;
    const uint32_t outA = dA + sa - t;
    if (outA == 0) return d;
    const uint32_t inv = 65536u / outA;
    uint32_t out = outA << 24;
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = (d >> (8 * i)) & 255, gc = (g >> (8 * i)) & 255;
        const uint32_t num = ((dc * Plus(dA)) >> 8) + ((gc * Plus(sa)) >> 8) - ((dc * Plus(t)) >> 8);
        const uint64_t prod = uint64_t(num) * inv;
        // Rounding can lift the result to 256, as with num = 1 and outA = 1, and without the cap
        // that bit would spill into the next channel.
        out |= (prod >= 65536 ? 255u : uint32_t(prod >> 8)) << (8 * i);
    }
    return out;
}

void GradientOverMask8(uint32_t* dst, int32_t dstPitch, const uint8_t* mask, int32_t width, int32_t height,
                       uint32_t colourA, uint32_t colourB) {
    if (!Usable(dst, dstPitch, width, height) || !mask) return;
    Gradient grad(colourA, colourB, height);
    for (int32_t y = 0; y < height; ++y, grad.Next()) {
        const uint32_t g = grad.Colour();
        uint32_t* d = Row(dst, dstPitch, y);
        const uint8_t* m = mask + int64_t(width) * y;
        // Zero coverage has to be skipped, not blended: the round trip through alpha loses
        // precision, turning a channel of 100 at alpha 3 into 85.
        for (int32_t x = 0; x < width; ++x)
            if (m[x]) d[x] = GradientOverPixel(d[x], g, m[x]);
    }
}

void GradientOverMask32Pitch(uint32_t* dst, int32_t dstPitch, const uint32_t* src, int32_t srcPitch, int32_t width,
                             int32_t height, uint32_t colourA, uint32_t colourB) {
    if (!Usable(dst, dstPitch, width, height) || !src || int64_t(srcPitch) < int64_t(width) * 4) return;
    Gradient grad(colourA, colourB, height);
    for (int32_t y = 0; y < height; ++y, grad.Next()) {
        const uint32_t g = grad.Colour();
        // The loop header still advances the gradient for a skipped row.
        if ((g >> 24) == 0) continue;
        uint32_t* d = Row(dst, dstPitch, y);
        const uint32_t* s = Row(const_cast<uint32_t*>(src), srcPitch, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t m = s[x] >> 24;
            if (m) d[x] = GradientOverPixel(d[x], g, m);
        }
    }
}

void GradientOverMask32(uint32_t* dst, int32_t dstPitch, const uint32_t* src, int32_t width, int32_t height,
                        uint32_t colourA, uint32_t colourB) {
    // The upper bound keeps width * 4 within int32_t.
    if (width < 1 || width > INT32_MAX / 4) return;
    GradientOverMask32Pitch(dst, dstPitch, src, width * 4, width, height, colourA, colourB);
}

void GradientOver(uint32_t* dst, int32_t dstPitch, int32_t width, int32_t height, uint32_t colourA, uint32_t colourB) {
    if (!Usable(dst, dstPitch, width, height)) return;
    Gradient grad(colourA, colourB, height);
    for (int32_t y = 0; y < height; ++y, grad.Next()) {
        const uint32_t g = grad.Colour();
        uint32_t* d = Row(dst, dstPitch, y);
        for (int32_t x = 0; x < width; ++x) d[x] = GradientOverPixel(d[x], g, 255);
    }
}
