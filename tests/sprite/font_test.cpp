// Fonts: extra glyphs, GFNT files written and read back (and damaged ones), and the
// outline path on the installed IPA fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <thread>

#include "core/interface_mng.h"
#include "platform/glyphs.h"
#include "sprite/font.h"
#include "sprite/sprite_factories.h"
#include "storage/stream.h"

namespace {

// Builds a w by h test picture in white, so the glyph shape lies in the alpha byte. Noisy pictures
// take random alpha, repeatable for a given seed and hard to compress; the others are a
// checkerboard of 4-pixel squares that starts transparent, where the seed has no effect on the
// pixels.
ref_ptr<IQBg> Picture(int32_t w, int32_t h, uint32_t seed, bool noisy) {
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Pixel (4, 0) gives (1 + 0) % 2 = 1 and is opaque, while (0, 0) to (3, 3) give 0 and
            // stay transparent.
            uint32_t a = noisy ? rng() & 0xFF : ((x / 4 + y / 4) % 2 ? 255u : 0u);
            bg->GetRows()[y][x] = a << 24 | 0xFFFFFF;
        }
    return bg;
}

// Fetches a glyph's coverage as a plain vector that can be compared with ==. A glyph that fails
// gives an empty vector. AdoptRef takes over the reference the call handed out, and the bytes are
// copied before the buffer is released.
std::vector<uint8_t> Coverage(IQFont* font, uint16_t code, GlyphMetrics* m = nullptr) {
    IQBuffer* raw = nullptr;
    if (QLibFailed(font->GetCharCoverage(code, &raw, m))) return {};
    ref_ptr<IQBuffer> buf = AdoptRef(raw);
    return std::vector<uint8_t>(buf->GetData(), buf->GetData() + buf->GetSize());
}

// The process id keeps test processes that run at the same time from sharing a file.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

HRESULT LoadBytes(QLibFont& font, const std::vector<uint8_t>& bytes) {
    auto stream = MakeRef<QLibMemStream>(bytes.data(), uint32_t(bytes.size()));
    return font.Load(stream.Get());
}

// Overwrites four bytes with x, low byte first, as the file stores its numbers. The index is
// unchecked, so at + 3 must lie inside v.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

}  // namespace

// With no metrics passed, AddGlyph derives them from the picture: a 20 by 24 picture gives advance
// 20, cell height 24, and an ink width of 18 that leaves one pixel free on either side.
TEST(Font, ExtraGlyphMetricsFollowThePictureAndTheHalfLeading) {
    QLibFont font;
    ref_ptr<IQBg> pic = Picture(20, 24, 1, false);
    font.AddGlyph(0x9887, pic.Get(), nullptr);
    GlyphMetrics m;
    IQBg* raw = nullptr;
    ASSERT_EQ(font.GetChar(0x9887, &raw, &m), QLIB_S_OK);
    EXPECT_EQ(AdoptRef(raw).Get(), pic.Get());  // the registered picture itself
    EXPECT_EQ(m.advance, 20);
    EXPECT_EQ(m.cellHeight, 24);
    EXPECT_EQ(m.ascent, 22);
    EXPECT_EQ(m.originX, 1);
    EXPECT_EQ(m.inkWidth, 18);
    EXPECT_EQ(m.leading, -1);  // no outline font: half leading 0
    std::vector<uint8_t> cov = Coverage(&font, 0x9887);
    ASSERT_EQ(cov.size(), 20u * 24u);
    EXPECT_EQ(cov[0], 0);
    // Coverage is the picture's alpha, row by row, so index 4 is the first pixel of the second
    // checker square.
    EXPECT_EQ(cov[4], 255);
    // A null picture takes the registered glyph away again; with no outline font behind it, the
    // code then fails.
    font.AddGlyph(0x9887, nullptr, nullptr);
    EXPECT_EQ(font.GetChar(0x9887, nullptr, &m), QLIB_E_FAIL);
}

TEST(Font, FaceNamesAreCutAtACharacterBoundary) {
    FontLogFont lf;
    // 15 double-byte characters and one more: 32 bytes do not fit 31.
    std::string name;
    for (int i = 0; i < 16; ++i) name += "あ";
    lf.SetFaceName(name.c_str());
    EXPECT_EQ(std::strlen(lf.faceName), 30u);
    std::string mixed = "a" + name;  // 33 bytes: the cut falls before a lead byte
    lf.SetFaceName(mixed.c_str());
    EXPECT_EQ(std::strlen(lf.faceName), 31u);
    // The leading byte shifts the pairs: 1 + 15 * 2 = 31 bytes fit exactly, and the last whole
    // character occupies bytes 29 and 30.
    EXPECT_EQ(std::string(lf.faceName + 29, 2), "あ");
}

TEST(GfntFile, RoundTripKeepsCoverageAndMetricsPackedOnlyWhenItSaves) {
    QLibFont font;
    font.AddGlyph('A', Picture(16, 16, 1, false).Get(), nullptr);    // packs well
    font.AddGlyph(0x82A0, Picture(12, 14, 2, true).Get(), nullptr);  // noise: stored raw
    // This glyph brings its own metrics, so the round trip also covers values that the caller
    // supplied.
    GlyphMetrics custom{10, 8, 6, 1, 7, 2};
    font.AddGlyph(0x8140, Picture(10, 8, 3, false).Get(), &custom);
    const std::string path = TempPath("gfnt-roundtrip");
    std::vector<uint16_t> codes = {'A', 'B', 0x82A0, 0x8140};
    // The writer reports success as 1, not as QLIB_S_OK.
    ASSERT_EQ(font.SaveFixFontFile(path.c_str(), &codes), 1);
    std::vector<uint8_t> bytes = ReadFile(path);
    std::filesystem::remove(path);
    // The layout is a 28-byte header (magic 4, GUID 16, record count 4, data size 4), then one
    // 24-byte record per glyph, then the glyph data.
    ASSERT_GE(bytes.size(), 28u + 3 * 24u);
    EXPECT_EQ(std::memcmp(bytes.data(), "GFNT", 4), 0);
    const uint8_t guid[16] = {0x50, 0x31, 0x54, 0x07, 0xe5, 0x28, 0xb1, 0x42,
                              0xad, 0x29, 0x6e, 0x73, 0xe4, 0x34, 0x49, 0xc5};
    EXPECT_EQ(std::memcmp(bytes.data() + 4, guid, 16), 0);
    EXPECT_EQ(bytes[20], 3);                // 'B' has no glyph and is skipped
    EXPECT_EQ(bytes[28 + 22] & 1, 1);       // 'A' packed
    // Record 1 is 0x82A0 because records follow the order of the code list, with 'B' left out, and
    // not the order of the codes.
    EXPECT_EQ(bytes[28 + 24 + 22] & 1, 0);  // the noise raw

    QLibFont loaded;
    ASSERT_EQ(LoadBytes(loaded, bytes), QLIB_S_OK);
    EXPECT_FALSE(loaded.IsGdiFont());
    // CanDraw is false although 'A' has a stored glyph, so it does not tell whether GetChar will
    // succeed.
    EXPECT_FALSE(loaded.CanDraw('A'));
    for (uint16_t code : {uint16_t('A'), uint16_t(0x82A0), uint16_t(0x8140)}) {
        GlyphMetrics a, b;
        EXPECT_EQ(Coverage(&loaded, code, &b), Coverage(&font, code, &a)) << code;
        // Comparing the whole struct covers every metric at once, including any field added later.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << code;
    }
    IQBg* raw = nullptr;
    ASSERT_EQ(loaded.GetChar(0x82A0, &raw, nullptr), QLIB_S_OK);
    ref_ptr<IQBg> pic = AdoptRef(raw);
    EXPECT_EQ(pic->GetSizePtr()->cx, 12);
    EXPECT_EQ(pic->GetRows()[0][0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(loaded.GetChar('B', nullptr, nullptr), QLIB_E_FAIL);
}

TEST(GfntFile, WriterRefusesAGlyphThatDoesNotFitItsSizeField) {
    QLibFont font;
    // The stored size is a 16-bit field, which ends at 65,535. Noise is used because a
    // checkerboard of this size could pack small enough to fit.
    font.AddGlyph('A', Picture(300, 300, 4, true).Get(), nullptr);  // 90,000 bytes of noise
    const std::string path = TempPath("gfnt-big");
    std::vector<uint16_t> codes = {'A'};
    EXPECT_EQ(font.SaveFixFontFile(path.c_str(), &codes), QLIB_E_FAIL);
    // A refused save must not leave a partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    QLibFont empty;
    EXPECT_EQ(empty.SaveFixFontFile(path.c_str(), &codes), QLIB_E_FAIL);  // nothing to write
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GfntFile, DamagedFilesAreRefusedAndLeaveTheFontEmpty) {
    QLibFont font;
    font.AddGlyph('A', Picture(8, 8, 1, false).Get(), nullptr);
    font.AddGlyph('C', Picture(8, 8, 5, true).Get(), nullptr);
    const std::string path = TempPath("gfnt-damage");
    std::vector<uint16_t> codes = {'A', 'C'};
    ASSERT_EQ(font.SaveFixFontFile(path.c_str(), &codes), 1);
    const std::vector<uint8_t> good = ReadFile(path);
    std::filesystem::remove(path);
    const size_t rec0 = 28, rec1 = 28 + 24;
    // What remains after the header and the two 24-byte records is the glyph data.
    const uint32_t dataSize = uint32_t(good.size() - 28 - 48);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each case breaks one check of the loader. Within a record the code is at byte 0, the advance
    // at 2, the data offset at 16, the stored size at 20 and the packed flag at 22. Setting the
    // advance of 'C' to 9 makes its cell 9 * 8 = 72 bytes, which no longer matches the 64 bytes of
    // its 8 by 8 picture.
    const Case cases[] = {
        {"short header", [](auto& b) { b.resize(20); }},
        {"foreign magic", [](auto& b) { b[0] = 'X'; }},
        {"foreign GUID", [](auto& b) { b[10] ^= 1; }},
        {"record count past the file", [](auto& b) { Put32(b, 20, 0x10000000); }},
        {"data size past the file", [](auto& b) { Put32(b, 24, 0xFFFFFFF0); }},
        {"truncated data", [](auto& b) { b.pop_back(); }},
        {"offset past the data", [&](auto& b) { Put32(b, rec1 + 16, dataSize); }},
        {"stored size past the data",
         [&](auto& b) {
             // Low byte first this reads 0x7FFF = 32,767, far more than two 8 by 8 glyphs occupy.
             b[rec1 + 20] = 0xFF;
             b[rec1 + 21] = 0x7F;
         }},
        {"raw size not the cell", [&](auto& b) { b[rec1 + 2] = 9; }},
        {"negative advance",
         [&](auto& b) {
             // The two bytes read 0xFFF0, which is -16 as a signed 16-bit number.
             b[rec0 + 2] = 0xF0;
             b[rec0 + 3] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        QLibFont f;
        EXPECT_EQ(LoadBytes(f, bytes), QLIB_E_FAIL) << c.what;
        // A font without content counts as a GDI font, so this shows that the refused load did not
        // switch the font to file mode.
        EXPECT_TRUE(f.IsGdiFont()) << c.what;
        EXPECT_EQ(f.GetChar('A', nullptr, nullptr), QLIB_E_FAIL) << c.what;
    }

    // Packed bytes that do not unpack to the cell: that glyph fails, the others work.
    std::vector<uint8_t> bytes = good;
    // The damage below makes sense only if 'A' was stored packed; raw bytes would simply be read
    // as other coverage.
    ASSERT_EQ(bytes[rec0 + 22] & 1, 1);
    // Reads just the low byte of the offset, which is enough while the data section is shorter
    // than 256 bytes.
    const uint32_t off = bytes[rec0 + 16];
    std::memset(&bytes[28 + 48 + off], 0xFF, 2);
    QLibFont f;
    // Load accepts the file because its sizes and offsets are still consistent; the bad bytes show
    // up when the glyph is asked for.
    ASSERT_EQ(LoadBytes(f, bytes), QLIB_S_OK);
    IQBg* raw = nullptr;
    EXPECT_EQ(f.GetChar('A', &raw, nullptr), QLIB_E_FAIL);
    EXPECT_EQ(f.GetChar('C', &raw, nullptr), QLIB_S_OK);
    AdoptRef(raw);

    // Two records of one code: the later one wins.
    bytes = good;
    // Both codes have a zero high byte, so changing the low byte turns the record of 'C' into a
    // second 'A'.
    bytes[rec1] = 'A';
    // Loading into a font already in use replaces its glyphs: 'C', which worked a moment ago, must
    // now fail.
    ASSERT_EQ(LoadBytes(f, bytes), QLIB_S_OK);
    EXPECT_EQ(Coverage(&f, 'A'), Coverage(&font, 'C'));
    EXPECT_EQ(f.GetChar('C', nullptr, nullptr), QLIB_E_FAIL);
}

TEST(OutlineFont, MetricsOfTheInstalledGothicAreSane) {
    QLibFont font;
    ASSERT_EQ(font.Create(16, "ＭＳ ゴシック", 4), QLIB_S_OK);
    EXPECT_TRUE(font.IsGdiFont());
    // The cell may be taller than the requested 16, so the checks give ranges and do not tie the
    // test to exact font metrics.
    EXPECT_GE(font.GetCellSize()->cy, 16);
    EXPECT_LE(font.GetCellSize()->cy, 22);
    EXPECT_GE(font.GetCellSize()->cx, 8);
    EXPECT_TRUE(font.CanDraw(0x82A0));
    GlyphMetrics m;
    ASSERT_EQ(font.GetChar(0x82A0, nullptr, &m), QLIB_S_OK);  // あ
    EXPECT_EQ(m.cellHeight, font.GetCellSize()->cy);
    EXPECT_GE(m.advance, 15);
    EXPECT_LE(m.advance, 18);
    EXPECT_GT(m.ascent, m.cellHeight / 2);
    EXPECT_LT(m.ascent, m.cellHeight);
    EXPECT_GT(m.inkWidth, 8);
    EXPECT_LE(m.inkWidth, m.advance);
    ASSERT_EQ(font.GetChar('A', nullptr, &m), QLIB_S_OK);
    EXPECT_EQ(m.advance, 8);  // the fixed face: half width
}

TEST(OutlineFont, AKnownCharacterHasInkAndASpaceIsBlank) {
    QLibFont font;
    ASSERT_EQ(font.Create(24, "ＭＳ Ｐ明朝", 4), QLIB_S_OK);
    GlyphMetrics m;
    IQBg* raw = nullptr;
    ASSERT_EQ(font.GetChar(0x93FA, &raw, &m), QLIB_S_OK);  // 日
    ref_ptr<IQBg> pic = AdoptRef(raw);
    ASSERT_EQ(pic->GetSizePtr()->cx, m.advance);
    ASSERT_EQ(pic->GetSizePtr()->cy, m.cellHeight);
    int full = 0, partial = 0;
    for (int32_t y = 0; y < m.cellHeight; ++y)
        for (int32_t x = 0; x < m.advance; ++x) {
            uint32_t p = pic->GetRows()[y][x];
            EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
            uint32_t a = p >> 24;
            full += a == 255;
            partial += a > 0 && a < 255;
        }
    EXPECT_GT(full, 10);    // the strokes of 日
    EXPECT_GT(partial, 4);  // antialiased edges
    // The coverage buffer is the same glyph.
    std::vector<uint8_t> cov = Coverage(&font, 0x93FA);
    ASSERT_EQ(cov.size(), size_t(m.advance) * size_t(m.cellHeight));
    // Coverage rows are m.advance bytes wide with no padding, so row y, column x is at y * advance
    // + x.
    EXPECT_EQ(cov[size_t(m.cellHeight / 2) * m.advance + 2], pic->GetRows()[m.cellHeight / 2][2] >> 24);

    // The half-width and the full-width space must still return a picture and a positive advance,
    // or text would lose its gaps.
    for (uint16_t space : {uint16_t(0x20), uint16_t(0x8140)}) {
        ASSERT_EQ(font.GetChar(space, &raw, &m), QLIB_S_OK) << space;
        pic = AdoptRef(raw);
        EXPECT_GT(m.advance, 0);
        EXPECT_EQ(pic->GetSizePtr()->cx, m.advance);
        for (int32_t y = 0; y < m.cellHeight; ++y)
            for (int32_t x = 0; x < m.advance; ++x) EXPECT_EQ(pic->GetRows()[y][x] >> 24, 0u);
    }
    EXPECT_EQ(font.GetChar(0x85A0, nullptr, &m), QLIB_E_FAIL);  // no Unicode form
}

TEST(OutlineFont, EmotionMarksAndTheLongDashShowAsWrittenWithoutAPicture) {
    QLibFont font;
    ASSERT_EQ(font.Create(16, "ＭＳ ゴシック", 4), QLIB_S_OK);
    GlyphMetrics bar, dash, mark, open;
    ASSERT_EQ(font.GetChar(0x815C, nullptr, &bar), QLIB_S_OK);   // ―
    ASSERT_EQ(font.GetChar(0x8169, nullptr, &open), QLIB_S_OK);  // （
    ASSERT_EQ(font.GetChar(kGaijiDashCode, nullptr, &dash), QLIB_S_OK);
    EXPECT_EQ(dash.advance, 2 * bar.advance);
    // The dash is the two bars' coverage side by side.
    const std::vector<uint8_t> one = Coverage(&font, 0x815C), two = Coverage(&font, kGaijiDashCode);
    ASSERT_EQ(two.size(), 2 * one.size());
    for (int32_t y = 0; y < bar.cellHeight; ++y)
        for (int32_t x = 0; x < bar.advance; ++x) {
            // A row of the dash is 2 * bar.advance wide, so its right half starts bar.advance
            // further on.
            EXPECT_EQ(two[size_t(y) * dash.advance + x], one[size_t(y) * bar.advance + x]);
            EXPECT_EQ(two[size_t(y) * dash.advance + bar.advance + x], one[size_t(y) * bar.advance + x]);
        }
    // The mark codes run without a gap from kGaijiFirstCode up to the dash code, which ends the
    // range.
    for (uint16_t code = kGaijiFirstCode; code < kGaijiDashCode; ++code) {
        ASSERT_EQ(font.GetChar(code, nullptr, &mark), QLIB_S_OK) << code;
        // The mark is three full-width characters wide; two pixels of slack are allowed.
        EXPECT_GE(mark.advance, 3 * open.advance - 2) << code;  // "（驚）" and so on
        // The ink is that of the three written characters.
        auto ink = [&font](uint16_t c) {
            const std::vector<uint8_t> cov = Coverage(&font, c);
            return std::accumulate(cov.begin(), cov.end(), 0);
        };
        const char* written = GaijiMarkText(code);
        // The text is three double-byte characters, so the kanji is bytes 2 and 3. The casts to
        // uint8_t matter: a signed char above 0x7F would otherwise spread its sign bits over the
        // code.
        const uint16_t kanji = uint16_t(uint8_t(written[2]) << 8 | uint8_t(written[3]));
        // The sums agree only if the three characters are drawn without overlapping or being
        // clipped.
        EXPECT_EQ(ink(code), ink(0x8169) + ink(kanji) + ink(0x816A)) << code;
        // More than ten full pixels of ink, so that the equality above cannot hold merely because
        // everything is blank.
        EXPECT_GT(ink(kanji), 255 * 10) << code;
    }
    // A registered picture takes precedence.
    ref_ptr<IQBg> picture = CreateBg(5, 7, true, false);
    ASSERT_EQ(font.AddGlyph(kGaijiFirstCode, picture.Get(), nullptr), QLIB_S_OK);
    ASSERT_EQ(font.GetChar(kGaijiFirstCode, nullptr, &mark), QLIB_S_OK);
    EXPECT_EQ(mark.advance, 5);
}

TEST(OutlineFont, SavedWithTheDefaultCharacterSetItReloadsAsAFileFont) {
    QLibFont font;
    ASSERT_EQ(font.Create(8, "ＭＳ ゴシック", 4), QLIB_S_OK);
    const std::string path = TempPath("gfnt-outline");
    // A null code list selects the default character set.
    ASSERT_EQ(font.SaveFixFontFile(path.c_str(), nullptr), 1);
    std::vector<uint8_t> bytes = ReadFile(path);
    std::filesystem::remove(path);
    QLibFont loaded;
    ASSERT_EQ(LoadBytes(loaded, bytes), QLIB_S_OK);
    // The top byte is cast before the shift because it would otherwise be promoted to int, where a
    // value of 128 or more shifted by 24 does not fit.
    const uint32_t count = bytes[20] | bytes[21] << 8 | bytes[22] << 16 | uint32_t(bytes[23]) << 24;
    EXPECT_GT(count, 7000u);  // the JIS level 1 and 2 kanji and more
    // One sample of each kind: half-width letter, space, half-width katakana, hiragana, and the
    // first and last kanji of JIS level 1.
    for (uint16_t code :
         {uint16_t('A'), uint16_t(' '), uint16_t(0xB1), uint16_t(0x82A0), uint16_t(0x889F), uint16_t(0x9872)}) {
        GlyphMetrics a, b;
        EXPECT_EQ(Coverage(&loaded, code, &b), Coverage(&font, code, &a)) << code;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << code;
    }
    EXPECT_EQ(loaded.GetChar(0x0A, nullptr, nullptr), QLIB_E_FAIL);  // control characters are not in the set
}

TEST(OutlineFont, AMissingFaceFallsBackToGothicAndBadHeightsFail) {
    QLibFont missing, gothic;
    ASSERT_EQ(missing.Create(16, "NoSuchFaceAnywhere", 4), QLIB_S_OK);
    ASSERT_EQ(gothic.Create(16, "ＭＳ ゴシック", 4), QLIB_S_OK);
    // The font keeps the name it was asked for, although it draws with the fallback face.
    EXPECT_STREQ(missing.GetFaceName(), "NoSuchFaceAnywhere");
    EXPECT_EQ(Coverage(&missing, 0x82A0), Coverage(&gothic, 0x82A0));
    QLibFont bad;
    EXPECT_EQ(bad.Create(0, nullptr, 4), QLIB_E_FAIL);
    EXPECT_EQ(bad.GetChar('A', nullptr, nullptr), QLIB_E_FAIL);
    EXPECT_FALSE(bad.CanDraw('A'));
}

TEST(OutlineFont, GlyphFacesListTheInstalledJapaneseFamilies) {
    auto families = platform::ListJapaneseFamilies(16);
    bool gothic = false;
    for (const auto& f : families) {
        gothic |= f.cp932Name == "IPAGothic";
        EXPECT_GT(f.metrics.height, 0) << f.cp932Name;
        EXPECT_TRUE(f.metrics.coversJapanese) << f.cp932Name;
    }
    EXPECT_TRUE(gothic);
    // Pairs of requested name and family opened: the Windows names map to their IPA counterparts,
    // a family also opens by its own name, and an unknown name gives the gothic.
    const std::pair<const char*, const char*> standard[] = {
        {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"IPAPMincho", "IPAPMincho"},      {"no such face", "IPAGothic"},
    };
    for (const auto& [name, family] : standard) {
        auto face = platform::GlyphFace::Open(name, 64);
        ASSERT_TRUE(face) << family;
        EXPECT_EQ(face->FamilyName(), family);
    }
    EXPECT_EQ(platform::Cp932CodeToUnicode(0x82A0), 0x3042u);
    EXPECT_EQ(platform::Cp932CodeToUnicode(0xB1), 0xFF71u);  // half-width katakana
    EXPECT_EQ(platform::Cp932CodeToUnicode('A'), uint32_t('A'));
    // Zero means the code has no Unicode form; GetChar fails for this same code.
    EXPECT_EQ(platform::Cp932CodeToUnicode(0x85A0), 0u);
}

// The start-up warm-up of the fonts runs beside faces being opened (from other threads
// too, and called again): every face opens with the family it would have without it.
TEST(OutlineFont, FacesOpenedWhileTheFontsWarmUpAreTheSame) {
    platform::WarmUpGlyphs();
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    std::vector<std::string> families(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < families.size(); ++i)
        threads.emplace_back([&families, i] {
            platform::WarmUpGlyphs();
            auto face = platform::GlyphFace::Open(i % 2 ? "ＭＳ 明朝" : "ＭＳ ゴシック", 24);
            // A failed open is recorded as text and reported by the comparison after the join, not
            // by a null access inside a thread.
            families[i] = face ? face->FamilyName() : "(none)";
        });
    // Every thread must have ended before families is read, and destroying a thread that is still
    // joinable would terminate the program.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(families, (std::vector<std::string>{"IPAGothic", "IPAMincho", "IPAGothic", "IPAMincho"}));
}

TEST(OutlineFont, FactoryRowsMakeFontsAndTheMaker) {
    // The factory rows must be registered before CreateInstance can find the class id of the font.
    QLibAddSpriteFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<IUnknown> object;
    EXPECT_EQ(QLibGetInterfaceMng()->CreateInstance(QLibFont::CLSID, object.OutPtr()), QLIB_S_OK);
    EXPECT_NE(dynamic_cast<IQFont*>(object.Get()), nullptr);
}
