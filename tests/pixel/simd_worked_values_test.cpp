// The worked values of the processor-specific blend rows, checked on the kernels
// directly: where results depend on which pixels go in pairs, the same pixel is
// run in a pair and alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

#if defined(QLIB_PIXEL_SIMD)
#include "pixel/simd/simd_kernels.h"

namespace {

class SimdWorked : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

// An 8-byte aligned row with room for an offset of one pixel.
struct Row {
    alignas(16) uint32_t buf[24] = {};
    uint32_t* At(int offset) { return buf + offset; }
};

uint32_t Px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }
uint32_t Grey(uint32_t v, uint32_t a) { return Px(v, v, v, a); }

using Fn = void (*)(uint32_t*, const uint32_t*, int32_t);
using FnO = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);

uint32_t One(Fn f, uint32_t d, uint32_t s) {
    f(&d, &s, 1);
    return d;
}
uint32_t OneO(FnO f, uint32_t d, uint32_t s, uint32_t o) {
    f(&d, &s, 1, o);
    return d;
}

TEST_F(SimdWorked, PremulPairsCopyOpaqueSourcesAndLonePixelsDoNot) {
    for (Fn f : {BlendRowPremulMmx, BlendRowPremulMmxExt, BlendRowPremulToPremulMmx}) {
        // Three pixels, destination aligned: pair (0, 1), pixel 2 alone.
        Row d, s;
        for (int i = 0; i < 3; ++i) {
            d.buf[i] = 0xFFFFFFFFu;
            s.buf[i] = 0xFF000000u;
        }
        f(d.buf, s.buf, 3);
        EXPECT_EQ(d.buf[0], 0xFF000000u);
        EXPECT_EQ(d.buf[1], 0xFF000000u);
        EXPECT_EQ(d.buf[2], 0xFF010101u);
        // Misaligned destination: pixel 0 alone, a pair, the last one alone; with
        // three pixels only two would remain after the first, so all go alone.
        Row d2, s2;
        for (int i = 0; i < 4; ++i) {
            d2.buf[1 + i] = 0xFFFFFFFFu;
            s2.buf[i] = 0xFF000000u;
        }
        f(d2.At(1), s2.buf, 4);
        EXPECT_EQ(d2.buf[1], 0xFF010101u);
        EXPECT_EQ(d2.buf[2], 0xFF000000u);
        EXPECT_EQ(d2.buf[3], 0xFF000000u);
        EXPECT_EQ(d2.buf[4], 0xFF010101u);
        for (int i = 0; i < 3; ++i) d2.buf[1 + i] = 0xFFFFFFFFu;
        f(d2.At(1), s2.buf, 3);
        EXPECT_EQ(d2.buf[2], 0xFF010101u);
        // An opaque pixel paired with a non-opaque one follows the rule.
        Row d3, s3;
        d3.buf[0] = d3.buf[1] = d3.buf[2] = 0xFFFFFFFFu;
        s3.buf[0] = 0xFF000000u;
        s3.buf[1] = 0x80000000u;
        f(d3.buf, s3.buf, 3);
        EXPECT_EQ(d3.buf[0], 0xFF010101u);
    }
    // KeepAlpha never changes A; a zero source leaves the destination.
    uint32_t d[4] = {0x12345678u, 0x9ABCDEF0u, 0u, 0xFFFFFFFFu}, s[4] = {0xFF000000u, 0x7F7F7F7Fu, 0xFFFFFFFFu, 0u};
    BlendRowPremulKeepAlphaMmx(d, s, 4);
    EXPECT_EQ(d[0] >> 24, 0x12u);
    EXPECT_EQ(d[1] >> 24, 0x9Au);
    EXPECT_EQ(d[2] >> 24, 0u);
    EXPECT_EQ(d[3], 0xFFFFFFFFu);
    // Opacity is widened: 128 weighs 129, 127 stays 127.
    EXPECT_EQ(OneO(BlendRowPremulOpacityMmx, 0u, 0xFFFFFFFFu, 128), Grey(128, 128));
    EXPECT_EQ(OneO(BlendRowPremulOpacityMmx, 0u, 0xFFFFFFFFu, 127), Grey(126, 126));
    // A colour byte above its alpha is clamped, not an error.
    EXPECT_EQ(One(BlendRowPremulMmx, Grey(200, 0), Px(200, 0, 0, 0)) & 0xFF, 255u);
}

TEST_F(SimdWorked, AlphaRowCopiesOpaqueSourcesOnlyAloneOrInOpaquePairs) {
    // Six pixels from an aligned destination: pairs (0,1), then 2-5 alone.
    Row d, s;
    s.buf[0] = 0xFFFFFFFFu;  // opaque white next to a half-transparent pixel
    s.buf[1] = Grey(255, 128);
    s.buf[2] = s.buf[3] = s.buf[4] = s.buf[5] = 0xFFFFFFFFu;
    BlendRowAlphaMmx(d.buf, s.buf, 6);
    EXPECT_EQ(d.buf[0], Grey(254, 254));  // blended: 254, and A over 0 becomes 254
    EXPECT_EQ(d.buf[2], 0xFFFFFFFFu);     // alone: copied
    EXPECT_EQ(d.buf[5], 0xFFFFFFFFu);
    // Rows of up to four pixels go pixel by pixel.
    Row d2, s2;
    s2.buf[0] = 0xFFFFFFFFu;
    s2.buf[1] = Grey(255, 128);
    BlendRowAlphaMmx(d2.buf, s2.buf, 2);
    EXPECT_EQ(d2.buf[0], 0xFFFFFFFFu);
    // Opacity: alpha 128 under opacity 129 weighs 64 in a pair, 65 alone.
    Row d3, s3;
    for (int i = 0; i < 3; ++i) s3.buf[i] = Grey(255, 128);
    BlendRowAlphaOpacityMmx(d3.buf, s3.buf, 3, 129);
    EXPECT_EQ(d3.buf[0] & 0xFF, (255u * 64) >> 8);
    EXPECT_EQ(d3.buf[2] & 0xFF, (255u * 65) >> 8);
    // Alpha 255 weighs the same on both paths.
    Row d4, s4;
    for (int i = 0; i < 3; ++i) s4.buf[i] = 0xFFFFFFFFu;
    BlendRowAlphaOpacityMmx(d4.buf, s4.buf, 3, 129);
    EXPECT_EQ(d4.buf[0], d4.buf[2]);
    // Copy with opacity lerps the A byte too.
    EXPECT_EQ(OneO(BlendRowCopyOpacityMmx, 0u, 0xFFFFFFFFu, 128), Grey(127, 127));
}

TEST_F(SimdWorked, AlphaToAlphaPairRuleAgainstTheTable) {
    // A transparent source pixel in a mixed pair raises dA 128 to 129; alone it
    // keeps 128.
    uint32_t d[3] = {Grey(50, 128), Grey(50, 128), Grey(50, 128)};
    const uint32_t s[3] = {Grey(200, 0), Grey(200, 100), Grey(200, 0)};
    BlendRowAlphaToAlphaMmx(d, s, 3);
    EXPECT_EQ(d[0], Grey(50, 129));
    EXPECT_EQ(d[2], Grey(50, 128));
    // Over a transparent destination: weight 255; A 1 in a mixed pair, 0 alone.
    uint32_t e[3] = {0u, 0u, 0u};
    BlendRowAlphaToAlphaMmx(e, s, 3);
    EXPECT_EQ(e[0], Grey((200u * 255) >> 8, 1));
    EXPECT_EQ(e[2], Grey((200u * 255) >> 8, 0));
    // A pair of transparent sources changes nothing.
    uint32_t f[2] = {0u, Grey(9, 9)};
    const uint32_t z[2] = {Grey(200, 0), Grey(100, 0)};
    BlendRowAlphaToAlphaMmxExt(f, z, 2);
    EXPECT_EQ(f[0], 0u);
    EXPECT_EQ(f[1], Grey(9, 9));
}

TEST_F(SimdWorked, AdditiveAndByteWiseValues) {
    EXPECT_EQ(One(BlendRowAddMmx, Grey(200, 128), Grey(100, 128)), 0xFFFFFFFFu);
    EXPECT_EQ(One(BlendRowAddKeepAlphaMmx, Grey(200, 7), Grey(100, 128)), Grey(255, 7));
    EXPECT_EQ(OneO(BlendRowAddOpacityMmx, Grey(0, 7), 0xFFFFFFFFu, 128), Grey(127, 7));
    EXPECT_EQ(One(BlendRowMultiplyMmx, 0xFFFFFFFFu, 0xFFFFFFFFu), Grey(254, 254));
    EXPECT_EQ(One(BlendRowMultiplyKeepAlphaMmx, Grey(255, 77), 0xFFFFFFFFu), Grey(254, 77));
    EXPECT_EQ(OneO(BlendRowMultiplyOpacityMmx, Grey(200, 200), 0u, 1), Grey((200u * 255) >> 8, (200u * 255) >> 8));
    EXPECT_EQ(One(BlendRowScreenMmx, 0u, 0u), Grey(1, 1));
    EXPECT_EQ(One(BlendRowScreenMmx, Grey(3, 3), 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(OneO(BlendRowScreenOpacityMmx, 0u, 0xFFFFFFFFu, 1), Grey(1, 1));  // the source faded to 0
    EXPECT_EQ(One(BlendRowLinearBurnMmx, Grey(77, 88), 0xFFFFFFFFu), Grey(77, 88));
    EXPECT_EQ(OneO(BlendRowLinearBurnOpacityMmx, Grey(255, 9), 0u, 200), Grey(255 - ((255u * 200) >> 8), 9));
    EXPECT_EQ(One(BlendRowDarkenKeepAlphaMmx, Grey(77, 88), Grey(50, 0)), Grey(50, 88));
    EXPECT_EQ(One(BlendRowLightenKeepAlphaMmx, Grey(77, 88), Grey(90, 255)), Grey(90, 88));
}

TEST_F(SimdWorked, LayerFrameValues) {
    EXPECT_EQ(One(BlendRowLayerNormalMmx, 0u, 0xFFFFFFFFu), Grey(253, 253));
    EXPECT_EQ(One(BlendRowLayerNormalKeepAlphaMmx, 0u, 0xFFFFFFFFu), Grey(253, 0));
    EXPECT_EQ(One(BlendRowLayerNormalMmx, Px(200, 0, 0, 0), Px(100, 0, 0, 2)) & 0xFF, 199u);  // rounds down
    EXPECT_EQ(OneO(BlendRowLayerNormalOpacityMmx, 0u, 0xFFFFFFFFu, 128), Grey((255u * 63) >> 7, (255u * 63) >> 7));
    EXPECT_EQ(OneO(BlendRowLayerNormalOpacityMmx, 0u, 0xFFFFFFFFu, 255), Grey((255u * 126) >> 7, (255u * 126) >> 7));
    // Alpha 0 or 1 leaves the destination in every variant.
    for (uint32_t a : {0u, 1u}) {
        const uint32_t s = Px(10, 200, 255, a);
        EXPECT_EQ(One(BlendRowLayerOverlayMmx, 0x12345678u, s), 0x12345678u);
        EXPECT_EQ(OneO(BlendRowLayerOverlayOpacityKeepAlphaMmx, 0x12345678u, s, 200), 0x12345678u);
    }
}

TEST_F(SimdWorked, LayerModesNormalToSoftLight) {
    EXPECT_EQ(One(BlendRowLayerOverlayMmx, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);  // r 257, clamped
    EXPECT_EQ(One(BlendRowLayerOverlayKeepAlphaMmx, Grey(127, 0), 0xFFFFFFFFu), Grey(252, 0));
    EXPECT_EQ(One(BlendRowLayerOverlayKeepAlphaMmx, Grey(128, 0), 0xFFFFFFFFu), Grey(255, 0));
    EXPECT_NE(One(BlendRowLayerHardLightKeepAlphaMmx, Grey(200, 0), Grey(127, 255)),
              One(BlendRowLayerHardLightKeepAlphaMmx, Grey(200, 0), Grey(128, 255)));
    EXPECT_EQ(One(BlendRowLayerMultiplyKeepAlphaMmx, Grey(200, 0), 0xFFFFFFFFu), Grey(199, 0));
    EXPECT_EQ(One(BlendRowLayerScreenMmx, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(One(BlendRowLayerLinearBurnMmx, 0x12345678u, 0xFFFFFFFFu), 0x12345678u);
    EXPECT_EQ(One(BlendRowLayerAddMmx, Px(10, 20, 30, 50), 0xFF000000u), Px(10, 20, 30, 253));
    EXPECT_EQ(One(BlendRowLayerSoftLightMmx, Px(10, 20, 30, 50), Grey(128, 255)), Px(10, 20, 30, 253));

    // The overlay r against the portable table: 29,203 of the 65,536 (s, d)
    // pairs differ, 8,051 one lower, 17,869 one higher and 3,283 two higher.
    int lower = 0, higher1 = 0, higher2 = 0, other = 0;
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            const int m = (s * d) >> 7;
            const int r = d < 128 ? m : 2 * (s + d) - m - 255;
            const int diff = r - LayerOverlayTable[s * 256 + d];
            lower += diff == -1;
            higher1 += diff == 1;
            higher2 += diff == 2;
            other += diff != 0 && diff != -1 && diff != 1 && diff != 2;
        }
    }
    EXPECT_EQ(lower, 8051);
    EXPECT_EQ(higher1, 17869);
    EXPECT_EQ(higher2, 3283);
    EXPECT_EQ(other, 0);
}

TEST_F(SimdWorked, LayerModes24To31) {
    EXPECT_EQ(One(BlendRowLayerLightenMmx, 0u, 0xFFFFFFFFu), Grey(253, 253));
    EXPECT_EQ(One(BlendRowLayerExclusionKeepAlphaMmx, Grey(255, 0), 0xFFFFFFFFu), Grey(3, 0));
    EXPECT_EQ(One(BlendRowLayerDifferencePremulMmx, Px(253, 0, 253, 0), 0xFFFFFFFFu) & 0x00FFFFFFu, Px(0, 253, 0, 0));
    EXPECT_EQ(One(BlendRowLayerColorDodgePremulMmx, Grey(1, 9), 0xFFFFFFFFu), Grey(127, 253));
    // A transparent source: op 25 clears A in its plain and Opacity variants only.
    const uint32_t d = Px(10, 20, 30, 40), clear = Px(200, 200, 200, 0);
    EXPECT_EQ(One(BlendRowLayerColorDodgePremulMmx, d, clear), Px(10, 20, 30, 0));
    EXPECT_EQ(OneO(BlendRowLayerColorDodgePremulOpacityMmx, d, clear, 100), Px(10, 20, 30, 0));
    EXPECT_EQ(One(BlendRowLayerColorDodgePremulKeepAlphaMmx, d, clear), d);
    for (Fn f : {BlendRowLayerColorDodgeMmx, BlendRowLayerColorBurnMmx, BlendRowLayerLightenMmx, BlendRowLayerDarkenMmx,
                 BlendRowLayerDifferenceMmx, BlendRowLayerDifferencePremulMmx, BlendRowLayerExclusionMmx})
        EXPECT_EQ(One(f, d, Px(1, 2, 3, 1)), d);
    // Opacity 128 with alpha 255: w = 63.
    EXPECT_EQ(OneO(BlendRowLayerLightenOpacityMmx, 0u, 0xFFFFFFFFu, 128) & 0xFF, (255u * 63) >> 7);
}

TEST_F(SimdWorked, CountZeroOrLessWritesNothing) {
    uint32_t d[2] = {0x11111111u, 0x22222222u};
    const uint32_t s[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    for (Fn f : {BlendRowPremulMmx, BlendRowAlphaMmx, BlendRowAlphaToAlphaMmx, BlendRowAddMmx, BlendRowLayerOverlayMmx,
                 BlendRowLayerColorDodgePremulMmx}) {
        f(d, s, 0);
        f(d, s, -5);
    }
    BlendRowAlphaOpacityMmx(d, s, -1, 100);
    EXPECT_EQ(d[0], 0x11111111u);
    EXPECT_EQ(d[1], 0x22222222u);
}

}  // namespace

#endif  // QLIB_PIXEL_SIMD
