// The mask and fill rows that composite through the straight-alpha over tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "guarded_rows_test_util.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"
#include "pixel/mask_rows.h"

using namespace guarded_rows;

namespace {

// Moves the three colour bytes of x toward y by w / 256 and leaves the top byte 0 for the caller
// to fill. The step is floored, not truncated: from 10 to 5 at w = 128 it is -2.5, taken as -3,
// which gives 7.
uint32_t Lerp(uint32_t x, uint32_t y, int w) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int a = static_cast<int>(Ch(x, c)), b = static_cast<int>(Ch(y, c));
        out |= static_cast<uint32_t>((a + FloorDiv((b - a) * w, 256)) & 0xFF) << (8 * c);
    }
    return out;
}

// Splits the fade into the alpha shares k of b and e of a, then looks up the colour weight for
// laying share k over share e. With alphas 255 and 128 at w = 128, e is 127 and k is 64. The
// resulting alpha comes from the over table or from a floored lerp, here 255 - 64 = 191.
uint32_t FadeModel(uint32_t a, uint32_t b, int w, bool tableAlpha) {
    const uint32_t aa = Ch(a, 3), ba = Ch(b, 3);
    const uint32_t k = ba * static_cast<uint32_t>(w) / 256, e = aa * static_cast<uint32_t>(256 - w) / 256;
    const uint32_t alpha =
        tableAlpha ? OverAlphaTable[k * 256 + e]
                   : static_cast<uint32_t>(static_cast<int>(aa) +
                                           FloorDiv((static_cast<int>(ba) - static_cast<int>(aa)) * w, 256));
    // Weighting by alpha shares instead of w keeps a nearly transparent pixel from tinting the
    // result. When both shares are 0 the table entry is 255, so the colour goes almost wholly to
    // b.
    return (alpha << 24) | Lerp(a, b, OverWeightTable[k * 256 + e]);
}

// Lays col over d with coverage v. The row of both tables is v, the column is the alpha of d; with
// level65 set, v must already be capped at 64. The alpha byte of col is not used.
uint32_t OverModel(uint32_t d, uint32_t col, uint32_t v, bool level65) {
    const uint32_t idx = v * 256 + Ch(d, 3);
    const uint8_t* weight = level65 ? OverWeightTable65 : OverWeightTable;
    const uint8_t* alpha = level65 ? OverAlphaTable65 : OverAlphaTable;
    return (static_cast<uint32_t>(alpha[idx]) << 24) | Lerp(d, col, weight[idx]);
}

// The models read the same global tables that InitPixelKernels fills, so it has to run before
// either test body. These tests check how the tables are applied; the table values have their own
// tests.
class MaskOverTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

TEST_F(MaskOverTest, KernelsMatchModelForEveryLengthAndOffset) {
    uint32_t ramp[256];
    BuildFadeRamp(ramp, 170, 100);
    ramp[3] = 256;  // full weight is allowed for the lerp rules
    const uint32_t col = 0x00C08040u;
    ForEachShape([&](int count, int off) {
        const auto a = RandomPixels(static_cast<size_t>(count)), b = RandomPixels(static_cast<size_t>(count));
        auto mask = RandomVec<uint8_t>(static_cast<size_t>(count));
        // Forces ramp entry 3, the one set to 256, into every non-empty row.
        if (count > 0) mask[0] = 3;
        // Leaves off elements before the row and two after it, which must come back unchanged.
        const auto base = RandomPixels(static_cast<size_t>(off + count + 2));
        // Each kernel starts from a fresh copy of base, and the model reads base, not dst, so no
        // case sees the output of an earlier one.
        auto run = [&](const char* name, auto kernel, auto model) {
            SCOPED_TRACE(name);
            auto dst = base;
            std::vector<uint32_t> want(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) want[i] = model(base[off + i], a[i], b[i], mask[i]);
            kernel(dst.data() + off);
            ExpectRow(base, dst, want, off, count);
        };
        for (int w : {0, 1, 127, 128, 200, 255, 256}) {
            // Weights 128 to 255 count one higher, so 255 becomes the full 256 while 127 stays
            // 127.
            const int w1 = w > 127 && w < 256 ? w + 1 : w;
            run(
                "CrossFadeRowAlpha", [&](uint32_t* d) { CrossFadeRowAlpha(d, a.data(), b.data(), count, w); },
                [&](uint32_t, uint32_t x, uint32_t y, uint8_t) { return FadeModel(x, y, w1, false); });
        }
        run(
            "MaskFadeRowAlpha", [&](uint32_t* d) { MaskFadeRowAlpha(d, a.data(), b.data(), mask.data(), ramp, count); },
            [&](uint32_t, uint32_t x, uint32_t y, uint8_t m) {
                return FadeModel(x, y, static_cast<int>(ramp[m]), false);
            });
        run(
            "MaskFadeRowAlphaThreshold",
            [&](uint32_t* d) { MaskFadeRowAlphaThreshold(d, a.data(), b.data(), mask.data(), ramp, count, 170, 70); },
            [&](uint32_t, uint32_t x, uint32_t y, uint8_t m) {
                // The outer bands copy a source pixel whole. Mask byte 3 therefore takes y without
                // reading its ramp entry of 256.
                return m >= 170 ? x : m < 70 ? y : FadeModel(x, y, static_cast<int>(ramp[m]), true);
            });
        run(
            "MaskColorRowAlpha", [&](uint32_t* d) { MaskColorRowAlpha(d, mask.data(), count, col); },
            [&](uint32_t d, uint32_t, uint32_t, uint8_t m) { return OverModel(d, col, m, false); });
        run(
            "MaskColorRowAlphaOpacity", [&](uint32_t* d) { MaskColorRowAlphaOpacity(d, mask.data(), count, col, 180); },
            [&](uint32_t d, uint32_t, uint32_t, uint8_t m) { return OverModel(d, col, m * 180u / 256, false); });
        // 65-level masks: bytes above 64 count as 64.
        run(
            "MaskColorRow64Alpha", [&](uint32_t* d) { MaskColorRow64Alpha(d, mask.data(), count, col); },
            [&](uint32_t d, uint32_t, uint32_t, uint8_t m) {
                // The tables here have rows for levels 0 to 64 only, so the cap comes before the
                // lookup.
                return OverModel(d, col, std::min<uint32_t>(m, 64), true);
            });
        run(
            "MaskColorRow64AlphaOpacity",
            [&](uint32_t* d) { MaskColorRow64AlphaOpacity(d, mask.data(), count, col, 255); },
            [&](uint32_t d, uint32_t, uint32_t, uint8_t m) {
                // Even at opacity 255 the top level becomes 64 * 255 / 256 = 63, so row 64 is not
                // reached.
                return OverModel(d, col, std::min<uint32_t>(m, 64) * 255 / 256, true);
            });
        for (int k : {0, 1, 128, 254, 255}) {
            run(
                "ColorFillRowAlpha", [&](uint32_t* d) { ColorFillRowAlpha(d, count, col, k); },
                [&](uint32_t d, uint32_t, uint32_t, uint8_t) {
                    const uint32_t da = Ch(d, 3);
                    // The alpha is computed, not looked up, and dividing by 256 leaves a trace:
                    // with k = 0 and a destination alpha of 0 it is 255 - 65025 / 256 = 1.
                    return ((255 - (255 - da) * (255 - static_cast<uint32_t>(k)) / 256) << 24) |
                           Lerp(d, col, OverWeightTable[static_cast<uint32_t>(k) * 256 + da]);
                });
        }
    });
}

TEST_F(MaskOverTest, OutOfRangeInputsStayInsideTheTables) {
    // Opacities above 255 and ramp weights above 256 are capped, mask bytes
    // above 64 count as 64; the results equal those of the capped inputs.
    const auto base = RandomPixels(8), a = RandomPixels(8), b = RandomPixels(8);
    // Holds both sides of the cap, 64 and 65, besides small and large bytes.
    uint8_t mask[8] = {0, 64, 65, 200, 255, 1, 30, 64};
    uint8_t capped[8];
    for (int i = 0; i < 8; ++i) capped[i] = std::min<uint8_t>(mask[i], 64);
    auto x = base, y = base;
    MaskColorRow64AlphaOpacity(x.data(), mask, 8, 0xFFFFFF, 100000);
    MaskColorRow64AlphaOpacity(y.data(), capped, 8, 0xFFFFFF, 255);
    EXPECT_EQ(x, y);
    x = base, y = base;
    // 255 * 2^30 does not fit 32 bits, so the opacity has to be capped before it is multiplied by
    // the mask byte.
    MaskColorRowAlphaOpacity(x.data(), mask, 8, 0xFFFFFF, 1 << 30);
    MaskColorRowAlphaOpacity(y.data(), mask, 8, 0xFFFFFF, 255);
    EXPECT_EQ(x, y);
    uint32_t ramp[256], ramp256[256];
    for (int i = 0; i < 256; ++i) ramp[i] = 100000u, ramp256[i] = 256u;
    x = base, y = base;
    MaskFadeRowAlpha(x.data(), a.data(), b.data(), mask, ramp, 8);
    MaskFadeRowAlpha(y.data(), a.data(), b.data(), mask, ramp256, 8);
    EXPECT_EQ(x, y);
    x = base;
    // A negative weight has to act as weight 0.
    CrossFadeRowAlpha(x.data(), a.data(), b.data(), 8, -5);
    y = base;
    CrossFadeRowAlpha(y.data(), a.data(), b.data(), 8, 0);
    EXPECT_EQ(x, y);
}

}  // namespace
