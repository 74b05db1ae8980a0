/*
 * Checks the row kernels that fade between two rows, lay a colour over a row or erase its alpha
 * against per-pixel models in plain integer arithmetic. A case table pairs each kernel call with
 * its model; one test walks it over short lengths and start offsets and compares both the row and
 * the guard elements around it. The fade cases read a shared ramp, which that test has to build
 * before the walk. The remaining tests pin fixed results: in-place use, ramp shapes, single pixels
 * and the band edges of a threshold form.
 */
#include "pixel/mask_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "guarded_rows_test_util.h"

using namespace guarded_rows;

namespace {

// lerp(x, y, w) over the colour bytes (and the alpha byte when all), from the
// rule x + floor((y - x) w / 2^bits).
uint32_t LerpModel(uint32_t x, uint32_t y, int w, int div, bool all) {
    uint32_t out = 0;
    // Without all, the top byte of the result stays 0; the KeepAlpha cases OR the destination
    // alpha in themselves.
    for (int c = 0; c < (all ? 4 : 3); ++c) {
        const int a = static_cast<int>(Ch(x, c)), b = static_cast<int>(Ch(y, c));
        // With div 64, going from 200 to 100 at w = 33 is a step of -51.6, floored to -52, so the
        // byte becomes 148.
        out |= static_cast<uint32_t>((a + FloorDiv((b - a) * w, div)) & 0xFF) << (8 * c);
    }
    return out;
}

// Puts a premultiplied source over d. The coverage comes in as sa; the alpha byte of s is ignored,
// so ScaleModel can leave it 0.
uint32_t PremulOverModel(uint32_t d, uint32_t s, uint32_t sa) {
    uint32_t out = 0;
    // Dividing by 256 means that even sa = 0 darkens a bright destination: 255 * 255 / 256 = 254.
    for (int c = 0; c < 3; ++c) out |= std::min(255u, Ch(s, c) + Ch(d, c) * (255 - sa) / 256) << (8 * c);
    const uint32_t da = Ch(d, 3);
    // The cap is needed: two alphas of 255 give 510 - 254 = 256, which would be shifted out of the
    // word and leave alpha 0.
    return out | (std::min(255u, sa + da - sa * da / 256) << 24);
}

// Premultiplies the colour bytes of col by v / div, cut downward. With div 256 the top mask value
// 255 falls short, 160 becoming 159; with div 64 level 64 keeps the colour exactly.
uint32_t ScaleModel(uint32_t col, uint32_t v, uint32_t div) {
    return Px(Ch(col, 0) * v / div, Ch(col, 1) * v / div, Ch(col, 2) * v / div, 0);
}

// A kernel writing dst from (a, b, mask) and its model per pixel.
struct MaskCase {
    // More than a label: the test looks for "64" in it to choose the mask range, so a case for a
    // 65-level mask needs those digits in its name.
    const char* name;
    // dst points at the start of the row inside the guarded buffer. Every case has the same
    // signature and ignores the arguments its kernel does not take.
    std::function<void(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* m, int n)> kernel;
    // Gives the expected pixel; d is the destination value from before the run.
    std::function<uint32_t(uint32_t d, uint32_t a, uint32_t b, uint8_t m)> model;
};

// The top byte is not 0, so a kernel that wrongly copies the alpha of the colour into the result
// shows up.
const uint32_t kCol = 0xC0A05010u;
// Shared by the fade cases, which read it when they are called. It is all zero until BuildFadeRamp
// fills it.
uint32_t gRamp[256];

const MaskCase kCases[] = {
    {"CrossFadeRowColor w=0", [](auto d, auto a, auto b, auto, int n) { CrossFadeRowColor(d, a, b, n, 0); },
     [](uint32_t, uint32_t a, uint32_t, uint8_t) { return a & 0xFFFFFFu; }},
    {"CrossFadeRowColor w=77", [](auto d, auto a, auto b, auto, int n) { CrossFadeRowColor(d, a, b, n, 77); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t) { return LerpModel(a, b, 77, 256, false); }},
    {"CrossFadeRowAll w=200", [](auto d, auto a, auto b, auto, int n) { CrossFadeRowAll(d, a, b, n, 200); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t) { return LerpModel(a, b, 200, 256, true); }},
    {"CrossFadeRowAll w=256", [](auto d, auto a, auto b, auto, int n) { CrossFadeRowAll(d, a, b, n, 256); },
     [](uint32_t, uint32_t, uint32_t b, uint8_t) { return b; }},
    {"MaskFadeRowColor", [](auto d, auto a, auto b, auto m, int n) { MaskFadeRowColor(d, a, b, m, gRamp, n); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t m) {
         // The ramp built for (150, 80) gives weight 255 up to mask 70, 0 from 150 on and, for
         // example, 128 at 110. Weight 255 of 256 comes close to b without always reaching it.
         return LerpModel(a, b, static_cast<int>(gRamp[m]), 256, false);
     }},
    {"MaskFadeRowAll", [](auto d, auto a, auto b, auto m, int n) { MaskFadeRowAll(d, a, b, m, gRamp, n); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t m) {
         return LerpModel(a, b, static_cast<int>(gRamp[m]), 256, true);
     }},
    {"MaskFadeRowColorThreshold",
     [](auto d, auto a, auto b, auto m, int n) { MaskFadeRowColorThreshold(d, a, b, m, gRamp, n, 180, 60); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t m) {
         // The cuts 180 and 60 lie outside the ramp's own band of 70 to 150, so mask 65 still goes
         // through the lerp. Copied pixels keep their alpha byte, while the lerped ones of this
         // colour form get 0.
         return m >= 180 ? a : m < 60 ? b : LerpModel(a, b, static_cast<int>(gRamp[m]), 256, false);
     }},
    {"MaskFadeRowAllThreshold",
     [](auto d, auto a, auto b, auto m, int n) { MaskFadeRowAllThreshold(d, a, b, m, gRamp, n, 180, 60); },
     [](uint32_t, uint32_t a, uint32_t b, uint8_t m) {
         return m >= 180 ? a : m < 60 ? b : LerpModel(a, b, static_cast<int>(gRamp[m]), 256, true);
     }},
    {"MaskColorRow", [](auto d, auto, auto, auto m, int n) { MaskColorRow(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return LerpModel(d, kCol, m, 256, false); }},
    {"MaskColorRowKeepAlpha", [](auto d, auto, auto, auto m, int n) { MaskColorRowKeepAlpha(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return (d & 0xFF000000u) | LerpModel(d, kCol, m, 256, false); }},
    {"MaskColorRowOpacity", [](auto d, auto, auto, auto m, int n) { MaskColorRowOpacity(d, m, n, kCol, 150); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return LerpModel(d, kCol, m * 150 / 256, 256, false); }},
    {"MaskColorRowOpacityKeepAlpha",
     [](auto d, auto, auto, auto m, int n) { MaskColorRowOpacityKeepAlpha(d, m, n, kCol, 150); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // The opacity scales the mask first and is cut to an integer before the lerp: 255 * 150 /
         // 256 = 149.
         return (d & 0xFF000000u) | LerpModel(d, kCol, m * 150 / 256, 256, false);
     }},
    {"MaskColorRowPremul", [](auto d, auto, auto, auto m, int n) { MaskColorRowPremul(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return PremulOverModel(d, ScaleModel(kCol, m, 256), m); }},
    {"MaskColorRowPremulOpacity",
     [](auto d, auto, auto, auto m, int n) { MaskColorRowPremulOpacity(d, m, n, kCol, 99); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // The same v scales the colour and serves as coverage, which keeps the source
         // premultiplied: mask 255 gives 98 for both.
         const uint32_t v = m * 99u / 256;
         return PremulOverModel(d, ScaleModel(kCol, v, 256), v);
     }},
    // 65-level masks: the test masks hold 0-64 and a few larger bytes, which count as 64.
    {"MaskColorRow64", [](auto d, auto, auto, auto m, int n) { MaskColorRow64(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return LerpModel(d, kCol, std::min<int>(m, 64), 64, false); }},
    {"MaskColorRow64KeepAlpha", [](auto d, auto, auto, auto m, int n) { MaskColorRow64KeepAlpha(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         return (d & 0xFF000000u) | LerpModel(d, kCol, std::min<int>(m, 64), 64, false);
     }},
    {"MaskColorRow64Opacity", [](auto d, auto, auto, auto m, int n) { MaskColorRow64Opacity(d, m, n, kCol, 200); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // The scaled level is still out of 64: a full mask gives 64 * 200 / 256 = 50, a weight of
         // 50 / 64.
         return LerpModel(d, kCol, std::min<int>(m, 64) * 200 / 256, 64, false);
     }},
    {"MaskColorRow64OpacityKeepAlpha",
     [](auto d, auto, auto, auto m, int n) { MaskColorRow64OpacityKeepAlpha(d, m, n, kCol, 200); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         return (d & 0xFF000000u) | LerpModel(d, kCol, std::min<int>(m, 64) * 200 / 256, 64, false);
     }},
    {"MaskColorRow64Premul", [](auto d, auto, auto, auto m, int n) { MaskColorRow64Premul(d, m, n, kCol); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         const uint32_t v = std::min<uint32_t>(m, 64);
         // Levels become byte coverage by a factor of 4, so 63 gives 252. Level 64 would give 256,
         // which does not fit a byte, and is set to 255.
         return PremulOverModel(d, ScaleModel(kCol, v, 64), v == 64 ? 255 : 4 * v);
     }},
    {"MaskColorRow64PremulOpacity",
     [](auto d, auto, auto, auto m, int n) { MaskColorRow64PremulOpacity(d, m, n, kCol, 255); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // Opacity 255 turns level 64 into 63, so the coverage stops at 252.
         const uint32_t v = std::min<uint32_t>(m, 64) * 255 / 256;
         return PremulOverModel(d, ScaleModel(kCol, v, 64), v == 64 ? 255 : 4 * v);
     }},
    {"TintRow", [](auto d, auto, auto, auto, int n) { TintRow(d, n, kCol, 90); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t) {
         // The weights 165 and 90 add up to 255 but are divided by 256, so a channel that already
         // equals the colour still drops: 160 becomes 159.
         return Px((Ch(d, 0) * 165 + Ch(kCol, 0) * 90) / 256, (Ch(d, 1) * 165 + Ch(kCol, 1) * 90) / 256,
                   (Ch(d, 2) * 165 + Ch(kCol, 2) * 90) / 256, Ch(d, 3));
     }},
    {"ColorFillRowPremul", [](auto d, auto, auto, auto, int n) { ColorFillRowPremul(d, n, kCol, 140); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t) { return PremulOverModel(d, ScaleModel(kCol, 140, 256), 140); }},
    {"FadeAlphaRow", [](auto d, auto, auto, auto, int n) { FadeAlphaRow(d, n, 30); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t) { return (d & 0xFFFFFFu) | ((Ch(d, 3) * 225 / 256) << 24); }},
    {"MaskEraseAlphaRow", [](auto d, auto, auto, auto m, int n) { MaskEraseAlphaRow(d, m, n); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) { return (d & 0xFFFFFFu) | ((Ch(d, 3) * (255u - m) / 256) << 24); }},
    {"MaskEraseAlphaRowOpacity o=200",
     [](auto d, auto, auto, auto m, int n) { MaskEraseAlphaRowOpacity(d, m, n, 200); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // Opacity 200 enters as 201, while the case for 100 uses it unchanged. Mask 255 leaves
         // 65535 - 51255 = 14280, so alpha 255 becomes 55.
         return (d & 0xFFFFFFu) | ((Ch(d, 3) * (65535u - m * 201u) / 65536) << 24);
     }},
    {"MaskEraseAlphaRowOpacity o=100",
     [](auto d, auto, auto, auto m, int n) { MaskEraseAlphaRowOpacity(d, m, n, 100); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         return (d & 0xFFFFFFu) | ((Ch(d, 3) * (65535u - m * 100u) / 65536) << 24);
     }},
    {"MaskEraseAlphaRow64", [](auto d, auto, auto, auto m, int n) { MaskEraseAlphaRow64(d, m, n); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // Dividing by 64 is exact at both ends: level 0 keeps the alpha as it is and level 64
         // clears it.
         return (d & 0xFFFFFFu) | ((Ch(d, 3) * (64u - std::min<uint32_t>(m, 64)) / 64) << 24);
     }},
    {"MaskEraseAlphaRow64Opacity", [](auto d, auto, auto, auto m, int n) { MaskEraseAlphaRow64Opacity(d, m, n, 128); },
     [](uint32_t d, uint32_t, uint32_t, uint8_t m) {
         // 16384 is 64 * 256, and opacity 128 enters as 129. A full mask leaves 8128 of 16384, so
         // alpha 255 becomes 126.
         return (d & 0xFFFFFFu) | ((Ch(d, 3) * (16384u - std::min<uint32_t>(m, 64) * 129u) / 16384) << 24);
     }},
};

TEST(MaskRows, KernelsMatchModelForEveryLengthAndOffset) {
    // Has to come before the loop, since kernels and models both read gRamp.
    BuildFadeRamp(gRamp, 150, 80);
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const bool level64 = std::string(c.name).find("64") != std::string::npos;
        ForEachShape([&](int count, int off) {
            auto dst = RandomPixels(static_cast<size_t>(off + count + 2));
            const auto a = RandomPixels(static_cast<size_t>(count)), b = RandomPixels(static_cast<size_t>(count));
            auto mask = RandomVec<uint8_t>(static_cast<size_t>(count));
            // Puts the extremes 0 and 255 into the first two places, so even rows of two pixels
            // meet both. For the 65-level kernels the third place is a level from 0 to 64, which a
            // random byte would seldom be.
            for (int i = 0; i < count; ++i) {
                if (i % 4 == 0) mask[i] = 0;
                if (i % 4 == 1) mask[i] = 255;
                if (level64 && i % 4 == 2) mask[i] %= 65;
            }
            const auto before = dst;
            std::vector<uint32_t> want(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) want[i] = c.model(before[off + i], a[i], b[i], mask[i]);
            c.kernel(dst.data() + off, a.data(), b.data(), mask.data(), count);
            ExpectRow(before, dst, want, off, count);
        });
    }
}

TEST(MaskRows, DestinationMayBeASource) {
    auto a = RandomPixels(9);
    const auto b = RandomPixels(9);
    std::vector<uint32_t> want(9);
    // The expected row is computed before the call, because the kernel overwrites a. The aliasing
    // tested is exact: dst and a start at the same element.
    for (int i = 0; i < 9; ++i) want[i] = LerpModel(a[i], b[i], 100, 256, true);
    CrossFadeRowAll(a.data(), a.data(), b.data(), 9, 100);
    EXPECT_EQ(a, want);
}

TEST(MaskRows, FadeRampWorkedValues) {
    uint32_t ramp[256];
    BuildFadeRamp(ramp, 100, 10);
    for (int i = 0; i <= 90; ++i) ASSERT_EQ(ramp[i], 255u) << i;
    EXPECT_EQ(ramp[95], 128u);
    EXPECT_EQ(ramp[99], 26u);
    for (int i = 100; i < 256; ++i) ASSERT_EQ(ramp[i], 0u) << i;
    // The product is negative and the division truncates toward zero: at 95 it is -127.5, taken as
    // -127, which gives 128.
    for (int i = 91; i < 100; ++i) ASSERT_EQ(static_cast<int>(ramp[i]), 255 + (90 - i) * 255 / 10) << i;

    BuildFadeRamp(ramp, 40, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], i < 40 ? 255u : 0u) << i;
    // The full band ends at 40 - (-5) = 45 and wins over the zero band, so entries 40 to 44 are
    // 255 too.
    BuildFadeRamp(ramp, 40, -5);  // a negative width leaves no middle band either
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], i < 45 ? 255u : 0u) << i;
    // The first argument minus the second is 4294967294 here, past the range of int.
    BuildFadeRamp(ramp, 0x7FFFFFFF, -0x7FFFFFFF);  // extreme values do not overflow
    EXPECT_EQ(ramp[0], 255u);
}

TEST(MaskRows, WorkedValues) {
    uint32_t d[1] = {0x12345678u};
    const uint8_t full64[1] = {64};
    MaskColorRow64(d, full64, 1, 0xFFABCDEFu);
    // Level 64 replaces the colour exactly, but this form also clears the alpha byte, 0x12 before.
    EXPECT_EQ(d[0], 0x00ABCDEFu);
    d[0] = 0x12345678u;
    MaskColorRow64Premul(d, full64, 1, 0xFFABCDEFu);
    EXPECT_EQ(d[0] >> 24, 255u);

    uint32_t e[2] = {0xFF000000u, 0xFF000000u};
    const uint8_t m[2] = {255, 0};
    MaskEraseAlphaRow(e, m, 2);
    EXPECT_EQ(e[0] >> 24, 0u);
    // A mask of 0 still costs one step: 255 * 255 / 256 = 254.
    EXPECT_EQ(e[1] >> 24, 254u);

    uint32_t f[1] = {0xFF102030u};
    FadeAlphaRow(f, 1, 0);
    // Fading by 0 is not a no-op for the same reason: 0xFF drops to 0xFE.
    EXPECT_EQ(f[0], 0xFE102030u);

    const uint32_t a[1] = {0x80112233u}, b[1] = {0x40FFFFFFu};
    uint32_t out[1];
    CrossFadeRowColor(out, a, b, 1, 0);
    // Weight 0 copies the colour of a but not its alpha 0x80.
    EXPECT_EQ(out[0], 0x00112233u);
}

TEST(MaskRows, ThresholdFormsCopyTheOuterBandsExactly) {
    uint32_t ramp[256];
    BuildFadeRamp(ramp, 120, 40);
    uint8_t mask[256];
    // Each index is its own mask value, so the loop below can test the bands by i.
    for (int i = 0; i < 256; ++i) mask[i] = static_cast<uint8_t>(i);
    const auto a = RandomPixels(256), b = RandomPixels(256);
    std::vector<uint32_t> plain(256), cut(256);
    MaskFadeRowAll(plain.data(), a.data(), b.data(), mask, ramp, 256);
    // The cuts match the ramp: 120 - 40 = 80. Below 80 the plain form uses weight 255 of 256 and
    // can miss b slightly, so only this form has to equal b there.
    MaskFadeRowAllThreshold(cut.data(), a.data(), b.data(), mask, ramp, 256, 120, 80);
    for (int i = 0; i < 256; ++i) {
        if (i >= 120)
            ASSERT_EQ(cut[i], a[i]) << i;
        else if (i < 80)
            ASSERT_EQ(cut[i], b[i]) << i;
        else
            ASSERT_EQ(cut[i], plain[i]) << i;
    }
}

}  // namespace
