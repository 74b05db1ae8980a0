// Processor-specific kernels outside the (dst, src) blend rows: the three-row lerp,
// the per-channel lookup, the mask-weighted lerps and their ramp builder; and
// which kernel every blend-family slot holds under each feature word.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/convert_rows.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"
#include "pixel/mask_rows.h"
#include "simd_test_util.h"

#if defined(QLIB_PIXEL_SIMD)
#include "pixel/simd/simd_kernels.h"

using namespace simd_test;

namespace {

// Runs the MMX row kernels on random and hand-picked pixels and compares them with per-byte
// models, portable kernels or fixed results. Loops over kCounts put marker pixels around the
// output, so a write outside the requested count shows as a changed guard. SimdRows runs the
// kernel set-up before each test, while SimdSlots forces a feature word, restarts the kernels and
// restores both afterwards. The slot test walks a list of table offsets and checks the global
// table and a directly installed copy against the kernels expected for that word.
class SimdRows : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

// The counts -2 and 0 must leave the output untouched: the tests turn them into n = 0 for buffer
// sizes but pass the raw count to the kernel. The odd and even lengths cover rows with and without
// a leftover pixel after the two-pixel steps.
const int kCounts[] = {-2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 32};

// ---- LerpRow (slot CrossFadeRowColor): all four bytes L(first, second, t); the
// portable kernel gives the same colour bytes and A 0.
TEST_F(SimdRows, LerpRowLerpsAllFourBytes) {
    std::mt19937 rng(11);
    for (auto* fn : {LerpRowMmx, LerpRowMmxExt}) {
        for (int count : kCounts) {
            // Moves the output and the first source by one pixel while b stays put, so the rows
            // are also tried with different relative alignment. The two spare entries in a and the
            // four in out leave room for this shift.
            for (int off = 0; off < 2; ++off) {
                const int n = count > 0 ? count : 0;
                std::vector<uint32_t> a(n + 2), b(n + 2), out(n + 4, 0x5A5A5A5Au), port(n + 4, 0x5A5A5A5Au);
                for (auto& x : a) x = RandomPixel(rng);
                for (auto& x : b) x = RandomPixel(rng);
                // The range is 0..256 inclusive, so the weight one past 255 is tried too.
                const int t = static_cast<int>(rng() % 257);
                fn(out.data() + 1 + off, a.data() + off, b.data(), count, t);
                CrossFadeRowColor(port.data() + 1 + off, a.data() + off, b.data(), count, t);
                for (int i = 0; i < n + 4; ++i) {
                    // Turns a buffer index into a pixel index. With off = 1, out[2] is pixel 0,
                    // made from a[1] and b[0]; any j outside 0..n-1 is a guard that must keep its
                    // marker.
                    const int j = i - 1 - off;
                    if (j < 0 || j >= n) {
                        ASSERT_EQ(out[i], 0x5A5A5A5Au);
                        continue;
                    }
                    const uint32_t f = a[j + off], s = b[j];
                    ASSERT_EQ(out[i], PerByte([&](int k) {
                                  return Lerp(static_cast<int>(Byte(f, k)), static_cast<int>(Byte(s, k)), t);
                              }));
                    ASSERT_EQ(out[i] & 0x00FFFFFFu, port[i] & 0x00FFFFFFu);
                }
            }
        }
    }
    // t = 0 copies the first row; t = 255 stops one short of the second.
    uint32_t first = 0x00000000u, second = 0xFFFFFFFFu, out = 0;
    LerpRowMmx(&out, &first, &second, 1, 0);
    EXPECT_EQ(out, 0u);
    LerpRowMmx(&out, &first, &second, 1, 255);
    EXPECT_EQ(out, 0xFEFEFEFEu);
}

// ---- Per-channel lookup: the three rules, and the portable kernel's bytes for
// valid premultiplied pixels.
uint32_t ChannelLookupModel(uint32_t p, const uint8_t* t) {
    // Expected result for one pixel. The table is three 256-byte planes, one for each colour byte,
    // with plane k starting at 256 * k; alpha has no plane and passes through.
    const uint32_t a = Alpha(p);
    // An opaque pixel indexes the planes with its colour bytes directly, with no division by alpha
    // and no scaling back.
    if (a == 255) return PerByte([&](int k) { return k == 3 ? 255u : t[256 * k + Byte(p, k)]; });
    if (p == 0) return 0;
    // Partly transparent pixels are divided by alpha, looked up, then multiplied by alpha again.
    // With alpha 0 the lookup term is multiplied by 0 and the excess is the whole byte, so stray
    // colour under alpha 0 comes back unchanged.
    return PerByte([&](int k) -> uint32_t {
        if (k == 3) return a;
        const uint32_t c = Byte(p, k);
        // A byte above its alpha has no valid unpremultiplied value, so it reads entry 255; the
        // part above alpha is added back after scaling.
        const uint32_t u = c > a ? 255u : std::min<uint32_t>(255u, (c * ReciprocalTable16[a]) >> 8);
        const uint32_t excess = c > a ? c - a : 0u;
        // The a >> 7 term adds 1 from alpha 128 up, to make up for dividing by 256 instead of 255.
        // For alpha 128 and table value 255 this gives 255 * 129 >> 8 = 128; without the extra 1
        // it would be 127.
        return std::min<uint32_t>(255u, ((t[256 * k + u] * (a + (a >> 7))) >> 8) + excess);
    });
}

TEST_F(SimdRows, ChannelLookupFollowsItsRules) {
    std::mt19937 rng(12);
    std::vector<uint8_t> tables(768);
    for (auto& x : tables) x = static_cast<uint8_t>(rng());
    for (int count : kCounts) {
        const int n = count > 0 ? count : 0;
        std::vector<uint32_t> row(n + 2, 0x77777777u), valid(n);
        for (int i = 0; i < n; ++i) row[i + 1] = RandomPixel(rng);
        // The kernel overwrites its row in place, so the model needs this copy of the inputs.
        const std::vector<uint32_t> before = row;
        ChannelLookupRowMmx(row.data() + 1, count, tables.data());
        EXPECT_EQ(row[0], 0x77777777u);
        EXPECT_EQ(row[n + 1], 0x77777777u);
        for (int i = 0; i < n; ++i) ASSERT_EQ(row[i + 1], ChannelLookupModel(before[i + 1], tables.data()));
    }
    // Premultiplied pixels (colour at most alpha): the portable kernel agrees.
    std::vector<uint32_t> a(4096), b;
    // Each colour byte is drawn from 0..al, which keeps it at or below alpha; alpha 0 gives the
    // all-zero pixel.
    for (auto& p : a) {
        const uint32_t al = rng() % 256;
        p = al << 24;
        for (int k = 0; k < 3; ++k) p |= (al ? rng() % (al + 1) : 0u) << (8 * k);
    }
    b = a;
    ChannelLookupRowMmx(a.data(), static_cast<int32_t>(a.size()), tables.data());
    ToneRowPremul(b.data(), static_cast<int>(b.size()), tables.data());
    EXPECT_EQ(a, b);
}

TEST_F(SimdRows, ChannelLookupWorkedValues) {
    std::vector<uint8_t> identity(768);
    // The index wraps every 256 entries, so each of the three planes maps a value to itself.
    for (int i = 0; i < 768; ++i) identity[i] = static_cast<uint8_t>(i & 255);
    uint32_t row[3] = {0xFF102030u, 0u, 0x80808080u};
    ChannelLookupRowMmx(row, 3, identity.data());
    EXPECT_EQ(row[0], 0xFF102030u);
    EXPECT_EQ(row[1], 0u);
    // Byte 128 at alpha 128 reads entry 255, and 255 * 129 >> 8 brings it back to 128.
    EXPECT_EQ(row[2], 0x80808080u);
    // A colour byte above its alpha reads entry 255 and keeps the excess.
    uint32_t over = (100u << 24) | 150u;
    ChannelLookupRowMmx(&over, 1, identity.data());
    // Alpha 100 with colour 150: entry 255 scales to 255 * 100 >> 8 = 99, and the excess of 50
    // makes 149.
    EXPECT_EQ(over & 0xFF, 149u);
    // A colour byte equal to its alpha reads entry 255 for alpha 2..254.
    std::vector<uint8_t> only255(768, 0);
    // All other entries are 0, so reading a neighbour such as 254 would give 0 instead of the
    // scaled value. Alpha 1 could not show the difference, because 255 * 1 >> 8 is 0 as well.
    only255[255] = 255;
    for (uint32_t al = 2; al <= 254; ++al) {
        uint32_t p = (al << 24) | al;
        ChannelLookupRowMmx(&p, 1, only255.data());
        EXPECT_EQ(p & 0xFF, (255u * (al + (al >> 7))) >> 8) << al;
    }
}

// ---- Mask-weighted lerp
int16_t W16(const std::vector<uint16_t>& w, int m) { return static_cast<int16_t>(w[static_cast<size_t>(m)]); }
// Expected lerp from g (t = 0) towards f. The weight is a signed 16-bit value in 0..32767: the
// product keeps its high 16 bits and is then doubled, so the full scale is 32768 and the step from
// g is always even.
uint32_t MaskLerpModel(uint32_t f, uint32_t g, int t) {
    return PerByte([&](int k) {
        const int fv = static_cast<int>(Byte(f, k)), gv = static_cast<int>(Byte(g, k));
        // The shift rounds down, also for negative differences. For 0 over 255 at t = 32767 the
        // high half is -128, doubled to -256, and 255 - 256 = -1 needs the clamp to become 0.
        return Clamp255(gv + 2 * (((fv - gv) * t) >> 16));
    });
}

TEST_F(SimdRows, MaskLerpRowsFollowTheirPairRules) {
    std::mt19937 rng(13);
    std::vector<uint16_t> weights(256);
    // About a third of the weights sit at the ends, 0 or 32767. None goes above 32767, which would
    // turn negative when read as a signed 16-bit value.
    for (auto& w : weights) w = static_cast<uint16_t>(rng() % 3 == 0 ? (rng() % 2 ? 32767 : 0) : rng() % 32768);
    // The kernels take the weight table as 32-bit words, so the 256 weights fill 128 of them, two
    // to a word.
    const auto* wp = reinterpret_cast<const uint32_t*>(weights.data());
    for (int cut = 0; cut < 2; ++cut) {
        for (bool ext : {false, true}) {
            for (int count : kCounts) {
                const int n = count > 0 ? count : 0;
                std::vector<uint32_t> f(n), g(n), out(n + 2, 0x13572468u);
                std::vector<uint8_t> mask(n);
                for (int i = 0; i < n; ++i) {
                    f[i] = RandomPixel(rng);
                    g[i] = RandomPixel(rng);
                    // One mask byte in four is 250 or 2, so pairs that lie wholly above or below
                    // the cut-offs turn up often. 250 is at or above every upper drawn below,
                    // which is at most 199.
                    mask[i] = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 2 ? 250 : 2) : rng());
                }
                // The ranges overlap, so lower may be greater than upper, for example 110 against
                // 105. The order of the tests in the pair rule matters in that case.
                const int upper = 100 + static_cast<int>(rng() % 100), lower = static_cast<int>(rng() % 120);
                if (cut)
                    (ext ? MaskLerpRowCutoffMmxExt : MaskLerpRowCutoffMmx)(out.data() + 1, f.data(), g.data(),
                                                                           mask.data(), wp, count, upper, lower);
                else
                    (ext ? MaskLerpRowMmxExt : MaskLerpRowMmx)(out.data() + 1, f.data(), g.data(), mask.data(), wp,
                                                               count);
                EXPECT_EQ(out[0], 0x13572468u);
                EXPECT_EQ(out[n + 1], 0x13572468u);
                for (int i = 0; i < n; ++i) {
                    uint32_t want = MaskLerpModel(f[i], g[i], W16(weights, mask[i]));
                    // Cut-offs are decided for two pixels together: i = 2 and i = 3 both give p =
                    // 2. The last pixel of an odd row has no partner and is always lerped,
                    // whatever its mask.
                    const int p = i & ~1;  // pair start
                    if (cut && p + 1 < n) {
                        const int m1 = mask[p], m2 = mask[p + 1];
                        // Both masks at or above upper copy f exactly, which the lerp cannot do:
                        // its largest weight turns 255 over 0 into 254.
                        if (m2 >= upper && m1 >= upper) want = f[i];
                        // The second mask is checked against upper as well, so with lower above
                        // upper a value between them does not select g. The first mask is compared
                        // with lower alone.
                        if (m2 < upper && m2 < lower && m1 < lower) want = g[i];
                    }
                    ASSERT_EQ(out[i + 1], want) << i << " of " << count;
                }
            }
        }
    }
}

TEST_F(SimdRows, MaskLerpWorkedValues) {
    std::vector<uint16_t> w(256, 0);
    w[1] = 16384;
    w[2] = 32767;
    const auto* wp = reinterpret_cast<const uint32_t*>(w.data());
    const uint32_t f[] = {0xFFFFFFFFu, 0xFF01FF00u}, g[] = {0x00000000u, 0x00000000u};
    // One pixel with four different cases, from the top byte down: 0 over 255, 255 over 0, 1 over
    // 0 and 99 over 100.
    const uint32_t f2[] = {0x00FF0163u}, g2[] = {0xFF000064u};
    uint32_t out[2];
    const uint8_t m0[] = {0, 0}, m1[] = {1, 1}, m2[] = {2, 2};
    MaskLerpRowMmx(out, f, g, m0, wp, 2);
    EXPECT_EQ(out[0], g[0]);  // t = 0: the second source exactly
    MaskLerpRowMmx(out, f, g, m1, wp, 1);
    // 255 * 16384 >> 16 is 63, and doubling gives 126 (0x7E), not 127, because the fraction is
    // dropped before doubling.
    EXPECT_EQ(out[0], 0x7E7E7E7Eu);  // t = 16384: 255 over 0 gives 126
    MaskLerpRowMmx(out, f, g, m2, wp, 2);
    EXPECT_EQ(out[0], 0xFEFEFEFEu);  // t = 32767: 255 over 0 gives 254
    EXPECT_EQ(out[1], 0xFE00FE00u);  // 1 over 0 gives 0
    MaskLerpRowMmx(out, f2, g2, m2, wp, 1);
    // For 99 over 100 the difference -1 rounds down to -1 and doubles to -2, so the result falls
    // below both inputs.
    EXPECT_EQ(out[0], 0x00FE0062u);  // 0 over 255 gives 0, 99 over 100 gives 98

    // Cut-offs 150 / 5; mask 200, 200, 200, 3, 200 with weights 32767 and 0.
    std::vector<uint16_t> c(256, 0);
    c[200] = 32767;
    const uint32_t white[5] = {~0u, ~0u, ~0u, ~0u, ~0u}, black[5] = {0, 0, 0, 0, 0};
    const uint8_t mask[5] = {200, 200, 200, 3, 200};
    uint32_t row[5];
    // Pair (200, 200) is at or above 150 and is copied. Pair (200, 3) is mixed, so it is lerped to
    // 254 and 0. The fifth pixel has no partner and is lerped to 254 although its mask is above
    // the cut-off.
    MaskLerpRowCutoffMmx(row, white, black, mask, reinterpret_cast<const uint32_t*>(c.data()), 5, 150, 5);
    EXPECT_EQ(row[0], 0xFFFFFFFFu);
    EXPECT_EQ(row[1], 0xFFFFFFFFu);
    EXPECT_EQ(row[2], 0xFEFEFEFEu);
    EXPECT_EQ(row[3], 0u);
    EXPECT_EQ(row[4], 0xFEFEFEFEu);
}

// The 16-bit ramp is (255 - the portable ramp) * 128 for the same edge and width.
TEST_F(SimdRows, FadeRamp16MirrorsThePortableRamp) {
    // Each pair is an edge and a width. They include a zero and a negative width, edges outside
    // 0..255, and values at the int limits, where a plain 32-bit sum such as INT32_MAX + 7 would
    // overflow.
    const int cases[][2] = {{128, 16}, {0, 0},    {255, 255},     {300, 10},      {-20, 40},      {100, -5},
                            {64, 1},   {10, 200}, {INT32_MAX, 7}, {INT32_MIN, 3}, {50, INT32_MAX}};
    for (const auto& cs : cases) {
        // The 16-bit ramp packs its 256 entries into 128 words, half the space of the portable
        // ramp.
        uint32_t ramp32[256], buf[128];
        BuildFadeRamp(ramp32, cs[0], cs[1]);
        BuildFadeRamp16(buf, cs[0], cs[1]);
        uint16_t ramp16[256];
        // Copying the bytes reads the packed entries without accessing the uint32_t buffer through
        // a uint16_t pointer. A portable entry of 0 becomes 255 * 128 = 32640, which still fits a
        // signed 16-bit weight, and 255 becomes 0.
        std::memcpy(ramp16, buf, sizeof ramp16);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(ramp16[i], (255u - ramp32[i]) * 128u) << cs[0] << " " << cs[1] << " entry " << i;
    }
}

// ---- Slots by feature word
struct SlotExpect {
    const char* name;
    // Byte position in the kernel table. It lets slots with different function signatures be
    // compared as plain pointers.
    size_t offset;
    void* mmx;
    // Kernel expected once MMXEXT is present; the same as mmx for entries built with QLIB_SLOT1.
    void* mmxExt;
};

// The slot name is used both as text and as a member of PixelKernelTable, so a name that is not in
// the table fails to compile.
#define QLIB_SLOT(slot, m, e) \
    SlotExpect { #slot, offsetof(PixelKernelTable, slot), reinterpret_cast < void*>(m), reinterpret_cast < void*>(e) }
// For slots whose MMX kernel stays in place when MMXEXT is also available.
#define QLIB_SLOT1(slot, m) QLIB_SLOT(slot, m, m)
// Expands to four entries by pasting the mode into the names: Screen gives BlendRowLayerScreen and
// its KeepAlpha, Opacity and OpacityKeepAlpha forms, each paired with the kernel of that name plus
// Mmx.
#define QLIB_LAYER_SLOTS(Mode)                                                         \
    QLIB_SLOT1(BlendRowLayer##Mode, BlendRowLayer##Mode##Mmx),                         \
        QLIB_SLOT1(BlendRowLayer##Mode##KeepAlpha, BlendRowLayer##Mode##KeepAlphaMmx), \
        QLIB_SLOT1(BlendRowLayer##Mode##Opacity, BlendRowLayer##Mode##OpacityMmx),     \
        QLIB_SLOT1(BlendRowLayer##Mode##OpacityKeepAlpha, BlendRowLayer##Mode##OpacityKeepAlphaMmx)

// Lists 98 slots: 12 with a separate MMXEXT kernel, 20 single entries, 16 layer modes of four, and
// the tone and ramp slots. BlendRowAddOpacityKeepAlpha and BlendRowLinearBurnOpacityKeepAlpha
// share the kernel of their plain Opacity slot.
std::vector<SlotExpect> BlendFamilySlots() {
    return {
        QLIB_SLOT(BlendRowCopyOpacity, BlendRowCopyOpacityMmx, BlendRowCopyOpacityMmxExt),
        QLIB_SLOT(BlendRowAlpha, BlendRowAlphaMmx, BlendRowAlphaMmxExt),
        QLIB_SLOT(BlendRowAlphaKeepAlpha, BlendRowAlphaKeepAlphaMmx, BlendRowAlphaKeepAlphaMmxExt),
        QLIB_SLOT(BlendRowAlphaOpacity, BlendRowAlphaOpacityMmx, BlendRowAlphaOpacityMmxExt),
        QLIB_SLOT(BlendRowAlphaToAlpha, BlendRowAlphaToAlphaMmx, BlendRowAlphaToAlphaMmxExt),
        QLIB_SLOT(BlendRowPremul, BlendRowPremulMmx, BlendRowPremulMmxExt),
        QLIB_SLOT(BlendRowPremulKeepAlpha, BlendRowPremulKeepAlphaMmx, BlendRowPremulKeepAlphaMmxExt),
        QLIB_SLOT(BlendRowPremulOpacity, BlendRowPremulOpacityMmx, BlendRowPremulOpacityMmxExt),
        QLIB_SLOT(BlendRowPremulToPremul, BlendRowPremulToPremulMmx, BlendRowPremulToPremulMmxExt),
        QLIB_SLOT(CrossFadeRowColor, LerpRowMmx, LerpRowMmxExt),
        QLIB_SLOT(MaskFadeRowColor, MaskLerpRowMmx, MaskLerpRowMmxExt),
        QLIB_SLOT(MaskFadeRowColorThreshold, MaskLerpRowCutoffMmx, MaskLerpRowCutoffMmxExt),
        QLIB_SLOT1(BlendRowAdd, BlendRowAddMmx),
        QLIB_SLOT1(BlendRowAddKeepAlpha, BlendRowAddKeepAlphaMmx),
        QLIB_SLOT1(BlendRowAddOpacity, BlendRowAddOpacityMmx),
        QLIB_SLOT1(BlendRowAddOpacityKeepAlpha, BlendRowAddOpacityMmx),
        QLIB_SLOT1(BlendRowLinearBurn, BlendRowLinearBurnMmx),
        QLIB_SLOT1(BlendRowLinearBurnKeepAlpha, BlendRowLinearBurnKeepAlphaMmx),
        QLIB_SLOT1(BlendRowLinearBurnOpacity, BlendRowLinearBurnOpacityMmx),
        QLIB_SLOT1(BlendRowLinearBurnOpacityKeepAlpha, BlendRowLinearBurnOpacityMmx),
        QLIB_SLOT1(BlendRowMultiply, BlendRowMultiplyMmx),
        QLIB_SLOT1(BlendRowMultiplyKeepAlpha, BlendRowMultiplyKeepAlphaMmx),
        QLIB_SLOT1(BlendRowMultiplyOpacity, BlendRowMultiplyOpacityMmx),
        QLIB_SLOT1(BlendRowMultiplyOpacityKeepAlpha, BlendRowMultiplyOpacityKeepAlphaMmx),
        QLIB_SLOT1(BlendRowDarken, BlendRowDarkenMmx),
        QLIB_SLOT1(BlendRowDarkenKeepAlpha, BlendRowDarkenKeepAlphaMmx),
        QLIB_SLOT1(BlendRowLighten, BlendRowLightenMmx),
        QLIB_SLOT1(BlendRowLightenKeepAlpha, BlendRowLightenKeepAlphaMmx),
        QLIB_SLOT1(BlendRowScreen, BlendRowScreenMmx),
        QLIB_SLOT1(BlendRowScreenKeepAlpha, BlendRowScreenKeepAlphaMmx),
        QLIB_SLOT1(BlendRowScreenOpacity, BlendRowScreenOpacityMmx),
        QLIB_SLOT1(BlendRowScreenOpacityKeepAlpha, BlendRowScreenOpacityKeepAlphaMmx),
        QLIB_LAYER_SLOTS(Normal),
        QLIB_LAYER_SLOTS(Add),
        QLIB_LAYER_SLOTS(LinearBurn),
        QLIB_LAYER_SLOTS(Multiply),
        QLIB_LAYER_SLOTS(Screen),
        QLIB_LAYER_SLOTS(Overlay),
        QLIB_LAYER_SLOTS(HardLight),
        QLIB_LAYER_SLOTS(SoftLight),
        QLIB_LAYER_SLOTS(ColorDodge),
        QLIB_LAYER_SLOTS(ColorDodgePremul),
        QLIB_LAYER_SLOTS(ColorBurn),
        QLIB_LAYER_SLOTS(Lighten),
        QLIB_LAYER_SLOTS(Darken),
        QLIB_LAYER_SLOTS(Difference),
        QLIB_LAYER_SLOTS(DifferencePremul),
        QLIB_LAYER_SLOTS(Exclusion),
        QLIB_SLOT1(ToneRowPremul, ChannelLookupRowMmx),
        QLIB_SLOT1(BuildFadeRampColor, BuildFadeRamp16),
    };
}

// Reads the pointer stored at a byte offset by copying its bytes, so the slot's real function type
// is not needed. This relies on function pointers having the size of void*.
void* SlotAt(const PixelKernelTable& t, size_t offset) {
    void* p;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(&t) + offset, sizeof p);
    return p;
}

class SimdSlots : public ::testing::Test {
protected:
    // The forced word and the kernel table outlive the test, so both are reset here or later tests
    // would run with the last word's kernels. The word must be cleared before the restart, which
    // would otherwise install for the forced word again.
    void TearDown() override {
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
};

TEST_F(SimdSlots, EachWordInstallsTheBlendFamilyKernelsItAllows) {
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    const std::vector<SlotExpect> slots = BlendFamilySlots();
    // Ties the list to the replacement count checked at the end; adding or removing a slot means
    // changing both numbers.
    ASSERT_EQ(slots.size(), 98u);
    struct WordCase {
        uint32_t word;
        int level;  // 0 portable, 1 Mmx, 2 MmxExt
    };
    // The MMX bit decides everything: MMXEXT without it stays portable, and MMX works without FPU.
    // SSE and CMOV change none of these slots.
    const WordCase words[] = {{0, 0},
                              {CPUF_SSE, 0},
                              {CPUF_FPU | CPUF_SSE | CPUF_CMOV | CPUF_MMXEXT, 0},
                              {CPUF_FPU | CPUF_MMX, 1},
                              {CPUF_MMX | CPUF_SSE | CPUF_CMOV, 1},
                              {CPUF_FPU | CPUF_MMX | CPUF_MMXEXT, 2},
                              {CPUF_FPU | CPUF_MMX | CPUF_MMXEXT | CPUF_SSE, 2},
                              {CPUF_FPU | CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV, 2}};
    for (const WordCase& wc : words) {
        SCOPED_TRACE(testing::Message() << std::hex << wc.word);
        SetForcedCpuFeatures(wc.word);
        RestartPixelKernels();
        // Starts from the portable table, so a slot the installer leaves alone still holds its
        // portable kernel, which is what level 0 expects.
        PixelKernelTable direct = portable;
        InstallPixelKernelsAsm(direct, wc.word);
        int replaced = 0;
        for (const SlotExpect& s : slots) {
            void* want = wc.level == 0 ? SlotAt(portable, s.offset) : wc.level == 1 ? s.mmx : s.mmxExt;
            // Checks two routes to the same result: the global table rebuilt under the forced
            // word, and the installer called directly with that word.
            EXPECT_EQ(SlotAt(GetPixelKernelTable(), s.offset), want) << s.name;
            EXPECT_EQ(SlotAt(direct, s.offset), want) << s.name;
            // Adds 1 when the slot no longer holds its portable kernel. Levels 1 and 2 both reach
            // 98, because MMXEXT swaps some kernels for others without covering more slots.
            replaced += SlotAt(direct, s.offset) != SlotAt(portable, s.offset);
        }
        // The blend families' part of the replacement counts (the whole table also
        // has the other families' entries).
        EXPECT_EQ(replaced, wc.level == 0 ? 0 : 98);
    }
}

}  // namespace

#endif  // QLIB_PIXEL_SIMD
