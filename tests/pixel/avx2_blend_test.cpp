// The AVX2 blend rows against the kernels they stand for: the same bytes for
// every length and start alignment, on random pixels, on runs of transparent,
// opaque and partial pixels, and in place (dst equal to src); and their
// installation by the feature word.
#include <gtest/gtest.h>

#if defined(QLIB_PIXEL_SIMD)

#include <random>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "pixel/simd/avx2_kernels.h"
#include "pixel/simd/simd_kernels.h"
#include "row_compare_test_util.h"

namespace {

using namespace row_compare;

bool HasAvx2() { return (DetectCpuFeatures() & CPUF_AVX2) != 0; }

constexpr std::initializer_list<uint32_t> kOpacities = {1u, 2u, 127u, 128u, 200u, 254u};

TEST(Avx2Blend, SameBytesAsTheKernelsTheyStandFor) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    SameBytes(BlendRowAlphaAvx2, BlendRowAlphaMmxExt);
    SameBytes(BlendRowAlphaAvx2, BlendRowAlphaMmx);
    SameBytes(BlendRowAlphaKeepAlphaAvx2, BlendRowAlphaKeepAlphaMmxExt);
    SameBytesWithOpacity(BlendRowAlphaOpacityAvx2, BlendRowAlphaOpacityMmxExt, kOpacities);
    SameBytes(BlendRowLayerOverlayAvx2, BlendRowLayerOverlayMmx);
    SameBytes(BlendRowLayerOverlayKeepAlphaAvx2, BlendRowLayerOverlayKeepAlphaMmx);
    SameBytesWithOpacity(BlendRowLayerOverlayOpacityAvx2, BlendRowLayerOverlayOpacityMmx, kOpacities);
    SameBytesWithOpacity(BlendRowLayerOverlayOpacityKeepAlphaAvx2, BlendRowLayerOverlayOpacityKeepAlphaMmx, kOpacities);
}

// The AVX2 bit swaps exactly the seven rows above, and a word without it (a forced
// word included) keeps the MMX-level kernels.
TEST(Avx2Blend, InstalledOnlyWithTheFeatureBit) {
    const uint32_t word = CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV;
    PixelKernelTable base{}, withAvx2{};
    InstallPixelKernelsC(base);
    InstallPixelKernelsC(withAvx2);
    InstallPixelKernelsAsm(base, word);
    InstallPixelKernelsAsm(withAvx2, word | CPUF_AVX2);
    const auto* a = reinterpret_cast<const void* const*>(&base);
    const auto* b = reinterpret_cast<const void* const*>(&withAvx2);
    int changed = 0;
    for (size_t i = 0; i < kPixelKernelSlotCount; ++i) changed += a[i] != b[i];
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(withAvx2.BlendRowAlpha, &BlendRowAlphaAvx2);
    EXPECT_EQ(base.BlendRowAlpha, &BlendRowAlphaMmxExt);
    EXPECT_EQ(withAvx2.BlendRowLayerOverlayOpacityKeepAlpha, &BlendRowLayerOverlayOpacityKeepAlphaAvx2);

    SetForcedCpuFeatures(word);
    RestartPixelKernels();
    EXPECT_EQ(GetPixelKernelTable().BlendRowAlpha, &BlendRowAlphaMmxExt);
    ClearForcedCpuFeatures();
    RestartPixelKernels();
    EXPECT_EQ(GetPixelKernelTable().BlendRowAlpha == &BlendRowAlphaAvx2, HasAvx2());
}

}  // namespace

#endif  // QLIB_PIXEL_SIMD
