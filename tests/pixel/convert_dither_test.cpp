// The conversions that read the lookup tables: unpremultiplied copy, ordered
// dither to 16 bits and to the 6x7x6 palette, and the premultiplied tone row.
#include <gtest/gtest.h>

#include "guarded_rows_test_util.h"
#include "pixel/convert_rows.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

using namespace guarded_rows;

namespace {

// Each test installs the kernels first, so the tests do not depend on their order.
class ConvertDitherTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

TEST_F(ConvertDitherTest, RowsMatchModelForEveryLengthAndOffset) {
    ForEachShape([&](int count, int off) {
        const auto src = RandomPixels(static_cast<size_t>(count));
        auto dst = RandomPixels(static_cast<size_t>(off + count + 2));
        const auto before = dst;
        std::vector<uint32_t> want(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint32_t p = src[i], a = Ch(p, 3);
            // 255 * c / a rounded down. Colours above alpha would pass 255 and are cut: 100 at
            // alpha 64 gives 398, so 255. Alpha 0 yields 0 and avoids the division.
            auto u = [&](int c) { return a == 0 ? 0u : std::min(255u, 255 * Ch(p, c) / a); };
            want[i] = Px(u(0), u(1), u(2), a);
        }
        UnpremultiplyCopyRow(dst.data() + off, src.data(), count);
        ExpectRow(before, dst, want, off, count);

        // Negative positions are included because the pattern repeats every 4 in both directions:
        // -1 & 3 is 3 and -3 & 3 is 1.
        for (int x : {0, 1, 2, 3, 5, -1}) {
            for (int y : {0, 1, 2, 3, 6, -3}) {
                SCOPED_TRACE(::testing::Message() << "x " << x << " y " << y);
                std::vector<uint16_t> d16 = RandomVec<uint16_t>(static_cast<size_t>(off + count + 2));
                const auto d16before = d16;
                std::vector<uint16_t> w565(static_cast<size_t>(count)), w555(static_cast<size_t>(count));
                std::vector<uint8_t> w676(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i) {
                    const int column = (x + i) & 3, row = y & 3;
                    // Each of the 16 cells of the 4 x 4 pattern has 512 bytes, 256 for the 5-bit
                    // levels and then 256 for the 6-bit ones. Row 1, column 2 is cell 6 and starts
                    // at 3072.
                    const uint8_t* q5 = DitherTable565 + (row * 4 + column) * 512;
                    const uint8_t* q6 = q5 + 256;
                    const uint32_t p = src[i];
                    // Only green has 6 bits here. The 555 form reads green from the 5-bit half and
                    // leaves the top bit 0.
                    w565[i] = static_cast<uint16_t>(q5[Ch(p, 2)] << 11 | q6[Ch(p, 1)] << 5 | q5[Ch(p, 0)]);
                    w555[i] = static_cast<uint16_t>(q5[Ch(p, 2)] << 10 | q5[Ch(p, 1)] << 5 | q5[Ch(p, 0)]);
                    // Each colour part fills 4096 bytes: 4 rows of 4 columns of 256 entries. Row
                    // 2, column 3 starts at 2816 within its part.
                    const int o = row * 1024 + column * 256;
                    // Parts: blue (x 1), green (x 6), red (x 42).
                    w676[i] = static_cast<uint8_t>(PaletteDitherTable[8192 + o + Ch(p, 2)] +
                                                   PaletteDitherTable[4096 + o + Ch(p, 1)] +
                                                   PaletteDitherTable[o + Ch(p, 0)]);
                }
                PixelTo565DitherRow(d16.data() + off, src.data(), count, x, y);
                ExpectRow(d16before, d16, w565, off, count);
                // Restores the buffer, so that words outside the row are again compared with the
                // same starting values.
                d16 = d16before;
                PixelTo555DitherRow(d16.data() + off, src.data(), count, x, y);
                ExpectRow(d16before, d16, w555, off, count);
                auto d8 = RandomVec<uint8_t>(static_cast<size_t>(off + count + 2));
                const auto d8before = d8;
                PixelToPalette676DitherRow(d8.data() + off, src.data(), count, x, y);
                ExpectRow(d8before, d8, w676, off, count);
            }
        }
    });
}

TEST_F(ConvertDitherTest, WhiteAndBlackAreExact) {
    const uint32_t src[4] = {0xFFFFFFFFu, 0xFF000000u, 0x00FFFFFFu, 0x00000000u};
    uint16_t d[4];
    uint8_t pal[4];
    // Going through all x and y puts both white and black on each of the 16 pattern cells.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            PixelTo565DitherRow(d, src, 4, x, y);
            EXPECT_EQ(d[0], 0xFFFF);
            EXPECT_EQ(d[1], 0);
            PixelTo555DitherRow(d, src, 4, x, y);
            EXPECT_EQ(d[0], 0x7FFF);
            EXPECT_EQ(d[1], 0);
            PixelToPalette676DitherRow(pal, src, 4, x, y);
            // White is index 251, the last of the 6 * 7 * 6 = 252 palette entries.
            EXPECT_EQ(pal[0], 5 * 42 + 6 * 6 + 5);
            EXPECT_EQ(pal[1], 0);
        }
}

TEST_F(ConvertDitherTest, ToneRowPremulFollowsItsThreeCases) {
    const ToneParams tone{0.7f, 20, 230, 1.6f, 0, 255, 2.2f, 5, 250};
    // Three tables of 256 bytes, in the order blue, green, red to match the channel numbers.
    uint8_t table[768];
    BuildToneTable(table, &tone);
    ForEachShape([&](int count, int off) {
        auto row = RandomPixels(static_cast<size_t>(off + count + 2));
        // Premultiplied pixels, some with colour above alpha.
        for (int i = 0; i < count; ++i) {
            uint32_t& p = row[off + i];
            const uint32_t a = Ch(p, 3);
            // Two pixels in three are really premultiplied; the third keeps its random colours,
            // which may exceed alpha. Opaque pixels need no scaling.
            if (i % 3 != 2 && a != 255) p = Px(Ch(p, 0) * a / 255, Ch(p, 1) * a / 255, Ch(p, 2) * a / 255, a);
        }
        const auto before = row;
        std::vector<uint32_t> want(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint32_t p = before[off + i], a = Ch(p, 3);
            if (a == 255) {
                want[i] = Px(table[Ch(p, 0)], table[256 + Ch(p, 1)], table[512 + Ch(p, 2)], 255);
            } else if (p == 0) {
                // A zero pixel stays zero whatever the table holds for input 0.
                want[i] = 0;
            } else {
                // k is the reciprocal of alpha, so that k * v / 256 undoes the premultiplication:
                // at alpha 128, k = 512 turns 64 into 128. The limit 32767 takes effect for alpha
                // 1 and 2, and alpha 0 is caught before the division.
                const uint32_t a1 = a + a / 128, k = a == 0 ? 32767 : std::min(32767u, 65536 / a);
                uint32_t c3[3];
                for (int c = 0; c < 3; ++c) {
                    const uint32_t v = Ch(p, c);
                    const uint8_t* t = table + 256 * c;
                    // Colour up to alpha is unpremultiplied, mapped and scaled back. For colour
                    // above alpha the white entry is scaled and the excess v - a added on top. The
                    // scaled entry is at most a, so the sum is at most v and fits a byte. With
                    // alpha 0 a nonzero colour therefore comes back unchanged.
                    c3[c] = v <= a ? t[std::min(255u, k * v / 256)] * a1 / 256 : t[255] * a1 / 256 + (v - a);
                }
                want[i] = Px(c3[0], c3[1], c3[2], a);
            }
        }
        ToneRowPremul(row.data() + off, count, table);
        ExpectRow(before, row, want, off, count);
    });
}

}  // namespace
