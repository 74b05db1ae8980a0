/*
 * Tests the JPEG loader against files encoded by libjpeg in memory. LoadJpeg places the encoded
 * bytes behind a few foreign ones, loads them and checks that the stream is back where it stood;
 * the tests then compare pixels, size and attachments. App15 builds the sealed attachment lists
 * that go into APP15 segments. Damage to such a list costs just the attachments and a cut scan
 * still gives a picture, but a broken header or table must end in QLIB_E_FAIL with no picture.
 */
#include "image/jpeg_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "image/jpeg_saver.h"
#include "image/pgx.h"
#include "jpeg_test_util.h"
#include "picture_file_test_util.h"
#include "storage/seal_stream.h"

using namespace pftest;

namespace {

// A sealed attachment list as an APP15 payload.
std::vector<uint8_t> App15(const std::vector<std::pair<std::string, std::string>>& items) {
    // The content is a count, then for each item the name's length, the name, the data's length
    // and the data. It is collected in plain and written to out in sealed form by Seal.
    auto plain = MakeRef<QLibSealStream>();
    auto u32 = [&](uint32_t v) {
        uint8_t b[4];
        BgPutU32(b, v);
        plain->Write(b, 4);
    };
    u32(uint32_t(items.size()));
    for (const auto& it : items) {
        u32(uint32_t(it.first.size()));
        plain->Write(it.first.data(), uint32_t(it.first.size()));
        u32(uint32_t(it.second.size()));
        plain->Write(it.second.data(), uint32_t(it.second.size()));
    }
    auto out = MakeRef<QLibMemStream>();
    plain->Seal(out.Get());
    return BytesOf(out.Get());
}

// The prefix makes the JPEG start at offset 3 by default, so a loader that seeks to 0 or leaves
// the stream moved is caught in each test that uses this helper.
Loaded LoadJpeg(const std::vector<uint8_t>& bytes, const char* options = nullptr, uint32_t prefix = 3) {
    std::vector<uint8_t> data(prefix + bytes.size(), 0x11);
    // An empty vector may return a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!bytes.empty()) std::memcpy(data.data() + prefix, bytes.data(), bytes.size());
    auto s = StreamOf(data, prefix);
    auto loader = MakeRef<QLibJPEGLoader>();
    if (options) loader->SetOptions(options);
    Loaded r = Load(loader.Get(), s.Get());
    EXPECT_EQ(s->Tell(), prefix);
    return r;
}

TEST(JpegLoader, DecodesLikeLibjpegWithoutAlpha) {
    ref_ptr<IQBg> src = Gradient(40, 24);
    const auto file = jpegtest::Encode(RgbOf(src.Get()), 40, 24, 3, 95, true, JDCT_ISLOW);
    Loaded r = LoadJpeg(file);
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_FALSE(r.bg->HasAlpha());
    EXPECT_EQ(r.bg->GetSizePtr()->cx, 40);
    EXPECT_EQ(r.bg->GetSizePtr()->cy, 24);
    // JPEG is lossy, so the source is matched within 12 per channel, while libjpeg's own decoding
    // of the same file must be matched exactly.
    EXPECT_LE(MaxColourDiff(r.bg.Get(), src.Get()), 12);
    int w = 0, h = 0;
    EXPECT_EQ(RgbOf(r.bg.Get()), jpegtest::Decode(file, &w, &h));  // exactly what libjpeg gives
    // A picture without alpha keeps 0 in the top byte of its pixels, not 255.
    for (uint32_t p : PixelsOf(r.bg.Get())) ASSERT_EQ(p >> 24, 0u);

    auto s = StreamOf(file);
    auto loader = MakeRef<QLibJPEGLoader>();
    EXPECT_EQ(loader->CanLoad(s.Get()), QLIB_S_OK);
    EXPECT_EQ(s->Tell(), 0u);
    BgLoadInfo info;
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), QLIB_S_OK);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 24);
    EXPECT_FALSE(info.hasAlpha);
    EXPECT_EQ(s->Tell(), 0u);
}

TEST(JpegLoader, GreyscaleComesOutAsGreyPixels) {
    std::vector<uint8_t> grey(16 * 8);
    // 128 pixels take the even values 0 to 254, which covers the grey range without wrapping.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 2);
    Loaded r = LoadJpeg(jpegtest::Encode(grey, 16, 8, 1, 100, true, JDCT_ISLOW));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    const auto px = PixelsOf(r.bg.Get());
    for (size_t i = 0; i < px.size(); ++i) {
        const uint32_t b = px[i] & 255, g = (px[i] >> 8) & 255, rr = (px[i] >> 16) & 255;
        EXPECT_EQ(b, g);
        EXPECT_EQ(g, rr);
        EXPECT_NEAR(int(b), int(grey[i]), 4);
    }
}

TEST(JpegLoader, CmykComesOutAsThreeComponents) {
    // Four components written as CMYK with libjpeg's Adobe marker (inverted values:
    // 255 is no ink, 0 full ink).
    std::vector<uint8_t> cmyk(8 * 8 * 4);
    for (size_t i = 0; i < cmyk.size(); i += 4) {
        cmyk[i] = 255;      // C
        cmyk[i + 1] = 128;  // M
        cmyk[i + 2] = 0;    // Y
        cmyk[i + 3] = 255;  // K
    }
    const auto file = jpegtest::Encode(cmyk, 8, 8, 4, 100, true, JDCT_ISLOW);
    Loaded r = LoadJpeg(file);
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(r.bg->GetSizePtr()->cx, 8);
    for (uint32_t p : PixelsOf(r.bg.Get())) {
        // With inverted values each colour is the ink value times K / 255. K is 255 here, so C, M
        // and Y come through unchanged as 255, 128 and 0; the 3 allows for coding loss.
        EXPECT_NEAR(int((p >> 16) & 255), 255, 3);  // red: no cyan
        EXPECT_NEAR(int((p >> 8) & 255), 128, 3);   // green: half magenta
        EXPECT_NEAR(int(p & 255), 0, 3);            // blue: full yellow
        EXPECT_EQ(p >> 24, 0u);
    }
}

TEST(JpegLoader, App15AttachmentsOfTheLastSegmentWin) {
    ref_ptr<IQBg> src = Gradient(8, 8);
    const auto rgb = RgbOf(src.Get());
    // The name is built with an explicit length of 5, since a plain literal would end at the NUL.
    // The whole five bytes go into the list, but the attachment is found as "ab".
    const std::vector<jpegtest::RefMarker> two = {
        {JPEG_APP0 + 15, App15({{"first", "1"}})},
        {JPEG_APP0 + 15, App15({{std::string("ab\0cd", 5), "data"}, {"e", ""}})},
    };
    Loaded r = LoadJpeg(jpegtest::Encode(rgb, 8, 8, 3, 90, true, JDCT_ISLOW, two));
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(AttachmentCount(r.bg.Get()), 2);
    EXPECT_EQ(Attachment(r.bg.Get(), "ab"), "data");
    // Empty data is still an attachment: it reads as an empty string, where an absent name reads
    // as "<missing>".
    EXPECT_EQ(Attachment(r.bg.Get(), "e"), "");
    EXPECT_EQ(Attachment(r.bg.Get(), "first"), "<missing>");

    // A last segment that does not unseal (or holds a damaged list) leaves none.
    auto broken = App15({{"x", "y"}});
    // One changed byte is enough to make the unsealing fail.
    broken[14] ^= 0x55;
    for (const auto& last : {broken, std::vector<uint8_t>{1, 2, 3}}) {
        // The segment in front is valid, yet it must not be used in place of the bad last one: the
        // count is 0 and the picture still loads.
        Loaded n = LoadJpeg(jpegtest::Encode(rgb, 8, 8, 3, 90, true, JDCT_ISLOW, {two[0], {JPEG_APP0 + 15, last}}));
        ASSERT_EQ(n.hr, QLIB_S_OK);
        EXPECT_EQ(AttachmentCount(n.bg.Get()), 0);
    }
    // Counts that run past the content.
    auto plain = MakeRef<QLibSealStream>();
    // Little-endian: one item whose name claims 200 bytes, followed by a single byte. The sealing
    // itself is in order, so it is the list reader that has to check the length against what is
    // left.
    const uint8_t lie[] = {1, 0, 0, 0, 200, 0, 0, 0, 'a'};
    plain->Write(lie, sizeof(lie));
    auto sealed = MakeRef<QLibMemStream>();
    plain->Seal(sealed.Get());
    Loaded l =
        LoadJpeg(jpegtest::Encode(rgb, 8, 8, 3, 90, true, JDCT_ISLOW, {{JPEG_APP0 + 15, BytesOf(sealed.Get())}}));
    ASSERT_EQ(l.hr, QLIB_S_OK);
    EXPECT_EQ(AttachmentCount(l.bg.Get()), 0);
}

TEST(JpegLoader, FileCutInTheScanStillLoads) {
    ref_ptr<IQBg> src = Pattern(64, 64, false, 3);
    auto file = jpegtest::Encode(RgbOf(src.Get()), 64, 64, 3, 90, true, JDCT_ISLOW);
    // Half of the file still has the complete headers, so the size is known. libjpeg treats
    // missing scan data as a warning and fills in the rest.
    file.resize(file.size() / 2);
    Loaded r = LoadJpeg(file);
    ASSERT_EQ(r.hr, QLIB_S_OK);
    EXPECT_EQ(r.bg->GetSizePtr()->cx, 64);
}

// By default libjpeg ends the process on a fatal error. The loader has to turn each of these into
// a return value, or the whole test program would stop here.
TEST(JpegLoader, DamagedDataFailsWithoutEndingTheProcess) {
    ref_ptr<IQBg> src = Pattern(16, 16, false, 3);
    const auto good = jpegtest::Encode(RgbOf(src.Get()), 16, 16, 3, 90, true, JDCT_ISLOW);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not a JPEG", {'B', 'M', 1, 2, 3, 4, 5, 6}});
    cases.push_back({"SOI only", {0xFF, 0xD8}});
    // A quantization table alone holds 64 values, so 30 bytes end before the frame header.
    cases.push_back({"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    auto zero = good;
    // Find SOF0 and zero the height.
    for (size_t i = 2; i + 8 < zero.size(); ++i)
        if (zero[i] == 0xFF && zero[i + 1] == 0xC0) {
            // After the marker (2), the length (2) and the precision (1) come the two height
            // bytes, at offsets 5 and 6.
            zero[i + 5] = 0;
            zero[i + 6] = 0;
            break;
        }
    cases.push_back({"zero height", zero});
    auto badTable = good;
    for (size_t i = 2; i + 8 < badTable.size(); ++i)
        if (badTable[i] == 0xFF && badTable[i + 1] == 0xC4) {
            // The counts follow the marker, the length and the table's class byte. This claims 255
            // codes of one bit, where only two can exist.
            badTable[i + 5] = 0xFF;  // Huffman code counts that overflow
            badTable[i + 6] = 0xFF;
            break;
        }
    cases.push_back({"bad Huffman table", badTable});
    for (const auto& c : cases) {
        Loaded r = LoadJpeg(c.second);
        EXPECT_EQ(r.hr, QLIB_E_FAIL) << c.first;
        EXPECT_FALSE(r.bg) << c.first;
        auto s = StreamOf(c.second);
        // For the bad table only the result of Load is checked; what CanLoad answers is left open.
        if (std::string(c.first) != "bad Huffman table") {
            EXPECT_EQ(MakeRef<QLibJPEGLoader>()->CanLoad(s.Get()), QLIB_E_FAIL) << c.first;
        }
        EXPECT_EQ(s->Tell(), 0u);
    }
}

// JPEG files that Debian packages install; skipped when none.
TEST(JpegLoader, ReadsInstalledFiles) {
    std::vector<std::filesystem::path> found;
    // With an error code the iterator does not throw: a missing directory gives the end iterator,
    // and the test is then skipped.
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it("/usr/share",
                                                     std::filesystem::directory_options::skip_permission_denied, ec),
        end;
    // Four files are enough, and the search stops there, which keeps the test short on a machine
    // with many pictures.
    for (; !ec && it != end && found.size() < 4; it.increment(ec)) {
        const auto ext = it->path().extension();
        if ((ext == ".jpg" || ext == ".jpeg") && it->is_regular_file(ec) && it->file_size(ec) < 4000000) {
            const std::string name = it->path().string();
            bool ascii = true;
            for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            if (ascii) found.push_back(it->path());
        }
    }
    if (found.empty()) GTEST_SKIP() << "no JPEG files installed";
    for (const auto& path : found) {
        auto file = MakeRef<QLibFileStream>(path.string().c_str(), "rb");
        ASSERT_TRUE(file->IsOpen());
        auto loader = MakeRef<QLibJPEGLoader>();
        BgLoadInfo info;
        if (loader->GetInfo(file.Get(), &info) != QLIB_S_OK) continue;  // not every .jpg is one
        // Load goes on with the same open stream, so it relies on GetInfo having put the position
        // back to the start.
        Loaded r = Load(loader.Get(), file.Get());
        // GetInfo reports the size of a picture that is too large, but Load refuses it.
        if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) {
            EXPECT_EQ(r.hr, QLIB_E_FAIL);
            continue;
        }
        ASSERT_EQ(r.hr, QLIB_S_OK) << path;
        EXPECT_EQ(r.bg->GetSizePtr()->cx, info.width);
    }
}

}  // namespace
