/*
 * Runs the row fill, copy, swap and reversal kernels on random rows and compares them with simple
 * expectations. Kernels that change one row element by element sit in a table beside a per-element
 * model, and a single test walks that table over the shapes ForEachShape supplies. Swaps and
 * reversals move data between positions or rows, so their expected slices are built from copies
 * taken before the call. Fixed cases cover negative counts and the colour key.
 */
#include "pixel/fill_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "guarded_rows_test_util.h"

using namespace guarded_rows;

namespace {

// A kernel over one destination pixel row and an optional source row of the
// same length, and its model per element.
struct PixelCase {
    const char* name;
    // Gets dst already moved to the run's offset; kernels without a source ignore src.
    std::function<void(uint32_t* dst, const uint32_t* src, int count)> kernel;
    // Takes the destination value from before the call, not the one the kernel wrote.
    std::function<uint32_t(uint32_t d, uint32_t s)> model;
};

const uint32_t kColour = 0x80FF00FFu;

// Some arguments carry more bits than the kernel may use: SetColorRow must take only 0x345678 from
// 0x12345678, and SetAlphaRow only 0x34 from 0x1234.
const PixelCase kPixelCases[] = {
    {"FillRow", [](uint32_t* d, const uint32_t*, int n) { FillRow(d, n, kColour); },
     [](uint32_t, uint32_t) { return kColour; }},
    {"FillRowLarge", [](uint32_t* d, const uint32_t*, int n) { FillRowLarge(d, n, kColour); },
     [](uint32_t, uint32_t) { return kColour; }},
    {"SetColorRow", [](uint32_t* d, const uint32_t*, int n) { SetColorRow(d, n, 0x12345678u); },
     [](uint32_t d, uint32_t) { return (d & 0xFF000000u) | 0x345678u; }},
    {"SetAlphaRow", [](uint32_t* d, const uint32_t*, int n) { SetAlphaRow(d, n, 0x1234u); },
     [](uint32_t d, uint32_t) { return (d & 0xFFFFFFu) | 0x34000000u; }},
    {"ColorKeyRow", [](uint32_t* d, const uint32_t*, int n) { ColorKeyRow(d, n, 0x00FF00FFu); },
     [](uint32_t d, uint32_t) {
         // Only the low 24 bits are compared. A match ends with alpha 0 whatever its alpha was,
         // and other pixels become opaque.
         const uint32_t c = d & 0xFFFFFF;
         return c == 0xFF00FF ? c : c | 0xFF000000u;
     }},
    {"CopyRow", [](uint32_t* d, const uint32_t* s, int n) { CopyRow(d, s, n); },
     [](uint32_t, uint32_t s) { return s; }},
    {"CopyRowOpaque", [](uint32_t* d, const uint32_t* s, int n) { CopyRowOpaque(d, s, n); },
     [](uint32_t, uint32_t s) { return s | 0xFF000000u; }},
    {"SetAlphaBytesRow",
     [](uint32_t* d, const uint32_t* s, int n) {
         // This kernel takes a byte row, so the alphas are cut from bits 8 to 15 of the source
         // pixels, the same bits the model reads: 0x11223344 gives 0x33.
         std::vector<uint8_t> a(static_cast<size_t>(n));
         for (int i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(s[i] >> 8);
         SetAlphaBytesRow(d, a.data(), n);
     },
     [](uint32_t d, uint32_t s) { return (d & 0xFFFFFFu) | (((s >> 8) & 0xFF) << 24); }},
};

TEST(FillRows, KernelsMatchModelForEveryLengthAndOffset) {
    for (const PixelCase& c : kPixelCases) {
        SCOPED_TRACE(c.name);
        ForEachShape([&](int count, int off) {
            // Leaves off words before the run and three after it, so the buffer is larger than
            // what the kernel is told about.
            auto dst = RandomPixels(static_cast<size_t>(off + count + 3));
            // Some pixels equal the colour key.
            if (count > 1) dst[off + 1] = 0x00FF00FFu | (dst[off + 1] & 0xFF000000u);
            const auto src = RandomPixels(static_cast<size_t>(count));
            const auto before = dst;
            std::vector<uint32_t> expected(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) expected[i] = c.model(before[off + i], src[i]);
            c.kernel(dst.data() + off, src.data(), count);
            ExpectRow(before, dst, expected, off, count);
        });
    }
}

TEST(FillRows, NegativeCountWritesNothing) {
    std::vector<uint32_t> row(4, 7);
    FillRow(row.data(), -3, 1);
    SetColorRow(row.data(), -1, 1);
    ColorKeyRow(row.data(), -1, 7);
    ReverseRow(row.data(), -2);
    CopyRow(row.data(), row.data() + 1, -1);
    EXPECT_EQ(row, std::vector<uint32_t>(4, 7));
}

TEST(FillRows, ColorKeyGivesAlphaZeroOnlyToTheKey) {
    // In order: the key itself; the key with alpha 0x12, which must drop to 0; a colour one off
    // the key, which stays opaque; and black, which becomes opaque.
    uint32_t row[] = {0x00FF00FFu, 0x12FF00FFu, 0xFFFF00FEu, 0x00000000u};
    ColorKeyRow(row, 4, 0x00FF00FFu);
    EXPECT_EQ(row[0], 0x00FF00FFu);
    EXPECT_EQ(row[1], 0x00FF00FFu);
    EXPECT_EQ(row[2], 0xFFFF00FEu);
    EXPECT_EQ(row[3], 0xFF000000u);
}

TEST(FillRows, SwapsAndReversals) {
    ForEachShape([&](int count, int off) {
        auto a = RandomPixels(static_cast<size_t>(off + count + 2));
        auto b = RandomPixels(a.size());
        // Both rows are saved before the swap, because each one's expected slice comes from the
        // other's old contents.
        const auto a0 = a, b0 = b;
        SwapRows(a.data() + off, b.data() + off, count);
        std::vector<uint32_t> ea(b0.begin() + off, b0.begin() + off + count);
        std::vector<uint32_t> eb(a0.begin() + off, a0.begin() + off + count);
        ExpectRow(a0, a, ea, off, count);
        ExpectRow(b0, b, eb, off, count);

        auto r = a0;
        ReverseRow(r.data() + off, count);
        std::vector<uint32_t> er(a0.begin() + off, a0.begin() + off + count);
        std::reverse(er.begin(), er.end());
        ExpectRow(a0, r, er, off, count);

        auto bytes = RandomVec<uint8_t>(static_cast<size_t>(off + count + 2));
        const auto bytes0 = bytes;
        ReverseBytes(bytes.data() + off, count);
        std::vector<uint8_t> eby(bytes0.begin() + off, bytes0.begin() + off + count);
        std::reverse(eby.begin(), eby.end());
        ExpectRow(bytes0, bytes, eby, off, count);
    });
}

TEST(FillRows, SwapBytesCrossesTheTemporaryPieces) {
    // The counts sit just below, at and just above 256, with 1000 for a longer run and 0 for none.
    // Offset 1 in a buffer of count + 2 leaves one extra byte at each end.
    for (int count : {0, 1, 255, 256, 257, 1000}) {
        auto a = RandomVec<uint8_t>(static_cast<size_t>(count + 2));
        auto b = RandomVec<uint8_t>(a.size());
        const auto a0 = a, b0 = b;
        SwapBytes(a.data() + 1, b.data() + 1, count);
        ExpectRow(a0, a, std::vector<uint8_t>(b0.begin() + 1, b0.begin() + 1 + count), 1, count);
        ExpectRow(b0, b, std::vector<uint8_t>(a0.begin() + 1, a0.begin() + 1 + count), 1, count);
    }
}

}  // namespace
