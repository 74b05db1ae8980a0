/*
 * Checks the ring-buffer LZSS decoder and the block-wise row reconstruction against slow, plain
 * models kept beside the tests. The LZSS model decodes into an unbounded vector and notes
 * truncation, so one model run can judge the real decoder at several output capacities. The
 * reconstruction models work one byte channel at a time and are stacked: the row model transforms
 * a residual, predicts from neighbouring pixels and adds the two. Random input drives the
 * comparisons, while fixed cases pin worked values, truncated streams and rejected bounds.
 */
#include "pixel/decode_rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "guarded_rows_test_util.h"

using namespace guarded_rows;

namespace {

// --- LZSS ----------------------------------------------------------------

// The stream decoded from its description, with unbounded output. `cut` tells
// whether a match ran past the end of the source.
struct LzssModel {
    std::vector<uint8_t> out;
    // The history as it stands after decoding; a successful decode must leave its own ring with
    // the same 4096 bytes.
    uint8_t ring[4096];
    // Next ring slot to write, kept in 0..4095. Its final value is what a successful
    // LzssDecodeRing call must return.
    uint32_t pos;
    bool cut = false;
};

// The starting pos must be below 4096, because it indexes the ring before the first wrap is
// applied.
LzssModel DecodeLzssModel(const std::vector<uint8_t>& src, const uint8_t* ring, uint32_t pos) {
    LzssModel m;
    std::memcpy(m.ring, ring, 4096);
    m.pos = pos;
    size_t i = 0;
    while (i < src.size()) {
        const uint8_t flags = src[i++];
        // Flag bits are used lowest first. Running out of source between two items is a normal end
        // even in the middle of a group, so cut stays false.
        for (int bit = 0; bit < 8 && i < src.size(); ++bit) {
            if (!((flags >> bit) & 1)) {
                m.out.push_back(src[i]);
                m.ring[m.pos] = src[i++];
                m.pos = (m.pos + 1) % 4096;
                continue;
            }
            if (i + 2 > src.size()) {
                m.cut = true;
                return m;
            }
            // The low nibble of the second byte gives bits 8 to 11 of the ring position and the
            // high nibble gives the length less 3. Bytes 0x05 0xF0 therefore mean position 5 and
            // length 15 + 3 = 18.
            uint32_t from = src[i] | ((src[i + 1] & 15u) << 8);
            uint32_t len = (src[i + 1] >> 4) + 3u;
            i += 2;
            // 18 is the largest length the nibble can express and announces one more byte. That
            // byte is added to 18, so 0 still means 18 and 255 means 273.
            if (len == 18) {
                if (i >= src.size()) {
                    m.cut = true;
                    return m;
                }
                len = src[i++] + 18u;
            }
            // Copying a byte at a time lets a match read bytes it has itself just written, which
            // is how a short history repeats. A block copy would give other results when the
            // ranges overlap.
            for (uint32_t k = 0; k < len; ++k) {
                const uint8_t c = m.ring[from];
                from = (from + 1) % 4096;
                m.out.push_back(c);
                m.ring[m.pos] = c;
                m.pos = (m.pos + 1) % 4096;
            }
        }
    }
    return m;
}

// Flags 0x01 make the first item a match from ring position 0 with length 3 + 3 = 6. Writing
// starts at slot 1, so after the first byte the match reads its own output: six times 0x41, ending
// at position 1 + 6 = 7.
TEST(LzssDecodeRing, WorkedExampleOverlappingMatch) {
    uint8_t ring[4096] = {};
    ring[0] = 0x41;
    const uint8_t src[] = {0x01, 0x00, 0x30};
    uint8_t out[6];
    uint32_t written = 0;
    EXPECT_EQ(LzssDecodeRing(out, 6, src, 3, ring, 1, &written), 7u);
    EXPECT_EQ(written, 6u);
    for (uint8_t c : out) EXPECT_EQ(c, 0x41);
}

TEST(LzssDecodeRing, LongMatchLengths) {
    // Extension bytes 0 and 255 are the two ends of the long form; from position 100 they end at
    // 118 and 373, with no wrap of the ring.
    for (auto [ext, len] : {std::pair<uint8_t, uint32_t>{0, 18}, {255, 273}}) {
        uint8_t ring[4096] = {};
        const uint8_t src[] = {0x01, 0x05, 0xF0, ext};
        std::vector<uint8_t> out(300);
        uint32_t written = 0;
        EXPECT_EQ(LzssDecodeRing(out.data(), 300, src, 4, ring, 100, &written), 100 + len);
        EXPECT_EQ(written, len);
    }
}

TEST(LzssDecodeRing, RandomStreamsMatchTheModel) {
    for (int round = 0; round < 300; ++round) {
        const auto src = RandomVec<uint8_t>(Rng()() % 40);
        uint8_t ring[4096];
        for (auto& c : ring) c = static_cast<uint8_t>(Rng()());
        const uint32_t pos = Rng()() % 4096;
        const LzssModel model = DecodeLzssModel(src, ring, pos);
        // An exact fit and five spare bytes must both succeed for an uncut stream. Half the size
        // must fail, unless the model produced no output at all.
        for (uint32_t capacity : {static_cast<uint32_t>(model.out.size()), static_cast<uint32_t>(model.out.size() / 2),
                                  static_cast<uint32_t>(model.out.size() + 5)}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " capacity " << capacity);
            uint8_t r[4096];
            std::memcpy(r, ring, 4096);
            // Four guard bytes follow the usable capacity and must still be 0xCC afterwards.
            std::vector<uint8_t> out(capacity + 4, 0xCC);
            // Larger than any capacity used here, so the range check below fails if the decoder
            // returns without storing a count.
            uint32_t written = 99999;
            const uint32_t got =
                LzssDecodeRing(out.data(), capacity, src.data(), static_cast<uint32_t>(src.size()), r, pos, &written);
            ASSERT_LE(written, capacity);
            for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC);
            // Applies to failed calls too: the bytes reported as written must be a prefix of the
            // model's output.
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + written, model.out.begin()));
            if (!model.cut && model.out.size() <= capacity) {
                ASSERT_EQ(got, model.pos);
                ASSERT_EQ(written, model.out.size());
                ASSERT_EQ(0, std::memcmp(r, model.ring, 4096));
            } else {
                ASSERT_EQ(got, kLzssRingFailed);
            }
        }
    }
}

TEST(LzssDecodeRing, TruncatedStreamsFail) {
    uint8_t ring[4096] = {};
    // A match missing its second byte, and a long match missing its length byte.
    const uint8_t cut1[] = {0x01, 0x00};
    const uint8_t cut2[] = {0x01, 0x00, 0xF0};
    uint8_t out[300];
    uint32_t written = 1;
    EXPECT_EQ(LzssDecodeRing(out, 300, cut1, 2, ring, 0, &written), kLzssRingFailed);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(LzssDecodeRing(out, 300, cut2, 3, ring, 0, nullptr), kLzssRingFailed);
    // Only a flags byte, or nothing at all: no items, not an error.
    const uint8_t flagsOnly[] = {0xFF};
    // The flags byte announces eight matches, but no source follows, so the position comes back
    // unchanged.
    EXPECT_EQ(LzssDecodeRing(out, 300, flagsOnly, 1, ring, 17, &written), 17u);
    EXPECT_EQ(written, 0u);
    // A start position of 4097 comes back as 1, that is, modulo 4096. A null source is accepted
    // when its length is 0.
    EXPECT_EQ(LzssDecodeRing(out, 0, nullptr, 0, ring, 4097, &written), 1u);
}

// --- block reconstruction ------------------------------------------------

uint32_t MedModel(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int x = static_cast<int>(Ch(a, i)), y = static_cast<int>(Ch(b, i)), z = static_cast<int>(Ch(c, i));
        int v;
        if (z >= std::max(x, y))
            v = std::min(x, y);
        else if (z <= std::min(x, y))
            v = std::max(x, y);
        else
            v = x + y - z;
        out |= static_cast<uint32_t>(v & 0xFF) << (8 * i);
    }
    return out;
}

// Applies one of 16 integer matrices to the three low residual bytes; t must be 0..15, and the
// fourth byte goes through unmixed. With t = 1 and residuals 1, 2, 3 the sums are 1 + 2 = 3, 2 and
// 2 + 3 = 5.
uint32_t TransformModel(int t, uint32_t r) {
    const int r0 = static_cast<int>(Ch(r, 0)), r1 = static_cast<int>(Ch(r, 1)), r2 = static_cast<int>(Ch(r, 2));
    static const int kCoef[16][3][3] = {
        // B = c00 r0 + c01 r1 + c02 r2, G = ..., R = ...
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
        {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 1}, {1, 1, 1}, {1, 1, 2}}, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}},
        {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}},
        {{2, 1, 1}, {1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
        {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}, {1, 1, 2}},
        {{1, 0, 0}, {2, 1, 0}, {2, 0, 1}}};
    const int* c = &kCoef[t][0][0];
    return Px(c[0] * r0 + c[1] * r1 + c[2] * r2, c[3] * r0 + c[4] * r1 + c[5] * r2, c[6] * r0 + c[7] * r1 + c[8] * r2,
              Ch(r, 3));
}

uint32_t AddModel(uint32_t a, uint32_t b) {
    return Px(Ch(a, 0) + Ch(b, 0), Ch(a, 1) + Ch(b, 1), Ch(a, 2) + Ch(b, 2), Ch(a, 3) + Ch(b, 3));
}

// The row rebuilt from the description, over a residual buffer that is
// addressed without checks (the test keeps it large enough).
uint32_t ReconstructModel(const std::vector<uint32_t>& prev, std::vector<uint32_t>& row, int width, int first, int end,
                          const std::vector<uint8_t>& modes, int stride, const std::vector<uint32_t>& res,
                          uint32_t start, int oddShift, uint32_t flags) {
    // At block 0 there are no pixels to the left, so start stands in for them. It is also the
    // result if no pixel gets written.
    uint32_t left = start, aboveLeft = start, last = start;
    // Starting at a later block, the neighbours come from pixel 8 * first - 1 of both rows, so the
    // row must already be valid up to there.
    if (first > 0) last = left = row[8 * first - 1], aboveLeft = prev[8 * first - 1];
    const int d = (flags & 1) ? 1 : -1;
    long cur = static_cast<long>(first) * stride;
    for (int b = first; b < end; ++b) {
        const int n = std::min(width - 8 * b, 8);
        // Backward reading begins at the last of the block's n residuals. The final block may be
        // narrower than 8: width 20 gives n = 4 in block 2.
        if (d < 0) cur += n - 1;
        // Odd blocks read n * oddShift residuals further on. The same amount is taken off again
        // after the block, so the shift never accumulates.
        if (b & 1) cur += static_cast<long>(n) * oddShift;
        // A mode above 31 ends the row early; pixels rebuilt so far stay and the rest keep their
        // old values.
        if (modes[b] > 31) return last;
        for (int i = 0; i < n; ++i) {
            const uint32_t above = prev[8 * b + i];
            // The mode packs two choices: bit 0 picks the predictor and the bits above it pick the
            // transform.
            const uint32_t r = TransformModel(modes[b] >> 1, res[static_cast<size_t>(cur)]);
            cur += d;
            uint32_t pred;
            if (modes[b] & 1)
                pred = Px((Ch(left, 0) + Ch(above, 0) + 1) / 2, (Ch(left, 1) + Ch(above, 1) + 1) / 2,
                          (Ch(left, 2) + Ch(above, 2) + 1) / 2, (Ch(left, 3) + Ch(above, 3) + 1) / 2);
            else
                pred = MedModel(left, above, aboveLeft);
            // The finished pixel becomes the next left neighbour and above becomes the next
            // corner, so pixels must be rebuilt strictly from left to right.
            last = left = row[8 * b + i] = AddModel(pred, r);
            aboveLeft = above;
        }
        // Both cases land on the next block's base. With stride 8 and n 8, forward goes 0 to 8 and
        // adds 0, while backward goes 7 to -1 and adds 9.
        cur += d > 0 ? stride - n : stride + 1;
        if (b & 1) cur -= static_cast<long>(n) * oddShift;
    }
    return last;
}

TEST(ReconstructRow, HelpersOnFourBytes) {
    // Corner 25 exceeds both neighbours and gives the smaller, corner 5 gives the larger, and 15
    // lies between them, giving 10 + 20 - 15 = 15.
    EXPECT_EQ(MedPredict(10, 20, 25), 10u);
    EXPECT_EQ(MedPredict(10, 20, 5), 20u);
    EXPECT_EQ(MedPredict(10, 20, 15), 15u);
    for (int i = 0; i < 200; ++i) {
        const uint32_t a = Rng()(), b = Rng()(), c = Rng()(), r = Rng()();
        ASSERT_EQ(MedPredict(a, b, c), MedModel(a, b, c));
        ASSERT_EQ(ByteAdd(a, b), AddModel(a, b));
        ASSERT_EQ(MedPredictAdd(a, b, c, r), AddModel(MedModel(a, b, c), r));
        uint32_t mask = 0, avg = 0;
        for (int k = 0; k < 4; ++k) {
            if (Ch(a, k) > Ch(b, k)) mask |= 0xFFu << (8 * k);
            avg |= ((Ch(a, k) + Ch(b, k) + 1) / 2) << (8 * k);
        }
        ASSERT_EQ(ByteGreaterMask(a, b), mask);
        // The expected average uses only a and b, so the third argument must not affect the
        // result.
        ASSERT_EQ(AveragePredictAdd(a, b, c, r), AddModel(avg, r));
    }
}

TEST(ReconstructRow, MatchesTheModel) {
    for (int round = 0; round < 400; ++round) {
        const int width = 1 + static_cast<int>(Rng()() % 40);
        const int blocks = (width + 7) / 8;
        const int first = static_cast<int>(Rng()() % blocks);
        const int end = first + 1 + static_cast<int>(Rng()() % (blocks - first));
        const int stride = 8 + static_cast<int>(Rng()() % 4);
        const int oddShift = static_cast<int>(Rng()() % 3);
        const uint32_t flags = Rng()() & 1;
        std::vector<uint8_t> modes(static_cast<size_t>(blocks));
        // Every fifth round allows modes up to 39, which brings in the early stop; the other
        // rounds stay within the valid 0..31.
        for (auto& m : modes) m = static_cast<uint8_t>(Rng()() % (round % 5 == 0 ? 40 : 32));
        // Enough residuals for every block at its stride plus the odd shifts.
        const auto res = RandomPixels(static_cast<size_t>(blocks * stride + 8 * oddShift + 8));
        const auto prev = RandomPixels(static_cast<size_t>(width));
        auto row = RandomPixels(static_cast<size_t>(width));
        // Starts as a copy of the row, so the comparison also covers pixels outside the chosen
        // blocks.
        auto want = row;
        const uint32_t start = Rng()();
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " width " << width << " blocks " << first << ".." << end);
        const uint32_t wantLast =
            ReconstructModel(prev, want, width, first, end, modes, stride, res, start, oddShift, flags);
        uint32_t last = 0;
        ASSERT_TRUE(ReconstructRowBlocks(prev.data(), row.data(), width, first, end, modes.data(), stride, res.data(),
                                         res.size(), start, oddShift, flags, &last));
        ASSERT_EQ(row, want);
        ASSERT_EQ(last, wantLast);
    }
}

TEST(ReconstructRow, ModeAbove31StopsAndBoundsFail) {
    const std::vector<uint32_t> prev(16, 0x01010101u), res(32, 0x02020202u);
    std::vector<uint32_t> row(16, 0xAAAAAAAAu);
    uint8_t modes[2] = {32, 0};
    uint32_t last = 0;
    // Stopping on a mode is not a failure: the call returns true, hands back the start pixel and
    // leaves the row alone.
    EXPECT_TRUE(ReconstructRow(prev.data(), row.data(), 16, 2, modes, 8, res.data(), res.size(), 0x55u, 0, 1, &last));
    EXPECT_EQ(last, 0x55u);
    EXPECT_EQ(row, std::vector<uint32_t>(16, 0xAAAAAAAAu));

    modes[0] = 0;
    // Residuals too short for the second block, blocks past the row, bad first block.
    EXPECT_FALSE(ReconstructRow(prev.data(), row.data(), 16, 2, modes, 8, res.data(), 12, 0, 0, 1, &last));
    EXPECT_FALSE(ReconstructRow(prev.data(), row.data(), 8, 2, modes, 8, res.data(), res.size(), 0, 0, 1, &last));
    EXPECT_FALSE(
        ReconstructRowBlocks(prev.data(), row.data(), 16, -1, 1, modes, 8, res.data(), res.size(), 0, 0, 1, &last));
    // Backward reading from a negative stride or shift would leave the buffer.
    EXPECT_FALSE(ReconstructRow(prev.data(), row.data(), 16, 2, modes, -8, res.data(), res.size(), 0, 0, 1, &last));
    EXPECT_FALSE(ReconstructRow(prev.data(), row.data(), 16, 2, modes, 8, res.data(), res.size(), 0, -4, 1, &last));
    // Backward reading inside the buffer is fine.
    EXPECT_TRUE(ReconstructRow(prev.data(), row.data(), 16, 2, modes, 8, res.data(), 16, 0, 0, 0, &last));
}

}  // namespace
