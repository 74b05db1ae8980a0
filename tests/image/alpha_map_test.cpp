// Alpha maps: luminance values, the file form, and loads of damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/alpha_map.h"
#include "image_test_util.h"
#include "storage/lzss.h"
#include "storage/stream.h"

using namespace imagetest;

namespace {

// Wraps the bytes in a stream set back to its start, since the writing leaves the position at the
// end. Empty input gives an empty stream without a write.
ref_ptr<QLibMemStream> StreamOf(const std::vector<uint8_t>& bytes) {
    auto s = MakeRef<QLibMemStream>();
    if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(0);
    return s;
}

// Returns the whole content wherever the stream stood, and moves its position in doing so.
std::vector<uint8_t> BytesOf(IQStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    if (!v.empty()) s->Read(v.data(), uint32_t(v.size()));
    return v;
}

// Overwrites four bytes in place, lowest byte first: 129 becomes 81 00 00 00 in hex. The vector
// must already reach at + 4, as nothing is inserted.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// A map of w x h with value (x * 7 + y * 13) & 255, saved.
std::vector<uint8_t> SavedMap(int32_t w, int32_t h) {
    // The values wrap at 256, so (36, 10) holds 252 + 130 - 256 = 126. Neighbours differ, which
    // makes a shifted row or column show up after loading.
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    EXPECT_EQ(map->Create(w, h), QLIB_S_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) map->GetBits()[y * map->GetPitch() + x] = uint8_t(x * 7 + y * 13);
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(map->Save(s.Get()), QLIB_S_OK);
    return BytesOf(s.Get());
}

// A 2x1 map holding 9, 9: what a failed load must leave.
ref_ptr<IQAlphaMap> Previous() {
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    map->Create(2, 1);
    map->GetBits()[0] = map->GetBits()[1] = 9;
    return map;
}

// Returns void because ASSERT_NE leaves the function on failure, which keeps a null bits pointer
// from being read below.
void ExpectPrevious(IQAlphaMap* map) {
    EXPECT_EQ(map->GetSize()->cx, 2);
    EXPECT_EQ(map->GetSize()->cy, 1);
    ASSERT_NE(map->GetBits(), nullptr);
    EXPECT_EQ(map->GetBits()[0], 9);
    EXPECT_EQ(map->GetBits()[1], 9);
}

// The plain weights give 76 for red, 149 for green and 29 for blue, and white gives their sum,
// 254. A picture without alpha ignores the fourth byte, so 0 there still counts in full. With
// alpha, the byte scales the result: 0 gives 0, and 255 may come out one lower, as 253 for white.
TEST(QLibAlphaMap, BuildFromBgTakesTheLuminance) {
    struct Case {
        uint32_t pixel;
        bool alpha;
        uint8_t value;
    } cases[] = {
        {Pixel(255, 255, 255, 0), false, 254},  {Pixel(0, 0, 255, 0), false, 76},
        {Pixel(0, 255, 0, 0), false, 149},      {Pixel(255, 0, 0, 0), false, 29},
        {Pixel(255, 255, 255, 255), true, 253}, {Pixel(0, 0, 255, 255), true, 75},
        {Pixel(0, 255, 0, 255), true, 148},     {Pixel(255, 0, 0, 255), true, 29},
        {Pixel(255, 255, 255, 0), true, 0},
    };
    for (const Case& c : cases) {
        ref_ptr<IQBg> bg = NewBg(3, 2, c.alpha);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) Px(bg.Get(), x, y) = c.pixel;
        ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
        ASSERT_EQ(map->BuildFromBg(bg.Get()), QLIB_S_OK);
        EXPECT_EQ(map->GetSize()->cx, 3);
        EXPECT_EQ(map->GetSize()->cy, 2);
        // Rows follow each other without padding, which lets the loop below read all 3 * 2 values
        // as one run.
        EXPECT_EQ(map->GetPitch(), 3);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(map->GetBits()[i], c.value) << std::hex << c.pixel;
    }
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    EXPECT_EQ(map->BuildFromBg(empty.Get()), QLIB_E_FAIL);
}

TEST(QLibAlphaMap, SaveAndLoadRoundTrip) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 11}, std::pair{300, 200}}) {
        std::vector<uint8_t> file = SavedMap(w, h);
        ASSERT_GE(file.size(), 20u);
        EXPECT_EQ(std::memcmp(file.data(), "AMAP", 4), 0);
        // The header takes 20 bytes, with the packed size at 12 and the unpacked size at 16. The
        // packed data fills the rest of the file exactly.
        uint32_t packed = 0, unpacked = 0;
        std::memcpy(&packed, &file[12], 4);
        std::memcpy(&unpacked, &file[16], 4);
        EXPECT_EQ(file.size(), 20u + packed);
        EXPECT_EQ(unpacked, uint32_t(w * h));
        EXPECT_EQ(file[8], 8);

        ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
        auto s = StreamOf(file);
        EXPECT_TRUE(map->CanLoad(s.Get()));
        // CanLoad has to put the position back, or the Load that follows would start past the
        // header.
        EXPECT_EQ(s->Tell(), 0u);
        ASSERT_EQ(map->Load(s.Get()), QLIB_S_OK);
        ASSERT_EQ(map->GetSize()->cx, w);
        ASSERT_EQ(map->GetSize()->cy, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(map->GetBits()[y * w + x], uint8_t(x * 7 + y * 13));
    }
}

TEST(QLibAlphaMap, CanLoadKeepsThePosition) {
    std::vector<uint8_t> file = SavedMap(4, 4);
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    // 19 bytes is one short of a header. Starting at 3 shows that the old position is restored,
    // rather than the stream simply being rewound to 0.
    auto shortStream = StreamOf(std::vector<uint8_t>(file.begin(), file.begin() + 19));
    shortStream->Seek(3);
    EXPECT_FALSE(map->CanLoad(shortStream.Get()));
    EXPECT_EQ(shortStream->Tell(), 3u);
    std::vector<uint8_t> other = file;
    other[0] = 'B';
    auto s = StreamOf(other);
    EXPECT_FALSE(map->CanLoad(s.Get()));
    EXPECT_EQ(s->Tell(), 0u);
}

// Every damaged file fails and leaves the map as it was.
TEST(QLibAlphaMap, DamagedFilesAreRefused) {
    // The 16 x 8 map unpacks to 128 bytes. The cases start from this valid file and damage a
    // chosen part, so that the other fields still pass their checks.
    const std::vector<uint8_t> good = SavedMap(16, 8);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    // The header still announces the full packed size, which is now 3 bytes more than the stream
    // holds.
    cases.push_back({"packed data cut", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    {
        auto v = good;
        v[3] = 'X';
        cases.push_back({"magic", v});
    }
    {
        auto v = good;
        Put32(v, 16, 16 * 8 + 1);
        cases.push_back({"unpacked size is not width x height", v});
    }
    {
        auto v = good;
        // Sizes near the 32-bit limit catch sums that wrap: 0xFFFFFFF0 plus the 20 header bytes
        // would come to 4 and seem to fit.
        Put32(v, 12, 0xFFFFFFF0u);
        Put32(v, 16, 0xFFFFFFFFu);
        cases.push_back({"huge sizes", v});
    }
    {
        auto v = good;
        Put32(v, 12, 0x7FFFFFFFu);
        cases.push_back({"packed size beyond the stream", v});
    }
    {
        auto v = good;
        // Sets both 16-bit sides to 65535. Their product still fits in 32 bits, so the size
        // comparison holds and the limit on the map itself has to refuse the file.
        v[4] = 0xFF;
        v[5] = 0xFF;
        v[6] = 0xFF;
        v[7] = 0xFF;
        Put32(v, 16, 0xFFFE0001u);  // 65535 * 65535: matches the sides, too large a map
        cases.push_back({"largest sides", v});
    }
    {
        // Valid header over data that unpacks to fewer bytes than the map needs.
        std::vector<uint8_t> few(10, 0x55);
        ref_ptr<IQBuffer> packed = PackLZSS(few.data(), uint32_t(few.size()));
        std::vector<uint8_t> v(good.begin(), good.begin() + 20);
        // The packed size is corrected to match the new data while the unpacked size stays at 128.
        // Only the unpacking can then reveal that 10 bytes came out.
        Put32(v, 12, packed->GetSize());
        v.insert(v.end(), packed->GetData(), packed->GetData() + packed->GetSize());
        cases.push_back({"short unpacking", v});
    }
    {
        auto v = good;
        for (size_t i = 20; i < v.size(); ++i) v[i] = 0;  // flag bytes 0: every item a pair
        cases.push_back({"garbage data", v});
    }
    for (const Case& c : cases) {
        // A new map for each case, so that one failed load cannot affect the next check.
        ref_ptr<IQAlphaMap> map = Previous();
        auto s = StreamOf(c.bytes);
        EXPECT_EQ(map->Load(s.Get()), QLIB_E_FAIL) << c.what;
        ExpectPrevious(map.Get());
    }
}

TEST(QLibAlphaMap, CreateRefusesSizesItCannotHold) {
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    // A side may be 65535 at most. Two such sides are still refused together, because the area has
    // its own limit.
    EXPECT_EQ(map->Create(-1, 5), QLIB_E_FAIL);
    EXPECT_EQ(map->Create(65536, 1), QLIB_E_FAIL);
    EXPECT_EQ(map->Create(65535, 65535), QLIB_E_FAIL);
    EXPECT_EQ(map->GetBits(), nullptr);
    EXPECT_EQ(map->GetSize()->cx, 0);
    ASSERT_EQ(map->Create(65535, 2), QLIB_S_OK);
    // The last byte of the map, index 131069, shows that the new map is cleared to its end.
    EXPECT_EQ(map->GetBits()[65535 * 2 - 1], 0);
    EXPECT_EQ(map->Destroy(), QLIB_S_OK);
    EXPECT_EQ(map->GetPitch(), 0);
}

TEST(QLibAlphaMap, SaveReportsShortWrites) {
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    map->Create(8, 8);
    // The 20-byte header fits and leaves 4 bytes, too few for the packed data. The 10-byte array
    // below already fails within the header.
    uint8_t small[24];
    auto view = MakeRef<QLibMemStream>(small, uint32_t(sizeof(small)));
    EXPECT_EQ(map->Save(view.Get()), QLIB_E_FAIL);
    uint8_t tiny[10];
    auto view2 = MakeRef<QLibMemStream>(tiny, uint32_t(sizeof(tiny)));
    EXPECT_EQ(map->Save(view2.Get()), QLIB_E_FAIL);
}

}  // namespace
