// Differential test of the processor-specific blend rows: under each forced
// feature word that installs them, every such kernel (taken from its table slot)
// runs on random rows of every length 0-9 and longer, at both 8-byte alignments
// of destination and source, and must give
//   - exactly the bytes of a scalar model written from the kernel's rules,
//     including which pixels are processed in pairs and which alone, and
//   - the portable kernel's bytes everywhere except where the kernel's rules say
//     they differ (the per-kernel "agree" mask);
// and nothing outside the row may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"
#include "simd_test_util.h"

#if defined(QLIB_PIXEL_SIMD)

using namespace simd_test;

namespace {

using RowFn = std::function<void(uint32_t*, const uint32_t*, int32_t, uint32_t)>;
// Both Wrap overloads give a kernel the same four-argument shape, so the check loops can call any
// slot alike. This one drops the opacity argument; the callers pass 255 for such kernels and the
// value has no effect.
RowFn Wrap(BlendRowFn f) {
    return [f](uint32_t* d, const uint32_t* s, int32_t n, uint32_t) { f(d, s, n); };
}
RowFn Wrap(BlendRowOpacityFn f) {
    return [f](uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) { f(d, s, n, o); };
}

// What the model of one pixel gets to see.
struct Px {
    // d is the destination pixel as it was before the kernel ran. The checks take it from a saved
    // copy, because the kernel has already overwritten the row when the model is evaluated.
    uint32_t d, s, o;
    Role role;
    // It stays 0 for a pixel handled alone, and 0 looks like a transparent partner. A model
    // therefore has to test Paired() before it reads this field, as BothOpaque and BothClear do.
    uint32_t partnerS;  // the other source pixel of the pair (when paired)
    bool Paired() const { return role != Role::kAlone; }
};
using ModelFn = std::function<uint32_t(const Px&)>;

// The groupings are handed to Roles together with the count and the alignment of the destination.
// The models registered with kPixelwise do not look at the role at all, so a model that starts to
// use Paired() needs one of the other groupings.
constexpr Grouping kPixelwise{INT_MAX, 0, false};
constexpr Grouping kPremulLoop{2, 2, true};
constexpr Grouping kAlphaLoop{4, 4, true};
constexpr Grouping kFromStart{0, 1, false};

// One table slot with everything needed to check it. The two raw slot values are kept beside the
// callables because std::function objects cannot be compared with each other, and the check must
// prove that the slot was really replaced.
struct RowCase {
    std::string name;
    void* simdSlotValue;
    void* portableSlotValue;
    RowFn simd, portable;
    bool opacity;
    Grouping grouping;
    // The model must give all four bytes exactly, while agree limits the second comparison to the
    // bytes in which both kernels round alike. An agree mask of 0 switches that second comparison
    // off for the pixel.
    ModelFn model;
    ModelFn agree;  // byte mask of the bytes equal to the portable kernel's
};

constexpr uint32_t kAll = 0xFFFFFFFFu, kColour = 0x00FFFFFFu, kA = 0xFF000000u;
// The second argument is a whole pixel of which byte 3 is taken, not an alpha value from 0 to 255.
// A computed alpha has to be shifted up first, as the AlphaToAlpha model does with a << 24.
uint32_t WithA(uint32_t colour, uint32_t a) { return (colour & kColour) | (a & kA); }

// ---- Models, from the kernels' rules
uint32_t PremulRule(uint32_t d, uint32_t s) {
    // Each byte becomes s + d - floor(d * sA / 256), capped at 255. The division by 256 leaves a
    // trace of the destination under an opaque source: d = 255 and sA = 255 give 255 - 254 = 1,
    // which is added to s. That is why the copy shortcut for opaque pairs gives visibly different
    // bytes and needs its own branch in the models.
    const int sa = static_cast<int>(Alpha(s));
    return PerByte([&](int k) {
        const int dv = static_cast<int>(Byte(d, k));
        return std::min(255, static_cast<int>(Byte(s, k)) + dv - ((dv * sa) >> 8));
    });
}
// The shortcut needs both pixels of a pair to be opaque. An opaque pixel beside a translucent one
// goes through the ordinary rule, so the same source pixel can give different bytes depending on
// its neighbour.
bool BothOpaque(const Px& p) { return p.Paired() && Alpha(p.s) == 255 && Alpha(p.partnerS) == 255; }
bool BothClear(const Px& p) { return p.Paired() && Alpha(p.s) == 0 && Alpha(p.partnerS) == 0; }
// The A byte is mixed with the same weight as the colours. Models of kernels that keep or compute
// A separately put the result through WithA afterwards.
uint32_t LerpAll(uint32_t d, uint32_t s, int w) {
    return PerByte([&](int k) { return Lerp(static_cast<int>(Byte(d, k)), static_cast<int>(Byte(s, k)), w); });
}
uint32_t Bytewise(uint32_t d, uint32_t s, int (*f)(int, int)) {
    return PerByte([&](int k) { return f(static_cast<int>(Byte(d, k)), static_cast<int>(Byte(s, k))); });
}
// The product is rounded down, so weight 255 turns 255 into 254 and it takes weight 256 to keep a
// byte unchanged. The A byte is scaled too, which the premultiplied opacity model relies on when
// it reads the source alpha afterwards.
uint32_t FadeAll(uint32_t s, int w) {
    return PerByte([&](int k) { return (static_cast<int>(Byte(s, k)) * w) >> 8; });
}
// Lowering the opacity moves the source toward 255, the value that changes a product least. With s
// = 0 and o = 128 the result is 255 - 127 = 128, and with o = 0 every byte is 255.
uint32_t TowardWhite(uint32_t s, int o) {
    return PerByte([&](int k) { return 255 - (((255 - static_cast<int>(Byte(s, k))) * o) >> 8); });
}
int AddF(int x, int y) { return std::min(255, x + y); }
int BurnF(int x, int y) { return std::max(0, x + y - 255); }
// White times white is 254 here, since 255 * 255 >> 8 rounds down. ScreenF has the mirrored
// effect: black with black gives 255 - 254 = 1.
int MulF(int x, int y) { return (x * y) >> 8; }
int MinF(int x, int y) { return std::min(x, y); }
int MaxF(int x, int y) { return std::max(x, y); }
int ScreenF(int x, int y) { return 255 - (((255 - x) * (255 - y)) >> 8); }

// ---- Layer modes: r per channel (k = 3 is A), the frame, and the premul ops.
int LayerR(int op, int s, int d, int k, int a) {
    // Gives the full-strength result that LayerModel then approaches by the weight. It may lie
    // above 255: screen of 255 and 255 is 510 - 254 = 256, and overlay of the same bytes is 1020 -
    // 508 - 255 = 257. The clamp therefore belongs after the weighting and not here.
    switch (op) {
        case 16: return s;
        case 17: return std::min(255, s + d);
        case 18: return std::max(0, s + d - 255);
        case 19: return (s * d) >> 8;
        case 20: return s + d - ((s * d) >> 8);
        case 21:
        case 22: {
            const int m = (s * d) >> 7;
            // Overlay and hard light share the formula and differ in the byte that picks the
            // branch, the destination for 21 and the source for 22. With s = 200 and d = 100
            // overlay takes the first branch and gives 156, while hard light gives 600 - 156 - 255
            // = 189.
            return ((op == 21 ? d : s) < 128) ? m : 2 * (s + d) - m - 255;
        }
        // The table modes apply to the colour bytes. For A the target is the source alpha itself,
        // so A moves toward it by the same weight.
        case 23: return k == 3 ? a : LayerSoftLightTable[s * 256 + d];
        case 24: return k == 3 ? a : LayerColorDodgeTable[s * 256 + d];
        case 26: return k == 3 ? a : LayerColorBurnTable[s * 256 + d];
        case 27: return std::max(s, d);
        case 28: return std::min(s, d);
        case 29: return std::abs(s - d);
        case 31: return s + d - ((s * d) >> 7);
    }
    // Modes 25 and 30 do not come this far, because LayerModel handles them before it calls this
    // function.
    return 0;
}
uint32_t LayerModel(int op, bool opacity, bool keep, const Px& p) {
    const int a = static_cast<int>(Alpha(p.s));
    // Halving alpha gives a 7-bit weight of at most 127, matched by the shift by 7 below. An
    // opaque source thus stops short of its target: 255 over 0 in normal mode gives 255 * 127 >> 7
    // = 253. With opacity the halving comes first, so the low bit of alpha is lost before the
    // product.
    const int w = opacity ? (((a >> 1) * static_cast<int>(p.o)) >> 8) : a >> 1;
    return PerByte([&](int k) {
        const int s = static_cast<int>(Byte(p.s, k)), d = static_cast<int>(Byte(p.d, k));
        // A weight of 0 is how the KeepAlpha variants hold the A byte: the mix below then adds 0
        // to d, and mode 30 takes the difference from 0.
        const int wc = (keep && k == 3) ? 0 : w;
        // These two modes scale the source by the weight first and then blend it at full strength,
        // instead of mixing the blended result with the destination. In mode 25 the A byte becomes
        // the scaled source alpha, with no share of the old A unless it is kept.
        if (op == 25 || op == 30) {
            const int s2 = (s * wc) >> 7;
            if (op == 30) return std::abs(d - s2);
            if (k == 3) return keep ? d : s2;
            return static_cast<int>(LayerColorDodgeTable[s2 * 256 + d]);
        }
        const int r = LayerR(op, s, d, k, a);
        // The shift of a negative difference rounds down, away from the destination: d = 100, r =
        // 0 and weight 1 give 100 - 1 = 99.
        return Clamp255(d + (((r - d) * wc) >> 7));
    });
}
// The portable weight of the same pixel.
int PortableWeight(bool opacity, const Px& p) {
    const int a = static_cast<int>(Alpha(p.s));
    return opacity ? (a * static_cast<int>(p.o)) >> 8 : a;
}
int LayerWeight(bool opacity, const Px& p) {
    // This has to stay the same formula as the weight in LayerModel, since the agree mask compares
    // twice this value with the portable weight. Alpha 200 at opacity 128 gives 50 here and 100
    // there, so the colours must match; alpha 255 without opacity gives 127 against 255, so they
    // need not.
    const int a = static_cast<int>(Alpha(p.s));
    return opacity ? (((a >> 1) * static_cast<int>(p.o)) >> 8) : a >> 1;
}

std::vector<RowCase> Cases(const PixelKernelTable& t, const PixelKernelTable& c) {
    std::vector<RowCase> v;
    // The slot is a member pointer applied to both tables, so the tested kernel and its portable
    // partner cannot come from different entries.
    auto add = [&](const char* name, auto slot, bool opacity, Grouping g, ModelFn model, ModelFn agree) {
        v.push_back(RowCase{name, reinterpret_cast<void*>(t.*slot), reinterpret_cast<void*>(c.*slot), Wrap(t.*slot),
                            Wrap(c.*slot), opacity, g, std::move(model), std::move(agree)});
    };
    using T = PixelKernelTable;

    // Premultiplied source. Portable colour: s + floor(d * (255 - sA) / 256), so
    // only PremulToPremul's A byte (and KeepAlpha's kept A) agree.
    auto premul = [](const Px& p) { return BothOpaque(p) ? p.s : PremulRule(p.d, p.s); };
    add("Premul", &T::BlendRowPremul, false, kPremulLoop, premul, [](const Px&) { return 0u; });
    add("PremulToPremul", &T::BlendRowPremulToPremul, false, kPremulLoop, premul,
        [](const Px& p) { return BothOpaque(p) ? 0u : kA; });
    add(
        "PremulKeepAlpha", &T::BlendRowPremulKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(PremulRule(p.d, p.s), p.d); }, [](const Px&) { return kA; });
    add(
        "PremulOpacity", &T::BlendRowPremulOpacity, true, kPixelwise,
        [](const Px& p) {
            // Opacities from 128 up are raised by one, so that 255 would become 256 and leave the
            // source unscaled. Opacity 127 stays 127, 128 becomes 129 and 254 becomes 255.
            const int w = static_cast<int>(p.o + (p.o >> 7));
            return PremulRule(p.d, FadeAll(p.s, w));
        },
        [](const Px&) { return 0u; });

    // Straight alpha, copy.
    add(
        "Alpha", &T::BlendRowAlpha, false, kAlphaLoop,
        [](const Px& p) {
            // A single opaque pixel is copied as well, unlike in the premultiplied models. In a
            // pair where one pixel is opaque, that pixel is mixed with weight 255 and does not
            // fully reach the source.
            if (BothOpaque(p) || (!p.Paired() && Alpha(p.s) == 255)) return p.s;
            return LerpAll(p.d, p.s, static_cast<int>(Alpha(p.s)));
        },
        [](const Px& p) { return (BothOpaque(p) || (!p.Paired() && Alpha(p.s) == 255)) ? 0u : kColour; });
    auto alphaOpacityW = [](const Px& p) {
        // A pixel handled alone gets its weight from the product of the whole 32-bit pixel and the
        // opacity, so the colour bytes can carry into it. Source 0x01FFFFFF at opacity 200 gives
        // weight 1, while its alpha alone gives 200 >> 8 = 0. The product needs 64 bits, and the
        // agree mask drops the colours where the two weights differ.
        return p.Paired() ? static_cast<int>((Alpha(p.s) * p.o) >> 8)
                          : static_cast<int>((static_cast<uint64_t>(p.s) * p.o) >> 32);
    };
    add(
        "AlphaOpacity", &T::BlendRowAlphaOpacity, true, kPremulLoop,
        [alphaOpacityW](const Px& p) { return LerpAll(p.d, p.s, alphaOpacityW(p)); },
        [alphaOpacityW](const Px& p) {
            return alphaOpacityW(p) == static_cast<int>((Alpha(p.s) * p.o) >> 8) ? kColour : 0u;
        });
    add(
        "AlphaKeepAlpha", &T::BlendRowAlphaKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(LerpAll(p.d, p.s, static_cast<int>(Alpha(p.s))), p.d); },
        [](const Px&) { return kAll; });
    add(
        "AlphaToAlpha", &T::BlendRowAlphaToAlpha, false, kFromStart,
        [](const Px& p) {
            if (BothOpaque(p)) return p.s;
            if (BothClear(p)) return p.d;
            const uint32_t sa = Alpha(p.s), da = Alpha(p.d), i = (sa << 8) | da;
            // Pairs compute the resulting A by formula and single pixels read it from the table.
            // The formula gives 1 for a transparent source over a transparent destination, because
            // 255 * 255 >> 8 is 254; this shows when the partner is not transparent too. Hence
            // paired pixels are compared with the portable kernel in colour alone.
            const uint32_t a = p.Paired() ? 255u - (((255u - sa) * (255u - da)) >> 8) : OverAlphaTable[i];
            return WithA(LerpAll(p.d, p.s, OverWeightTable[i]), a << 24);
        },
        [](const Px& p) { return (BothOpaque(p) || BothClear(p)) ? 0u
                                 : p.Paired()                    ? kColour
                                                                 : kAll; });
    add(
        "CopyOpacity", &T::BlendRowCopyOpacity, true, kPixelwise,
        [](const Px& p) { return LerpAll(p.d, p.s, static_cast<int>(p.o)); }, [](const Px&) { return kColour; });

    // Additive and byte-wise.
    add(
        "Add", &T::BlendRowAdd, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, AddF); },
        [](const Px&) { return kAll; });
    add(
        "AddKeepAlpha", &T::BlendRowAddKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, AddF), p.d); }, [](const Px&) { return kAll; });
    // The destination's A is kept here although one of the two slots lacks KeepAlpha in its name,
    // so a single model serves both.
    auto addOpacity = [](const Px& p) { return WithA(Bytewise(p.d, FadeAll(p.s, static_cast<int>(p.o)), AddF), p.d); };
    add("AddOpacity", &T::BlendRowAddOpacity, true, kPixelwise, addOpacity, [](const Px&) { return kAll; });
    add("AddOpacityKeepAlpha", &T::BlendRowAddOpacityKeepAlpha, true, kPixelwise, addOpacity,
        [](const Px&) { return kAll; });
    add(
        "LinearBurn", &T::BlendRowLinearBurn, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, BurnF); },
        [](const Px&) { return kAll; });
    add(
        "LinearBurnKeepAlpha", &T::BlendRowLinearBurnKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, BurnF), p.d); }, [](const Px&) { return kAll; });
    auto burnOpacity = [](const Px& p) {
        return WithA(PerByte([&](int k) {
                         return std::max(0,
                                         static_cast<int>(Byte(p.d, k)) -
                                             (((255 - static_cast<int>(Byte(p.s, k))) * static_cast<int>(p.o)) >> 8));
                     }),
                     p.d);
    };
    add("LinearBurnOpacity", &T::BlendRowLinearBurnOpacity, true, kPixelwise, burnOpacity,
        [](const Px&) { return kAll; });
    add("LinearBurnOpacityKeepAlpha", &T::BlendRowLinearBurnOpacityKeepAlpha, true, kPixelwise, burnOpacity,
        [](const Px&) { return kAll; });
    add(
        "Multiply", &T::BlendRowMultiply, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, MulF); },
        [](const Px&) { return kColour; });
    add(
        "MultiplyKeepAlpha", &T::BlendRowMultiplyKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, MulF), p.d); }, [](const Px&) { return kAll; });
    add(
        "MultiplyOpacity", &T::BlendRowMultiplyOpacity, true, kPixelwise,
        [](const Px& p) { return Bytewise(p.d, TowardWhite(p.s, static_cast<int>(p.o)), MulF); },
        [](const Px&) { return kColour; });
    add(
        "MultiplyOpacityKeepAlpha", &T::BlendRowMultiplyOpacityKeepAlpha, true, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, TowardWhite(p.s, static_cast<int>(p.o)), MulF), p.d); },
        [](const Px&) { return kAll; });
    add(
        "Darken", &T::BlendRowDarken, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, MinF); },
        [](const Px&) { return kAll; });
    add(
        "DarkenKeepAlpha", &T::BlendRowDarkenKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, MinF), p.d); }, [](const Px&) { return kAll; });
    add(
        "Lighten", &T::BlendRowLighten, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, MaxF); },
        [](const Px&) { return kAll; });
    add(
        "LightenKeepAlpha", &T::BlendRowLightenKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, MaxF), p.d); }, [](const Px&) { return kAll; });
    add(
        "Screen", &T::BlendRowScreen, false, kPixelwise, [](const Px& p) { return Bytewise(p.d, p.s, ScreenF); },
        [](const Px&) { return kColour; });
    add(
        "ScreenKeepAlpha", &T::BlendRowScreenKeepAlpha, false, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, p.s, ScreenF), p.d); }, [](const Px&) { return kAll; });
    add(
        "ScreenOpacity", &T::BlendRowScreenOpacity, true, kPixelwise,
        [](const Px& p) { return Bytewise(p.d, FadeAll(p.s, static_cast<int>(p.o)), ScreenF); },
        [](const Px&) { return kColour; });
    add(
        "ScreenOpacityKeepAlpha", &T::BlendRowScreenOpacityKeepAlpha, true, kPixelwise,
        [](const Px& p) { return WithA(Bytewise(p.d, FadeAll(p.s, static_cast<int>(p.o)), ScreenF), p.d); },
        [](const Px&) { return kAll; });

    // Layer modes: the frame's model; B, G, R agree with the portable kernel
    // wherever twice the 7-bit weight equals the portable weight (not for overlay
    // and hard light, whose r differs); KeepAlpha variants keep A in both.
    auto layer = [&](const char* mode, int op, BlendRowFn T::*plain, BlendRowFn T::*keep, BlendRowOpacityFn T::*opac,
                     BlendRowOpacityFn T::*opacKeep) {
        // Bit 0 of the variant selects KeepAlpha and values 2 and 3 select the opacity form, so
        // the four slots of a mode are registered in a fixed order. The slot types differ between
        // the plain and the opacity form, which is why this builds RowCase directly instead of
        // calling add.
        for (int variant = 0; variant < 4; ++variant) {
            const bool opacity = variant >= 2, keepA = (variant & 1) != 0;
            const std::string name =
                std::string("Layer") + mode + (opacity ? "Opacity" : "") + (keepA ? "KeepAlpha" : "");
            ModelFn model = [op, opacity, keepA](const Px& p) { return LayerModel(op, opacity, keepA, p); };
            ModelFn agree = [op, opacity, keepA](const Px& p) {
                uint32_t m = keepA ? kA : 0u;
                if (op != 21 && op != 22 && 2 * LayerWeight(opacity, p) == PortableWeight(opacity, p)) m |= kColour;
                return m;
            };
            v.push_back(RowCase{name,
                                opacity ? reinterpret_cast<void*>(t.*(keepA ? opacKeep : opac))
                                        : reinterpret_cast<void*>(t.*(keepA ? keep : plain)),
                                opacity ? reinterpret_cast<void*>(c.*(keepA ? opacKeep : opac))
                                        : reinterpret_cast<void*>(c.*(keepA ? keep : plain)),
                                opacity ? Wrap(t.*(keepA ? opacKeep : opac)) : Wrap(t.*(keepA ? keep : plain)),
                                opacity ? Wrap(c.*(keepA ? opacKeep : opac)) : Wrap(c.*(keepA ? keep : plain)), opacity,
                                kPixelwise, model, agree});
        }
    };
// The mode name is pasted into four slot names and the case name, while the number selects the
// formula in LayerR or LayerModel. The two must be kept matched by hand.
#define QLIB_LAYER_CASE(Mode, op)                                                                                   \
    layer(#Mode, op, &T::BlendRowLayer##Mode, &T::BlendRowLayer##Mode##KeepAlpha, &T::BlendRowLayer##Mode##Opacity, \
          &T::BlendRowLayer##Mode##OpacityKeepAlpha);
    QLIB_LAYER_CASE(Normal, 16)
    QLIB_LAYER_CASE(Add, 17)
    QLIB_LAYER_CASE(LinearBurn, 18)
    QLIB_LAYER_CASE(Multiply, 19)
    QLIB_LAYER_CASE(Screen, 20)
    QLIB_LAYER_CASE(Overlay, 21)
    QLIB_LAYER_CASE(HardLight, 22)
    QLIB_LAYER_CASE(SoftLight, 23)
    QLIB_LAYER_CASE(ColorDodge, 24)
    QLIB_LAYER_CASE(ColorDodgePremul, 25)
    QLIB_LAYER_CASE(ColorBurn, 26)
    QLIB_LAYER_CASE(Lighten, 27)
    QLIB_LAYER_CASE(Darken, 28)
    QLIB_LAYER_CASE(Difference, 29)
    QLIB_LAYER_CASE(DifferencePremul, 30)
    QLIB_LAYER_CASE(Exclusion, 31)
#undef QLIB_LAYER_CASE
    return v;
}

// Runs the processor-specific kernels installed under `word` against the model
// and the portable kernels.
void CheckRowsUnder(uint32_t word) {
    // The word is forced before the restart and the table is read after it. Cases copies function
    // pointers out of the table, so a list built earlier would still hold the kernels of the
    // previous word.
    SetForcedCpuFeatures(word);
    RestartPixelKernels();
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    const std::vector<RowCase> cases = Cases(GetPixelKernelTable(), portable);
    // There are 29 single cases and 16 layer modes with four variants each. The count has to be
    // raised when a case is added, and it catches one that is dropped by mistake.
    EXPECT_EQ(cases.size(), 29u + 64u);

    std::mt19937 rng(0x5EED0000u ^ word);
    // The count -3 goes to the kernels as it is, while the buffers are sized for 0 pixels. Every
    // word of the buffer then counts as outside the row and must be unchanged.
    const int counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 33, -3};
    // The values 127, 128 and 129 lie around the step where o + (o >> 7) begins to add one, and 1
    // and 254 are the ends of the tested range.
    const uint32_t opacities[] = {1, 64, 127, 128, 129, 200, 254};
    constexpr int kGuardPx = 3;
    constexpr uint32_t kGuard = 0xA5C3E1F7u;
    for (const RowCase& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_NE(k.simdSlotValue, k.portableSlotValue) << "no processor-specific kernel installed";
        for (int count : counts) {
            for (int dOff = 0; dOff < 2; ++dOff) {
                for (int sOff = 0; sOff < 2; ++sOff) {
                    for (int trial = 0; trial < 6; ++trial) {
                        const uint32_t o = k.opacity ? opacities[rng() % std::size(opacities)] : 255u;
                        const int n = count > 0 ? count : 0;
                        // 16-byte aligned storage; offsets of one pixel make the row start
                        // 4 bytes past a multiple of 8.
                        std::vector<uint32_t> dstBuf(static_cast<size_t>(n + 2 * kGuardPx + 2), kGuard);
                        std::vector<uint32_t> srcBuf(static_cast<size_t>(n + 2), 0);
                        // The start index is 4 + dOff, because kGuardPx is odd and one more word
                        // is added to make the base even. That leaves four or five guard words
                        // before the row and four or three after it.
                        uint32_t* dst = dstBuf.data() + kGuardPx + dOff + (kGuardPx % 2);
                        const uint32_t* src = srcBuf.data() + sOff;
                        for (int i = 0; i < n; ++i) {
                            dst[i] = RandomPixel(rng);
                            srcBuf[static_cast<size_t>(i + sOff)] = RandomPixel(rng);
                        }
                        const std::vector<uint32_t> before = dstBuf;
                        std::vector<uint32_t> portableBuf = dstBuf;
                        uint32_t* pdst = portableBuf.data() + (dst - dstBuf.data());
                        k.simd(dst, src, count, o);
                        k.portable(pdst, src, count, o);
                        // The alignment is read from the real address and not derived from dOff,
                        // since the roles must follow what the kernel itself sees.
                        const bool misaligned = (reinterpret_cast<uintptr_t>(dst) & 7u) != 0;
                        const std::vector<Role> roles = Roles(count, misaligned, k.grouping);
                        const uint32_t* d0 = before.data() + (dst - dstBuf.data());
                        for (size_t j = 0; j < dstBuf.size(); ++j) {
                            const ptrdiff_t i = static_cast<ptrdiff_t>(j) - (dst - dstBuf.data());
                            if (i < 0 || i >= n) {
                                ASSERT_EQ(dstBuf[j], before[j]) << "write outside the row, count " << count;
                                continue;
                            }
                            Px p{d0[i], src[i], o, roles[static_cast<size_t>(i)], 0};
                            if (p.role == Role::kPairFirst) p.partnerS = src[i + 1];
                            if (p.role == Role::kPairSecond) p.partnerS = src[i - 1];
                            const uint32_t want = k.model(p);
                            ASSERT_EQ(dst[i], want)
                                << std::hex << "pixel " << std::dec << i << " of " << count << std::hex << " d " << p.d
                                << " s " << p.s << " o " << o << " role " << static_cast<int>(p.role) << " misaligned "
                                << misaligned;
                            const uint32_t agree = k.agree(p);
                            ASSERT_EQ(dst[i] & agree, pdst[i] & agree)
                                << std::hex << "differs from the portable kernel: d " << p.d << " s " << p.s << " o "
                                << o << " role " << static_cast<int>(p.role);
                        }
                    }
                }
            }
        }
    }
}

// BlendRect hands the kernels the same row as destination and source when a
// picture is blended onto itself in place.
void CheckInPlaceUnder(uint32_t word) {
    SetForcedCpuFeatures(word);
    RestartPixelKernels();
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    std::mt19937 rng(0x1AC3u ^ word);
    for (const RowCase& k : Cases(GetPixelKernelTable(), portable)) {
        SCOPED_TRACE(k.name);
        for (int count : {1, 5, 9, 18}) {
            for (int off = 0; off < 2; ++off) {
                std::vector<uint32_t> buf(static_cast<size_t>(count + 1));
                for (auto& p : buf) p = RandomPixel(rng);
                uint32_t* row = buf.data() + off;
                // The kernel overwrites its own source here, so both the pixel and its partner
                // must come from this copy. A kernel that read a partner after writing it would
                // fail the comparison.
                const std::vector<uint32_t> before(row, row + count);
                const uint32_t o = k.opacity ? 1 + rng() % 254 : 255u;
                k.simd(row, row, count, o);
                const std::vector<Role> roles = Roles(count, (reinterpret_cast<uintptr_t>(row) & 7u) != 0, k.grouping);
                for (int i = 0; i < count; ++i) {
                    Px p{before[i], before[i], o, roles[static_cast<size_t>(i)], 0};
                    if (p.role == Role::kPairFirst) p.partnerS = before[i + 1];
                    if (p.role == Role::kPairSecond) p.partnerS = before[i - 1];
                    ASSERT_EQ(row[i], k.model(p)) << i << " of " << count;
                }
            }
        }
    }
}

class SimdBlendDiff : public ::testing::Test {
protected:
    // The forced word is cleared first and the table rebuilt after that, so tests that run later
    // in the same process do not inherit the kernels chosen here.
    void TearDown() override {
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
};

TEST_F(SimdBlendDiff, MmxKernelsMatchTheirRulesAndThePortableKernels) { CheckRowsUnder(CPUF_FPU | CPUF_MMX); }

TEST_F(SimdBlendDiff, MmxExtKernelsMatchTheirRulesAndThePortableKernels) {
    CheckRowsUnder(CPUF_FPU | CPUF_MMX | CPUF_MMXEXT);
}

TEST_F(SimdBlendDiff, FullWordKernelsMatchTheirRulesAndThePortableKernels) {
    CheckRowsUnder(CPUF_FPU | CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV | CPUF_SSE2 | CPUF_TSC);
}

TEST_F(SimdBlendDiff, KernelsRunInPlace) {
    CheckInPlaceUnder(CPUF_MMX);
    CheckInPlaceUnder(CPUF_MMX | CPUF_MMXEXT);
}

// The layer kernels whose r equals the portable r end up never further from d
// than the portable kernel, by at most one level (two with opacity).
TEST_F(SimdBlendDiff, LayerResultsLieBetweenDestinationAndPortableResult) {
    SetForcedCpuFeatures(CPUF_MMX);
    RestartPixelKernels();
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    std::mt19937 rng(77);
    for (const RowCase& k : Cases(GetPixelKernelTable(), portable)) {
        if (k.name.rfind("Layer", 0) != 0) continue;
        if (k.name.find("Overlay") != std::string::npos || k.name.find("HardLight") != std::string::npos ||
            k.name.find("Premul") != std::string::npos)
            continue;
        SCOPED_TRACE(k.name);
        std::vector<uint32_t> d(512), s(512);
        for (size_t i = 0; i < d.size(); ++i) {
            d[i] = rng();
            s[i] = rng();
        }
        std::vector<uint32_t> m = d, p = d;
        const uint32_t o = k.opacity ? 1 + rng() % 254 : 255;
        k.simd(m.data(), s.data(), 512, o);
        k.portable(p.data(), s.data(), 512, o);
        // Without opacity twice the 7-bit weight is at most 1 below the portable weight, which
        // moves a byte by less than one level before rounding. With opacity the gap can be 2:
        // alpha 3 at opacity 254 gives 2 * 0 against a portable weight of 2.
        const int slack = k.opacity ? 2 : 1;
        for (size_t i = 0; i < d.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                const int dv = static_cast<int>(Byte(d[i], c)), mv = static_cast<int>(Byte(m[i], c)),
                          pv = static_cast<int>(Byte(p[i], c));
                // The direction of the change decides which side is the limit. The result must
                // stay between the old byte and the portable one, so overshooting fails even when
                // it is within the slack.
                if (pv >= dv) {
                    EXPECT_TRUE(mv >= dv && mv <= pv && pv - mv <= slack) << dv << " " << mv << " " << pv;
                } else {
                    EXPECT_TRUE(mv <= dv && mv >= pv && mv - pv <= slack) << dv << " " << mv << " " << pv;
                }
            }
        }
    }
}

}  // namespace

#endif  // QLIB_PIXEL_SIMD
