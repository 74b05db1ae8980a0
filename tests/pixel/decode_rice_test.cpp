// The run-length and Golomb-Rice residual decoders, against a test encoder
// written from the stream description.
#include <gtest/gtest.h>

#include <string>

#include "guarded_rows_test_util.h"
#include "pixel/decode_rows.h"
#include "pixel/kernel_install.h"
#include "pixel/lookup_tables.h"

using namespace guarded_rows;

namespace {

// Bits are stored from the least significant end of each byte, bytes in order.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void Put(uint32_t bit) {
        if (bits % 8 == 0) bytes.push_back(0);
        bytes.back() |= static_cast<uint8_t>((bit & 1) << (bits % 8));
        ++bits;
    }
    void Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) Put(value >> i);
    }
    void Put(const std::string& s) {
        for (char c : s) Put(c == '1' ? 1u : 0u);
    }
    int Position() const { return static_cast<int>(bits % 8); }
};

void PutGamma(BitWriter& w, uint32_t n) {
    int z = 0;
    while ((n >> (z + 1)) != 0) ++z;
    w.Put(0, z);
    w.Put(1);
    w.Put(n - (1u << z), z);
}

int gEscapes = 0;

// Encodes the bytes; false when a value cannot be coded (an escape quotient above 255).
bool Encode(const std::vector<uint8_t>& values, BitWriter& w) {
    if (values.empty()) return true;
    bool valueRun = values[0] != 0;
    w.Put(valueRun ? 1u : 0u);
    uint32_t sum = 0;
    int phase = 3;
    size_t i = 0;
    while (i < values.size()) {
        size_t j = i;
        while (j < values.size() && (values[j] != 0) == valueRun) ++j;
        PutGamma(w, static_cast<uint32_t>(j - i));
        if (valueRun) {
            for (; i < j; ++i) {
                const uint32_t o = values[i];
                const uint32_t v = o <= 128 ? 2 * (o - 1) + 1 : 2 * (255 - o);
                const int k = DistributionTable[sum * 4 + static_cast<uint32_t>(phase)];
                const uint32_t q = v >> k;
                if (q < static_cast<uint32_t>(32 - w.Position())) {
                    w.Put(0, static_cast<int>(q));
                    w.Put(1);
                } else {
                    if (q > 255) return false;
                    ++gEscapes;
                    w.Put(0, 32 - w.Position());  // the whole look-ahead window is zero
                    w.Put(q, 8);
                }
                w.Put(v & ((1u << k) - 1), k);
                sum = std::min(sum + (v >> 1), 1023u);
                if (--phase < 0) sum >>= 1, phase = 3;
            }
        }
        i = j;
        valueRun = !valueRun;
    }
    return true;
}

std::vector<uint8_t> RandomResiduals(int count) {
    std::vector<uint8_t> v(static_cast<size_t>(count));
    const int mode = static_cast<int>(Rng()() % 4);
    for (auto& x : v) {
        const uint32_t r = Rng()();
        if (r % 3 == 0 && mode != 3)
            x = 0;
        else if (mode == 0)
            x = static_cast<uint8_t>(r >> 8);  // anything
        else if (mode == 1)
            x = static_cast<uint8_t>((r >> 8) % 5 + 254);  // -2 .. 2 around zero
        else
            x = static_cast<uint8_t>(((r >> 8) % 41) - 20);  // small magnitudes
    }
    return v;
}

class RiceRunDecodeTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelKernels(); }
};

TEST_F(RiceRunDecodeTest, HandAssembledValueCodes) {
    // Value run first, N = 4 (gamma 00 1 00), then v = 1, 2, 3, 4 with k = 0.
    BitWriter w;
    w.Put(
        "1"
        "00100"
        "01"
        "001"
        "0001"
        "00001");
    uint32_t out[5] = {0, 0, 0, 0, 0xAAu};
    EXPECT_EQ(RiceRunDecodeWords(out, 4, w.bytes.data(), w.bytes.size()), w.Position());
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 254u);
    EXPECT_EQ(out[2], 2u);
    EXPECT_EQ(out[3], 253u);
    EXPECT_EQ(out[4], 0xAAu);
}

TEST_F(RiceRunDecodeTest, ClearFirstBitStartsWithZeros) {
    // Zero run of 3 (gamma 01 1... = 2^1 + 1), then a value run of 1 holding v = 0 (-1).
    BitWriter w;
    w.Put(
        "0"
        "011"
        "1"
        "1");
    uint8_t plane[4 * 4];
    std::fill(std::begin(plane), std::end(plane), 0x55);
    EXPECT_EQ(RiceRunDecodePlane(plane, 4, w.bytes.data(), w.bytes.size()), w.Position());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plane[4 * i], 0);
    EXPECT_EQ(plane[12], 255);
    for (int i = 0; i < 16; ++i)
        if (i % 4) {
            EXPECT_EQ(plane[i], 0x55) << i;
        }
    EXPECT_EQ(RiceRunDecodeWords(nullptr, 0, nullptr, 0), 1);
}

TEST_F(RiceRunDecodeTest, RandomStreamsRoundTrip) {
    gEscapes = 0;
    int encoded = 0;
    for (int round = 0; round < 400; ++round) {
        const int count = 1 + static_cast<int>(Rng()() % 60);
        const auto values = RandomResiduals(count);
        BitWriter w;
        if (!Encode(values, w)) continue;
        ++encoded;
        SCOPED_TRACE(::testing::Message() << "round " << round << " count " << count);
        std::vector<uint32_t> words(static_cast<size_t>(count) + 1, 0xCAFEu);
        ASSERT_EQ(RiceRunDecodeWords(words.data(), count, w.bytes.data(), w.bytes.size()), w.Position());
        for (int i = 0; i < count; ++i) ASSERT_EQ(words[i], values[i]) << i;
        ASSERT_EQ(words[count], 0xCAFEu);
        std::vector<uint8_t> plane(static_cast<size_t>(4 * count), 0x77);
        ASSERT_EQ(RiceRunDecodePlane(plane.data(), count, w.bytes.data(), w.bytes.size()), w.Position());
        for (int i = 0; i < 4 * count; ++i) ASSERT_EQ(plane[i], i % 4 ? 0x77 : values[i / 4]) << i;

        // Every truncation of the stream fails without touching more than count values.
        for (size_t len = 0; len < w.bytes.size(); ++len) {
            std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<ptrdiff_t>(len));
            std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0xCAFEu);
            ASSERT_EQ(RiceRunDecodeWords(out.data(), count, cut.data(), cut.size()), -1) << "length " << len;
            ASSERT_EQ(out[count], 0xCAFEu);
        }
        // One value fewer than the stream holds: fails when the last run would
        // pass the end, decodes the prefix when a run ends there.
        if (count > 1) {
            std::vector<uint32_t> out(static_cast<size_t>(count), 0xCAFEu);
            const int got = RiceRunDecodeWords(out.data(), count - 1, w.bytes.data(), w.bytes.size());
            const bool runEnds = (values[count - 1] == 0) != (values[count - 2] == 0);
            if (runEnds)
                ASSERT_GE(got, 0);
            else
                ASSERT_EQ(got, -1);
            ASSERT_EQ(out[count - 1], 0xCAFEu);
        }
    }
    EXPECT_GT(encoded, 200);
    EXPECT_GT(gEscapes, 0) << "some streams use the escape";
}

TEST_F(RiceRunDecodeTest, MalformedStreamsFail) {
    // A run longer than the count.
    BitWriter run;
    run.Put(
        "0"
        "00101");  // zero run of 5
    uint32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(RiceRunDecodeWords(out, 3, run.bytes.data(), run.bytes.size()), -1);
    EXPECT_EQ(out[3], 9u);
    // Zero bits without end (a run length of 2^31 or more), and an escape
    // whose byte is missing.
    const std::vector<uint8_t> zeros(16, 0);
    EXPECT_EQ(RiceRunDecodeWords(out, 3, zeros.data(), zeros.size()), -1);
    BitWriter esc;
    esc.Put(
        "1"
        "1");        // value run of 1
    esc.Put(0, 30);  // look-ahead window of zeros, then nothing
    EXPECT_EQ(RiceRunDecodeWords(out, 1, esc.bytes.data(), esc.bytes.size()), -1);
    // Random bytes: any result, but never outside the buffers (sanitizer build).
    for (int round = 0; round < 2000; ++round) {
        const auto src = RandomVec<uint8_t>(Rng()() % 24);
        const int count = static_cast<int>(Rng()() % 50);
        std::vector<uint32_t> words(static_cast<size_t>(count));
        const int got = RiceRunDecodeWords(words.data(), count, src.data(), src.size());
        ASSERT_GE(got, -1);
        ASSERT_LE(got, 7);
    }
}

}  // namespace
