/*
 * Checks row conversion kernels by running them on random input and comparing the result with a
 * plain per-element model written inside each test. ForEachShape supplies a count and a start
 * offset, and the destination is made larger than the row so that the elements around it can be
 * compared too. A snapshot taken before the kernel runs goes to ExpectRow together with the result
 * and the expected values, and it also restores the destination before the next kernel. Small
 * fixed cases with known answers back up the random ones, so a mistake shared by model and kernel
 * has less room to hide.
 */
#include "pixel/convert_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "guarded_rows_test_util.h"

using namespace guarded_rows;

namespace {

// The weights add up to 256, so equal channels come back unchanged: white gives 255 * 256 / 256 =
// 255. The division truncates, so full green alone gives 46665 / 256 = 182.
uint32_t Grey(uint32_t b, uint32_t g, uint32_t r) { return (19 * b + 183 * g + 54 * r) / 256; }
// Averages each channel on its own and rounds down, so 0 and 255 give 127. Averaging whole pixels
// as one integer would let carries leak between channels.
uint32_t Avg(uint32_t a, uint32_t b) {
    return Px((Ch(a, 0) + Ch(b, 0)) / 2, (Ch(a, 1) + Ch(b, 1)) / 2, (Ch(a, 2) + Ch(b, 2)) / 2,
              (Ch(a, 3) + Ch(b, 3)) / 2);
}
// Widens a 5-bit value to 8 bits by reusing its top three bits as the new low bits. Both ends of
// the range are reached: 0 stays 0 and 31 becomes 248 + 7 = 255.
uint32_t Expand5(uint32_t c) { return c * 8 + c / 4; }

TEST(ConvertRows, GreyAndDirectConversions) {
    ForEachShape([&](int count, int off) {
        // Leaves off elements in front of the row and two behind it, which gives a stray write
        // somewhere visible to land.
        const size_t n = static_cast<size_t>(off + count + 2);
        const auto pixels = RandomPixels(static_cast<size_t>(count));
        const auto bytes = RandomVec<uint8_t>(static_cast<size_t>(3 * count));
        const auto words = RandomVec<uint16_t>(static_cast<size_t>(count));

        // GreyRow works in place, so its input has to be copied to the offset first. The snapshot
        // is taken after that copy and therefore holds the exact contents the kernel sees.
        auto row = RandomPixels(n);
        for (int i = 0; i < count; ++i) row[off + i] = pixels[i];
        auto before = row;
        std::vector<uint32_t> want(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint32_t p = pixels[i], y = Grey(Ch(p, 0), Ch(p, 1), Ch(p, 2));
            want[i] = Px(y, y, y, Ch(p, 3));
        }
        GreyRow(row.data() + off, count);
        ExpectRow(before, row, want, off, count);

        auto dst = RandomPixels(n);
        before = dst;
        // Only the first count bytes serve as grey input; the buffer is three times as long
        // because the 24-bit conversions below share it. The source has no alpha, so the result is
        // opaque.
        for (int i = 0; i < count; ++i) want[i] = Px(bytes[i], bytes[i], bytes[i], 255);
        Grey8ToPixelRow(dst.data() + off, bytes.data(), count);
        ExpectRow(before, dst, want, off, count);

        // Restoring the snapshot removes the previous kernel's output, so a kernel that writes
        // nothing cannot pass on leftovers.
        dst = before;
        for (int i = 0; i < count; ++i) want[i] = Px(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 255);
        Pixel24ToPixelRow(dst.data() + off, bytes.data(), count);
        ExpectRow(before, dst, want, off, count);

        dst = before;
        for (int i = 0; i < count; ++i) {
            // Channel 0 sits in the lowest five bits, channel 1 in the next five and channel 2
            // above them. The last mask drops bit 15, which must not affect the result.
            const uint32_t w = words[i];
            want[i] = Px(Expand5(w & 31), Expand5((w >> 5) & 31), Expand5((w >> 10) & 31), 255);
        }
        Pixel555ToPixelRow(dst.data() + off, words.data(), count);
        ExpectRow(before, dst, want, off, count);

        auto g8 = RandomVec<uint8_t>(n);
        const auto g8before = g8;
        std::vector<uint8_t> want8(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            want8[i] = static_cast<uint8_t>(Grey(Ch(pixels[i], 0), Ch(pixels[i], 1), Ch(pixels[i], 2)));
        PixelToGrey8Row(g8.data() + off, pixels.data(), count);
        ExpectRow(g8before, g8, want8, off, count);

        g8 = g8before;
        for (int i = 0; i < count; ++i)
            want8[i] = static_cast<uint8_t>(Grey(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]));
        Pixel24ToGrey8Row(g8.data() + off, bytes.data(), count);
        ExpectRow(g8before, g8, want8, off, count);

        g8 = g8before;
        for (int i = 0; i < count; ++i) {
            // The weights apply to the 5-bit fields directly, without going through Expand5 and
            // Grey, and the two routes can disagree. For w = 31 this gives 31 * 21504 >> 15 = 20,
            // while expanding first gives 19 * 255 / 256 = 18. A kernel that chains the two other
            // conversions would therefore fail here.
            const uint32_t w = words[i];
            want8[i] = static_cast<uint8_t>(((w >> 5 & 31) * 191488 + (w & 31) * 21504 + (w >> 10 & 31) * 57344) >> 15);
        }
        Pixel555ToGrey8Row(g8.data() + off, words.data(), count);
        ExpectRow(g8before, g8, want8, off, count);
    });
}

TEST(ConvertRows, WorkedValues) {
    const uint16_t w[] = {0x7FFF, 0x0001, 0xFFFF};
    uint32_t out[3];
    // The second word has only channel 0 set, to 1, which expands to 8 under an opaque alpha:
    // 0xFF000008.
    Pixel555ToPixelRow(out, w, 3);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000008u);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);  // bit 15 ignored
    uint8_t g[1];
    // With the three fields at 31 the weighted sum is 31 * 270336 = 8380416, and shifting right by
    // 15 gives 255, so white neither overflows a byte nor falls short.
    Pixel555ToGrey8Row(g, w, 1);
    EXPECT_EQ(g[0], 255);
}

TEST(ConvertRows, IndexedExpansions) {
    uint32_t palette[256];
    for (auto& p : palette) p = Rng()();
    ForEachShape([&](int count, int off) {
        // One byte per element is what the 8-bit case needs; the packed cases read only the front
        // of the buffer. The extra byte keeps it non-empty when count is 0.
        const auto src = RandomVec<uint8_t>(static_cast<size_t>(count + 1));
        const size_t n = static_cast<size_t>(off + count + 2);
        for (int bits : {1, 4, 8}) {
            SCOPED_TRACE(bits);
            auto index = [&](int i) -> uint32_t {
                // The leftmost pixel is in the most significant bit, so a first byte of 0x80 gives
                // index 1 for pixel 0 and index 0 for the next seven.
                if (bits == 1) return (src[i / 8] >> (7 - i % 8)) & 1;
                // Even pixels take the high nibble and odd pixels the low one.
                if (bits == 4) return (i % 2 == 0) ? src[i / 2] >> 4 : src[i / 2] & 15;
                return src[i];
            };
            auto px = RandomPixels(n);
            auto by = RandomVec<uint8_t>(n);
            auto ix = RandomVec<uint8_t>(n);
            const auto px0 = px;
            const auto by0 = by, ix0 = ix;
            std::vector<uint32_t> wp(static_cast<size_t>(count));
            std::vector<uint8_t> wb(static_cast<size_t>(count)), wi(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                wp[i] = palette[index(i)];
                // The byte form keeps just the low byte of the palette entry, which is channel 0,
                // and does no grey weighting.
                wb[i] = static_cast<uint8_t>(palette[index(i)]);
                wi[i] = static_cast<uint8_t>(index(i));
            }
            if (bits == 1) {
                Index1ToPixelRow(px.data() + off, src.data(), count, palette);
                Index1ToByteRow(by.data() + off, src.data(), count, palette);
                Index1ToIndexRow(ix.data() + off, src.data(), count);
            } else if (bits == 4) {
                Index4ToPixelRow(px.data() + off, src.data(), count, palette);
                Index4ToByteRow(by.data() + off, src.data(), count, palette);
                Index4ToIndexRow(ix.data() + off, src.data(), count);
            } else {
                Index8ToPixelRow(px.data() + off, src.data(), count, palette);
                Index8ToByteRow(by.data() + off, src.data(), count, palette);
                // There is no index kernel to call at 8 bits, as the source bytes already are the
                // indices. The row is filled from the model so that the shared check below holds
                // for this width as well.
                ix = ix0;
                for (int i = 0; i < count; ++i) ix[off + i] = wi[i];
            }
            ExpectRow(px0, px, wp, off, count);
            ExpectRow(by0, by, wb, off, count);
            ExpectRow(ix0, ix, wi, off, count);
        }
    });
    // Three 4-bit elements: both nibbles of the first byte, the high nibble of the second.
    const uint8_t src[] = {0x12, 0x34};
    // The fourth word is a sentinel. The count is odd, so the unused low nibble of 0x34 must not
    // be expanded into it.
    uint32_t out[4] = {0, 0, 0, 0xAA};
    Index4ToPixelRow(out, src, 3, palette);
    EXPECT_EQ(out[0], palette[1]);
    EXPECT_EQ(out[1], palette[2]);
    EXPECT_EQ(out[2], palette[3]);
    EXPECT_EQ(out[3], 0xAAu);
}

TEST(ConvertRows, ToneTableFollowsTheCurve) {
    // The parameter triples run in the opposite order to the table: the first triple (2.2, 10,
    // 240) builds the section at 512 and the last (0.5, -20, 300) the section at 0. The limits of
    // -20 and 300 lie outside a byte on purpose, to exercise the clamp.
    const ToneParams p{2.2f, 10, 240, 1.0f, 0, 255, 0.5f, -20, 300};
    uint8_t table[768];
    BuildToneTable(table, &p);
    for (int i = 0; i < 256; ++i) {
        auto model = [&](float gamma, int lo, int hi) {
            // The curve is scaled to lo..hi, rounded by adding 0.5 and truncating, and only then
            // clamped. With limits -20 and 300, input 0 gives -19.5, truncated to -19 and clamped
            // to 0, and input 255 gives 300, clamped to 255.
            double v = std::trunc(std::pow(i / 255.0, 1.0 / gamma) * (hi - lo) + 0.5 + lo);
            return static_cast<int>(std::fmin(255.0, std::fmax(0.0, v)));
        };
        ASSERT_EQ(table[i], model(0.5f, -20, 300)) << i;
        ASSERT_EQ(table[256 + i], i) << i;
        ASSERT_EQ(table[512 + i], model(2.2f, 10, 240)) << i;
    }
    EXPECT_TRUE(IsIdentityTone(ToneParams{1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255}));
    EXPECT_FALSE(IsIdentityTone(p));

    ForEachShape([&](int count, int off) {
        auto row = RandomPixels(static_cast<size_t>(off + count + 2));
        const auto before = row;
        std::vector<uint32_t> want(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint32_t q = before[off + i];
            // A pixel with zero alpha keeps its colour bits untouched instead of going through the
            // table. Other pixels are mapped per channel and keep their alpha.
            want[i] = Ch(q, 3) == 0 ? q : Px(table[Ch(q, 0)], table[256 + Ch(q, 1)], table[512 + Ch(q, 2)], Ch(q, 3));
        }
        ToneRow(row.data() + off, count, table);
        ExpectRow(before, row, want, off, count);
    });
}

TEST(ConvertRows, MaskLevels) {
    ForEachShape([&](int count, int off) {
        const auto src = RandomVec<uint8_t>(static_cast<size_t>(count));
        // The factor is a fraction of 1 << 18, so the list covers zero, one, three quarters, an
        // uneven value, and 32, where a source of 2 already reaches the limit of 64.
        for (int k : {0, 1 << 18, 3 << 16, 70000, 1 << 23}) {
            auto dst = RandomVec<uint8_t>(static_cast<size_t>(off + count + 2));
            // Levels run from 0 to 64 inclusive, so the starting contents are brought into that
            // range before the adding form uses them.
            for (auto& v : dst) v %= 65;
            const auto before = dst;
            std::vector<uint8_t> want(static_cast<size_t>(count)), wantAdd(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Scaling truncates before the cap: source 80 at 3 << 16 gives 60. Adding that to
                // an existing level of 30 gives 90, which is stored as 64.
                const int64_t v = (static_cast<int64_t>(src[i]) * k) >> 18;
                want[i] = static_cast<uint8_t>(std::min<int64_t>(64, v));
                wantAdd[i] = static_cast<uint8_t>(std::min<int64_t>(64, before[off + i] + v));
            }
            MaskLevelRow(dst.data() + off, src.data(), count, k);
            ExpectRow(before, dst, want, off, count);
            // The adding kernel reads its destination, so the original levels must be back in
            // place or it would add to the previous result.
            dst = before;
            MaskLevelAddRow(dst.data() + off, src.data(), count, k);
            ExpectRow(before, dst, wantAdd, off, count);
        }
    });
}

// The disc spread written out from its definition, over a destination large
// enough for the whole spread.
std::vector<uint8_t> SpreadModel(const std::vector<uint8_t>& src, int width, int srcRows, int radius, int strength,
                                 int pitch, int rows) {
    std::vector<uint8_t> dst(static_cast<size_t>(pitch * rows), 0);
    // Approximates the length of (dx, dy) in integers from the longer side plus about three
    // eighths of the shorter. For (3, 3), m is 4 and the result is 1 + 3 = 4. For (1, 1) it is 1,
    // so at radius 1 the corners belong to the disc.
    auto dist = [](int dx, int dy) {
        const int s = std::min(std::abs(dx), std::abs(dy)), l = std::max(std::abs(dx), std::abs(dy));
        const int m = s + s / 2;
        return m / 4 + m / 64 - l / 128 - l / 32 + l;
    };
    // Weights fall from radius + 1 at the centre to 1 at the rim. Radius 1 gives 2 + 8 * 1 = 10,
    // so norm is 262144 / 10 = 26214.
    int total = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dist(dx, dy) <= radius) total += radius - dist(dx, dy) + 1;
    const int norm = total ? 0x40000 / total : 0x40000;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int d = dist(dx, dy);
            if (d > radius) continue;
            // At radius 1 and strength 200 the centre weight is 2 * 26214 * 200 >> 8 = 40959. A
            // source byte of 255 then contributes 255 * 40959 >> 18 = 39.
            const int w = ((radius - d + 1) * norm * strength) >> 8;
            for (int r = 0; r < srcRows; ++r)
                for (int x = 0; x < width; ++x) {
                    // Shifting by the radius keeps both coordinates non-negative. Each
                    // contribution is rounded down separately before it is added, so summing first
                    // and shifting once would give different values.
                    uint8_t& out = dst[static_cast<size_t>((dy + radius + r) * pitch + dx + radius + x)];
                    out =
                        static_cast<uint8_t>(std::min(64, out + ((src[static_cast<size_t>(r * width + x)] * w) >> 18)));
                }
        }
    return dst;
}

TEST(ConvertRows, SpreadMaskDisc) {
    for (int radius : {0, 1, 3, 6}) {
        SCOPED_TRACE(radius);
        const int width = 7, srcRows = 5;
        auto src = RandomVec<uint8_t>(static_cast<size_t>(width * srcRows));
        // The pitch exceeds the row width by three bytes. The model leaves that padding at 0 and
        // the comparison covers it, so the kernel has to clear the padding too, while the eight
        // bytes after the last row must keep 0xEE.
        const int dw = width + 2 * radius, dr = srcRows + 2 * radius, pitch = dw + 3;
        std::vector<uint8_t> dst(static_cast<size_t>(pitch * dr + 8), 0xEE);
        SpreadMaskDisc(dst.data(), pitch, dw, dr, src.data(), width, width, srcRows, radius, 200);
        const auto want = SpreadModel(src, width, srcRows, radius, 200, pitch, dr);
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(dst[i], want[i]) << i;
        for (size_t i = want.size(); i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE);

        // A destination smaller than the spread keeps its part of the full result
        // and nothing is written past it.
        const int sw = dw - 2, sr = dr - 3;
        // At radius 0 this destination is 5 by 2, smaller even than the 7 by 5 source, so clipping
        // is tested without any spread.
        std::vector<uint8_t> small(static_cast<size_t>(sw * sr + 8), 0xEE);
        SpreadMaskDisc(small.data(), sw, sw, sr, src.data(), width, width, srcRows, radius, 200);
        for (int y = 0; y < sr; ++y)
            for (int x = 0; x < sw; ++x)
                ASSERT_EQ(small[static_cast<size_t>(y * sw + x)], want[static_cast<size_t>(y * pitch + x)]);
        for (size_t i = static_cast<size_t>(sw * sr); i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE);
    }
}

TEST(ConvertRows, DeltaPlanesAndEnlargement) {
    ForEachShape([&](int count, int off) {
        const auto above = RandomVec<uint8_t>(static_cast<size_t>(4 * count));
        std::vector<std::vector<uint8_t>> planes;
        for (int i = 0; i < 4; ++i) planes.push_back(RandomVec<uint8_t>(static_cast<size_t>(count)));
        const uint8_t* p[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        auto dst = RandomPixels(static_cast<size_t>(off + count + 2));
        const auto before = dst;
        std::vector<uint32_t> w3(static_cast<size_t>(count)), w4(static_cast<size_t>(count));
        // The sums carry on from left to right, so one wrong delta disturbs the pixels after it.
        // Plane 1 is added to channels 0 and 2 as well as its own. The three-channel form ignores
        // plane 3 and writes alpha 255.
        uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
        for (int i = 0; i < count; ++i) {
            sb += p[0][i] + p[1][i];
            sg += p[1][i];
            sr += p[2][i] + p[1][i];
            sa += p[3][i];
            w3[i] = Px(above[4 * i] + sb, above[4 * i + 1] + sg, above[4 * i + 2] + sr, 255);
            w4[i] = Px(above[4 * i] + sb, above[4 * i + 1] + sg, above[4 * i + 2] + sr, above[4 * i + 3] + sa);
        }
        DeltaDecodeRow3(dst.data() + off, above.data(), p, count);
        ExpectRow(before, dst, w3, off, count);
        dst = before;
        DeltaDecodeRow4(dst.data() + off, above.data(), p, count);
        ExpectRow(before, dst, w4, off, count);

        // 2x enlargement and its reversed form; the source has (count + 1) / 2 pixels.
        const int m = count > 0 ? (count - 1) / 2 : 0;
        const auto src = RandomPixels(static_cast<size_t>(m + 2));
        std::vector<uint32_t> we(static_cast<size_t>(count)), wr(static_cast<size_t>(count));
        std::vector<uint32_t> rev(src.rbegin(), src.rend());  // rev.back() == src[0]
        for (int i = 0; i < count; ++i) {
            const int k = i / 2;
            if (k < m) {
                we[i] = (i % 2) ? Avg(src[k], src[k + 1]) : src[k];
                wr[i] = we[i];
            } else {
                we[i] = src[m];
                wr[i] = src[m];
            }
        }
        dst = before;
        Enlarge2xRow(dst.data() + off, count, src.data());
        ExpectRow(before, dst, we, off, count);
        dst = before;
        // The pointer starts at the last element and the kernel reads towards lower addresses, so
        // the mirrored source must give the same row as the forward call.
        Enlarge2xRowReversed(dst.data() + off, count, rev.data() + rev.size() - 1);
        ExpectRow(before, dst, wr, off, count);

        const auto a = RandomPixels(static_cast<size_t>(count)), b = RandomPixels(static_cast<size_t>(count));
        std::vector<uint32_t> wa(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) wa[i] = Avg(a[i], b[i]);
        dst = before;
        AverageRows(dst.data() + off, count, a.data(), b.data());
        ExpectRow(before, dst, wa, off, count);
    });
    const uint32_t src[] = {0x00000000u, 0xFFFFFFFFu};
    uint32_t out[4];
    // Two pixels become four: the first, the truncated average 255 / 2 = 0x7F per channel, then
    // the last one twice.
    Enlarge2xRow(out, 4, src);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x7F7F7F7Fu);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
}

}  // namespace
