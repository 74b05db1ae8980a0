/*
 * Tests the JPEG saver by comparing its files with libjpeg's and by taking its segments apart.
 * Option strings choose quality, baseline and DCT method, and the output must equal a reference
 * encoding byte for byte. Each exif element adds a comment segment and an APP1 segment, whose
 * offsets are checked against sums of the field sizes. Times are written in local time, so the
 * tests that look at them hold a PinnedTimeZone while they run. Input that cannot be saved must
 * fail without writing anything, and a stream that takes too few bytes must make the save fail.
 */
#include "image/jpeg_saver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "image/jpeg_loader.h"
#include "jpeg_test_util.h"
#include "picture_file_test_util.h"

using namespace pftest;

namespace {

// Sets the process's time zone to UTC for as long as the object lives and then restores it. TZ
// belongs to the whole process, so two of these must not overlap on different threads.
class PinnedTimeZone {
public:
    PinnedTimeZone() {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv, which may overwrite or free the string that getenv returned.
        if (old) m_old = old;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; without it the old zone could stay in use.
        tzset();
    }
    ~PinnedTimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was not set from one set to an empty string, since the first has to be
    // removed again and not set.
    bool m_had = false;
    std::string m_old;
};

// Success is 1, not 0. The bytes are returned on failure too, so a test can check that nothing was
// written.
std::vector<uint8_t> Save(IQBg* bg, const char* options, HRESULT expect = 1) {
    auto s = MakeRef<QLibMemStream>();
    EXPECT_EQ(MakeRef<QLibJPEGSaver>()->Save(s.Get(), bg, options), expect) << (options ? options : "(null)");
    return BytesOf(s.Get());
}

// Low byte first, to match the "II" byte order of the EXIF block.
uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& v, size_t at) { return BgGetU32(&v[at]); }

TEST(JpegSaver, SettingsFromTheOptions) {
    // Neither 19 nor 11 is a multiple of 8, so the incomplete blocks at the right and bottom edges
    // are compared as well.
    ref_ptr<IQBg> bg = Pattern(19, 11, true, 6);  // alpha is dropped
    const auto rgb = RgbOf(bg.Get());
    struct Case {
        const char* options;
        int quality;
        bool baseline;
        J_DCT_METHOD method;
    };
    // Null options and options without a jpeg element have different defaults: 90 with the slow
    // integer DCT against 100 with the float one. When the element is repeated the last one
    // counts, a number ends at its first other character (12abc is 12), and text with no number is
    // 0.
    const Case cases[] = {
        {nullptr, 90, true, JDCT_ISLOW},
        {"<jpeg quality=50 baseline=enable method=fast>", 50, true, JDCT_IFAST},
        {"<other>", 100, true, JDCT_FLOAT},
        {"<jpeg quality=20><jpeg quality=70 method=slow>", 70, true, JDCT_ISLOW},
        {"<jpeg quality=12abc method=float>", 12, true, JDCT_FLOAT},
        {"<jpeg quality=60 baseline=disable>", 60, false, JDCT_FLOAT},
        {"<jpeg quality=x>", 0, true, JDCT_FLOAT},
    };
    for (const Case& c : cases) {
        const auto ours = Save(bg.Get(), c.options);
        const auto ref = jpegtest::Encode(rgb, 19, 11, 3, c.quality, c.baseline, c.method);
        EXPECT_EQ(ours, ref) << (c.options ? c.options : "(null)");
    }
}

TEST(JpegSaver, NoElementWritesNothing) {
    ref_ptr<IQBg> bg = Pattern(4, 4, false);
    EXPECT_TRUE(Save(bg.Get(), "", QLIB_E_FAIL).empty());
    // A tag that is never closed is no element, so this fails like the empty string.
    EXPECT_TRUE(Save(bg.Get(), "<jpeg quality=5", QLIB_E_FAIL).empty());
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    EXPECT_TRUE(Save(empty.Get(), nullptr, QLIB_E_FAIL).empty());
}

TEST(JpegSaver, ExifLayoutWithEmptyFields) {
    PinnedTimeZone utc;
    ref_ptr<IQBg> bg = Pattern(8, 8, false);
    const auto file = Save(bg.Get(), "<exif>");
    const auto segs = jpegtest::Segments(file);
    ASSERT_GE(segs.size(), 3u);
    EXPECT_EQ(segs[0].marker, 0xE0);  // JFIF
    EXPECT_EQ(segs[1].marker, 0xFE);
    // The comment is the user comment, a newline, the artist and a newline; with both empty only
    // the newlines are left.
    EXPECT_EQ(segs[1].payload, (std::vector<uint8_t>{'\n', '\n'}));
    ASSERT_EQ(segs[2].marker, 0xE1);
    const auto& p = segs[2].payload;
    const std::vector<uint8_t> head = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    ASSERT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 16), head);
    const size_t t = 6;  // TIFF offsets count from here
    // IFD0 entries: tag, type, count, value.
    auto entry = [&](size_t ifd, int i) { return t + ifd + 2 + size_t(i) * 12; };
    const uint16_t tags0[9] = {0x010E, 0x010F, 0x0131, 0x0132, 0x8298, 0x011A, 0x011B, 0x0128, 0x8769};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(U16(p, entry(8, i)), tags0[i]) << i;
    EXPECT_EQ(U32(p, entry(8, 1) + 4), 1u);   // empty Make: count 1
    EXPECT_EQ(U32(p, entry(8, 1) + 8), 0u);   // inline NUL
    EXPECT_EQ(U32(p, entry(8, 3) + 4), 20u);  // DateTime
    // IFD0 starts at 8 and takes 2 + 9 * 12 + 4 = 114 bytes, so its data begins at 122. The date
    // takes 20 bytes and each resolution 8, which gives 142, 150 and 158.
    EXPECT_EQ(U32(p, entry(8, 3) + 8), 122u);
    EXPECT_EQ(U32(p, entry(8, 5) + 8), 142u);  // XResolution
    EXPECT_EQ(U32(p, entry(8, 6) + 8), 150u);
    EXPECT_EQ(U16(p, entry(8, 7) + 2), 3u);
    EXPECT_EQ(U32(p, entry(8, 7) + 8), 2u);
    EXPECT_EQ(U32(p, entry(8, 8) + 8), 158u);  // E = 122 + 36
    // The link to a next IFD, right after the nine entries (8 + 2 + 108); 0 ends the chain.
    EXPECT_EQ(U32(p, t + 118), 0u);
    EXPECT_EQ(std::string(p.begin() + t + 122, p.begin() + t + 141), "1970:01:01 00:00:00");
    EXPECT_EQ(U32(p, t + 142), 72u);
    EXPECT_EQ(U32(p, t + 146), 1u);
    EXPECT_EQ(U16(p, t + 158), 4u);
    const uint16_t tags1[4] = {0x9003, 0x9004, 0x013B, 0x9286};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(U16(p, entry(158, i)), tags1[i]) << i;
    // The second IFD takes 2 + 4 * 12 + 4 = 54 bytes. Its two dates of 20 bytes follow at +54 and
    // +74, and the user comment at +94 is just its 8-byte prefix: 48 bytes of data in all.
    EXPECT_EQ(U32(p, entry(158, 0) + 8), 158u + 54u);
    EXPECT_EQ(U32(p, entry(158, 1) + 8), 158u + 74u);
    EXPECT_EQ(U32(p, entry(158, 3) + 4), 8u);
    EXPECT_EQ(U16(p, entry(158, 3) + 2), 7u);
    EXPECT_EQ(U32(p, entry(158, 3) + 8), 158u + 94u);
    EXPECT_EQ(p.size(), 6u + 122u + 36u + 54u + 48u);  // D1 = 48
    // The reader ignores EXIF and gives the picture.
    auto s = StreamOf(file);
    Loaded r = Load(MakeRef<QLibJPEGLoader>().Get(), s.Get());
    EXPECT_EQ(r.hr, QLIB_S_OK);
}

TEST(JpegSaver, ExifFieldsAndComment) {
    PinnedTimeZone utc;
    ref_ptr<IQBg> bg = Pattern(8, 8, false);
    const auto file = Save(bg.Get(),
                           "<jpeg quality=80><exif description=\"eleven char\" artist=x usercomment=ab time=86401>"
                           "<exif artist=y>");
    const auto segs = jpegtest::Segments(file);
    ASSERT_GE(segs.size(), 5u);
    EXPECT_EQ(segs[1].marker, 0xFE);
    // Each exif element has its own pair of segments. The second one does not inherit the user
    // comment, so its comment starts with a bare newline.
    EXPECT_EQ(std::string(segs[1].payload.begin(), segs[1].payload.end()), "ab\nx\n");
    EXPECT_EQ(segs[2].marker, 0xE1);
    EXPECT_EQ(segs[3].marker, 0xFE);
    EXPECT_EQ(std::string(segs[3].payload.begin(), segs[3].payload.end()), "\ny\n");
    EXPECT_EQ(segs[4].marker, 0xE1);
    const auto& p = segs[2].payload;
    const size_t t = 6;
    // Eleven characters and a NUL make 12, too long to be inline. The text goes to 122 and moves
    // the date to 134.
    EXPECT_EQ(U32(p, t + 10 + 4), 12u);        // description count
    EXPECT_EQ(U32(p, t + 10 + 8), 122u);       // its offset
    EXPECT_EQ(U32(p, t + 10 + 36 + 8), 134u);  // DateTime follows
    EXPECT_EQ(std::string(p.begin() + t + 122, p.begin() + t + 133), "eleven char");
    // 86401 seconds are one day and one second after the epoch.
    EXPECT_EQ(std::string(p.begin() + t + 134, p.begin() + t + 153), "1970:01:02 00:00:01");
    const uint32_t e = U32(p, t + 10 + 8 * 12 + 8);
    EXPECT_EQ(e, 122u + 12u + 20u + 16u);
    // UserComment: "UNICODE\0" a b in UTF-16LE.
    const size_t uc = t + e + 2 + 3 * 12;
    // 8 bytes of prefix and two UTF-16 units.
    EXPECT_EQ(U32(p, uc + 4), 12u);
    const uint32_t at = U32(p, uc + 8);
    const std::vector<uint8_t> want = {0x55, 0x4E, 0x49, 0x43, 0x4F, 0x44, 0x45, 0x00, 0x61, 0x00, 0x62, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + long(t + at), p.begin() + long(t + at + 12)), want);
    // Artist x is inline.
    EXPECT_EQ(U32(p, t + e + 2 + 2 * 12 + 4), 2u);
    EXPECT_EQ(p[t + e + 2 + 2 * 12 + 8], 'x');
}

TEST(JpegSaver, UserCommentInShiftJisBecomesUtf16) {
    // "あ" in CP932 is 0x82 0xA0; U+3042.
    std::vector<JpegMarkerSegment> segs = QLibJPEGSaver::BuildExif("<exif usercomment=\x82\xA0>");
    ASSERT_EQ(segs.size(), 2u);
    const auto& p = segs[1].payload;
    const std::vector<uint8_t> tail = {0x55, 0x4E, 0x49, 0x43, 0x4F, 0x44, 0x45, 0x00, 0x42, 0x30};
    EXPECT_EQ(std::vector<uint8_t>(p.end() - 10, p.end()), tail);
}

TEST(JpegSaver, OverlongSegmentsAndBadSizesFailCleanly) {
    ref_ptr<IQBg> bg = Pattern(8, 8, false);
    // As a JPEG comment 40000 characters would fit, but in UTF-16 they take 80008 bytes, more than
    // the 65533 a segment can hold.
    const std::string longText = "<exif usercomment=" + std::string(40000, 'a') + ">";
    EXPECT_TRUE(Save(bg.Get(), longText.c_str(), QLIB_E_FAIL).empty());
    const std::string longArtist = "<exif artist=" + std::string(70000, 'a') + ">";
    EXPECT_TRUE(Save(bg.Get(), longArtist.c_str(), QLIB_E_FAIL).empty());
}

TEST(JpegSaver, TimeText) {
    PinnedTimeZone utc;
    EXPECT_EQ(QLibJPEGSaver::TimeText(0), "1970:01:01 00:00:00");
    EXPECT_EQ(QLibJPEGSaver::TimeText(-1), "1969:12:31 23:59:59");
    // This year does not fit the C library's calendar fields. The text becomes blanks with the
    // colons in place and keeps its 19 characters, so the field's size stays the same.
    EXPECT_EQ(QLibJPEGSaver::TimeText(int64_t(1) << 60), "    :  :     :  :  ");
    EXPECT_EQ(QLibJPEGSaver::LeadingNumber("-12x"), -12);
    EXPECT_EQ(QLibJPEGSaver::LeadingNumber(""), 0);
    // Values beyond the 32-bit range stop at its end and do not wrap.
    EXPECT_EQ(QLibJPEGSaver::LeadingNumber("99999999999"), INT32_MAX);
}

TEST(JpegSaver, ShortWritesFail) {
    ref_ptr<IQBg> bg = Pattern(64, 64, false, 2);
    const size_t full = Save(bg.Get(), nullptr).size();
    ASSERT_GT(full, 2048u);
    // The limits refuse the first byte, cut the file early or drop only its last byte. That last
    // case shows up only when the remaining buffered output is written at the end, so that write
    // has to be checked too.
    for (uint32_t limit : {0u, 100u, 1024u, uint32_t(full - 1)}) {
        auto s = MakeRef<LimitedStream>(limit);
        EXPECT_EQ(MakeRef<QLibJPEGSaver>()->Save(s.Get(), bg.Get(), nullptr), QLIB_E_FAIL) << limit;
    }
    // A limit of exactly the file's size must succeed, which shows that the failures above come
    // from the missing bytes.
    auto s = MakeRef<LimitedStream>(uint32_t(full));
    EXPECT_EQ(MakeRef<QLibJPEGSaver>()->Save(s.Get(), bg.Get(), nullptr), 1);
}

}  // namespace
