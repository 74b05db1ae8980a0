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

using Row = void (*)(uint32_t*, const uint32_t*, int32_t);
using RowO = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);

void Same(Row a, Row b) {
    Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? a : b)(d, s, n); });
}
void SameO(RowO a, RowO b) {
    for (uint32_t o : {0u, 1u, 127u, 128u, 254u, 255u}) {
        SCOPED_TRACE(o);
        Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? a : b)(d, s, n, o); });
    }
}

TEST(PictureRows, Sse2RowsGiveThePortableBytes) {
    Same(PictureAlphaToOpaqueRowSse2, PictureAlphaToOpaqueRow);
    SameO(PictureAlphaOpacityToOpaqueRowSse2, PictureAlphaOpacityToOpaqueRow);
    SameO(PictureOpacityToOpaqueRowSse2, PictureOpacityToOpaqueRow);
}

TEST(PictureRows, Avx2RowsGiveTheSse2Bytes) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    Same(PictureAlphaToOpaqueRowAvx2, PictureAlphaToOpaqueRowSse2);
    SameO(PictureAlphaOpacityToOpaqueRowAvx2, PictureAlphaOpacityToOpaqueRowSse2);
    SameO(PictureOpacityToOpaqueRowAvx2, PictureOpacityToOpaqueRowSse2);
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
