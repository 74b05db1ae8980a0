/*
 * Saves pictures in the PGX format to memory streams, checks the stored bytes and loads them back.
 * Header fields are read or overwritten at fixed offsets in the 32 bytes before the packed pixels,
 * so a change of layout must be carried into these tests. Damaged copies of a good file must fail,
 * give no picture and put the stream back where it was. Attachment lists are also built by hand,
 * sealed and given straight to the loader's reading step, and a stream with a byte limit stands in
 * for a full disk.
 */
#include "image/pgx.h"

#include <gtest/gtest.h>

#include <set>

#include "picture_file_test_util.h"
#include "storage/seal_stream.h"

using namespace pftest;

namespace {

// A successful Save returns 1, not QLIB_S_OK. The check does not stop the test, so the bytes come
// back even after a failed save.
std::vector<uint8_t> SavePgx(IQBg* bg) {
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibPGXSaver>()->Save(s.Get(), bg, nullptr), 1);
    return BytesOf(s.Get());
}

TEST(Pgx, RoundTripWithoutAlpha) {
    ref_ptr<IQBg> bg = Pattern(16, 16, false);
    auto bytes = SavePgx(bg.Get());
    // Stops the test before the fixed offsets below are read from a file that is too short for
    // them.
    ASSERT_GE(bytes.size(), 36u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "PGX\0", 4));
    EXPECT_EQ(BgGetU32(&bytes[8]), 16u);
    EXPECT_EQ(BgGetU32(&bytes[12]), 16u);
    EXPECT_EQ(BgGetU32(&bytes[16]), 0u);
    // Without attachments the packed pixels run to the end of the file, so their size is all but
    // the 32 header bytes.
    EXPECT_EQ(BgGetU32(&bytes[20]), bytes.size() - 32);
    EXPECT_EQ(BgGetU32(&bytes[24]), 0u);
    EXPECT_EQ(BgGetU32(&bytes[28]), 0u);

    auto s = StreamOf(bytes);
    auto loader = MakeRef<QLibPGXLoader>();
    Loaded r = Load(loader.Get(), s.Get());
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_FALSE(r.bg->HasAlpha());
    EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
    // After a successful load the stream stands just past the picture, here at the end.
    EXPECT_EQ(s->Tell(), bytes.size());
}

TEST(Pgx, RoundTripWithAlphaAndAttachments) {
    ref_ptr<IQBg> bg = Pattern(7, 5, true, 9);
    // The explicit length keeps the zero byte in the middle; a plain literal would end there. The
    // data must therefore be stored by length, not up to a NUL.
    bg->SetAttachment("zeta", BufferOf(std::string("z\0z", 3)).Get());
    bg->SetAttachment("alpha", BufferOf("").Get());
    auto bytes = SavePgx(bg.Get());
    EXPECT_EQ(BgGetU32(&bytes[16]), 0x10000001u);

    auto s = StreamOf(bytes, 0);
    Loaded r = Load(MakeRef<QLibPGXLoader>().Get(), s.Get());
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_TRUE(r.bg->HasAlpha());
    EXPECT_EQ(PixelsOf(r.bg.Get()), PixelsOf(bg.Get()));
    ASSERT_EQ(AttachmentCount(r.bg.Get()), 2);
    EXPECT_EQ(Attachment(r.bg.Get(), "zeta"), std::string("z\0z", 3));
    EXPECT_EQ(Attachment(r.bg.Get(), "alpha"), "");
}

TEST(Pgx, UniformPictureThatPacksBelowFourBytes) {
    // A 1x1 black picture packs into a flag byte and one pair.
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    ASSERT_EQ(bg->Create(1, 1, false, false), QLIB_S_OK);
    auto bytes = SavePgx(bg.Get());
    // The loader refuses packed sizes below 4, as the damaged cases further down show, so the
    // saver must store at least 4 even for a picture that packs smaller.
    EXPECT_GE(BgGetU32(&bytes[20]), 4u);
    auto s = StreamOf(bytes);
    Loaded r = Load(MakeRef<QLibPGXLoader>().Get(), s.Get());
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(PixelsOf(r.bg.Get()), std::vector<uint32_t>{0u});
}

TEST(Pgx, PayloadFirstBytesAreObfuscated) {
    ref_ptr<IQBg> bg = Pattern(16, 16, false, 3);
    // Saved many times, the stored payload start varies while the header keeps the truth.
    std::set<uint32_t> starts;
    uint32_t truth = 0;
    for (int i = 0; i < 8; ++i) {
        auto bytes = SavePgx(bg.Get());
        // Offset 32 is the first payload word, right after the header. One repeated value does no
        // harm: the test fails only if all eight saves start alike.
        starts.insert(BgGetU32(&bytes[32]));
        if (i == 0) truth = BgGetU32(&bytes[4]);
        EXPECT_EQ(BgGetU32(&bytes[4]), truth);
    }
    EXPECT_GT(starts.size(), 1u);
}

TEST(Pgx, CanLoadAndGetInfoKeepThePosition) {
    ref_ptr<IQBg> bg = Pattern(3, 2, true);
    auto good = SavePgx(bg.Get());
    // Five foreign bytes in front catch a loader that seeks to the start of the stream instead of
    // back to where it began.
    good.insert(good.begin(), 5, 0xAB);
    auto s = StreamOf(good, 5);
    auto loader = MakeRef<QLibPGXLoader>();
    EXPECT_EQ(loader->CanLoad(s.Get()), QLIB_S_OK);
    EXPECT_EQ(s->Tell(), 5u);
    BgLoadInfo info;
    EXPECT_EQ(loader->GetInfo(s.Get(), &info), QLIB_S_OK);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(s->Tell(), 5u);

    auto bad = good;
    bad[5 + 3] = '!';  // "PGX!"
    auto sb = StreamOf(bad, 5);
    EXPECT_EQ(loader->CanLoad(sb.Get()), QLIB_E_FAIL);
    EXPECT_EQ(loader->GetInfo(sb.Get(), &info), QLIB_E_FAIL);
    EXPECT_EQ(sb->Tell(), 5u);
}

TEST(Pgx, DamagedStreamsFailWithThePositionBack) {
    ref_ptr<IQBg> bg = Pattern(16, 16, false, 5);
    const auto good = SavePgx(bg.Get());
    // Returns a copy of the good file with one 32-bit header field replaced: 8 is the width, 12
    // the height and 20 the packed size. The good file stays intact for the next case.
    auto with = [&](size_t at, uint32_t v) {
        auto b = good;
        BgPutU32(&b[at], v);
        return b;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"short payload", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 32)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
        {"packed size 0", with(20, 0)},
        {"packed size 3", with(20, 3)},
        {"packed size past the end", with(20, 0x7FFFFFFF)},
        {"zero width", with(8, 0)},
        {"negative height", with(12, 0xFFFFFFFF)},
        {"huge picture", with(8, 16384)},
        {"payload too small for the picture", with(12, 4000)},
    };
    for (const auto& c : cases) {
        auto bytes = c.second;
        // With two bytes in front, the position to restore is 2, so a loader that merely rewinds
        // to 0 fails the check.
        bytes.insert(bytes.begin(), 2, 0);
        auto s = StreamOf(bytes, 2);
        Loaded r = Load(MakeRef<QLibPGXLoader>().Get(), s.Get());
        EXPECT_EQ(r.hr, QLIB_E_FAIL) << c.first;
        EXPECT_FALSE(r.bg) << c.first;
        EXPECT_EQ(s->Tell(), 2u) << c.first;
    }
}

// Builds a sealed block whose plain content is the given bytes.
std::vector<uint8_t> Sealed(const std::vector<uint8_t>& plain) {
    auto seal = MakeRef<QLibSealStream>();
    seal->Write(plain.data(), uint32_t(plain.size()));
    auto out = MakeRef<QLibMemStream>();
    seal->Seal(out.Get());
    return BytesOf(out.Get());
}

TEST(Pgx, AttachmentListsAreCheckedAgainstTheirContent) {
    // Appends the lowest byte first: 5 becomes 05 00 00 00.
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    // The list is an entry count, then for each entry a name length, the name, a data length and
    // the data. This one takes 4 + 4 + 5 + 4 + 2 = 19 bytes.
    std::vector<uint8_t> ok;
    u32(ok, 1);
    u32(ok, 5);
    for (char c : std::string("ab\0cd", 5)) ok.push_back(uint8_t(c));
    u32(ok, 2);
    ok.push_back('x');
    ok.push_back('y');
    {
        auto s = StreamOf(Sealed(ok));
        ref_ptr<IQBg> bg = Pattern(1, 1, false);
        EXPECT_TRUE(QLibPGXLoader::ReadAttachments(bg.Get(), s.Get()));
        EXPECT_EQ(Attachment(bg.Get(), "ab"), "xy");  // the name ends at its NUL
    }
    // Each bad list claims more than it holds: about four billion entries with none following,
    // then a name of 1000 bytes with none following.
    std::vector<uint8_t> hugeCount;
    u32(hugeCount, 0xFFFFFFFF);
    std::vector<uint8_t> longName;
    u32(longName, 1);
    u32(longName, 1000);
    std::vector<uint8_t> longData = ok;
    // Offset 13 is the data length, after the count, the name length and the five name bytes. It
    // now claims 3 bytes where 2 follow.
    BgPutU32(&longData[4 + 4 + 5], 3);
    for (const auto& plain : {hugeCount, longName, longData}) {
        auto s = StreamOf(Sealed(plain));
        ref_ptr<IQBg> bg = Pattern(1, 1, false);
        // An attachment set beforehand shows that a failed read leaves the picture with none at
        // all, rather than with the old ones.
        bg->SetAttachment("old", BufferOf("1").Get());
        EXPECT_FALSE(QLibPGXLoader::ReadAttachments(bg.Get(), s.Get()));
        EXPECT_EQ(AttachmentCount(bg.Get()), 0);
    }
}

TEST(Pgx, ShortWritesFail) {
    ref_ptr<IQBg> bg = Pattern(16, 16, true, 2);
    bg->SetAttachment("a", BufferOf("12345").Get());
    const size_t full = SavePgx(bg.Get()).size();
    // The limits stop the save at the first byte, one byte short of the header, right after it,
    // eight bytes further on, and one byte before the end. This relies on the file length being
    // the same for each save.
    for (uint32_t limit : {0u, 31u, 32u, 40u, uint32_t(full - 1)}) {
        auto s = MakeRef<LimitedStream>(limit);
        EXPECT_EQ(MakeRef<QLibPGXSaver>()->Save(s.Get(), bg.Get(), nullptr), QLIB_E_FAIL) << limit;
    }
    // Exactly the full length must be enough, which proves that the failures above come from the
    // limit alone.
    auto s = MakeRef<LimitedStream>(uint32_t(full));
    EXPECT_EQ(MakeRef<QLibPGXSaver>()->Save(s.Get(), bg.Get(), nullptr), 1);
}

}  // namespace
