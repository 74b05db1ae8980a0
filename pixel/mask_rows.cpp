/*
 * Blends rows of 32-bit pixels with weights taken from a constant, a mask byte or a mask byte
 * looked up in a ramp. BuildFadeRamp can fill the 256-entry table that the masked fades index, and
 * a ramp must be filled before a fade reads it. The solid-colour kernels rework dst in place: the
 * basic forms leave alpha 0, the KeepAlpha forms put the old alpha back and the Premul forms
 * composite with it. No state is kept between calls.
 */
#include "pixel/mask_rows.h"
#include "pixel/kernel_vectorize.h"

#include <algorithm>

#include "pixel/mask_pixel.h"

using namespace mask_pixel;

// w = 0 yields the colour of a and w = 256 exactly that of b. The result has alpha 0 whatever a
// and b hold.
void CrossFadeRowColor(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w) {
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(a[i], b[i], w, 8);
}

void CrossFadeRowAll(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w) {
    for (int i = 0; i < count; ++i) dst[i] = LerpAll(a[i], b[i], w, 8);
}

// The ramp value is the weight toward b, so with a ramp from BuildFadeRamp low mask bytes show b
// and high ones a.
void MaskFadeRowColor(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                      int count) {
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(a[i], b[i], static_cast<int>(ramp[mask[i]]), 8);
}

void MaskFadeRowAll(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                    int count) {
    for (int i = 0; i < count; ++i) dst[i] = LerpAll(a[i], b[i], static_cast<int>(ramp[mask[i]]), 8);
}

// Outside the band the whole word is copied, alpha byte included, while pixels mixed inside it get
// alpha 0 from LerpColour. hi is tested first, so a mask byte that is both at or above hi and
// below lo takes a.
void MaskFadeRowColorThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                               const uint32_t* ramp, int count, int hi, int lo) {
    ThresholdFadeRow(dst, a, b, mask, ramp, count, hi, lo,
                     [](uint32_t x, uint32_t y, uint32_t r) { return LerpColour(x, y, static_cast<int>(r), 8); });
}

void MaskFadeRowAllThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                             const uint32_t* ramp, int count, int hi, int lo) {
    ThresholdFadeRow(dst, a, b, mask, ramp, count, hi, lo,
                     [](uint32_t x, uint32_t y, uint32_t r) { return LerpAll(x, y, static_cast<int>(r), 8); });
}

// Edge 100 and width 50 put lo at 50: entry 50 is 255, entry 75 is 255 - 127 = 128 (the division
// truncates toward zero), entry 99 is 6 and entry 100 is 0. With a width of 0 or less, lo is at or
// above edge, so the dividing branch is never reached and the ramp is a hard step at lo.
void BuildFadeRamp(uint32_t* ramp, int edge, int width) {
    // 64-bit bounds so extreme edges and widths cannot overflow.
    const int64_t lo = static_cast<int64_t>(edge) - width;
    for (int i = 0; i < 256; ++i) {
        if (i < lo) {
            ramp[i] = 255;
        } else if (i < edge) {
            // width > 0 here: i >= edge - width and i < edge.
            int64_t v = 255 + (lo - i) * 255 / width;
            ramp[i] = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
        } else {
            ramp[i] = 0;
        }
    }
}

// --- solid colour through a mask -----------------------------------------

namespace {

// The cap matches the 6-bit shifts, where 64 is a full weight, and keeps 64 - level from wrapping
// in the erase kernels.
inline uint32_t Level64(uint8_t m) { return m > 64 ? 64u : m; }

// Level 64 maps to 255 because 4 * 64 = 256 would make 255 - sa wrap in PremulOverPremul; level 63
// gives 252.
inline uint32_t Premul64Alpha(uint32_t v) { return v >= 64 ? 255u : 4 * v; }

}  // namespace

void MaskColorRow(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(dst[i], col, mask[i], 8);
}

void MaskColorRowKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    // LerpColour returns alpha 0, so the old top byte can be ORed straight back in.
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0xFF000000u) | LerpColour(dst[i], col, mask[i], 8);
}

// The mask byte acts as the source alpha. col is scaled by it first because PremulOverPremul adds
// the source colour unweighted; the alpha byte of col is ignored.
void MaskColorRowPremul(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = mask[i];
        dst[i] = PremulOverPremul(dst[i], ScaleColour(col, v, 8), v);
    }
}

// Mask and opacity fold into one weight: mask 200 at o = 128 gives 25600 >> 8 = 100.
void MaskColorRowOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(dst[i], col, (mask[i] * o) >> 8, 8);
}

void MaskColorRowOpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0xFF000000u) | LerpColour(dst[i], col, (mask[i] * o) >> 8, 8);
}

void MaskColorRowPremulOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    for (int i = 0; i < count; ++i) {
        const uint32_t v = (mask[i] * oc) >> 8;
        dst[i] = PremulOverPremul(dst[i], ScaleColour(col, v, 8), v);
    }
}

// Level 64 writes the colour of col exactly, since 64 >> 6 is a full weight.
void MaskColorRow64(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(dst[i], col, static_cast<int>(Level64(mask[i])), 6);
}

void MaskColorRow64KeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i)
        dst[i] = (dst[i] & 0xFF000000u) | LerpColour(dst[i], col, static_cast<int>(Level64(mask[i])), 6);
}

// The colour is scaled by v / 64, but the compositing needs an alpha on the 0-255 scale. Level 32
// halves col and gives alpha 128.
void MaskColorRow64Premul(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) {
        const uint32_t v = Level64(mask[i]);
        dst[i] = PremulOverPremul(dst[i], ScaleColour(col, v, 6), Premul64Alpha(v));
    }
}

void MaskColorRow64Opacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const int oc = std::clamp(o, 0, 255);
    for (int i = 0; i < count; ++i) dst[i] = LerpColour(dst[i], col, static_cast<int>(Level64(mask[i])) * oc >> 8, 6);
}

void MaskColorRow64OpacityKeepAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const int oc = std::clamp(o, 0, 255);
    for (int i = 0; i < count; ++i)
        dst[i] = (dst[i] & 0xFF000000u) | LerpColour(dst[i], col, static_cast<int>(Level64(mask[i])) * oc >> 8, 6);
}

void MaskColorRow64PremulOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    for (int i = 0; i < count; ++i) {
        // Opacity is applied while v is still a level, so colour and alpha below derive from the
        // same reduced value.
        const uint32_t v = (Level64(mask[i]) * oc) >> 8;
        dst[i] = PremulOverPremul(dst[i], ScaleColour(col, v, 6), Premul64Alpha(v));
    }
}

// --- tints, fills and alpha fades -------------------------------------------

void TintRow(uint32_t* dst, int count, uint32_t col, int k) {
    // The weights add up to 255, so for k in 0-255 each shifted sum fits its byte. k = 128 takes
    // channel 100 toward 200 as (12700 + 25600) >> 8 = 149.
    const uint32_t kk = static_cast<uint32_t>(k), ik = 255 - kk;
    const uint32_t cb = Ch(col, 0) * kk, cg = Ch(col, 8) * kk, cr = Ch(col, 16) * kk;
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        const uint32_t b = ((Ch(d, 0) * ik + cb) >> 8) & 0xFF;
        const uint32_t g = ((Ch(d, 8) * ik + cg) >> 8) & 0xFF;
        const uint32_t r = ((Ch(d, 16) * ik + cr) >> 8) & 0xFF;
        dst[i] = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void ColorFillRowPremul(uint32_t* dst, int count, uint32_t col, int k) {
    // Clamping keeps 255 - kk from wrapping in PremulOverPremul.
    const uint32_t kk = static_cast<uint32_t>(std::clamp(k, 0, 255));
    const uint32_t s = ScaleColour(col, kk, 8);
    for (int i = 0; i < count; ++i) dst[i] = PremulOverPremul(dst[i], s, kk);
}

// Colour bytes are not reduced along with alpha. Alpha 128 at k = 55 becomes 128 * 200 >> 8 = 100.
void FadeAlphaRow(uint32_t* dst, int count, int k) {
    const uint32_t ik = static_cast<uint32_t>(255 - std::clamp(k, 0, 255));
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0x00FFFFFFu) | ((((d >> 24) * ik) >> 8) << 24);
    }
}

void MaskEraseAlphaRow(uint32_t* dst, const uint8_t* mask, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0x00FFFFFFu) | ((((d >> 24) * (255u - mask[i])) >> 8) << 24);
    }
}

void MaskEraseAlphaRowOpacity(uint32_t* dst, const uint8_t* mask, int count, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    // Raising the upper half by one turns 255 into 256. Mask 255 then leaves 65535 - 65280 = 255,
    // and even alpha 255 times that shifts down to 0.
    const uint32_t o1 = oc > 127 ? oc + 1 : oc;
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0x00FFFFFFu) | ((((d >> 24) * (65535u - mask[i] * o1)) >> 16) << 24);
    }
}

void MaskEraseAlphaRow64(uint32_t* dst, const uint8_t* mask, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0x00FFFFFFu) | ((((d >> 24) * (64u - Level64(mask[i]))) >> 6) << 24);
    }
}

// 16384 is 64 * 256, the largest product of level and o1, so the subtraction cannot wrap. Level 64
// at opacity 255 clears alpha, and level 0 keeps it exactly.
void MaskEraseAlphaRow64Opacity(uint32_t* dst, const uint8_t* mask, int count, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    const uint32_t o1 = oc > 127 ? oc + 1 : oc;
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0x00FFFFFFu) | ((((d >> 24) * (16384u - Level64(mask[i]) * o1)) >> 14) << 24);
    }
}
