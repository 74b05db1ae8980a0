// Values of the kernel lookup tables, including the entries where the builders'
// single- and double-precision steps differ from the exact quotient.
#include <gtest/gtest.h>

#include <cmath>

#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

namespace {

// The suite hook runs InitPixelKernels once, before the first test. The tests then only read the
// tables, so they can run in any order.
class LookupTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

TEST_F(LookupTables, OverTablesQuotedValues) {
    // The index is source alpha * 256 + destination alpha. Here 255 * 30 * 255 = 1950750 over 7650
    // + 4335 - 510 = 11475 is exactly 170, so the least loss in a step drops the entry to 169.
    EXPECT_EQ(OverWeightTable[30 * 256 + 17], 169);  // the exact quotient would give 170
    EXPECT_EQ(OverWeightTable[128 * 256 + 255], 128);
    EXPECT_EQ(OverAlphaTable[0], 0);
    EXPECT_EQ(OverAlphaTable[128 * 256 + 128], 192);
    for (int sa = 0; sa < 256; ++sa) {
        // A transparent destination gives full weight even for source alpha 0, where the quotient
        // would be 0 / 0.
        EXPECT_EQ(OverWeightTable[sa * 256 + 0], 255) << sa;
        EXPECT_EQ(OverAlphaTable[sa * 256 + 255], 255) << sa;
        EXPECT_EQ(OverAlphaTable[255 * 256 + sa], 255) << sa;
        EXPECT_EQ(OverAlphaTable[sa * 256 + 0], sa) << sa;
    }
    for (int da = 1; da < 256; ++da) {
        EXPECT_EQ(OverWeightTable[0 * 256 + da], 0) << da;
        EXPECT_EQ(OverWeightTable[255 * 256 + da], 255) << da;
    }
}

TEST_F(LookupTables, OverWeightDiffersFromExactQuotientInFewPlaces) {
    // The table is 255x / (x + y - xy) computed in steps: seven entries (the quoted
    // one among them) fall one step below the exact floor, none differs otherwise.
    int differ = 0;
    // Starts at 1 because the column for destination alpha 0 is pinned to 255 and does not follow
    // the quotient at source alpha 0.
    for (int da = 1; da < 256; ++da) {
        for (int sa = 0; sa < 256; ++sa) {
            // With x = sa / 255 and y = da / 255, multiplying both sides of the fraction by 255 *
            // 255 leaves integers only.
            const long num = 255L * sa * 255L;
            const long den = 255L * sa + 255L * da - static_cast<long>(sa) * da;
            const long exact = den == 0 ? 0 : std::min(255L, num / den);
            const int got = OverWeightTable[sa * 256 + da];
            if (got != exact) {
                EXPECT_EQ(got, exact - 1) << sa << "," << da;
                ++differ;
            }
        }
    }
    // An exact count, not a bound: one more or one fewer low entry fails here.
    EXPECT_EQ(differ, 7);
}

TEST_F(LookupTables, Over65AndUnpremultiply) {
    // Level 32 of 64 is 127.5 on the byte scale: the weight table cuts it to 127, the alpha table
    // holds 128.
    EXPECT_EQ(OverWeightTable65[32 * 256 + 255], 127);
    EXPECT_EQ(OverAlphaTable65[32 * 256 + 0], 128);
    EXPECT_EQ(OverAlphaTable65[64 * 256 + 0], 255);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(UnpremultiplyTable[c], 0);
    EXPECT_EQ(UnpremultiplyTable[1 * 256 + 1], 255);
    EXPECT_EQ(UnpremultiplyTable[255 * 256 + 200], 200);
    // The row is the alpha, the column the premultiplied byte: 64 * 255 / 128 = 127.5 is cut to
    // 127.
    EXPECT_EQ(UnpremultiplyTable[128 * 256 + 64], 127);
}

TEST_F(LookupTables, BitAndDistributionTables) {
    EXPECT_EQ(LowestBitTable[0], 0);
    EXPECT_EQ(LowestBitTable[1], 1);
    // Positions count from 1 so that 0 can mean no bit set: 2048 is bit 11 and gives 12.
    EXPECT_EQ(LowestBitTable[2048], 12);
    EXPECT_EQ(LowestBitTable[4095], 1);
    EXPECT_EQ(LowestBitTable[12], 3);
    // Row 0: entries 0-2 symbol 0, 3-9 symbol 1, ..., 894-1023 symbol 8.
    EXPECT_EQ(DistributionTable[2 * 4 + 0], 0);
    EXPECT_EQ(DistributionTable[3 * 4 + 0], 1);
    EXPECT_EQ(DistributionTable[9 * 4 + 0], 1);
    EXPECT_EQ(DistributionTable[10 * 4 + 0], 2);
    EXPECT_EQ(DistributionTable[893 * 4 + 0], 7);
    EXPECT_EQ(DistributionTable[894 * 4 + 0], 8);
    EXPECT_EQ(DistributionTable[1023 * 4 + 0], 8);
    EXPECT_EQ(DistributionTable[1023 * 4 + 3], 8);
    EXPECT_EQ(DistributionTable[0 * 4 + 3], 0);
    // The four rows are interleaved, position * 4 + row. Position 2 is still symbol 0 in row 0 but
    // already symbol 1 in row 3.
    EXPECT_EQ(DistributionTable[2 * 4 + 3], 1);
}

TEST_F(LookupTables, LayerModeTables) {
    // 100 * 255 / (255 - 128) = 200.8, cut to 200.
    EXPECT_EQ(LayerColorDodgeTable[128 * 256 + 100], 200);
    // 255 - (255 - 200) * 255 / 128: the quotient 109.6 is cut before the subtraction, hence 146
    // and not 145.
    EXPECT_EQ(LayerColorBurnTable[128 * 256 + 200], 146);
    EXPECT_EQ(LayerOverlayTable[200 * 256 + 100], 156);
    EXPECT_EQ(LayerOverlayTable[200 * 256 + 200], 232);
    EXPECT_EQ(LayerSoftLightTable[0 * 256 + 128], 64);
    EXPECT_EQ(LayerSoftLightTable[127 * 256 + 100], 99);
    EXPECT_EQ(LayerSoftLightTable[255 * 256 + 64], 127);
    for (int d = 0; d < 256; ++d) {
        EXPECT_EQ(LayerSoftLightTable[128 * 256 + d], d) << d;
        EXPECT_EQ(LayerSoftLightTable[0 * 256 + d], d * d / 255) << d;
        EXPECT_EQ(LayerColorBurnTable[0 * 256 + d], 0) << d;
    }
}

TEST_F(LookupTables, DitherPaletteAndReciprocals) {
    const uint8_t first[10] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    for (int v = 0; v < 10; ++v) EXPECT_EQ(DitherTable565[v], first[v]) << v;
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(DitherTable565[p * 512 + 255], 31) << p;
        EXPECT_EQ(DitherTable565[p * 512 + 256 + 255], 63) << p;
        // The three planes peak at 5, 36 and 210, which add up to 251, the last index of a 6 * 7 *
        // 6 colour palette.
        EXPECT_EQ(PaletteDitherTable[0 * 4096 + p * 256 + 255], 5) << p;
        EXPECT_EQ(PaletteDitherTable[1 * 4096 + p * 256 + 255], 36) << p;
        EXPECT_EQ(PaletteDitherTable[2 * 4096 + p * 256 + 255], 210) << p;
    }
    // The second 8192 entries repeat the first.
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(DitherTable565[i], DitherTable565[8192 + i]) << i;
    EXPECT_EQ(Palette676[0 * 256 + 42 * 5], 255);
    EXPECT_EQ(Palette676[1 * 256 + 6 * 3], 127);
    EXPECT_EQ(Palette676[2 * 256 + 4], 204);
    // Index 252 is the first one past the 252 colours.
    EXPECT_EQ(Palette676[0 * 256 + 252], 0);
    EXPECT_EQ(ReciprocalTable[0], 65536u);
    EXPECT_EQ(ReciprocalTable[128], 512u);
    EXPECT_EQ(ReciprocalTable16[0], 32767);
    EXPECT_EQ(ReciprocalTable16[1], 32767);
    // 65536 / 2 = 32768 does not fit a signed 16-bit value, so entries 0 to 2 are held at 32767.
    EXPECT_EQ(ReciprocalTable16[2], 32767);
    EXPECT_EQ(ReciprocalTable16[3], 21845);
}

}  // namespace
