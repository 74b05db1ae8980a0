// The portable installers of the blur, mask, decoder and fill families.
#include <gtest/gtest.h>

#include <vector>

#include "pixel/blur_box.h"
#include "pixel/convert_rows.h"
#include "pixel/decode_rows.h"
#include "pixel/fill_rows.h"
#include "pixel/kernel_install.h"
#include "pixel/mask_rows.h"

namespace {

TEST(InstallBlurMaskDecodeFillKernels, EveryEntryOfTheFamiliesIsFilled) {
    PixelKernelTable t{};
    InstallPixelKernelsC(t);
    // From the first box-blur entry to the last entry of the table.
    const auto* first = reinterpret_cast<const void* const*>(&t.BoxBlurColumnSum16);
    const auto* end = reinterpret_cast<const void* const*>(&t + 1);
    EXPECT_EQ(end - first, 8 + 36 + 5 + 44);
    for (const auto* p = first; p != end; ++p) EXPECT_NE(*p, nullptr) << (p - first);

    EXPECT_EQ(t.BuildFadeRampColor, &BuildFadeRamp);
    EXPECT_EQ(t.BuildFadeRampAll, &BuildFadeRamp);
    EXPECT_EQ(t.BuildFadeRampAlpha, &BuildFadeRamp);
    EXPECT_EQ(t.Pixel24ToPixelRow, t.Pixel24ToPixelRow2);
    EXPECT_EQ(t.FillRow, &FillRow);
    EXPECT_EQ(t.BoxBlurRowAverage32Alpha, &BoxBlurRowAverage32Alpha);
    EXPECT_EQ(t.MaskEraseAlphaRow64Opacity, &MaskEraseAlphaRow64Opacity);
    EXPECT_EQ(t.AverageRows, &AverageRows);
}

// The LZSS entry is bounded by its output capacity; the residual entries take no
// buffer sizes and bound what their arguments allow.
TEST(InstallBlurMaskDecodeFillKernels, DecoderEntriesDecodeAndStopAtTheSource) {
    PixelKernelTable t{};
    InstallPixelKernelsC(t);

    uint8_t ring[4096] = {};
    ring[0] = 0x41;
    const uint8_t src[] = {0x01, 0x00, 0x30};
    uint8_t out[6];
    EXPECT_EQ(t.LzssDecodeRing(out, 6, src, 3, ring, 1, nullptr), 7u);
    for (uint8_t c : out) EXPECT_EQ(c, 0x41);
    // A match cut by the end of the source: nothing is read past srcLength.
    std::vector<uint8_t> cut = {0x01, 0x00};
    EXPECT_EQ(t.LzssDecodeRing(out, 6, cut.data(), static_cast<uint32_t>(cut.size()), ring, 0, nullptr),
              kLzssRingFailed);

    InitPixelKernels();  // the residual decoders read the lookup tables
    // Value run of 4 (gamma 00100, first bit 1), v = 1, 2, 3, 4 with k = 0:
    // bits 1 00100 01 001 0001 00001, least significant bit first.
    const uint8_t rice[] = {0x89, 0x44, 0x08};
    uint32_t words[4] = {};
    EXPECT_EQ(t.RiceRunDecodeWords(words, 4, rice), 4);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 254u);
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(words[3], 253u);
    uint8_t plane[13] = {};
    EXPECT_EQ(t.RiceRunDecodePlane(plane, 4, rice), 4);
    EXPECT_EQ(plane[12], 253);

    const std::vector<uint32_t> prev(8, 0x10101010u), res(8, 0x01010101u);
    std::vector<uint32_t> row(8, 0);
    const uint8_t modes[1] = {0};
    const uint32_t last = t.ReconstructRow(prev.data(), row.data(), 8, 1, modes, 8, res.data(), 0x10101010u, 0, 1);
    // MED of (left, above 0x10, above-left 0x10) is the left byte; each pixel adds 1.
    std::vector<uint32_t> want(8);
    for (uint32_t i = 0; i < 8; ++i) want[i] = (0x11u + i) * 0x01010101u;
    EXPECT_EQ(last, want[7]);
    EXPECT_EQ(row, want);
    EXPECT_EQ(t.ReconstructRowBlocks(prev.data(), row.data(), 8, 0, 1, modes, 8, res.data(), 0x10101010u, 0, 1),
              want[7]);
}

}  // namespace
