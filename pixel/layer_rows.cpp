/*
 * Blends a row of 32-bit source pixels into a destination row, with every mode and variant
 * instantiated from one template. Each mode is a struct holding a channel formula R and two
 * compile-time flags. LayerRow splits both pixels into channels, derives the weight, applies R and
 * packs the result, all inside the lambda it hands to BlendRowLoop. Soft light, dodge and burn
 * read their results from tables, so BuildLayerModeTables must have run before those rows are
 * used; the other modes are plain arithmetic.
 */
#include "pixel/layer_rows.h"

#include "pixel/blend_row_loop.h"
#include "pixel/lookup_tables.h"

namespace {

// Mode formulas for one colour channel: s source, d destination (0-255). The
// result r is not clamped (screen reaches 256). kPremul modes take the source
// already scaled by the weight and give the new channel directly.
struct ModeNormal {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    // The weight stops at 255 while the mix divides by 256, so an opaque 255 over 0 ends at (255 *
    // 255) >> 8 = 254.
    static int R(int s, int) { return s; }
};
struct ModeAdd {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d + s > 255 ? 255 : d + s; }
};
struct ModeLinearBurn {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d + s - 255 < 0 ? 0 : d + s - 255; }
};
struct ModeMultiply {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    // The shift divides by 256, not 255, so white on white gives 254.
    static int R(int s, int d) { return (d * s) >> 8; }
};
struct ModeScreen {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    // For s = 255 and d = 128 this is 383 - 127 = 256. The weighted mix has room for that; the
    // premultiplied branch packs R unmasked, so there a 256 would spill into the next channel.
    static int R(int s, int d) { return d + s - ((d * s) >> 8); }
};
// The overlay table's own formula (LayerOverlayTable[s * 256 + d]), computed
// rather than looked up: the same bytes, and the row loop vectorises.
inline int OverlayValue(int s, int d) {
    const int p = static_cast<int>(static_cast<unsigned>(2 * s * d) / 255u);
    // Both branches stay within 0-255. For s = 200, d = 200, p is 313 and the result 800 - 313 -
    // 255 = 232.
    return d < 128 ? p : 2 * s + 2 * d - p - 255;
}
struct ModeOverlay {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return OverlayValue(s, d); }
};
struct ModeHardLight {  // the overlay with source and destination swapped
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    // Here s picks the branch: s = 200, d = 100 gives 600 - 156 - 255 = 189, where the overlay
    // gives 156.
    static int R(int s, int d) { return OverlayValue(d, s); }
};
struct ModeSoftLight {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerSoftLightTable[(s << 8) | d]; }
};
struct ModeColorDodge {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerColorDodgeTable[(s << 8) | d]; }
};
// A source scaled down to 0 reads row 0 of the table, which returns d itself, so a transparent
// pixel leaves the colour unchanged.
struct ModeColorDodgePremul {
    static constexpr bool kPremul = true, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerColorDodgeTable[(s << 8) | d]; }
};
struct ModeColorBurn {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerColorBurnTable[(s << 8) | d]; }
};
struct ModeLighten {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d > s ? d : s; }
};
struct ModeDarken {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d < s ? d : s; }
};
struct ModeDifference {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d > s ? d - s : s - d; }
};
struct ModeDifferencePremul {
    static constexpr bool kPremul = true, kAlwaysKeepAlpha = true;
    static int R(int s, int d) { return d > s ? d - s : s - d; }
};
struct ModeExclusion {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    // Shifting by 7 subtracts about twice the product over 256, so two full channels nearly
    // cancel: 510 - 508 = 2.
    static int R(int s, int d) { return d + s - ((d * s) >> 7); }
};

// The flags are template parameters, so the choice of variant costs nothing per pixel. An opacity
// of at most 256 keeps w within the 255 that the lane arithmetic relies on; it is not clamped
// here.
template <class Mode, bool kOpacity, bool kKeepAlpha>
inline void LayerRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) {
        const uint32_t a = s >> 24;
        const uint32_t w = kOpacity ? (a * opacity) >> 8 : a;
        const int sb = static_cast<int>(s & 0xFF), sg = static_cast<int>((s >> 8) & 0xFF),
                  sr = static_cast<int>((s >> 16) & 0xFF);
        const int db = static_cast<int>(d & 0xFF), dg = static_cast<int>((d >> 8) & 0xFF),
                  dr = static_cast<int>((d >> 16) & 0xFF);
        uint32_t out;
        if constexpr (Mode::kPremul) {
            const int iw = static_cast<int>(w);
            out = static_cast<uint32_t>(Mode::R((sb * iw) >> 8, db)) |
                  (static_cast<uint32_t>(Mode::R((sg * iw) >> 8, dg)) << 8) |
                  (static_cast<uint32_t>(Mode::R((sr * iw) >> 8, dr)) << 16);
        } else {
            // Mix d + floor((r - d) * w / 256) two channels per word: each 16-bit lane
            // holds d * 256 + (r - d) * w, which stays within 0..65535 for r <= 256
            // and w <= 255, so the lanes never borrow from each other.
            const uint32_t rRB =
                static_cast<uint32_t>(Mode::R(sb, db)) | (static_cast<uint32_t>(Mode::R(sr, dr)) << 16);
            const uint32_t rG = static_cast<uint32_t>(Mode::R(sg, dg)) << 8;
            const uint32_t dRB = d & 0x00FF00FFu, dG = d & 0x0000FF00u;
            // The subtraction may wrap as a whole word, but adding d * 256 brings each lane back
            // to its exact value modulo 2^32. For d = 100, r = 200, w = 128 a lane holds 25600 +
            // 12800 = 38400, and the shift leaves 150. The masks drop the fraction bits.
            out = ((((rRB - dRB) * w + (dRB << 8)) >> 8) & 0x00FF00FFu) |
                  ((((rG - dG) * w + (dG << 8)) >> 8) & 0x0000FF00u);
        }
        // Both branches leave the top byte 0, so OR is enough to put the destination alpha back.
        if constexpr (kKeepAlpha || Mode::kAlwaysKeepAlpha) out |= d & 0xFF000000u;
        return out;
    });
}

}  // namespace

// The name is pasted into both the struct name and the function names, so the two must match.
// Variants without opacity pass 0, which LayerRow does not read when kOpacity is false.
#define QLIB_DEFINE_LAYER_ROWS(Name)                                                                            \
    void BlendRowLayer##Name(uint32_t* dst, const uint32_t* src, int32_t count) {                               \
        LayerRow<Mode##Name, false, false>(dst, src, count, 0);                                                 \
    }                                                                                                           \
    void BlendRowLayer##Name##KeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {                    \
        LayerRow<Mode##Name, false, true>(dst, src, count, 0);                                                  \
    }                                                                                                           \
    void BlendRowLayer##Name##Opacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {          \
        LayerRow<Mode##Name, true, false>(dst, src, count, o);                                                  \
    }                                                                                                           \
    void BlendRowLayer##Name##OpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) { \
        LayerRow<Mode##Name, true, true>(dst, src, count, o);                                                   \
    }

// A new mode needs a Mode struct above, a line here and the matching declaration line in the
// header.
QLIB_DEFINE_LAYER_ROWS(Normal)
QLIB_DEFINE_LAYER_ROWS(Add)
QLIB_DEFINE_LAYER_ROWS(LinearBurn)
QLIB_DEFINE_LAYER_ROWS(Multiply)
QLIB_DEFINE_LAYER_ROWS(Screen)
QLIB_DEFINE_LAYER_ROWS(Overlay)
QLIB_DEFINE_LAYER_ROWS(HardLight)
QLIB_DEFINE_LAYER_ROWS(SoftLight)
QLIB_DEFINE_LAYER_ROWS(ColorDodge)
QLIB_DEFINE_LAYER_ROWS(ColorDodgePremul)
QLIB_DEFINE_LAYER_ROWS(ColorBurn)
QLIB_DEFINE_LAYER_ROWS(Lighten)
QLIB_DEFINE_LAYER_ROWS(Darken)
QLIB_DEFINE_LAYER_ROWS(Difference)
QLIB_DEFINE_LAYER_ROWS(DifferencePremul)
QLIB_DEFINE_LAYER_ROWS(Exclusion)

#undef QLIB_DEFINE_LAYER_ROWS
