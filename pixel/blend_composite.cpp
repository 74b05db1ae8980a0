/*
 * Applies a per-pixel formula along one row, so a two-row kernel here mainly chooses the blend
 * weight and the alpha byte of the result. The two copies that tolerate overlap walk through
 * OverlapSafeRow; the other two-row kernels use BlendRowLoop, whose blocks of eight suit dst equal
 * to src but not rows shifted against each other. In-place conversions run through PixelRowLoop,
 * and the surface functions repeat them row by row. The lookup tables are read but no state is
 * carried between calls.
 */
#include "pixel/blend_composite.h"

#include <cstring>

#include "pixel/blend_pixel.h"
#include "pixel/blend_row_loop.h"
#include "pixel/lookup_tables.h"

using namespace pixel_ops;

namespace {

// Walk backwards when the destination row starts above the source row in memory,
// so an overlapping source pixel is always read before it is overwritten.
template <class Op>
inline void OverlapSafeRow(uint32_t* dst, const uint32_t* src, int32_t count, Op op) {
    if (count <= 0) return;
    if (dst > src) {
        // With dst = src + 1, dst[0] is the same word as src[1], so a forward walk would overwrite
        // src[1] before step 1 reads it.
        for (int32_t i = count - 1; i >= 0; --i) dst[i] = op(dst[i], src[i]);
    } else {
        for (int32_t i = 0; i < count; ++i) dst[i] = op(dst[i], src[i]);
    }
}

}  // namespace

void BlendRowCopyKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    OverlapSafeRow(dst, src, count, [](uint32_t d, uint32_t s) { return (s & kMaskColour) | (d & kMaskAlpha); });
}

void CopyRowAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    OverlapSafeRow(dst, src, count, [](uint32_t d, uint32_t s) { return (d & kMaskColour) | (s & kMaskAlpha); });
}

// The result's alpha byte is 0, because PixelLerpColour returns colour alone. With d 100, s 200
// and opacity 128 a channel becomes 100 + floor(100 * 128 / 256) = 150.
void BlendRowCopyOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) { return PixelLerpColour(d, s, opacity); });
}

void BlendRowCopyOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    // The OR can restore the destination alpha because the lerp leaves that byte 0.
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelLerpColour(d, s, opacity) | (d & kMaskAlpha); });
}

void BlendRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t, uint32_t s) { return s | kMaskAlpha; });
}

// The opacity stands in for the source coverage k of PixelTableOver, so the source's own alpha
// byte has no influence.
void BlendRowOpaqueToAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) { return PixelTableOver(d, s, opacity); });
}

// The weight is the raw alpha, 0-255, over 256: at alpha 255, d 100 and s 200 give 100 + 99 = 199.
// The result's alpha byte is 0.
void BlendRowAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelLerpColour(d, s, AlphaOf(s)); });
}

void BlendRowAlphaKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count,
                 [](uint32_t d, uint32_t s) { return PixelLerpColour(d, s, AlphaOf(s)) | (d & kMaskAlpha); });
}

void BlendRowAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    // Alpha and opacity are folded into one weight before the lerp; 255 and 128 give 32640 >> 8 =
    // 127.
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelLerpColour(d, s, (AlphaOf(s) * opacity) >> 8); });
}

void BlendRowAlphaOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) {
        return PixelLerpColour(d, s, (AlphaOf(s) * opacity) >> 8) | (d & kMaskAlpha);
    });
}

// The destination alpha takes part too: together with the source alpha it selects both the colour
// weight and the new alpha from the tables.
void BlendRowAlphaToAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelTableOver(d, s, AlphaOf(s)); });
}

void BlendRowAlphaToAlphaOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelTableOver(d, s, (AlphaOf(s) * opacity) >> 8); });
}

// Source colour is added unscaled, so it must already be premultiplied. With source alpha 128, sc
// 100 and dc 200 the sum is 100 + floor(200 * 127 / 256) = 199; the result takes the source's
// alpha.
void BlendRowPremul(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelPremulOver(d, s); });
}

void BlendRowPremulKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelPremulOverKeepAlpha(d, s); });
}

void BlendRowPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    // The opacity scales all four source bytes first, so the destination factor 255 - alpha
    // follows the reduced alpha and not the stored one.
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) { return PixelPremulOverOpacity(d, s, opacity); });
}

void BlendRowPremulOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelPremulOverOpacityKeepAlpha(d, s, opacity); });
}

// Unlike BlendRowPremul, the alphas are united: 128 over 128 gives 256 - 64 = 192.
void BlendRowPremulToPremul(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelPremulOverPremul(d, s); });
}

void BlendRowPremulToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelPremulOverPremulOpacity(d, s, opacity); });
}

void BlendRowAlphaToPremul(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelAlphaOverPremul(d, s); });
}

void BlendRowAlphaToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    // Opacity is folded into the alpha first and the colour is multiplied once by that product, so
    // the colour is floored once before the over step.
    BlendRowLoop(dst, src, count,
                 [opacity](uint32_t d, uint32_t s) { return PixelAlphaOverPremulOpacity(d, s, opacity); });
}

// The source counts as a premultiplied pixel whose alpha is the opacity; its own
// alpha byte is not read and its colour enters unscaled.
void BlendRowOpaqueToPremulOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) {
        return PixelPremulOverPremulParts(d, opacity, 255u - opacity, s);
    });
}

// The divisor is 256, so even at alpha 255 a channel of 255 becomes 254.
void PremultiplyRow(uint32_t* row, int32_t count) {
    PixelRowLoop(row, count, [](uint32_t p) { return PixelPremultiply(p); });
}

void UnpremultiplyRow(uint32_t* row, int32_t count) {
    PixelRowLoop(row, count, [](uint32_t p) {
        // The alpha picks one run of 256 table entries, which then serves the three colour bytes.
        const uint8_t* t = UnpremultiplyTable + (AlphaOf(p) << 8);
        return static_cast<uint32_t>(t[p & 0xFF]) | (static_cast<uint32_t>(t[(p >> 8) & 0xFF]) << 8) |
               (static_cast<uint32_t>(t[(p >> 16) & 0xFF]) << 16) | (p & kMaskAlpha);
    });
}

void BlendRowOntoColour(uint32_t* row, uint32_t colour, int32_t count) {
    // The fixed colour takes the destination's place in the lerp and the row pixel is the source.
    PixelRowLoop(row, count, [colour](uint32_t p) { return PixelLerpColour(colour, p, AlphaOf(p)) | kMaskAlpha; });
}

void ClearRow(uint32_t* row, uint32_t /*unused*/, int32_t count) {
    // The test must come before the cast: a negative count turned into size_t would become a huge
    // length.
    if (count > 0) std::memset(row, 0, static_cast<size_t>(count) * 4);
}

void PremultiplySurface(const PixelSurface& surface) {
    for (int32_t y = 0; y < surface.height; ++y) PremultiplyRow(surface.Row(y), surface.width);
}

// Not an exact inverse of PremultiplySurface, whose floors lose detail: at alpha 1 each colour
// byte has already become 0.
void UnpremultiplySurface(const PixelSurface& surface) {
    for (int32_t y = 0; y < surface.height; ++y) UnpremultiplyRow(surface.Row(y), surface.width);
}
