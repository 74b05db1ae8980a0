/*
 * Blends a row of 32-bit source pixels into a destination row with the arithmetic modes add,
 * linear burn, multiply, colour dodge, darken, lighten and screen. Each mode has four forms:
 * plain, keeping the destination alpha, with an opacity, and with both. A form is a small
 * per-pixel lambda handed to BlendRowLoop, built from the helpers at the top, which work on
 * several bytes of a word at once. The helpers that return alpha 0 let a row OR in the alpha it
 * wants; where the alpha is not kept, its result differs by mode.
 */
#include "pixel/blend_arith.h"

#include "pixel/blend_pixel.h"
#include "pixel/blend_row_loop.h"
#include "pixel/lookup_tables.h"

using namespace pixel_ops;

namespace {

// Lane-wise minimum and maximum of two words whose 16-bit lanes hold 0-255.
inline uint32_t GreaterEqualMaskRB(uint32_t a, uint32_t b) {
    // Each lane of a is at most 255, so the OR adds 256 and no lane can borrow from its neighbour.
    // Bit 8 then tells the order: 9 against 5 gives 260, bit set; 5 against 9 gives 252, bit
    // clear.
    const uint32_t t = (a | 0x01000100u) - b;  // a - b + 256 per lane, 1..511
    // Multiplying the single bit by 0xFF fills the low byte of its lane without reaching the next
    // one.
    return ((t >> 8) & 0x00010001u) * 0xFFu;   // 0xFF where a >= b
}
inline uint32_t MinRB(uint32_t a, uint32_t b) {
    const uint32_t m = GreaterEqualMaskRB(a, b);
    return (b & m) | (a & ~m & kMaskRB);
}
inline uint32_t MaxRB(uint32_t a, uint32_t b) {
    const uint32_t m = GreaterEqualMaskRB(a, b);
    return (a & m) | (b & ~m & kMaskRB);
}
// All four bytes min / max.
inline uint32_t PixelMin(uint32_t a, uint32_t b) {
    // Even and odd bytes are compared separately, because the comparison needs 8 free bits above
    // every byte. The odd pair is shifted down for it and back afterwards.
    return MinRB(a & kMaskRB, b & kMaskRB) | (MinRB((a >> 8) & kMaskRB, (b >> 8) & kMaskRB) << 8);
}
inline uint32_t PixelMax(uint32_t a, uint32_t b) {
    return MaxRB(a & kMaskRB, b & kMaskRB) | (MaxRB((a >> 8) & kMaskRB, (b >> 8) & kMaskRB) << 8);
}
// Colour bytes floor(d * s / 256), alpha 0.
inline uint32_t MultiplyColour(uint32_t d, uint32_t s) {
    // A product of two bytes has its high byte in bits 8-15, so blue moves down by 8, green is
    // already in place and red moves up by 8. 200 times 128 is 25600, giving 100; 255 times 255
    // gives 254, as the division is by 256.
    const uint32_t b = ((d & 0xFF) * (s & 0xFF)) >> 8;
    const uint32_t g = (((d >> 8) & 0xFF) * ((s >> 8) & 0xFF)) & 0xFF00u;
    const uint32_t r = ((((d >> 16) & 0xFF) * ((s >> 16) & 0xFF)) << 8) & 0xFF0000u;
    return b | g | r;
}
// 255 - floor((255 - s) * o / 256) per colour byte: the source moved toward white.
inline uint32_t TowardWhite(uint32_t s, uint32_t o) { return ~PixelScaleColour(~s, o) & kMaskColour; }
// min(255, floor(d * R[255 - s] / 256)) per colour byte, alpha 0.
inline uint32_t DodgeChannel(uint32_t d, uint32_t s) {
    // s must be 0-255, because 255 - s is the table index. The clamp keeps a large result inside
    // its byte; without it DodgeColour would spill it into the next channel.
    const uint32_t v = (d * ReciprocalTable[255 - s]) >> 8;
    return v > 255u ? 255u : v;
}
inline uint32_t DodgeColour(uint32_t d, uint32_t s) {
    return DodgeChannel(d & 0xFF, s & 0xFF) | (DodgeChannel((d >> 8) & 0xFF, (s >> 8) & 0xFF) << 8) |
           (DodgeChannel((d >> 16) & 0xFF, (s >> 16) & 0xFF) << 16);
}
// Inverts both inputs, multiplies and inverts back. For d = 200 and s = 100: 55 * 155 / 256 is 33,
// and 255 - 33 is 222. The inversion sets the alpha byte, so the mask has to clear it again.
inline uint32_t ScreenColour(uint32_t d, uint32_t s) { return ~MultiplyColour(~d, ~s) & kMaskColour; }
inline uint32_t KeepA(uint32_t d) { return d & kMaskAlpha; }

}  // namespace

// ---- Add
void BlendRowAdd(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Alpha is added and saturated like the colours.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelAddSaturate(d, s); });
}
void BlendRowAddKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    // With the source alpha masked to 0, the addition leaves the destination alpha as it is, so no
    // KeepA is needed.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelAddSaturate(d, s & kMaskColour); });
}
void BlendRowAddOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count, [o](uint32_t d, uint32_t s) { return PixelAddSaturate(d, PixelScaleColour(s, o)); });
}
void BlendRowAddOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Sharing the row is right only as long as PixelScaleColour returns alpha 0, which makes the
    // addition leave the destination alpha alone.
    BlendRowAddOpacity(dst, src, count, o);
}

// ---- LinearBurn: max(0, d + s - 255) = 255 - min(255, (255 - d) + (255 - s)).
void BlendRowLinearBurn(uint32_t* dst, const uint32_t* src, int32_t count) {
    // For d = 200 and s = 100 the inverses 55 and 155 add up to 210, which inverts to 45. Alpha
    // goes through the same sum.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return ~PixelAddSaturate(~d, ~s); });
}
void BlendRowLinearBurnKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    // The mask must come after the inversion of s: a zero there adds nothing to the inverted
    // alpha, which then inverts back to its old value.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return ~PixelAddSaturate(~d, ~s & kMaskColour); });
}
void BlendRowLinearBurnOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Opacity scales the inverse of s, its distance from white, so a lower opacity burns less.
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return ~PixelAddSaturate(~d, PixelScaleColour(~s, o)); });
}
void BlendRowLinearBurnOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLinearBurnOpacity(dst, src, count, o);
}

// ---- Multiply
void BlendRowMultiply(uint32_t* dst, const uint32_t* src, int32_t count) {
    // The result has alpha 0, whatever the inputs held.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return MultiplyColour(d, s); });
}
void BlendRowMultiplyKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return MultiplyColour(d, s) | KeepA(d); });
}
void BlendRowMultiplyOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // White is the weakest source for a multiply, so opacity fades s toward white and not toward
    // black. At o = 0 a destination of 200 becomes 199, because of the division by 256.
    BlendRowLoop(dst, src, count, [o](uint32_t d, uint32_t s) { return MultiplyColour(d, TowardWhite(s, o)); });
}
void BlendRowMultiplyOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return MultiplyColour(d, TowardWhite(s, o)) | KeepA(d); });
}

// ---- ColorDodge
void BlendRowColorDodge(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return DodgeColour(d, s); });
}
void BlendRowColorDodgeKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return DodgeColour(d, s) | KeepA(d); });
}
void BlendRowColorDodgeOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Here black is the weak end, so s is simply scaled down before the lookup.
    BlendRowLoop(dst, src, count, [o](uint32_t d, uint32_t s) { return DodgeColour(d, PixelScaleColour(s, o)); });
}
void BlendRowColorDodgeOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return DodgeColour(d, PixelScaleColour(s, o)) | KeepA(d); });
}

// ---- Darken
void BlendRowDarken(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelMin(d, s); });
}
void BlendRowDarkenKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    // PixelMin also compares alpha, so its alpha byte must be cleared before the destination's is
    // put in.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return (PixelMin(d, s) & kMaskColour) | KeepA(d); });
}
void BlendRowDarkenOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Opacity acts after the comparison. With d = 100 and s = 200 the minimum is d and nothing
    // changes; scaling s first, at o = 64, would give 50 and darken the pixel.
    BlendRowLoop(dst, src, count, [o](uint32_t d, uint32_t s) { return PixelLerpColour(d, PixelMin(d, s), o); });
}
void BlendRowDarkenOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return PixelLerpColour(d, PixelMin(d, s), o) | KeepA(d); });
}

// ---- Lighten
void BlendRowLighten(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return PixelMax(d, s); });
}
void BlendRowLightenKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return (PixelMax(d, s) & kMaskColour) | KeepA(d); });
}
void BlendRowLightenOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Mixes from d toward the larger value, so opacity sets how far a channel rises and not which
    // input wins.
    BlendRowLoop(dst, src, count, [o](uint32_t d, uint32_t s) { return PixelLerpColour(d, PixelMax(d, s), o); });
}
void BlendRowLightenOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return PixelLerpColour(d, PixelMax(d, s), o) | KeepA(d); });
}

// ---- Screen
void BlendRowScreen(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Unlike multiply and dodge, the plain screen forces alpha to 255; the OR works because
    // ScreenColour leaves that byte 0.
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return ScreenColour(d, s) | kMaskAlpha; });
}
void BlendRowScreenKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    BlendRowLoop(dst, src, count, [](uint32_t d, uint32_t s) { return ScreenColour(d, s) | KeepA(d); });
}
void BlendRowScreenOpacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return ScreenColour(d, PixelScaleColour(s, o)) | kMaskAlpha; });
}
void BlendRowScreenOpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {
    // Only s is scaled by the opacity; the destination alpha is taken over unscaled.
    BlendRowLoop(dst, src, count,
                 [o](uint32_t d, uint32_t s) { return ScreenColour(d, PixelScaleColour(s, o)) | KeepA(d); });
}
