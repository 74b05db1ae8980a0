#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "storage/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes EncodeBytes(const Bytes& in) {
    QLibLZSS coder;
    uint8_t* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(coder.Encode(in.data(), static_cast<uint32_t>(in.size()), &out, &len, true), QLIB_S_OK);
    Bytes coded(out, out + len);
    delete[] out;
    return coded;
}

Bytes DecodeBytes(const Bytes& coded, HRESULT* result = nullptr) {
    QLibLZSS coder;
    uint8_t* out = nullptr;
    uint32_t len = 0;
    HRESULT hr = coder.Decode(coded.data(), static_cast<uint32_t>(coded.size()), &out, &len, true);
    if (result) *result = hr;
    Bytes decoded = out ? Bytes(out, out + len) : Bytes();
    delete[] out;
    return decoded;
}

Bytes Mixed(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    // Runs, repeats of earlier text and noise, so that every kind of item occurs.
    for (size_t i = 0; i < n;) {
        uint32_t kind = rng() % 3, len = 1 + rng() % 40;
        for (uint32_t k = 0; k < len && i < n; ++k, ++i) {
            if (kind == 0)
                v[i] = static_cast<uint8_t>(rng());
            else if (kind == 1)
                v[i] = i > 0 ? v[i - 1] : 7;
            else
                v[i] = i >= 300 ? v[i - 300] : static_cast<uint8_t>(i);
        }
    }
    return v;
}

}  // namespace

TEST(Lzss, KnownEncodings) {
    EXPECT_EQ(EncodeBytes({'a', 'b', 'c', 'd'}), Bytes({0x0F, 'a', 'b', 'c', 'd'}));
    EXPECT_EQ(EncodeBytes(Bytes(18, 0)), Bytes({0x00, 0xDC, 0xF0}));
    Bytes counting(100);
    for (int i = 0; i < 100; ++i) counting[i] = static_cast<uint8_t>(i + 1);
    Bytes coded = EncodeBytes(counting);
    ASSERT_EQ(coded.size(), 113u);  // 13 flag bytes and 100 literals
    for (size_t g = 0; g < 12; ++g) EXPECT_EQ(coded[g * 9], 0xFF);
    EXPECT_EQ(coded[108], 0x0F);
    // A run of 30 equal bytes: one literal, then pairs copying what they write.
    Bytes run(30, 'x');
    Bytes runCoded = EncodeBytes(run);
    EXPECT_EQ(runCoded[0] & 1, 1);
    EXPECT_EQ(runCoded[1], 'x');
    EXPECT_LT(runCoded.size(), 10u);
    EXPECT_EQ(DecodeBytes(runCoded), run);
    QLibLZSS coder;
    EXPECT_EQ(coder.GetEncodeSize(counting.data(), 100), 113u);
    EXPECT_EQ(coder.GetEncodeSize(counting.data(), 0), 0u);
}

TEST(Lzss, RoundTrips) {
    for (size_t n = 1; n <= 18; ++n) {
        Bytes in = Mixed(n, static_cast<uint32_t>(n));
        Bytes coded = EncodeBytes(in);
        EXPECT_EQ(DecodeBytes(coded), in) << n;
    }
    for (size_t n : {100u, 4095u, 4096u, 4097u, 20000u, 300000u}) {
        Bytes in = Mixed(n, static_cast<uint32_t>(n));
        Bytes coded = EncodeBytes(in);
        EXPECT_EQ(DecodeBytes(coded), in) << n;
        QLibLZSS coder;
        EXPECT_EQ(coder.GetDecodeSize(coded.data(), static_cast<uint32_t>(coded.size())), n);
        EXPECT_EQ(coder.GetEncodeSize(in.data(), static_cast<uint32_t>(n)), coded.size());
        // The one-pass variant gives the same bytes.
        uint8_t* out = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(coder.EncodeToBuffer(in.data(), &out, static_cast<uint32_t>(n), &len, true), QLIB_S_OK);
        EXPECT_EQ(Bytes(out, out + len), coded);
        delete[] out;
        // Buffer wrappers.
        ref_ptr<IQBuffer> packed = PackLZSS(in.data(), static_cast<uint32_t>(n));
        ASSERT_TRUE(packed);
        EXPECT_EQ(Bytes(packed->GetData(), packed->GetData() + packed->GetSize()), coded);
        for (uint32_t size : {0u, static_cast<uint32_t>(n)}) {
            ref_ptr<IQBuffer> unpacked = UnpackLZSS(packed->GetData(), packed->GetSize(), size);
            ASSERT_TRUE(unpacked);
            EXPECT_EQ(Bytes(unpacked->GetData(), unpacked->GetData() + unpacked->GetSize()), in);
        }
    }
}

TEST(Lzss, PairsReachingIntoTheInitialRing) {
    // Leading zeros are coded as pairs into the zero-filled ring before any output
    // exists; long inputs take the decoder's whole-group path for them.
    Bytes in(5000, 0);
    for (size_t i = 3000; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i % 7);
    Bytes coded = EncodeBytes(in);
    EXPECT_LT(coded.size(), 1200u);
    EXPECT_EQ(DecodeBytes(coded), in);
}

TEST(Lzss, DecodeFailuresAreReported) {
    QLibLZSS coder;
    const Bytes abcd = {0x0F, 'a', 'b', 'c', 'd'};
    HRESULT hr = 0;
    EXPECT_EQ(DecodeBytes(abcd, &hr), Bytes({'a', 'b', 'c', 'd'}));
    EXPECT_EQ(hr, QLIB_S_OK);

    // Ends inside a pair.
    const Bytes cut = {0x00, 0xDC};
    EXPECT_EQ(coder.GetDecodeSize(cut.data(), 2), 0u);
    uint8_t buf[64];
    uint8_t* out = buf;
    uint32_t len = sizeof(buf);
    EXPECT_EQ(coder.Decode(cut.data(), 2, &out, &len, false), QLIB_E_FAIL);
    EXPECT_EQ(len, 0u);
    EXPECT_FALSE(UnpackLZSS(cut.data(), 2, 18));

    // Ends right after a flag byte: success, and the count is what was produced.
    const Bytes trailingFlag = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01};
    EXPECT_EQ(coder.GetDecodeSize(trailingFlag.data(), 10), 0u);
    len = sizeof(buf);
    EXPECT_EQ(coder.Decode(trailingFlag.data(), 10, &out, &len, false), QLIB_S_OK);
    EXPECT_EQ(len, 8u);
    EXPECT_FALSE(UnpackLZSS(trailingFlag.data(), 10, 9));  // short of the stored size

    // Output full before the source ends: failure, never more than the capacity written.
    uint8_t small[6] = {};
    small[5] = 0xEE;
    out = small;
    len = 5;
    const Bytes zeros = EncodeBytes(Bytes(18, 0));
    EXPECT_EQ(coder.Decode(zeros.data(), static_cast<uint32_t>(zeros.size()), &out, &len, false), QLIB_E_FAIL);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(small[5], 0xEE);
    EXPECT_FALSE(UnpackLZSS(zeros.data(), static_cast<uint32_t>(zeros.size()), 5));

    // Argument errors and sizes no stream could produce.
    len = 0;
    EXPECT_EQ(coder.Decode(abcd.data(), 0, &out, &len, true), QLIB_E_FAIL);
    len = 0;
    out = buf;
    EXPECT_EQ(coder.Decode(abcd.data(), 5, &out, &len, false), QLIB_E_FAIL);  // measuring needs allocate
    out = nullptr;
    len = 0x7FFFFFFF;
    EXPECT_EQ(coder.Decode(abcd.data(), 5, &out, &len, true), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(UnpackLZSS(abcd.data(), 5, 0xFFFFFFF0u));
}

TEST(Lzss, DecodeToBuffer) {
    QLibLZSS coder;
    const Bytes zeros = {0x00, 0xDC, 0xF0};  // one pair of 18 zeros
    uint8_t buf[32];
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    uint8_t* out = buf;
    uint32_t consumed = 99;
    EXPECT_EQ(coder.DecodeToBuffer(zeros.data(), 3, &out, 0, false, &consumed), 1);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(coder.DecodeToBuffer(zeros.data(), 3, &out, 5, false, &consumed), QLIB_S_OK);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(Bytes(buf, buf + 6), Bytes({0, 0, 0, 0, 0, 0xAA}));
    // The source is bounded: a stream too short for the output fails without reading on.
    EXPECT_EQ(coder.DecodeToBuffer(zeros.data(), 3, &out, 20, false, &consumed), QLIB_E_FAIL);
    EXPECT_EQ(coder.DecodeToBuffer(zeros.data(), 2, &out, 5, false, &consumed), QLIB_E_FAIL);
    // Allocating variant.
    out = nullptr;
    const Bytes abcd = {0x0F, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(coder.DecodeToBuffer(abcd.data(), 5, &out, 4, true, &consumed), QLIB_S_OK);
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({'a', 'b', 'c', 'd'}));
    delete[] out;
}

TEST(Lzss, EncodeCapacity) {
    QLibLZSS coder;
    const uint8_t one = 'z';
    uint8_t* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(coder.EncodeToBuffer(&one, &out, 1, &len, true), 1);  // coded form is twice as long
    delete[] out;
    uint8_t two[2];
    out = two;
    len = 2;
    EXPECT_EQ(coder.Encode(&one, 1, &out, &len, false), QLIB_S_OK);
    EXPECT_EQ(len, 2u);
    // Too small a capacity fails, also when the overflow shows only in the last group.
    Bytes counting(100);
    for (int i = 0; i < 100; ++i) counting[i] = static_cast<uint8_t>(i + 1);
    for (uint32_t cap : {50u, 112u}) {
        out = nullptr;
        len = cap;
        EXPECT_EQ(coder.Encode(counting.data(), 100, &out, &len, true), QLIB_E_FAIL) << cap;
        EXPECT_EQ(out, nullptr);
    }
    out = nullptr;
    len = 113;
    EXPECT_EQ(coder.Encode(counting.data(), 100, &out, &len, true), QLIB_S_OK);
    delete[] out;
    out = nullptr;
    len = 0;
    EXPECT_EQ(coder.Encode(counting.data(), 0, &out, &len, true), 1);  // empty source
    ref_ptr<IQBuffer> empty = PackLZSS(counting.data(), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
}
