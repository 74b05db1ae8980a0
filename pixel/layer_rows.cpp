#include "pixel/layer_rows.h"

#include "pixel/blend_row_loop.h"
#include "pixel/lookup_tables.h"

namespace {

// Mode formulas for one colour channel: s source, d destination (0-255). The
// result r is not clamped (screen reaches 256). kPremul modes take the source
// already scaled by the weight and give the new channel directly.
struct ModeNormal {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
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
    static int R(int s, int d) { return (d * s) >> 8; }
};
struct ModeScreen {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return d + s - ((d * s) >> 8); }
};
struct ModeOverlay {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerOverlayTable[(s << 8) | d]; }
};
struct ModeHardLight {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerOverlayTable[(d << 8) | s]; }
};
struct ModeSoftLight {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerSoftLightTable[(s << 8) | d]; }
};
struct ModeColorDodge {
    static constexpr bool kPremul = false, kAlwaysKeepAlpha = false;
    static int R(int s, int d) { return LayerColorDodgeTable[(s << 8) | d]; }
};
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
    static int R(int s, int d) { return d + s - ((d * s) >> 7); }
};

template <class Mode, bool kOpacity, bool kKeepAlpha>
inline void LayerRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    BlendRowLoop(dst, src, count, [opacity](uint32_t d, uint32_t s) {
        const int a = static_cast<int>(s >> 24);
        const int w = kOpacity ? (a * static_cast<int>(opacity)) >> 8 : a;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int sc = static_cast<int>((s >> shift) & 0xFF);
            const int dc = static_cast<int>((d >> shift) & 0xFF);
            int nc;
            if constexpr (Mode::kPremul) {
                nc = Mode::R((sc * w) >> 8, dc);
            } else {
                // Arithmetic shift: the floor also for negative differences.
                nc = dc + (((Mode::R(sc, dc) - dc) * w) >> 8);
            }
            out |= static_cast<uint32_t>(nc) << shift;
        }
        if constexpr (kKeepAlpha || Mode::kAlwaysKeepAlpha) out |= d & 0xFF000000u;
        return out;
    });
}

}  // namespace

#define QLIB_DEFINE_LAYER_ROWS(Name)                                                                     \
    void BlendRowLayer##Name(uint32_t* dst, const uint32_t* src, int32_t count) {                        \
        LayerRow<Mode##Name, false, false>(dst, src, count, 0);                                          \
    }                                                                                                    \
    void BlendRowLayer##Name##KeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {             \
        LayerRow<Mode##Name, false, true>(dst, src, count, 0);                                           \
    }                                                                                                    \
    void BlendRowLayer##Name##Opacity(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t o) {   \
        LayerRow<Mode##Name, true, false>(dst, src, count, o);                                           \
    }                                                                                                    \
    void BlendRowLayer##Name##OpacityKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count,        \
                                               uint32_t o) {                                             \
        LayerRow<Mode##Name, true, true>(dst, src, count, o);                                            \
    }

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
