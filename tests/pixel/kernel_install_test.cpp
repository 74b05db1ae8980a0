// What the processor-specific installers replace: how many kernel-table entries
// each feature word swaps for a processor-specific kernel, and that the LZSS
// entry stays bounded by its output capacity whichever kernel it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/decode_rows.h"
#include "pixel/kernel_install.h"

namespace {

int ReplacedEntries(uint32_t word) {
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    PixelKernelTable t = portable;
    InstallPixelKernelsAsm(t, word);
    const auto* a = reinterpret_cast<const void* const*>(&t);
    const auto* b = reinterpret_cast<const void* const*>(&portable);
    int changed = 0;
    for (size_t i = 0; i < kPixelKernelSlotCount; ++i) changed += a[i] != b[i];
    return changed;
}

TEST(KernelInstall, EachFeatureWordReplacesItsEntries) {
    struct Case {
        uint32_t word;
        int replaced;
    };
#if defined(QLIB_PIXEL_SIMD)
    const Case cases[] = {
        // The LZSS and the two residual decoders need no feature.
        {0, 3},
        {CPUF_MMX, 141},
        {CPUF_MMX | CPUF_CMOV, 142},  // + the colour key
        // The extended-MMX kernels take the places of MMX ones.
        {CPUF_MMX | CPUF_MMXEXT, 141},
        {CPUF_MMX | CPUF_MMXEXT | CPUF_SSE, 142},  // + the streaming fill
        {CPUF_SSE, 5},                             // the decoders and the two SSE fills
        // + the nine picture blit rows (SSE2): three blits, the mix of the quad blits,
        // its gathering row, its batch of runs and its pieces, the two passes of the
        // smooth stretch.
        {CPUF_FPU | CPUF_MMX | CPUF_SSE | CPUF_CMOV | CPUF_MMXEXT | CPUF_SSE2 | CPUF_TSC, 152},
        // The AVX2 rows take the places of MMX-level and SSE2 ones, + the quad blit's
        // gathering copy row and its batch of runs.
        {CPUF_FPU | CPUF_MMX | CPUF_SSE | CPUF_CMOV | CPUF_MMXEXT | CPUF_SSE2 | CPUF_TSC | CPUF_AVX2, 154},
        {CPUF_AVX2, 3},  // nothing without MMX
    };
#else
    const Case cases[] = {{0, 0}, {CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV, 0}};
#endif
    for (const Case& c : cases) EXPECT_EQ(ReplacedEntries(c.word), c.replaced) << "word 0x" << std::hex << c.word;
}

// A stream that decodes to 19 bytes: literal 'A', then a match of 18 one behind.
TEST(KernelInstall, LzssEntryStopsAtTheOutputCapacityUnderEveryWord) {
    const uint8_t stream[] = {0x02, 'A', 0x01, 0xF0, 0x00};
    for (uint32_t word : {0u, CPUF_MMX, CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV}) {
        SCOPED_TRACE(word);
        PixelKernelTable t{};
        InstallPixelKernelsC(t);
        InstallPixelKernelsAsm(t, word);
        std::vector<uint8_t> ring(4096, 0), out(32, 0xCC);
        uint32_t written = 0;
        EXPECT_EQ(t.LzssDecodeRing(out.data(), 10, stream, sizeof stream, ring.data(), 1, &written), kLzssRingFailed);
        EXPECT_LE(written, 10u);
        for (size_t i = 10; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCC) << i;
        std::fill(ring.begin(), ring.end(), 0);
        EXPECT_EQ(t.LzssDecodeRing(out.data(), 19, stream, sizeof stream, ring.data(), 1, &written), 20u);
        EXPECT_EQ(written, 19u);
        for (int i = 0; i < 19; ++i) EXPECT_EQ(out[i], 'A') << i;
    }
}

}  // namespace
