/*
 * Checks the zlib helpers, the stepwise CRC over a stream and the signature files that record a
 * target's time, size and CRC. Repeatable sample data is packed with zlib itself or written to a
 * temporary folder, then run through the code under test. Captured message boxes show which
 * failures are reported to the user and which only return 0. The signature tests set file times
 * explicitly, since a verification compares them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/callback.h"
#include "platform/message_box.h"
#include "storage/crc32.h"
#include "storage/signature_file.h"
#include "storage/zlib_util.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is seeded with the size, so equal sizes give equal bytes; the signature test
// relies on this to restore a file's content. Of every 97 bytes the first 40 are random values 0
// to 3, the rest a slow ramp cut to 8 bits: i = 1800 has remainder 54, and 1800 / 7 = 257 is
// stored as 1.
Bytes Sample(size_t n) {
    std::mt19937 rng(static_cast<uint32_t>(n));
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i % 97 < 40) ? rng() % 4 : i / 7);
    return b;
}

// Compressed with the library directly, so the helpers are checked against zlib itself.
Bytes ZlibCompress(const Bytes& in) {
    // On entry len is the room in the buffer, here zlib's upper bound for this input; compress
    // replaces it with the bytes really written.
    uLongf len = compressBound(static_cast<uLong>(in.size()));
    Bytes out(len);
    EXPECT_EQ(compress(out.data(), &len, in.data(), static_cast<uLong>(in.size())), Z_OK);
    out.resize(len);
    return out;
}

// Sets access and modification time to a whole second. It must run after the file is written,
// because writing changes the modification time again.
void SetMtime(const std::string& path, time_t sec) {
    timespec t[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

}  // namespace

TEST(Zlib, InflateMeasuresThenFills) {
    for (size_t n : {0u, 1u, 102400u, 250000u}) {
        Bytes plain = Sample(n);
        Bytes packed = ZlibCompress(plain);
        // A null destination only measures: the return value is the unpacked size, and nothing is
        // stored.
        uint32_t size = InflateToBuffer(packed.data(), static_cast<uint32_t>(packed.size()), nullptr, 0);
        EXPECT_EQ(size, n);
        // The extra byte is a guard against writing past the end. For n = 0 it also keeps the
        // pointer non-null, so the second call is not taken for a measuring one.
        Bytes out(n + 1, 0xEE);
        EXPECT_EQ(InflateToBuffer(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), size), n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), plain);
        EXPECT_EQ(out[n], 0xEE);
    }
}

TEST(Zlib, CapacityIsNeverExceeded) {
    platform::MessageBoxCapture boxes;
    Bytes plain = Sample(250000);
    Bytes packed = ZlibCompress(plain);
    Bytes out(250000, 0xEE);
    // An output that does not fit gives 0, not the count of bytes that did fit.
    EXPECT_EQ(InflateToBuffer(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), 200000), 0u);
    EXPECT_TRUE(std::all_of(out.begin() + 200000, out.end(), [](uint8_t c) { return c == 0xEE; }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "データ出力先メモリが不足しています。");

    Bytes exact = Sample(102400);
    Bytes packedExact = ZlibCompress(exact);
    Bytes room(102400);
    // An exact fit succeeds, while one byte less is already a failure.
    EXPECT_EQ(InflateToBuffer(packedExact.data(), static_cast<uint32_t>(packedExact.size()), room.data(), 102400),
              102400u);
    EXPECT_EQ(InflateToBuffer(packedExact.data(), static_cast<uint32_t>(packedExact.size()), room.data(), 102399), 0u);
    // A destination with capacity 0 has no room: it is not an unbounded write.
    EXPECT_EQ(InflateToBuffer(packedExact.data(), static_cast<uint32_t>(packedExact.size()), room.data(), 0), 0u);
    // One box from the first failure plus one each for the capacities 102399 and 0; the exact fit
    // adds none.
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST(Zlib, BadInputEnds) {
    platform::MessageBoxCapture boxes;
    Bytes plain = Sample(300000);
    Bytes packed = ZlibCompress(plain);
    Bytes out(plain.size());
    // Truncated input: the call ends with 0 instead of asking the library again and again.
    for (size_t cut : {packed.size() - 1, packed.size() / 2, size_t{2}, size_t{0}}) {
        // One byte short cuts into the checksum at the end of the zlib stream, so the call fails
        // although the packed data itself is whole. A cut at 2 leaves just the header.
        EXPECT_EQ(
            InflateToBuffer(packed.data(), static_cast<uint32_t>(cut), out.data(), static_cast<uint32_t>(out.size())),
            0u)
            << cut;
        EXPECT_EQ(InflateToBuffer(packed.data(), static_cast<uint32_t>(cut), nullptr, 0), 0u) << cut;
    }
    Bytes corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    // The first two bytes, read as a big-endian number, must be a multiple of 31; this flip
    // changes that number by 256, which is not one.
    corrupt[0] ^= 0x01;  // header check fails
    EXPECT_EQ(InflateToBuffer(corrupt.data(), static_cast<uint32_t>(corrupt.size()), nullptr, 0), 0u);
    // Bad input fails silently, unlike a destination that is too small.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Zlib, DeflateRoundTrip) {
    Bytes plain = Sample(300000);
    uint32_t size = DeflateToBuffer(plain.data(), static_cast<uint32_t>(plain.size()), nullptr, 0);
    ASSERT_GT(size, 0u);
    Bytes packed(size);
    EXPECT_EQ(DeflateToBuffer(plain.data(), static_cast<uint32_t>(plain.size()), packed.data(), size), size);
    // As with compress, len goes in as the room and comes back as the size.
    uLongf len = static_cast<uLongf>(plain.size());
    Bytes back(plain.size());
    EXPECT_EQ(uncompress(back.data(), &len, packed.data(), size), Z_OK);
    EXPECT_EQ(back, plain);
}

TEST(StreamCrc32, RangesAndBlockSizes) {
    const char digits[] = "xyz123456789";
    for (uint32_t block : {1u, 2u, 4u, 1048576u}) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(digits, 12u);
        s->Seek(3);
        // A count of 0 means everything from the current position on: 12 - 3 = 9 bytes, so "xyz"
        // is left out.
        StreamCrc32 crc(s.Get(), 0, block);
        EXPECT_EQ(crc.GetLength(), 9u);
        EXPECT_EQ(crc.GetBlockSize(), std::min(block, 9u));
        // The standard CRC-32 check value of "123456789". It must not depend on the block size:
        // blocks of 4 split the range into 4 + 4 + 1.
        EXPECT_EQ(crc.Finish(), 0xCBF43926u) << block;
    }
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(digits, 12u);
    s->Seek(3);
    StreamCrc32 cut(s.Get(), 100, 4);  // holds a reference to the stream  // a count beyond the rest is cut to it
    EXPECT_EQ(cut.GetLength(), 9u);
    // Step returns the bytes it took, 4 of 9 here; Finish then works through the other 5, and a
    // later step returns 0.
    EXPECT_EQ(cut.Step(), 4u);
    EXPECT_EQ(cut.GetRemaining(), 5u);
    EXPECT_EQ(cut.Finish(), 0xCBF43926u);
    EXPECT_EQ(cut.Step(), 0u);
    StreamCrc32 none(nullptr, 0, 16);
    EXPECT_EQ(none.Finish(), 0u);
    ref_ptr<QLibMemStream> atEnd = MakeRef<QLibMemStream>(digits, 12u);
    atEnd->Seek(12);
    // An empty range gives 0, the CRC-32 of no data, just as a null stream does.
    EXPECT_EQ(StreamCrc32(atEnd.Get(), 0, 16).Finish(), 0u);
}

TEST(SignatureFile, CreateAndVerify) {
    TempFolder dir;
    const std::string target = dir.Path("data.qac");
    WriteFileBytes(target, Sample(5000));
    SetMtime(target, 1700000000);
    QLibSignatureFile sig;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    auto progress = MakeFunctionCallback<void(uint32_t, uint32_t)>(
        [&](uint32_t done, uint32_t total) { calls.emplace_back(done, total); });
    ASSERT_TRUE(sig.CreateSignatureFile(target, progress.Get())) << sig.GetErrorText();
    // 5000 bytes are reported in a single call, already complete.
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{5000, 5000}}));
    const std::string sigPath = target + ".sig.$";
    Bytes record = ReadFileBytes(sigPath);
    ASSERT_EQ(record.size(), 20u);
    uint64_t fileTime = 0;
    // The time is stored lowest byte first, so it is put together from byte 7 down.
    for (int i = 7; i >= 0; --i) fileTime = (fileTime << 8) | record[i];
    // Windows file time: 100-nanosecond units since 1601, which lies 11644473600 seconds before
    // 1970.
    EXPECT_EQ(fileTime, (1700000000ull + 11644473600ull) * 10000000ull);
    // The size follows the time, low byte first: 5000 is 0x1388, stored as 0x88, 0x13.
    EXPECT_EQ(record[8] | record[9] << 8, 5000);
    EXPECT_TRUE(sig.VerifySignatureFile(sigPath, nullptr));
    EXPECT_EQ(sig.GetErrorText(), "");

    // Same size and time, other content.
    Bytes changed = Sample(5000);
    changed[100] ^= 1;
    WriteFileBytes(target, changed);
    // The old time is put back so that the CRC is the one difference.
    SetMtime(target, 1700000000);
    EXPECT_FALSE(sig.VerifySignatureFile(sigPath, nullptr));
    EXPECT_EQ(sig.GetErrorText(), "CRC not match.");
    // Same content, other time.
    WriteFileBytes(target, Sample(5000));
    SetMtime(target, 1700000100);
    EXPECT_FALSE(sig.VerifySignatureFile(sigPath, nullptr));
    EXPECT_EQ(sig.GetErrorText(), "file time not match.");
    // Other size: no CRC is computed.
    WriteFileBytes(target, Sample(4000));
    SetMtime(target, 1700000000);
    calls.clear();
    EXPECT_FALSE(sig.VerifySignatureFile(sigPath, progress.Get()));
    EXPECT_EQ(sig.GetErrorText(), "CRC not match.");
    // The untouched call list proves that the size alone settled it, though the error text is the
    // one for a wrong CRC.
    EXPECT_TRUE(calls.empty());
    SetMtime(target, 1700000100);
    EXPECT_FALSE(sig.VerifySignatureFile(sigPath, nullptr));
    EXPECT_EQ(sig.GetErrorText(), "CRC not match. file time notmatch.");
}

TEST(SignatureFile, Errors) {
    TempFolder dir;
    QLibSignatureFile sig;
    EXPECT_FALSE(sig.CreateSignatureFile(dir.Path("missing"), nullptr));
    EXPECT_EQ(sig.GetErrorText(), "Get file information failed. (FindFirstFile) : 0x2");
    const std::string twenty = dir.Path("a.sig.$x");
    WriteFileBytes(twenty, Bytes(20, 1));
    // The name has the suffix only in its middle; at 20 bytes, the size of a record, the file is
    // refused, and at 21 it is accepted.
    EXPECT_FALSE(sig.CreateSignatureFile(twenty, nullptr));
    EXPECT_EQ(sig.GetErrorText(), "target file is sigunature file.");
    WriteFileBytes(twenty, Bytes(21, 1));
    EXPECT_TRUE(sig.CreateSignatureFile(twenty, nullptr));

    EXPECT_FALSE(sig.VerifySignatureFile(dir.Path("none.sig.$"), nullptr));
    EXPECT_EQ(sig.GetErrorText(), "Signature file Open error. (CreateFile)");
    WriteFileBytes(dir.Path("bad.sig.$"), Bytes(19, 0));
    EXPECT_FALSE(sig.VerifySignatureFile(dir.Path("bad.sig.$"), nullptr));
    EXPECT_EQ(sig.GetErrorText(), "Invalid Signature file size.");
    // The size is valid here, so the check gets as far as looking for the target "orphan", which
    // does not exist.
    WriteFileBytes(dir.Path("orphan.sig.$"), Bytes(20, 0));
    EXPECT_FALSE(sig.VerifySignatureFile(dir.Path("orphan.sig.$"), nullptr));
    EXPECT_EQ(sig.GetErrorText(), "Target file Opn error. (FindFirstFile)");
    // A path shorter than the suffix: checked, not cut below its start.
    const std::string cwd = std::filesystem::current_path();
    // Working inside the folder allows a path of one character, with no directory in front.
    std::filesystem::current_path(dir.Root());
    WriteFileBytes("s", Bytes(20, 0));
    EXPECT_FALSE(sig.VerifySignatureFile("s", nullptr));
    EXPECT_EQ(sig.GetErrorText(), "Target file Opn error. (FindFirstFile)");
    // Later tests need the old working directory, and the temporary folder should not be the
    // current one when it is removed.
    std::filesystem::current_path(cwd);
}
