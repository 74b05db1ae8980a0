/*
 * Builds small BMP files in memory, loads them through a stream and checks pixels, result codes
 * and where the stream ends up. MakeBmp writes the headers and LoadBytes runs the loader,
 * optionally with filler in front of the image so that offsets must count from the image's start.
 * A successful load leaves the stream behind the pixel rows, whereas a failed one puts it back
 * where it began. The probing calls, CanLoad and GetInfo, also leave the position as it was.
 */
#include "image/bmp_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/stream.h"

namespace {

// Stores the low 16 bits with the low byte first, as BMP fields need. It overwrites in place, so v
// must already reach at + 2 bytes.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A BMP with the given header fields followed by rows (already padded).
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, int bpp, const std::vector<uint8_t>& rows, uint32_t compression = 0,
                             uint32_t offset = 54) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header; fields not set below stay
    // 0.
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, uint32_t(54 + rows.size()));
    // Written as given, while the rows always follow at 54. A larger offset therefore turns the
    // first bytes of rows into a gap.
    Put32(f, 10, offset);
    Put32(f, 14, 40);
    Put32(f, 18, uint32_t(w));
    // The cast keeps the bit pattern of a negative height, which marks rows stored top first.
    Put32(f, 22, uint32_t(h));
    Put16(f, 26, 1);
    Put16(f, 28, uint32_t(bpp));
    Put32(f, 30, compression);
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

struct Loaded {
    HRESULT hr;
    ref_ptr<IQBg> bg;
    uint32_t endPos;
};

// Loads a file that starts prefix bytes into the stream. The filler is 0xAA, so reading from the
// stream's start instead would not find a header.
Loaded LoadBytes(const std::vector<uint8_t>& file, uint32_t prefix = 0) {
    std::vector<uint8_t> data(prefix, 0xAA);
    data.insert(data.end(), file.begin(), file.end());
    auto s = MakeRef<QLibMemStream>();
    s->Write(data.data(), uint32_t(data.size()));
    s->Seek(prefix);
    auto loader = MakeRef<QLibBMPLoader>();
    IQBg* out = nullptr;
    // Braced initializers are evaluated from left to right, so Tell runs after Load and endPos is
    // the position the load left behind.
    Loaded r{loader->Load(s.Get(), &out, false), ref_ptr<IQBg>(), s->Tell()};
    if (out) {
        r.bg.Reset(out);
        // Gives back the reference received from Load; r.bg holds its own from Reset.
        out->Release();
    }
    return r;
}

uint32_t At(IQBg* bg, int x, int y) { return bg->GetRows()[y][x]; }

TEST(BmpLoader, TwentyFourBitRowsArePaddedAndOpaque) {
    // 3 pixels: 9 bytes + 3 padding per row, 2 rows bottom first.
    std::vector<uint8_t> rows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    Loaded r = LoadBytes(MakeBmp(3, 2, 24, rows));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_FALSE(r.bg->HasAlpha());
    // Row 0 of the picture is the second stored row.
    EXPECT_EQ(At(r.bg.Get(), 0, 0), 0x000D0C0Bu);
    EXPECT_EQ(At(r.bg.Get(), 2, 0), 0x00131211u);
    EXPECT_EQ(At(r.bg.Get(), 0, 1), 0x00030201u);
    EXPECT_EQ(At(r.bg.Get(), 2, 1), 0x00090807u);
    // Two rows of 12 bytes, so the padding of the last row has been consumed as well.
    EXPECT_EQ(r.endPos, 54u + 24u);
}

TEST(BmpLoader, SixteenBitExpansion) {
    std::vector<uint8_t> rows(8, 0);  // 3 pixels = 6 bytes, padded to 8
    Put16(rows, 0, 0x7FFF);
    // Only the unused top bit is set, and it must not show up in the colour.
    Put16(rows, 2, 0x8000);
    // Green 16 separates two ways of widening 5 bits: 16 * 255 / 31 is cut to 131, while repeating
    // the high bits would give 132.
    Put16(rows, 4, 0x001F | (16 << 5) | (1 << 10));
    Loaded r = LoadBytes(MakeBmp(3, 1, 16, rows));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(At(r.bg.Get(), 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(At(r.bg.Get(), 1, 0), 0x00000000u);
    EXPECT_EQ(At(r.bg.Get(), 2, 0), 0x000883FFu);  // red 1 -> 8, green 16 -> 131, blue 31 -> 255
}

TEST(BmpLoader, TopFirstAndThirtyTwoBitAlphaBytes) {
    std::vector<uint8_t> rows = {1, 2, 3, 0x40, 5, 6, 7, 0x80};  // 1 pixel wide, 2 rows
    Loaded r = LoadBytes(MakeBmp(1, -2, 32, rows), 7);
    ASSERT_EQ(r.hr, QLIB_S_OK);
    // The fourth byte is kept in the pixels, yet the picture is not marked as having alpha.
    EXPECT_FALSE(r.bg->HasAlpha());
    EXPECT_EQ(At(r.bg.Get(), 0, 0), 0x40030201u);  // first stored row on top
    EXPECT_EQ(At(r.bg.Get(), 0, 1), 0x80070605u);

    // The same rows with a positive height come out in reverse order.
    Loaded up = LoadBytes(MakeBmp(1, 2, 32, rows));
    ASSERT_EQ(up.hr, QLIB_S_OK);
    EXPECT_EQ(At(up.bg.Get(), 0, 0), 0x80070605u);

    auto s = MakeRef<QLibMemStream>();
    auto f = MakeBmp(1, -2, 32, rows);
    s->Write(f.data(), uint32_t(f.size()));
    s->Seek(3);
    BgLoadInfo info;
    auto loader = MakeRef<QLibBMPLoader>();
    s->Seek(0);
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), QLIB_S_OK);
    EXPECT_EQ(info.width, 1);
    // GetInfo passes the height on with its sign, and unlike the loaded picture it reports alpha
    // for 32 bits.
    EXPECT_EQ(info.height, -2);
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(s->Tell(), 0u);
}

TEST(BmpLoader, PixelOffsetIsHonoured) {
    // Offset 58: four bytes of gap between headers and rows.
    std::vector<uint8_t> rows = {9, 9, 9, 9, 1, 2, 3, 0};
    // With 5 bytes in front, the offset of 58 only works when counted from the image's start.
    Loaded r = LoadBytes(MakeBmp(1, 1, 24, rows, 0, 58), 5);
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(At(r.bg.Get(), 0, 0), 0x00030201u);
}

TEST(BmpLoader, CanLoadRefusals) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        HRESULT expect;
    };
    std::vector<uint8_t> px(4, 0);
    auto notBm = MakeBmp(1, 1, 24, px);
    notBm[0] = 'X';
    const Case cases[] = {
        {"24-bit", MakeBmp(1, 1, 24, px), QLIB_S_OK},
        {"16-bit", MakeBmp(1, 1, 16, px), QLIB_S_OK},
        {"8-bit palette", MakeBmp(1, 1, 8, px), QLIB_E_FAIL},
        {"bit fields", MakeBmp(1, 1, 32, px, 3), QLIB_E_FAIL},
        {"not BM", notBm, QLIB_E_FAIL},
        {"header only", std::vector<uint8_t>(notBm.begin(), notBm.begin() + 20), QLIB_E_FAIL},
    };
    for (const Case& c : cases) {
        auto s = MakeRef<QLibMemStream>();
        s->Write(c.file.data(), uint32_t(c.file.size()));
        s->Seek(0);
        EXPECT_EQ(MakeRef<QLibBMPLoader>()->CanLoad(s.Get()), c.expect) << c.what;
        // The position must be unchanged after refusals as well as after acceptance, so another
        // loader can try the same stream.
        EXPECT_EQ(s->Tell(), 0u) << c.what;
    }
}

TEST(BmpLoader, DamagedFilesFailAndRestoreThePosition) {
    // 24 bytes are exactly right for 3 x 2 at 24 bits, so the cases that change one header field
    // fail because of that field.
    std::vector<uint8_t> rows(24, 1);
    const std::vector<std::vector<uint8_t>> bad = {
        MakeBmp(3, 2, 24, std::vector<uint8_t>(23, 1)),  // one byte short
        MakeBmp(0, 2, 24, rows),                         // zero width
        MakeBmp(3, 0, 24, rows),                         // zero height
        MakeBmp(-3, 2, 24, rows),                        // negative width
        MakeBmp(3, int32_t(0x80000000u), 24, rows),      // height that has no absolute value
        MakeBmp(100000, 1, 24, rows),                    // far too wide
        MakeBmp(3, 2, 65535, rows),                      // rows far longer than the file
        MakeBmp(3, 2, 24, rows, 0, 0xFFFFFF00u),         // offset past the end
        std::vector<uint8_t>(rows.begin(), rows.begin() + 10),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // A prefix of 3 tells restoring the old position apart from rewinding to 0.
        Loaded r = LoadBytes(bad[i], 3);
        EXPECT_EQ(r.hr, QLIB_E_FAIL) << i;
        EXPECT_FALSE(r.bg) << i;
        EXPECT_EQ(r.endPos, 3u) << i;
    }
}

// Load accepts a bit count that CanLoad refuses: it succeeds, but the row bytes never reach the
// picture.
TEST(BmpLoader, OtherBitCountsLeaveRowsBlank) {
    std::vector<uint8_t> rows(4, 0x55);  // 8 bits x 1 pixel -> 4 bytes a row
    Loaded r = LoadBytes(MakeBmp(1, 1, 8, rows));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(At(r.bg.Get(), 0, 0), 0u);
}

TEST(BmpLoader, OptionsAreStoredAndLookupTakesTheLastElement) {
    auto loader = MakeRef<QLibBMPLoader>();
    EXPECT_EQ(loader->SetOptions("<a x=1>"), QLIB_S_OK);
    EXPECT_EQ(loader->GetOptions(), "<a x=1>");
    EXPECT_EQ(GetBgOption("<jpeg quality=1><jpeg quality=2>", "jpeg", "quality"), "2");
    // The last matching element decides even when it lacks the attribute; there is no fallback to
    // an earlier one.
    EXPECT_EQ(GetBgOption("<jpeg quality=1><jpeg>", "jpeg", "quality"), "");
    // Names are matched by case, an element without its closing bracket does not count, and null
    // options give an empty string.
    EXPECT_EQ(GetBgOption("<JPEG quality=1>", "jpeg", "quality"), "");
    EXPECT_EQ(GetBgOption("<jpeg quality=1", "jpeg", "quality"), "");
    EXPECT_EQ(GetBgOption(nullptr, "jpeg", "quality"), "");
}

}  // namespace
