/*
 * Fades between two rows, or lays one colour over a row, where the destination has straight alpha.
 * The weight comes from a constant, a mask byte or a ramp entry; it is first brought into range,
 * then combined with the pixel alphas into an index for the over tables. Those tables supply the
 * colour weight and, in some rows, the alpha, so BuildBlendTables must have run first.
 */
#include "pixel/kernel_vectorize.h"
#include "pixel/mask_rows.h"

#include <algorithm>

#include "pixel/blend_pixel.h"
#include "pixel/lookup_tables.h"
#include "pixel/mask_pixel.h"

using namespace mask_pixel;

namespace {

// Cross-fade of a toward b with weight w (0-256) over straight alpha.
// Returns the weight pair (k, e) index into the over tables.
inline uint32_t OverIndex(uint32_t aa, uint32_t ba, uint32_t w) {
    // Needs w <= 256: beyond that 256 - w wraps. Within it both parts stay at most 255, so the
    // index fits the table.
    const uint32_t k = (ba * w) >> 8, e = (aa * (256 - w)) >> 8;
    return k * 256 + e;
}

inline uint32_t FadeAlpha(uint32_t a, uint32_t b, uint32_t w, bool tableAlpha) {
    const uint32_t aa = a >> 24, ba = b >> 24;
    const uint32_t idx = OverIndex(aa, ba, w);
    const uint32_t colour = LerpColour(a, b, OverWeightTable[idx], 8);
    // The two alpha rules differ: two opaque pixels at w = 128 give k = e = 127, for which the
    // table holds 191.
    const uint32_t alpha = tableAlpha ? OverAlphaTable[idx] : LerpCh(aa, ba, static_cast<int>(w), 8);
    return (alpha << 24) | colour;
}

inline uint32_t Weight256(uint32_t w) { return w > 256 ? 256u : w; }

// Needs v <= 64, the last row of the 65-level tables. Coverage comes from v, not from the alpha of
// col.
inline uint32_t TableOver65(uint32_t d, uint32_t col, uint32_t v) {
    const uint32_t idx = v * 256 + (d >> 24);
    return (static_cast<uint32_t>(OverAlphaTable65[idx]) << 24) | LerpColour(d, col, OverWeightTable65[idx], 8);
}

}  // namespace

void CrossFadeRowAlpha(uint32_t* dst, const uint32_t* a, const uint32_t* b, int count, int w) {
    const int wc = std::clamp(w, 0, 256);
    // Raises 128-255 by one so that 255 becomes the full weight 256; 256 itself is left alone, as
    // 257 would be out of range.
    const uint32_t w1 = static_cast<uint32_t>(wc > 127 && wc < 256 ? wc + 1 : wc);
    for (int i = 0; i < count; ++i) dst[i] = FadeAlpha(a[i], b[i], w1, false);
}

// The ramp is indexed by a mask byte, so it needs 256 entries; values above 256 count as 256.
void MaskFadeRowAlpha(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask, const uint32_t* ramp,
                      int count) {
    for (int i = 0; i < count; ++i) dst[i] = FadeAlpha(a[i], b[i], Weight256(ramp[mask[i]]), false);
}

void MaskFadeRowAlphaThreshold(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* mask,
                               const uint32_t* ramp, int count, int hi, int lo) {
    ThresholdFadeRow(dst, a, b, mask, ramp, count, hi, lo,
                     [](uint32_t x, uint32_t y, uint32_t r) { return FadeAlpha(x, y, Weight256(r), true); });
}

void MaskColorRowAlpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) dst[i] = pixel_ops::PixelTableOver(dst[i], col, mask[i]);
}

void MaskColorRowAlphaOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    // Even at o = 255 a mask of 255 scales to 254, so this differs slightly from the row without
    // opacity.
    for (int i = 0; i < count; ++i) dst[i] = pixel_ops::PixelTableOver(dst[i], col, (mask[i] * oc) >> 8);
}

void MaskColorRow64Alpha(uint32_t* dst, const uint8_t* mask, int count, uint32_t col) {
    for (int i = 0; i < count; ++i) dst[i] = TableOver65(dst[i], col, mask[i] > 64 ? 64u : mask[i]);
}

void MaskColorRow64AlphaOpacity(uint32_t* dst, const uint8_t* mask, int count, uint32_t col, int o) {
    const uint32_t oc = static_cast<uint32_t>(std::clamp(o, 0, 255));
    // The mask is capped before scaling: 200 at o = 128 gives 32, whereas capping afterwards would
    // give 64.
    for (int i = 0; i < count; ++i) dst[i] = TableOver65(dst[i], col, ((mask[i] > 64 ? 64u : mask[i]) * oc) >> 8);
}

void ColorFillRowAlpha(uint32_t* dst, int count, uint32_t col, int k) {
    const uint32_t kk = static_cast<uint32_t>(std::clamp(k, 0, 255));
    for (int i = 0; i < count; ++i) {
        const uint32_t d = dst[i];
        const uint32_t da = d >> 24;
        // Shifts by 8 where OverAlphaTable divides by 255, so the two are not interchangeable: da
        // = 0 and kk = 128 give 129 here, 128 in the table.
        const uint32_t alpha = 255 - (((255 - da) * (255 - kk)) >> 8);
        dst[i] = (alpha << 24) | LerpColour(d, col, OverWeightTable[kk * 256 + da], 8);
    }
}
