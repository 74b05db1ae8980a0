// The eight box-blur kernels on their own, against the sums and averages
// written out from their description.
#include "pixel/blur_box.h"

#include <gtest/gtest.h>

#include "guarded_rows_test_util.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

using namespace guarded_rows;

namespace {

// What one pixel adds to sum c. For the alpha kernels the colours are weighted by a + a / 128,
// which turns 255 into 256 so that opaque colours pass unchanged; 200 at alpha 128 gives 200 * 129
// / 256 = 100. The alpha sum itself is never weighted.
uint32_t Contribution(uint32_t p, int c, bool alpha) {
    const uint32_t a = Ch(p, 3);
    return (alpha && c < 3) ? Ch(p, c) * (a + a / 128) / 256 : Ch(p, c);
}

// Checks that a column kernel adds the entering row and subtracts the leaving one, record by
// record. wrap is the mask of the sum's element width. The records before off and the two after
// the row must keep their values.
template <typename Sums>
void CheckColumnKernel(void (*kernel)(Sums*, const uint32_t*, const uint32_t*, int), bool alpha, uint32_t wrap) {
    ForEachShape([&](int count, int off) {
        std::vector<Sums> sums(static_cast<size_t>(off + count + 2));
        // Starting values below 60000 fit a 16-bit sum with room for one more byte, so only the
        // subtraction can wrap.
        for (auto& s : sums)
            for (auto& v : s.sum) v = static_cast<BoxBlurSumElem<Sums>>(Rng()() % 60000);
        const auto in = RandomPixels(static_cast<size_t>(count)), out = RandomPixels(static_cast<size_t>(count));
        const auto before = sums;
        kernel(sums.data() + off, in.data(), out.data(), count);
        for (size_t i = 0; i < sums.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                const bool inside = static_cast<int>(i) >= off && static_cast<int>(i) < off + count;
                uint32_t want = before[i].sum[c];
                // The subtraction may go below zero and has to wrap at the element width: 10 + 0 -
                // 255 = -245 is 65291 in 16 bits.
                if (inside)
                    want = (want + Contribution(in[i - off], c, alpha) - Contribution(out[i - off], c, alpha)) & wrap;
                ASSERT_EQ(sums[i].sum[c], want) << "record " << i << " sum " << c;
            }
    });
}

// Checks a row kernel against a scalar sliding window. Each output pixel is the average of the
// running sums, which then take in the entering column and drop the leaving one. wide selects
// exact division instead of the truncated reciprocal.
template <typename Sums>
void CheckRowKernel(void (*kernel)(uint32_t*, Sums*, const Sums*, const Sums*, int, int), bool alpha, bool wide) {
    for (int n : {1, 2, 3, 7, 9, 255, 300, 70000}) {
        // At n = 255 the largest sum is 255 * 255 = 65025, and the rounding term 127 still fits in
        // 16 bits on top of it.
        if (!wide && n > 255) continue;
        SCOPED_TRACE(n);
        ForEachShape([&](int count, int off) {
            // Column records that keep the running sums within 0 .. 255 n, as a
            // real sweep does.
            using E = BoxBlurSumElem<Sums>;
            const uint32_t cap = 255u * static_cast<uint32_t>(n);
            std::vector<Sums> entering(static_cast<size_t>(count)), leaving(static_cast<size_t>(count));
            Sums running{};
            uint32_t t[4];
            // t keeps a 32-bit copy of each running sum, from which the next limits are computed.
            for (int c = 0; c < 4; ++c) t[c] = Rng()() % (cap + 1), running.sum[c] = static_cast<E>(t[c]);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 4; ++c) {
                    // Limits the entering value so the sum stays at or below cap. The leaving
                    // value below is at most the sum after entering, so the sum never turns
                    // negative.
                    const uint32_t in = Rng()() % (std::min<uint32_t>(cap - t[c], 65535) + 1);
                    const uint32_t out = Rng()() % (std::min<uint32_t>(t[c] + in, 65535) + 1);
                    entering[i].sum[c] = static_cast<E>(in);
                    leaving[i].sum[c] = static_cast<E>(out);
                    t[c] = t[c] + in - out;
                }
            auto outRow = RandomPixels(static_cast<size_t>(off + count + 2));
            const auto before = outRow;
            std::vector<uint32_t> want(static_cast<size_t>(count));
            // Copied before the call because the kernel updates running in place.
            uint32_t s[4] = {running.sum[0], running.sum[1], running.sum[2], running.sum[3]};
            const uint32_t un = static_cast<uint32_t>(n);
            for (int i = 0; i < count; ++i) {
                uint32_t v[4];
                for (int c = 0; c < 4; ++c) {
                    const uint32_t x = s[c] + un / 2;
                    // The 16-bit form multiplies by 65536 / n rounded down, which can fall just
                    // short: n = 7 and sum 4 give 7 * 9362 = 65534, so 0, where exact division
                    // gives 1.
                    v[c] = wide ? x / un : static_cast<uint32_t>((uint64_t{x} * (65536 / un)) >> 16);
                    v[c] &= 0xFF;
                }
                // Colours are looked up by the averaged alpha, so all four averages must exist
                // before this loop starts.
                if (alpha)
                    for (int c = 0; c < 3; ++c) v[c] = UnpremultiplyTable[v[3] * 256 + v[c]];
                want[i] = Px(v[0], v[1], v[2], v[3]);
                // The sums move on after the pixel is formed, so pixel i does not yet contain
                // entering[i].
                for (int c = 0; c < 4; ++c) s[c] = s[c] + entering[i].sum[c] - leaving[i].sum[c];
            }
            kernel(outRow.data() + off, &running, entering.data(), leaving.data(), n, count);
            ExpectRow(before, outRow, want, off, count);
            // The kernel must hand back the advanced sums, also after the last pixel.
            for (int c = 0; c < 4; ++c) ASSERT_EQ(running.sum[c], static_cast<E>(s[c]));
        });
    }
}

// SetUp runs before every test, so each one finds the kernels installed even when run alone.
class BlurBoxTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

TEST_F(BlurBoxTest, ColumnKernels) {
    CheckColumnKernel<BoxBlurSums16>(BoxBlurColumnSum16, false, 0xFFFF);
    CheckColumnKernel<BoxBlurSums16>(BoxBlurColumnSum16Alpha, true, 0xFFFF);
    CheckColumnKernel<BoxBlurSums32>(BoxBlurColumnSum32, false, 0xFFFFFFFF);
    CheckColumnKernel<BoxBlurSums32>(BoxBlurColumnSum32Alpha, true, 0xFFFFFFFF);
    // Longer rows than the alpha kernels' internal pieces.
    std::vector<BoxBlurSums16> sums(200);
    // The sums start at zero, so the result is the bare difference. Where the leaving pixel is
    // larger it wraps, and the cast to uint16_t wraps the expected value in the same way.
    const auto in = RandomPixels(200), out = RandomPixels(200);
    BoxBlurColumnSum16Alpha(sums.data(), in.data(), out.data(), 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(sums[i].sum[1], static_cast<uint16_t>(Contribution(in[i], 1, true) - Contribution(out[i], 1, true)));
}

TEST_F(BlurBoxTest, RowKernels) {
    CheckRowKernel<BoxBlurSums16>(BoxBlurRowAverage16, false, false);
    CheckRowKernel<BoxBlurSums16>(BoxBlurRowAverage16Alpha, true, false);
    CheckRowKernel<BoxBlurSums32>(BoxBlurRowAverage32, false, true);
    CheckRowKernel<BoxBlurSums32>(BoxBlurRowAverage32Alpha, true, true);
}

TEST_F(BlurBoxTest, WorkedRounding) {
    EXPECT_EQ(BoxBlurAverage16(1, 2), 1u);
    // (2 + 1) * 21845 = 65535 is one short of 65536, so the average is 0.
    EXPECT_EQ(BoxBlurAverage16(2, 3), 0u);
    EXPECT_EQ(BoxBlurAverage32(150, 300), 1u);
    // The 32-bit row kernel's exact division over every n of a range and the
    // extreme sums.
    for (uint32_t n = 1; n < 5000; n += 7)
        for (uint32_t s : {0u, n / 2, n, 255 * n - 1, 255 * n}) {
            // Entering and leaving are both zero and one pixel is written, so only the division is
            // tested. The four sums are equal, so checking the lowest byte is enough.
            BoxBlurSums32 running{{s, s, s, s}}, zero{};
            uint32_t out;
            BoxBlurRowAverage32(&out, &running, &zero, &zero, static_cast<int>(n), 1);
            ASSERT_EQ(out & 0xFF, ((s + n / 2) / n) & 0xFF) << n << " " << s;
        }
}

}  // namespace
