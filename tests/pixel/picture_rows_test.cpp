// The picture blit rows onto pictures without alpha: worked values of the
// portable rows, the SSE2 and AVX2 rows against them byte for byte, and their
// installation by the feature word.
#include <gtest/gtest.h>

#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/picture_rows.h"
#include "row_compare_test_util.h"
#if defined(QLIB_PIXEL_SIMD)
#include "pixel/simd/simd_picture.h"
#endif

namespace {

using namespace row_compare;

TEST(PictureRows, WorkedValues) {
    // Transparent leaves all four bytes; opaque writes the colour with alpha 0.
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x12345678u, 0x00FFFFFFu), 0x12345678u);
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x12345678u, 0xFFABCDEFu), 0x00ABCDEFu);
    // A = 128: hi(200 * 128) + hi(100 * 128) = 100 + 50.
    EXPECT_EQ(PictureAlphaToOpaquePixel(0x00646464u, 0x80C8C8C8u), 0x00969696u);
    // Opacity 128, A = 255: t = 128; hi(200 * 128) + hi(100 * 127) = 100 + 49.
    EXPECT_EQ(PictureAlphaOpacityToOpaquePixel(0x00646464u, 0xFFC8C8C8u, 128), 0x00959595u);
    // d + 2 floor((s - d) * 64 / 256) = 100 + 2 * 25 for s - d = 100 at o = 128.
    EXPECT_EQ(PictureOpacityPixel(0x64646464u, 0xC8C8C8C8u, 128), 0x96969696u);
}

#if defined(QLIB_PIXEL_SIMD)

bool HasAvx2() { return (DetectCpuFeatures() & CPUF_AVX2) != 0; }

constexpr std::initializer_list<uint32_t> kOpacities = {0u, 1u, 127u, 128u, 254u, 255u};

TEST(PictureRows, Sse2RowsGiveThePortableBytes) {
    SameBytes(PictureAlphaToOpaqueRowSse2, PictureAlphaToOpaqueRow);
    SameBytesWithOpacity(PictureAlphaOpacityToOpaqueRowSse2, PictureAlphaOpacityToOpaqueRow, kOpacities);
    SameBytesWithOpacity(PictureOpacityToOpaqueRowSse2, PictureOpacityToOpaqueRow, kOpacities);
}

TEST(PictureRows, Avx2RowsGiveTheSse2Bytes) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    SameBytes(PictureAlphaToOpaqueRowAvx2, PictureAlphaToOpaqueRowSse2);
    SameBytesWithOpacity(PictureAlphaOpacityToOpaqueRowAvx2, PictureAlphaOpacityToOpaqueRowSse2, kOpacities);
    SameBytesWithOpacity(PictureOpacityToOpaqueRowAvx2, PictureOpacityToOpaqueRowSse2, kOpacities);
}

TEST(PictureRows, TheWordChoosesTheRows) {
    struct Case {
        uint32_t word;
        Row alpha;
    };
    const Case cases[] = {
        {0, PictureAlphaToOpaqueRow},
        {CPUF_MMX | CPUF_MMXEXT | CPUF_SSE, PictureAlphaToOpaqueRow},
        {CPUF_SSE2, PictureAlphaToOpaqueRowSse2},
        {CPUF_SSE2 | CPUF_AVX2, PictureAlphaToOpaqueRowAvx2},
    };
    for (const Case& c : cases) {
        PixelKernelTable t{};
        InstallPixelKernelsC(t);
        InstallPixelKernelsAsm(t, c.word);
        EXPECT_EQ(t.PictureAlphaToOpaque, c.alpha) << std::hex << c.word;
    }
}

#endif  // QLIB_PIXEL_SIMD

}  // namespace
