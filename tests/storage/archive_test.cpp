/*
 * Exercises the archive writer, reader and format helpers against each other, entirely in memory.
 * BuildArchive writes sample entries through a creator of the wanted version and ReadEntry pulls
 * them back through QLibArchive, so a round trip is checked against the plain bytes from Pattern.
 * For tables that no creator would write, CraftArchive encodes buckets, entries and a header by
 * hand, with EntryFor and KeyOf splitting the name hash as the index stores it. Open works from
 * the stream's current position, so helpers and tests place the stream before calling it. The last
 * test changes process-wide key settings and has to put them back.
 */
#include "storage/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/archive_cipher.h"
#include "storage/archive_creator.h"
#include "storage/archive_format.h"
#include "storage/stream.h"

namespace {

// Fills the vector from a linear congruential generator, taking bits 16 to 23 of each state
// because the low bits of such a generator repeat quickly. The state does not depend on the size,
// so equal seeds give equal bytes, and a test can call Pattern(10, 1) again instead of keeping the
// expected data.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// Reads the stream from its start whatever its position was and leaves it at the end, so a caller
// that opens it as an archive afterwards must seek first.
std::vector<uint8_t> Contents(IQStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    // An empty vector may have a null data pointer, so no read is made for an empty stream.
    if (!v.empty()) {
        EXPECT_EQ(s->Read(v.data(), static_cast<uint32_t>(v.size())), v.size());
    }
    return v;
}

// Answers with the single byte 0xEE when the entry cannot be opened. Test data must therefore not
// consist of exactly that one byte, or a success would look like a failure.
std::vector<uint8_t> ReadEntry(QLibArchive* a, const char* name) {
    ref_ptr<IQStream> s;
    IQStream* raw = nullptr;
    if (a->OpenStream(name, &raw) != 0) return {0xEE};  // marker: not found
    // The smart pointer takes a reference of its own, so the one handed out by OpenStream is given
    // back at once. Without that Release the stream would leak.
    s.Reset(raw);
    raw->Release();
    return Contents(s.Get());
}

// An entry to add and the storage mode asked for. Mode 0 leaves the choice to the name's
// extension, as the samples below show.
struct TestFile {
    const char* name;
    std::vector<uint8_t> data;
    int32_t mode;
};

// One sample for each way of storing an entry, including sizes below, above and equal to zero. The
// names must stay distinct after normalisation, or Finish fails in BuildArchive. The order matters
// too, since tests use files[2] as the contents of pic/c.png.
std::vector<TestFile> SampleFiles() {
    return {
        {"a.txt", Pattern(5000, 1), 0},       // compressed
        {"B.CDB", Pattern(300, 2), 0},        // compressed
        {"pic/c.png", Pattern(20000, 3), 0},  // 10240-byte head
        {"d.Jpg", Pattern(2000, 4), 0},       // head longer than the entry
        {"e.ogg", Pattern(777, 5), 0},        // whole entry enciphered, tail plain
        {"noext", Pattern(13, 6), 0},         // whole entry
        {"empty.bin", {}, 0},                 // empty stored entry
        {"empty.txt", {}, 0},                 // empty compressed entry
        {"h1k.dat", Pattern(3000, 7), kArchiveStoreHead1K},
        {"h100k.dat", Pattern(1500, 8), kArchiveStoreHead100K},
        {"odd.dat", Pattern(64, 9), 42},  // unknown mode: whole entry
    };
}

// Any version other than 1.10 and 1.20 gets the base creator, which writes version 1.00.
ref_ptr<QLibArchiveCreator> MakeCreator(int32_t version) {
    if (version == kArchiveVersion110) return MakeRef<QLibArchiveCreator110>();
    if (version == kArchiveVersion120) return MakeRef<QLibArchiveCreator120>();
    return MakeRef<QLibArchiveCreator>();
}

// Writes the files into a growable memory stream after `prefix` bytes.
ref_ptr<QLibMemStream> BuildArchive(int32_t version, const std::vector<TestFile>& files, uint32_t prefix = 0,
                                    uint32_t seed = 0, ArchiveCreateInfo* info = nullptr, HRESULT* finish = nullptr) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // The prefix is filled with 0xAB rather than zeros, so a reader that took positions from the
    // start of the stream would meet bytes that are no archive header.
    std::vector<uint8_t> pre(prefix, 0xAB);
    if (prefix) out->Write(pre.data(), prefix);
    ref_ptr<QLibArchiveCreator> c = MakeCreator(version);
    EXPECT_EQ(c->Begin(out.Get(), nullptr, seed), 0);
    // For an empty entry the data pointer may be null with a size of 0, and AddMemory has to
    // accept that.
    for (const auto& f : files)
        EXPECT_EQ(c->AddMemory(f.name, f.data.data(), static_cast<uint32_t>(f.data.size()), f.mode), 0);
    // A caller that expects Finish to fail passes a pointer for the result and judges it itself;
    // otherwise anything but 0 is a test failure here.
    HRESULT r = c->Finish(info);
    if (finish)
        *finish = r;
    else
        EXPECT_EQ(r, 0);
    // Leaves the stream on the first byte of the archive, which is where Open expects it.
    out->Seek(prefix);
    return out;
}

// The expected values spell out the hash: starting from 0, each character gives h = h * 104729 +
// seed + character, taken from the normalised name. For "AB" with seed 3 the first step gives 3 +
// 65 = 68, the second 68 * 104729 + 3 + 66.
TEST(ArchiveFormatTest, NormalisationAndHash) {
    EXPECT_EQ(HashArchiveName("", 7), 0u);
    EXPECT_EQ(HashArchiveName("A", 0), 65u);
    EXPECT_EQ(HashArchiveName("a", 3), 68u);
    EXPECT_EQ(HashArchiveName("AB", 3), 68u * 104729u + 3u + 66u);
    // Bytes above 0x7F count as negative.
    EXPECT_EQ(HashArchiveName("\xC0", 0), static_cast<uint64_t>(-64));
    // Letter case and the direction of the slash do not matter, but separators are neither merged
    // nor dropped, so a doubled or leading slash names another entry.
    const uint64_t h = HashArchiveName("pic/foo.png", 5);
    EXPECT_EQ(HashArchiveName("pic/Foo.PNG", 5), h);
    EXPECT_EQ(HashArchiveName("PIC\\foo.png", 5), h);
    EXPECT_NE(HashArchiveName("pic//foo.png", 5), h);
    EXPECT_NE(HashArchiveName("/pic/foo.png", 5), h);
    EXPECT_NE(HashArchiveName("pic/foo.png", 6), h);

    // The literals are split because a hex escape takes every hex digit that follows: "\x83a"
    // would be read as one oversized escape instead of a byte and a letter.
    struct {
        std::string in, out;
    } cases[] = {
        {"ab\\c", "AB/C"},
        {"\x83\x5c"
         "a",
         "\x83\x5c"
         "A"},  // the trail byte 0x5C is no separator
        {"\x83"
         "a"
         "b",
         "\x83"
         "a"
         "B"},               // nor is a trail byte taken for a letter
        {"x\x83", "X\x83"},  // a lead byte at the end stops the walk
    };
    for (auto& c : cases) {
        // Normalisation changes the string in place, so it works on a copy.
        std::string s = c.in;
        NormalizeArchiveName(s);
        EXPECT_EQ(s, c.out);
    }
}

// Each number set in the header is different, so that two fields swapped by the encoder would not
// pass unnoticed where they are compared.
TEST(ArchiveFormatTest, HeaderRoundTripAndKeys) {
    QLibArchiveHeader120 h;
    std::memcpy(h.magic, ArchiveMagic(kArchiveVersion120), 12);
    h.timeStamp = 0x0123456789ABCDEFull;
    h.entryCount = 1;
    h.bucketCount = 2;
    h.indexSize = 3;
    h.seed = 4;
    h.headerSize = 48;
    h.crc = 0xDEADBEEF;
    h.fillerLength = 150;
    uint8_t raw[48];
    EncodeArchiveHeader(h, kArchiveVersion120, raw);
    EXPECT_EQ(std::memcmp(raw, "QArc1.20\0\0\0\0", 12), 0);
    // The time stamp follows the 12 magic bytes, so its lowest byte, 0xEF, lands at offset 12.
    EXPECT_EQ(raw[12], 0xEF);  // little-endian, low word first
    EXPECT_EQ(ArchiveVersionOfMagic(raw), kArchiveVersion120);
    QLibArchiveHeader120 back;
    DecodeArchiveHeader(raw, kArchiveVersion120, &back);
    EXPECT_EQ(back.timeStamp, h.timeStamp);
    EXPECT_EQ(back.crc, h.crc);
    EXPECT_EQ(back.fillerLength, 150u);
    // Byte 11 is the last of the zeros that pad the magic. Changing it alone must make the version
    // unknown, reported as 0.
    raw[11] = '!';  // all 12 bytes count
    EXPECT_EQ(ArchiveVersionOfMagic(raw), 0);

    // The key depends on both numbers and on their order, so swapping them gives a different key.
    EXPECT_EQ(ArchiveEntryKey(1, 2), ArchiveEntryKey(1, 2));
    EXPECT_NE(ArchiveEntryKey(1, 2), ArchiveEntryKey(2, 1));
    EXPECT_GE(ArchiveEntryKey(0xFFFFFFFF, 0xFFFFFFFF).size(), 16u);
}

// Mode 1 compresses, mode 4 enciphers a 10240-byte head and mode 2 enciphers the whole entry. Only
// what follows the last dot of the last path part counts, in either case: dir.png/readme has no
// extension and a.txt.bak does not count as text.
TEST(ArchiveFormatTest, AutomaticModeByExtension) {
    struct {
        const char* name;
        int32_t mode;
    } cases[] = {{"a.txt", 1}, {"B.CDB", 1}, {"x.csv", 1}, {"x.bcs", 1}, {"c.png", 4},          {"d.Jpg", 4},
                 {"x.bmp", 4}, {"x.psx", 4}, {"e.ogg", 2}, {"noext", 2}, {"dir.png/readme", 2}, {"a.txt.bak", 2}};
    for (auto& c : cases) EXPECT_EQ(ArchiveAutoMode(c.name), c.mode) << c.name;
}

TEST(ArchiveTest, EveryVersionRoundTripsAtAnOffset) {
    const auto files = SampleFiles();
    for (int32_t version : {kArchiveVersion100, kArchiveVersion110, kArchiveVersion120}) {
        SCOPED_TRACE(version);
        // The 100 bytes of prefix put the archive off the start of the stream, so each offset the
        // reader uses has to be relative to where Open began.
        ref_ptr<QLibMemStream> stream = BuildArchive(version, files, 100, 0x1234);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        // A reader that was never opened reports -1, while one whose Open failed reports 0.
        EXPECT_EQ(a->GetVersion(), -1);
        ASSERT_EQ(a->Open(stream.Get()), 0);
        // Open puts the stream back where it found it, here on the first byte after the prefix.
        EXPECT_EQ(stream->Tell(), 100u);
        EXPECT_EQ(a->GetVersion(), version);
        EXPECT_EQ(a->GetEntryCount(), files.size());
        IQCDBNode* info = nullptr;
        ASSERT_EQ(a->GetInfo(&info), 0);
        ASSERT_NE(info, nullptr);
        // GetInfo hands out a reference that the caller has to release.
        info->Release();
        // Every index entry carries the full hash of one of the names.
        std::vector<uint64_t> hashes, expected;
        // The index is ordered by hash key and not by the order of adding, so both lists are
        // sorted before they are compared.
        for (uint32_t i = 0; i < a->GetEntryCount(); ++i) {
            ArchiveEntry e;
            uint64_t h = 0;
            ASSERT_TRUE(a->GetEntry(i, &e, &h));
            hashes.push_back(h);
        }
        // The seed must be the one given to BuildArchive. The reader is never told it and has to
        // take it from the header for the lookups below to succeed.
        for (const auto& f : files) expected.push_back(HashArchiveName(f.name, 0x1234));
        std::sort(hashes.begin(), hashes.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hashes, expected);
        for (const auto& f : files) EXPECT_EQ(ReadEntry(a.Get(), f.name), f.data) << f.name;
        EXPECT_EQ(ReadEntry(a.Get(), "PIC\\C.PNG"), files[2].data);
        EXPECT_EQ(ReadEntry(a.Get(), "missing"), std::vector<uint8_t>{0xEE});
        // Verify answers -1 for version 1.00, which is neither a match nor a mismatch; the two
        // later versions answer 0 for intact data.
        EXPECT_EQ(a->Verify({}), version == kArchiveVersion100 ? -1 : 0);

        // The meaning of sizeField depends on the mode. A compressed entry records its plain size,
        // 5000 here, and a stored one the length of its enciphered head, which may exceed the
        // entry: d.Jpg has 2000 bytes and records 10240.
        ArchiveEntry e;
        ASSERT_TRUE(a->FindEntry("a.txt", &e));
        EXPECT_EQ(e.mode, kArchiveEntryCompressed);
        EXPECT_EQ(e.sizeField, 5000u);
        ASSERT_TRUE(a->FindEntry("d.Jpg", &e));
        EXPECT_EQ(e.mode, kArchiveEntryStored);
        EXPECT_EQ(e.sizeField, 10240u);  // recorded as asked, not cut to the size
        ASSERT_TRUE(a->FindEntry("e.ogg", &e));
        EXPECT_EQ(e.sizeField, 777u);
    }
}

// Only the first 10240 bytes of a stored picture are enciphered. The entry stream joins that head
// with the plain rest, and a read across the joint must not show it.
TEST(ArchiveTest, StoredEntryStreamReadsAcrossTheHead) {
    auto data = Pattern(20000, 3);
    ref_ptr<QLibMemStream> stream = BuildArchive(kArchiveVersion110, {{"big.png", data, 0}});
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(stream.Get()), 0);
    IQStream* raw = nullptr;
    ASSERT_EQ(a->OpenStream("big.png", &raw), 0);
    ref_ptr<IQStream> s(raw);
    raw->Release();
    EXPECT_EQ(s->GetSize(), 20000u);
    uint8_t buf[100];
    s->Seek(10200);
    ASSERT_EQ(s->Read(buf, 100), 100u);  // 40 head bytes and 60 from the source
    EXPECT_EQ(std::memcmp(buf, data.data() + 10200, 100), 0);
    EXPECT_EQ(s->Tell(), 10300u);
    // Seeking beyond the end stops at the size and returns the position reached, so the next read
    // gets nothing.
    EXPECT_EQ(s->Seek(50000), 20000u);
    EXPECT_EQ(s->Read(buf, 10), 0u);
    s->Seek(19995);
    // Only 20000 - 19995 = 5 bytes are left, so the read is cut to them and does not fail.
    EXPECT_EQ(s->Read(buf, 100), 5u);
    // Entry streams are read-only: a write stores nothing and reports 0 bytes.
    EXPECT_EQ(s->Write(buf, 5), 0u);
    // The entry stream outlives the archive.
    a.Reset();
    s->Seek(0);
    ASSERT_EQ(s->Read(buf, 16), 16u);
    EXPECT_EQ(std::memcmp(buf, data.data(), 16), 0);
}

TEST(ArchiveTest, OpenAgainKeepsEarlierStreams) {
    auto data = Pattern(3000, 2);
    ref_ptr<QLibMemStream> stream = BuildArchive(kArchiveVersion120, {{"k.png", data, 0}});
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(stream.Get()), 0);
    IQStream* raw = nullptr;
    ASSERT_EQ(a->OpenStream("k.png", &raw), 0);
    ref_ptr<IQStream> s(raw);
    raw->Release();
    // Open starts at the current position, and opening or reading entries may have moved the
    // shared source stream.
    stream->Seek(0);
    ASSERT_EQ(a->Open(stream.Get()), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "k.png"), data);
    EXPECT_EQ(Contents(s.Get()), data);
    // A failed Open leaves nothing to look up, and earlier streams still read.
    ref_ptr<QLibMemStream> junk = MakeRef<QLibMemStream>();
    // Eight bytes are a valid beginning of the magic but not the twelve it takes, so Open must
    // fail on the short read.
    junk->Write("QArc1.10", 8);
    junk->Seek(0);
    EXPECT_EQ(a->Open(junk.Get()), QLIB_E_FAIL);
    EXPECT_EQ(a->GetVersion(), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "k.png"), std::vector<uint8_t>{0xEE});
    IQCDBNode* info = nullptr;
    EXPECT_EQ(a->GetInfo(&info), QLIB_E_FAIL);
    EXPECT_EQ(Contents(s.Get()), data);
}

// Both names normalise to X.DAT and so have the same hash. Finish reports the clash with an error,
// yet the archive is written and opens, with two entries sharing one bucket.
TEST(ArchiveTest, DuplicateNamesAndEmptyArchives) {
    ArchiveCreateInfo info;
    HRESULT r = 0;
    ref_ptr<QLibMemStream> stream =
        BuildArchive(kArchiveVersion110, {{"x.dat", Pattern(10, 1), 0}, {"X.DAT", Pattern(20, 2), 0}}, 0, 0, &info, &r);
    EXPECT_EQ(r, QLIB_E_FAIL);
    EXPECT_FALSE(info.allDistinct);
    EXPECT_EQ(info.filesAdded, 2u);
    EXPECT_EQ(info.bucketsSeen, 1u);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(stream.Get()), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "x.dat"), Pattern(10, 1));  // the first one added

    // An archive without entries is valid in each version: it opens with no buckets, and a lookup
    // simply finds nothing.
    for (int32_t version : {kArchiveVersion100, kArchiveVersion110, kArchiveVersion120}) {
        ref_ptr<QLibMemStream> empty = BuildArchive(version, {});
        ref_ptr<QLibArchive> e = MakeRef<QLibArchive>();
        ASSERT_EQ(e->Open(empty.Get()), 0) << version;
        EXPECT_EQ(e->GetEntryCount(), 0u);
        EXPECT_EQ(e->GetHeader().bucketCount, 0u);
        EXPECT_EQ(ReadEntry(e.Get(), "x"), std::vector<uint8_t>{0xEE});
        if (version == kArchiveVersion120) {
            EXPECT_EQ(e->Verify({}), 0);
        }
    }
}

// Version 1.20 puts a filler of 120 to 179 bytes between header and index. The archive is built 20
// times, so that more than one length has a chance to be met.
TEST(ArchiveTest, FillerOf120Version) {
    for (int i = 0; i < 20; ++i) {
        ref_ptr<QLibMemStream> stream = BuildArchive(kArchiveVersion120, {{"f.dat", Pattern(500, i), 0}});
        uint8_t raw[48];
        stream->Seek(0);
        ASSERT_EQ(stream->Read(raw, 48), 48u);
        QLibArchiveHeader120 h;
        DecodeArchiveHeader(raw, kArchiveVersion120, &h);
        EXPECT_GE(h.fillerLength, 120u);
        EXPECT_LE(h.fillerLength, 179u);
        // The recorded header size leaves the filler out, so a reader has to add both to find the
        // index.
        EXPECT_EQ(h.headerSize, 48u);
        stream->Seek(0);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        ASSERT_EQ(a->Open(stream.Get()), 0);
        // With a filler of 150 and an index of 60 bytes, for example, the data would start at 48 +
        // 150 + 60 = 258. The one entry is stored with its 500 bytes unpadded, so the stream ends
        // 500 bytes after that.
        EXPECT_EQ(a->GetDataStart(), 48u + h.fillerLength + h.indexSize);
        EXPECT_EQ(a->GetDataStart() + 500, stream->GetSize());
    }
}

// Verify has five answers in these tests: 0 when the data matches, 1 when it was changed, -1 for
// version 1.00, -2 when no archive is open and -3 when the callback stops it.
TEST(ArchiveTest, VerifyResults) {
    ref_ptr<QLibArchive> fresh = MakeRef<QLibArchive>();
    EXPECT_EQ(fresh->Verify({}), -2);

    ref_ptr<QLibMemStream> stream = BuildArchive(kArchiveVersion120, {{"v.dat", Pattern(3000, 1), 0}});
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(stream.Get()), 0);
    EXPECT_EQ(a->Verify({}), 0);
    uint32_t calls = 0, lastDone = 0, lastTotal = 0;
    // The callback receives the bytes done and the total, and returns true to go on. The 3000
    // bytes are handled in one step, hence a single call with both numbers equal.
    EXPECT_EQ(a->Verify([&](uint32_t& d, uint32_t& t) {
        ++calls;
        lastDone = d;
        lastTotal = t;
        return true;
    }),
              0);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(lastDone, 3000u);
    EXPECT_EQ(lastTotal, 3000u);
    // An odd position is chosen to show that Verify restores it even when the callback breaks it
    // off.
    stream->Seek(7);
    EXPECT_EQ(a->Verify([](uint32_t&, uint32_t&) { return false; }), -3);
    EXPECT_EQ(stream->Tell(), 7u);

    // One changed byte of the data region.
    uint8_t b;
    // Offset 1234 lies inside the 3000 bytes of the only entry, so header and index stay as they
    // were.
    const uint32_t at = static_cast<uint32_t>(a->GetDataStart()) + 1234;
    stream->Seek(at);
    stream->Read(&b, 1);
    b ^= 0x01;
    // The read moved the stream one byte on, so it has to go back before the changed byte is
    // written.
    stream->Seek(at);
    stream->Write(&b, 1);
    EXPECT_EQ(a->Verify({}), 1);
}

// Only the version 1.00 archive yields a time stamp here. For 1.10 the call returns false and
// leaves both the output variable and the stream position alone.
TEST(ArchiveTest, ReadTimeStamp) {
    ref_ptr<QLibMemStream> v100 = BuildArchive(kArchiveVersion100, {{"t", Pattern(10, 1), 0}});
    ref_ptr<QLibMemStream> v110 = BuildArchive(kArchiveVersion110, {{"t", Pattern(10, 1), 0}});
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    uint64_t t = 0;
    v100->Seek(0);
    EXPECT_TRUE(a->ReadTimeStamp(v100.Get(), &t));
    // The stamp counts 100-nanosecond steps from 1601, as a Windows FILETIME does, and this number
    // is the start of 1970 on that scale.
    EXPECT_GT(t, 116444736000000000ull);  // after 1970
    uint64_t u = 5;
    v110->Seek(3);
    EXPECT_FALSE(a->ReadTimeStamp(v110.Get(), &u));
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(v110->Tell(), 3u);
    // Reading the stamp does not open the archive, so the version is still that of a fresh reader.
    EXPECT_EQ(a->GetVersion(), -1);
}

// InflateBuffer allocates the result itself when it is given no target. A target that is given
// must have exactly the inflated size, so 249999 and 250001 both fail for 250000 bytes.
TEST(ArchiveTest, BufferHelpers) {
    auto data = Pattern(250000, 1);
    ref_ptr<IQBuffer> z = DeflateBuffer(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(z);
    ref_ptr<IQBuffer> back = InflateBuffer(z, ref_ptr<IQBuffer>());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetSize(), data.size());
    EXPECT_EQ(std::memcmp(back->GetData(), data.data(), data.size()), 0);
    // A target of the wrong size, a truncated stream and garbage all give nothing.
    EXPECT_FALSE(InflateBuffer(z, MakeArchiveBuffer(249999)));
    EXPECT_FALSE(InflateBuffer(z, MakeArchiveBuffer(250001)));
    EXPECT_FALSE(InflateBuffer(z->GetData(), z->GetSize() - 10, ref_ptr<IQBuffer>()));
    // A target of the right size does not help a cut stream: the zlib data has to reach its proper
    // end.
    EXPECT_FALSE(InflateBuffer(z->GetData(), z->GetSize() - 10, MakeArchiveBuffer(250000)));
    EXPECT_FALSE(InflateBuffer(data.data(), 100, ref_ptr<IQBuffer>()));
    // Compressing nothing still gives a valid zlib stream, and inflating that gives a buffer of
    // size 0 rather than a null pointer, so empty and failed stay distinguishable.
    ref_ptr<IQBuffer> empty = DeflateBuffer(nullptr, 0);
    ASSERT_TRUE(empty);
    ref_ptr<IQBuffer> none = InflateBuffer(empty, ref_ptr<IQBuffer>());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetSize(), 0u);
}

// Builds an archive from a hand-made plain index and data region.
ref_ptr<QLibMemStream> CraftArchive(const std::vector<ArchiveBucket>& buckets, const std::vector<ArchiveEntry>& entries,
                                    const std::vector<uint8_t>& data, int64_t entryCountOverride = -1,
                                    int64_t indexSizeDelta = 0) {
    // The plain index is the buckets at 8 bytes each followed by the entries at 24 bytes each. One
    // bucket and one entry make 32 bytes.
    std::vector<uint8_t> plain(buckets.size() * 8 + entries.size() * 24);
    uint8_t* p = plain.data();
    for (auto& b : buckets) EncodeArchiveBucket(b, p), p += 8;
    for (auto& e : entries) EncodeArchiveEntry(e, p), p += 24;
    ref_ptr<IQBuffer> z = DeflateBuffer(plain.data(), static_cast<uint32_t>(plain.size()));
    // The index is compressed first and enciphered after, in place, so the reader has to undo the
    // two in reverse order.
    ArchiveCipher(kArchiveIndexKey, z->GetData(), z->GetSize(), true);
    // The seed is left at its default, which has to be 0, because EntryFor and KeyOf hash the
    // names with seed 0.
    QLibArchiveHeader120 h;
    std::memcpy(h.magic, ArchiveMagic(kArchiveVersion110), 12);
    // The override and the delta change only what the header records; the bytes written below stay
    // the real ones. That mismatch is the damage under test.
    h.entryCount =
        entryCountOverride >= 0 ? static_cast<uint32_t>(entryCountOverride) : static_cast<uint32_t>(entries.size());
    h.bucketCount = static_cast<uint32_t>(buckets.size());
    h.indexSize = static_cast<uint32_t>(z->GetSize() + indexSizeDelta);
    h.headerSize = 44;
    uint8_t raw[44];
    EncodeArchiveHeader(h, kArchiveVersion110, raw);
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    s->Write(raw, 44);
    s->Write(z->GetData(), z->GetSize());
    if (!data.empty()) s->Write(data.data(), static_cast<uint32_t>(data.size()));
    s->Seek(0);
    return s;
}

// Splits the 64-bit name hash as the index stores it. For 0x1122334455667788 the low 16 bits,
// 0x7788, are the bucket key, hash0 is 0x33445566 and hash1 is 0x1122. The offset counts from the
// start of the data region.
ArchiveEntry EntryFor(const char* name, uint32_t mode, uint32_t sizeField, uint32_t offset, uint32_t stored) {
    uint64_t h = HashArchiveName(name, 0);
    ArchiveEntry e;
    e.hash0 = static_cast<uint32_t>(h >> 16);
    e.hash1 = static_cast<uint32_t>(h >> 48);
    e.mode = mode;
    e.sizeField = sizeField;
    e.offset = offset;
    e.storedSize = stored;
    return e;
}

// The low 16 bits of the hash choose the bucket; the other 48 are in the entry, so key and entry
// must come from the same name.
uint16_t KeyOf(const char* name) { return static_cast<uint16_t>(HashArchiveName(name, 0)); }

TEST(ArchiveTest, DamagedIndexFailsToOpen) {
    std::vector<uint8_t> data(100, 1);
    ArchiveEntry good = EntryFor("n", 0, 0, 0, 100);
    // Each case: buckets, entries, entry-count override, stored index size change.
    struct Case {
        const char* what;
        // Each bucket gives its key, its number of entries and the index of its first entry. With
        // one entry in the table, both a count of 2 and a first index of 5 point outside it.
        std::vector<ArchiveBucket> buckets;
        // A count of 2 calls for 8 + 48 = 56 bytes where the index inflates to 32. The huge count
        // would call for about 103 GB.
        int64_t entryCount;
        // Adding 1000 runs past the 100 data bytes that follow the index, and taking 3 away cuts
        // the end off its zlib stream.
        int64_t indexDelta;
    } cases[] = {
        {"bucket past the entries", {{KeyOf("n"), 2, 0}}, -1, 0},
        {"bucket first past the end", {{KeyOf("n"), 1, 5}}, -1, 0},
        {"counts that the index does not inflate to", {{KeyOf("n"), 1, 0}}, 2, 0},
        {"huge entry count", {{KeyOf("n"), 1, 0}}, 0xFFFFFFF0, 0},
        {"index size past the end", {{KeyOf("n"), 1, 0}}, -1, 1000},
        {"index size cut short", {{KeyOf("n"), 1, 0}}, -1, -3},
    };
    for (auto& c : cases) {
        ref_ptr<QLibMemStream> s = CraftArchive(c.buckets, {good}, data, c.entryCount, c.indexDelta);
        s->Seek(0);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        EXPECT_EQ(a->Open(s.Get()), QLIB_E_FAIL) << c.what;
        // A failed Open restores the position as well, and the reader then behaves like one never
        // opened: no entry is found and Verify answers -2.
        EXPECT_EQ(s->Tell(), 0u) << c.what;
        IQStream* out = nullptr;
        EXPECT_EQ(a->OpenStream("n", &out), QLIB_E_FAIL) << c.what;
        EXPECT_EQ(a->Verify({}), -2) << c.what;
    }
    // Sanity: the same archive with a good index opens.
    ref_ptr<QLibMemStream> s = CraftArchive({{KeyOf("n"), 1, 0}}, {good}, data);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    EXPECT_EQ(a->Open(s.Get()), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "n").size(), 100u);
}

TEST(ArchiveTest, DamagedEntriesFailAlone) {
    std::vector<uint8_t> text(4000, 'x');
    ref_ptr<IQBuffer> z = DeflateBuffer(text.data(), 4000);
    std::vector<uint8_t> data(z->GetData(), z->GetData() + z->GetSize());
    const uint32_t zs = z->GetSize();
    // The data region is the zlib stream of zs bytes followed by 64 bytes of value 7, so an entry
    // at offset zs may have at most 64 bytes.
    data.resize(zs + 64, 7);
    std::vector<const char*> names = {"ok", "past", "offset", "mode", "bigger", "smaller", "huge", "garbage", "head"};
    // The entries must stay in the order of the names above, because the two lists are matched by
    // index. Several entries share the same bytes, so the records alone decide which of them fail.
    std::vector<ArchiveEntry> entries = {
        EntryFor("ok", 1, 4000, 0, zs),
        EntryFor("past", 0, 16, zs, 65),            // runs past the end of the stream
        EntryFor("offset", 0, 0, 0xFFFFFF00u, 10),  // offset far outside
        EntryFor("mode", 7, 0, 0, 10),              // unknown mode
        EntryFor("bigger", 1, 4001, 0, zs),         // inflates to less than recorded
        EntryFor("smaller", 1, 3999, 0, zs),        // inflates to more than recorded
        EntryFor("huge", 1, 0xFFFFFFFFu, 0, zs),    // refused before allocating
        EntryFor("garbage", 1, 100, zs, 64),        // not a zlib stream
        EntryFor("head", 0, 1000, zs, 64),          // head longer than the entry: 64 bytes
    };
    std::vector<ArchiveBucket> buckets;
    // One bucket per entry, in ascending key order.
    std::vector<std::pair<uint16_t, uint32_t>> keys;
    for (uint32_t i = 0; i < names.size(); ++i) keys.push_back({KeyOf(names[i]), i});
    std::sort(keys.begin(), keys.end());
    std::vector<ArchiveEntry> ordered;
    for (auto& k : keys) {
        // The first index is the entry's place in the sorted list, taken before it is appended. As
        // each name gets a bucket of its own, names added here must differ in their low 16 hash
        // bits.
        buckets.push_back({k.first, 1, static_cast<uint32_t>(ordered.size())});
        ordered.push_back(entries[k.second]);
    }
    ref_ptr<QLibMemStream> s = CraftArchive(buckets, ordered, data);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(s.Get()), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "ok"), text);
    for (const char* bad : {"past", "offset", "mode", "bigger", "smaller", "huge", "garbage"})
        EXPECT_EQ(ReadEntry(a.Get(), bad), std::vector<uint8_t>{0xEE}) << bad;
    // Only the size is compared: the 64 bytes were never enciphered, so deciphering the head does
    // not give back the sevens.
    EXPECT_EQ(ReadEntry(a.Get(), "head").size(), 64u);
}

// The check a program makes before it relies on an archive looks at the entry table
// only. Damage inside an entry's data leaves the table whole: that entry fails when
// it is opened, the others read, and Verify (which reads the data) finds it. An entry
// outside the file, of a mode no reader opens, or recording more than its bytes can
// inflate to makes the table damaged.
TEST(ArchiveTest, CheckIntegrityJudgesTheEntryTableOnly) {
    const std::vector<TestFile> files = {{"a.txt", Pattern(5000, 1), 0}, {"pic/c.png", Pattern(20000, 3), 0}};
    ref_ptr<QLibMemStream> whole = BuildArchive(kArchiveVersion120, files);
    const std::vector<uint8_t> bytes = Contents(whole.Get());
    ref_ptr<QLibArchive> probe = MakeRef<QLibArchive>();
    whole->Seek(0);
    ASSERT_EQ(probe->Open(whole.Get()), 0);
    ArchiveEntry text, picture;
    ASSERT_TRUE(probe->FindEntry("a.txt", &text));
    ASSERT_TRUE(probe->FindEntry("pic/c.png", &picture));
    // Entry offsets count from the data start, so it is added to get positions in the file.
    const size_t textMiddle = probe->GetDataStart() + text.offset + text.storedSize / 2;
    // This is byte 19900 of the picture, beyond the 10240-byte enciphered head, so the change
    // reaches the reader as one different plain byte.
    const size_t pictureTail = probe->GetDataStart() + picture.offset + picture.storedSize - 100;  // after the head
    const size_t lastEnd =
        probe->GetDataStart() + std::max(text.offset + text.storedSize, picture.offset + picture.storedSize);
    // The cut case below shortens the last entry only if nothing follows it in the file.
    ASSERT_EQ(lastEnd, bytes.size());

    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool tableWhole;
        // Null also covers the changed stored entry: it has nothing of its own to check against,
        // so it opens with the wrong byte and only Verify notices.
        const char* unreadable;  // the entry that no longer opens, if any
    } cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, true, nullptr},
        {"a byte of the compressed entry changed", [&](std::vector<uint8_t>& b) { b[textMiddle] ^= 0x5A; }, true,
         "a.txt"},
        {"a byte of the stored entry changed", [&](std::vector<uint8_t>& b) { b[pictureTail] ^= 0x5A; }, true, nullptr},
        {"cut inside the last entry", [&](std::vector<uint8_t>& b) { b.resize(lastEnd - 10); }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = bytes;
        c.change(b);
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        s->Write(b.data(), static_cast<uint32_t>(b.size()));
        s->Seek(0);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        ASSERT_EQ(a->Open(s.Get()), 0);
        EXPECT_EQ(a->CheckIntegrity(), c.tableWhole);
        // With the last entry cut off there is no point in going on to the single entries, as the
        // table has already been found damaged.
        if (!c.tableWhole) continue;
        EXPECT_EQ(a->Verify({}), b == bytes ? 0 : 1);
        for (const auto& f : files) {
            const bool damaged = c.unreadable && std::strcmp(f.name, c.unreadable) == 0;
            // Compares only whether the entry opened, not its contents, because the stored picture
            // still opens with one byte changed.
            EXPECT_EQ(ReadEntry(a.Get(), f.name) == std::vector<uint8_t>{0xEE}, damaged) << f.name;
        }
    }

    // Tables that no program can rely on.
    std::vector<uint8_t> data(100, 1);
    // The data region has 100 bytes, so 60 + 41 = 101 is one too many, while 60 + 40 after the
    // loop fits exactly. Deflate reaches about 1032 to 1 at best, so 100 bytes can never give the
    // 4 GB recorded in the last case.
    const struct {
        const char* what;
        ArchiveEntry entry;
    } tables[] = {
        {"an entry past the end", EntryFor("n", 0, 0, 60, 41)},
        {"an entry far outside", EntryFor("n", 0, 0, 0xFFFFFF00u, 10)},
        {"an unknown mode", EntryFor("n", 7, 0, 0, 10)},
        {"a compressed entry recording more than it can inflate to", EntryFor("n", 1, 0xFFFFFFFFu, 0, 100)},
    };
    for (const auto& t : tables) {
        ref_ptr<QLibMemStream> s = CraftArchive({{KeyOf("n"), 1, 0}}, {t.entry}, data);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        // Open accepts such tables, since it judges the index as a whole and not each entry. That
        // is why CheckIntegrity has to be called separately.
        ASSERT_EQ(a->Open(s.Get()), 0) << t.what;
        EXPECT_FALSE(a->CheckIntegrity()) << t.what;
    }
    ref_ptr<QLibMemStream> s = CraftArchive({{KeyOf("n"), 1, 0}}, {EntryFor("n", 0, 0, 60, 40)}, data);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(s.Get()), 0);
    EXPECT_TRUE(a->CheckIntegrity()) << "an entry that ends with the file";
    EXPECT_FALSE(MakeRef<QLibArchive>()->CheckIntegrity()) << "never opened";
}

TEST(ArchiveTest, TruncatedAndCorruptedArchivesNeverCrash) {
    const auto files = SampleFiles();
    ref_ptr<QLibMemStream> whole = BuildArchive(kArchiveVersion120, files);
    const std::vector<uint8_t> bytes = Contents(whole.Get());
    // Returns whether Open succeeded. What the reads and Verify answer is ignored on purpose, as
    // for damaged bytes it only matters that they come back.
    auto tryAll = [&](const std::vector<uint8_t>& b) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        if (!b.empty()) s->Write(b.data(), static_cast<uint32_t>(b.size()));
        s->Seek(0);
        ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
        if (a->Open(s.Get()) != 0) return false;
        for (const auto& f : files) {
            std::vector<uint8_t> got = ReadEntry(a.Get(), f.name);
            (void)got;
        }
        a->Verify({});
        return true;
    };
    // Every cut inside the header and the index fails to open; cuts in the data
    // region open and fail or shorten only the entries they reach.
    ref_ptr<QLibArchive> probe = MakeRef<QLibArchive>();
    whole->Seek(0);
    ASSERT_EQ(probe->Open(whole.Get()), 0);
    const size_t dataStart = probe->GetDataStart();
    // Goes byte by byte up to the data start and then in steps of 97 to keep the run short. A cut
    // exactly at the data start still opens, because header and index are complete there.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < dataStart ? 1 : 97)) {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + cut);
        EXPECT_EQ(tryAll(b), cut >= dataStart) << cut;
    }
    // Flipped bytes anywhere.
    uint32_t x = 99;
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> b = bytes;
        x = x * 1103515245u + 12345u;
        // The mask is 1 to 128 and never 0, so the chosen byte really changes. The result is not
        // checked, since a flip may or may not stop the archive from opening.
        b[(x >> 8) % b.size()] ^= static_cast<uint8_t>(1 + (x & 0x7F));
        tryAll(b);
    }
}

// Refused calls must not spoil the creator: after the failed additions the same object still takes
// a stream and finishes with one file counted.
TEST(ArchiveTest, CreatorFailures) {
    ref_ptr<QLibArchiveCreator110> c = MakeRef<QLibArchiveCreator110>();
    EXPECT_EQ(c->Finish(nullptr), QLIB_E_FAIL);  // before Begin
    EXPECT_EQ(c->Begin(nullptr, nullptr, 0), QLIB_E_FAIL);
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ASSERT_EQ(c->Begin(out.Get(), nullptr, 0), 0);
    EXPECT_EQ(c->AddMemory("", "x", 1, 0), QLIB_E_FAIL);
    EXPECT_EQ(c->AddStream("x", nullptr, 0), QLIB_E_FAIL);
    // A stream at position 5 is added whole and its position restored.
    auto data = Pattern(50, 1);
    ref_ptr<QLibMemStream> in = MakeRef<QLibMemStream>(data.data(), 50u);
    in->Seek(5);
    EXPECT_EQ(c->AddStream("s.bin", in.Get(), 0), 0);
    EXPECT_EQ(in->Tell(), 5u);
    ArchiveCreateInfo info;
    EXPECT_EQ(c->Finish(&info), 0);
    EXPECT_EQ(info.filesAdded, 1u);
    EXPECT_TRUE(info.allDistinct);
    // A view that refuses the bytes: the output is too small.
    uint8_t tiny[40];
    // A memory stream made over existing bytes has a fixed size, unlike the growable one
    // BuildArchive uses. Its 40 bytes do not even hold the 44-byte header of version 1.10.
    ref_ptr<QLibMemStream> small = MakeRef<QLibMemStream>(tiny, 40u);
    ref_ptr<QLibArchiveCreator110> d = MakeRef<QLibArchiveCreator110>();
    ASSERT_EQ(d->Begin(small.Get(), nullptr, 0), 0);
    // Adding succeeds although the output is too small; the shortage is reported by Finish.
    EXPECT_EQ(d->AddMemory("y", data.data(), 50, 0), 0);
    EXPECT_EQ(d->Finish(nullptr), QLIB_E_FAIL);
}

}  // namespace

TEST(ArchiveFormatTest, KeysAreSettingsWithTheStoredDefaults) {
    // Taken before any setting is changed, to compare with after the refused patterns and again
    // after the reset.
    const std::string defaultEntryKey = ArchiveEntryKey(0x01020304, 0xA0B0C0D0);
    EXPECT_EQ(GetArchiveIndexKey(), kArchiveIndexKey);
    // Patterns that could read or write beyond their two arguments are refused.
    for (const char* bad : {"%s%s", "%u", "%u%u%u", "%n%u%u", "%u-%x %", "%99u%u", "%*u%u", "%lu%u"})
        EXPECT_FALSE(SetArchiveEntryKeyPattern(bad)) << bad;
    // A refused pattern leaves the current one in force.
    EXPECT_EQ(ArchiveEntryKey(0x01020304, 0xA0B0C0D0), defaultEntryKey);

    const auto files = SampleFiles();
    // The doubled percent sign is a literal one, so 0x1F and 0x2E give "k%", then "0000001F", a
    // dot and "2e".
    ASSERT_TRUE(SetArchiveEntryKeyPattern("k%%%08X.%x"));
    EXPECT_EQ(ArchiveEntryKey(0x1F, 0x2E), "k%0000001F.2e");
    SetArchiveIndexKey("another index key");
    ref_ptr<QLibMemStream> other = BuildArchive(kArchiveVersion120, files);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    ASSERT_EQ(a->Open(other.Get()), 0);
    EXPECT_EQ(ReadEntry(a.Get(), "pic/c.png"), files[2].data);

    // With the defaults back, the same bytes no longer open as an archive.
    SetArchiveIndexKey("");
    ASSERT_TRUE(SetArchiveEntryKeyPattern(""));
    // The settings live outside the archive objects, so they would leak into later tests in the
    // same process; CraftArchive, for one, enciphers with kArchiveIndexKey.
    EXPECT_EQ(GetArchiveIndexKey(), kArchiveIndexKey);
    EXPECT_EQ(ArchiveEntryKey(0x01020304, 0xA0B0C0D0), defaultEntryKey);
    other->Seek(0);
    ref_ptr<QLibArchive> b = MakeRef<QLibArchive>();
    // Deciphered with the wrong key, the index no longer inflates, so Open returns a negative
    // result.
    EXPECT_LT(b->Open(other.Get()), 0);
}
