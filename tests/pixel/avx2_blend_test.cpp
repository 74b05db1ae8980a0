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

namespace {

bool HasAvx2() { return (DetectCpuFeatures() & CPUF_AVX2) != 0; }

constexpr uint32_t kGuard = 0xDEADBEEFu;

// Random pixels, or runs (1-40 long) of one kind: transparent, opaque, alpha 1
// or 254, partial, or alpha 2-3 (the overlay's weight-1 edge).
std::vector<uint32_t> Pixels(std::mt19937& rng, size_t n, bool runs) {
    std::vector<uint32_t> v(n);
    size_t i = 0;
    while (i < n) {
        const uint32_t kind = rng() % 6;
        const size_t run = runs ? 1 + rng() % 40 : 1;
        for (size_t k = 0; k < run && i < n; ++k, ++i) {
            const uint32_t p = rng();
            switch (runs ? kind : 6) {
                case 0: v[i] = p & 0x00FFFFFFu; break;
                case 1: v[i] = p | 0xFF000000u; break;
                case 2: v[i] = (p & 0x00FFFFFFu) | ((rng() % 2 ? 1u : 254u) << 24); break;
                case 3: v[i] = (p & 0x00FFFFFFu) | ((2u + rng() % 2) << 24); break;
                default: v[i] = p; break;
            }
        }
    }
    return v;
}

using Row = void (*)(uint32_t*, const uint32_t*, int32_t);
using RowO = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);

// Runs both kernels over the same rows (lengths 0-40 and a few long ones, every
// start offset 0-7 pixels, guard words after the row) and compares every byte.
template <class Call>
void Compare(Call call) {
    std::mt19937 rng(2024);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 127, 1600}) lengths.push_back(n);
    for (bool runs : {false, true})
        for (int n : lengths)
            for (int off = 0; off < 8; ++off)
                for (bool inPlace : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << off << " runs " << runs
                                                      << " in place " << inPlace);
                    const std::vector<uint32_t> src = Pixels(rng, static_cast<size_t>(n), runs);
                    std::vector<uint32_t> a(static_cast<size_t>(n) + 16, kGuard);
                    const std::vector<uint32_t> d = Pixels(rng, static_cast<size_t>(n), false);
                    std::copy(d.begin(), d.end(), a.begin() + off);
                    std::vector<uint32_t> b = a;
                    if (inPlace) {
                        call(true, a.data() + off, a.data() + off, n);
                        call(false, b.data() + off, b.data() + off, n);
                    } else {
                        call(true, a.data() + off, src.data(), n);
                        call(false, b.data() + off, src.data(), n);
                    }
                    ASSERT_EQ(a, b);
                }
}

void ComparePlain(Row avx2, Row twin) {
    Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? avx2 : twin)(d, s, n); });
}
void CompareOpacity(RowO avx2, RowO twin) {
    for (uint32_t o : {1u, 2u, 127u, 128u, 200u, 254u}) {
        SCOPED_TRACE(o);
        Compare([&](bool first, uint32_t* d, const uint32_t* s, int32_t n) { (first ? avx2 : twin)(d, s, n, o); });
    }
}

TEST(Avx2Blend, SameBytesAsTheKernelsTheyStandFor) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    ComparePlain(BlendRowAlphaAvx2, BlendRowAlphaMmxExt);
    ComparePlain(BlendRowAlphaAvx2, BlendRowAlphaMmx);
    ComparePlain(BlendRowAlphaKeepAlphaAvx2, BlendRowAlphaKeepAlphaMmxExt);
    ComparePlain(BlendRowLayerOverlayAvx2, BlendRowLayerOverlayMmx);
    ComparePlain(BlendRowLayerOverlayKeepAlphaAvx2, BlendRowLayerOverlayKeepAlphaMmx);
    CompareOpacity(BlendRowLayerOverlayOpacityAvx2, BlendRowLayerOverlayOpacityMmx);
    CompareOpacity(BlendRowLayerOverlayOpacityKeepAlphaAvx2, BlendRowLayerOverlayOpacityKeepAlphaMmx);
}

// The AVX2 bit swaps exactly the six rows above, and a word without it (a forced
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
    EXPECT_EQ(changed, 6);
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
