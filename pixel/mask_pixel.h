// Per-pixel helpers shared by the mask, tint and fill row kernels.
#pragma once
#include <cstdint>

namespace mask_pixel {

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// x + floor((y - x) * w / 2^bits) on one byte channel (arithmetic shift).
inline uint32_t LerpCh(uint32_t x, uint32_t y, int w, int bits) {
    const int32_t d = (static_cast<int32_t>(y) - static_cast<int32_t>(x)) * w;
    return (x + static_cast<uint32_t>(d >> bits)) & 0xFFu;
}

// Colour bytes lerped toward y, alpha byte 0.
inline uint32_t LerpColour(uint32_t x, uint32_t y, int w, int bits) {
    return (LerpCh((x >> 16) & 0xFF, (y >> 16) & 0xFF, w, bits) << 16) |
           (LerpCh((x >> 8) & 0xFF, (y >> 8) & 0xFF, w, bits) << 8) | LerpCh(x & 0xFF, y & 0xFF, w, bits);
}

inline uint32_t LerpAll(uint32_t x, uint32_t y, int w, int bits) {
    return (LerpCh(x >> 24, y >> 24, w, bits) << 24) | LerpColour(x & 0xFFFFFF, y & 0xFFFFFF, w, bits);
}

inline uint32_t Min255(uint32_t v) { return v > 255 ? 255 : v; }

// Premultiplied source colour s (colour bytes only) with alpha sa over a
// premultiplied destination d.
inline uint32_t PremulOverPremul(uint32_t d, uint32_t s, uint32_t sa) {
    const uint32_t inv = 255 - sa;
    const uint32_t b = Min255(Ch(s, 0) + ((Ch(d, 0) * inv) >> 8));
    const uint32_t g = Min255(Ch(s, 8) + ((Ch(d, 8) * inv) >> 8));
    const uint32_t r = Min255(Ch(s, 16) + ((Ch(d, 16) * inv) >> 8));
    const uint32_t da = d >> 24;
    const uint32_t a = Min255(sa + da - ((sa * da) >> 8));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Colour bytes of col scaled by v / 2^bits.
inline uint32_t ScaleColour(uint32_t col, uint32_t v, int bits) {
    return (((Ch(col, 16) * v) >> bits) << 16) | (((Ch(col, 8) * v) >> bits) << 8) | ((Ch(col, 0) * v) >> bits);
}

// The masked fade with thresholds: a where the mask is at or above hi, b below
// lo, mix(a, b, ramp[mask]) between.
template <class Mix>
inline void ThresholdFadeRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                             const uint32_t* ramp, int count, int hi, int lo, Mix mix) {
    for (int i = 0; i < count; ++i) {
        const int m = mask[i];
        if (m >= hi)
            dst[i] = a[i];
        else if (m < lo)
            dst[i] = b[i];
        else
            dst[i] = mix(a[i], b[i], ramp[m]);
    }
}

}  // namespace mask_pixel
