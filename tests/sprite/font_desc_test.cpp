// Font description files: the line parser, the markup built from it, the extra
// glyphs and the two loaders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/archive_file.h"
#include "common/temp_folder.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg_mng.h"
#include "platform/message_box.h"
#include "sprite/font.h"
#include "sprite/font_desc.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_factories.h"
#include "tests/common/unconfined_names.h"

namespace {

constexpr GUID kText = MakeGUID("{aaaaaaaa-2222-3333-4444-555555555555}");
constexpr GUID kBack = MakeGUID("{bbbbbbbb-2222-3333-4444-555555555555}");

FontDescMap Parse(const std::string& text) {
    FontDescMap map;
    ParseFontDescText(text.data(), text.size(), &map);
    return map;
}

using Items = std::vector<std::string>;

class FontDescFixture : public ::testing::Test {
protected:
    void SetUp() override {
        maker = MakeRef<QLibFontMaker>();
        RegisterFontMaker(maker.Get());
        QLibErrorChannel().SetEnabled(false);
    }
    void TearDown() override {
        QLibErrorChannel().SetEnabled(true);
        RegisterFontMaker(nullptr);
        for (const auto& p : files) std::filesystem::remove(p);
    }
    std::string Write(const std::string& text) {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("fontdesc-" + std::to_string(getpid()) + "-" + std::to_string(files.size()) + ".txt"))
                               .string();
        std::ofstream(path, std::ios::binary) << text;
        files.push_back(path);
        return path;
    }
    struct Rows {
        Rows() { QLibAddSpriteFactoryRows(); }  // before the manager starts
    } rows;
    QLibInterfaceMng mng;
    ref_ptr<QLibFontMaker> maker;
    std::vector<std::string> files;
};

}  // namespace

TEST(FontDescParser, LinesKeysAndItems) {
    FontDescMap m = Parse(
        "# comment: with, separators\n"
        "font : ffffffff , ffffffff , 24\r\n"
        "\n"
        "list:a,,b,\n"
        "list:c\n"
        "a:b:c,d\n"
        "novalue\n"
        "edge:\t000000ff,000000ff,2\n"
        "last:not read");
    EXPECT_EQ(m["font"], (Items{"ffffffff", "ffffffff", "24"}));
    EXPECT_EQ(m["list"], (Items{"a", "", "b", "c"}));  // a trailing comma adds nothing
    EXPECT_EQ(m["b"], (Items{"c", "d"}));              // the last ':' ends the key
    EXPECT_EQ(m[""], (Items{"novalue"}));
    EXPECT_EQ(m["edge"], (Items{"000000ff", "000000ff", "2"}));
    EXPECT_EQ(m.count("last"), 0u);
    EXPECT_EQ(m.count("#comment"), 0u);
}

TEST(FontDescParser, DoubleByteCharactersKeepTheirSecondByteAndKatakanaKeepTheSeparator) {
    // 0x8B 0x2C would be a comma as second byte: it is part of the character.
    FontDescMap m = Parse("gaiji:\x8b\x2c,x.png\n");
    EXPECT_EQ(m["gaiji"], (Items{"\x8b\x2c", "x.png"}));
    // A half-width katakana character is one byte: the comma after it separates.
    m = Parse("gaiji:\xb1,a.png,\x82\xa0,b.png\n");
    EXPECT_EQ(m["gaiji"], (Items{"\xb1", "a.png", "\x82\xa0", "b.png"}));
    // A lead byte at the very end of a line stands alone.
    m = Parse("k:v\x82\n");
    EXPECT_EQ(m["k"], (Items{"v\x82"}));
}

TEST(FontDescParser, MarkupFromTheKeys) {
    EXPECT_EQ(MakeFontTags(Parse("font:ffffffff,ffffffff,24\nedge:000000ff,000000ff,2\n")),
              "<font color=ffffffff><edge color=000000ff size=2>");
    EXPECT_EQ(MakeFontTags(Parse("font:ff0000ff,0000ffff,20\nshadow:00000080,00000080,2,3\n")),
              "<font color=ff0000ff color2=0000ffff><shadow color=00000080 dx=2 dy=3>");
    EXPECT_EQ(MakeBlurTag(Parse("blur:ffffffff,ffffffff,3,2,2\n")), "<edge color=ffffffff size=3><blur x=2 y=2>");
    // Short lists read missing items as empty; items that are no colour or number are
    // left out instead of reaching the markup.
    EXPECT_EQ(MakeFontTags(Parse("font:ffffffff\nshadow:\n")), "<font color=ffffffff><shadow>");
    EXPECT_EQ(MakeFontTags(Parse("font:ff>x<y,\"q,2\nedge:1,1,3>\n")), "<font><edge color=1>");
    EXPECT_EQ(MakeFontTags(Parse("shadow:1,2,3,4\n")), "");
}

TEST_F(FontDescFixture, TextDescriptionRegistersTextAndBlurSettings) {
    const std::string path =
        Write("# text\nfont:ffffffff,ffffffff,24\nedge:000000ff,000000ff,2\nblur:ffffff80,ffffff80,3,2,2\n");
    bool hasBlur = false;
    LoadTextFontDesc(path.c_str(), kText, kBack, "ＭＳ Ｐ明朝", 2, &hasBlur);
    EXPECT_TRUE(hasBlur);
    IQFont* raw = nullptr;
    FontSetting s;
    ASSERT_EQ(maker->GetSetting(kText, &raw, &s), QLIB_S_OK);
    ref_ptr<IQFont> font = AdoptRef(raw);
    EXPECT_EQ(s.flags, 0x1001u);
    EXPECT_EQ(s.edgeSize, 2);
    EXPECT_EQ(s.edgeColor, (FontColor{0, 0, 0, 255}));
    GlyphMetrics m;
    ASSERT_EQ(font->GetChar(0x82A0, nullptr, &m), QLIB_S_OK);
    EXPECT_GE(m.cellHeight, 26);  // 24 + 2
    EXPECT_LE(m.cellHeight, 30);
    ASSERT_EQ(maker->GetSetting(kBack, &raw, &s), QLIB_S_OK);
    EXPECT_EQ(AdoptRef(raw).Get(), font.Get());
    EXPECT_EQ(s.flags, 0x11000u);
    EXPECT_EQ(s.blurX, 2);
}

TEST_F(FontDescFixture, MenuDescriptionAndFailures) {
    LoadMenuFontDesc(Write("font:ff0000ff,0000ffff,10\n").c_str(), kText, "");
    IQFont* raw = nullptr;
    FontSetting s;
    ASSERT_EQ(maker->GetSetting(kText, &raw, &s), QLIB_S_OK);
    ref_ptr<IQFont> font = AdoptRef(raw);
    EXPECT_STREQ(font->GetFaceName(), "ＭＳ ゴシック");
    EXPECT_EQ(s.flags, 0x3u);

    bool hasBlur = true;
    LoadTextFontDesc(Write("edge:000000ff,000000ff,2\n").c_str(), kBack, kBack, "", 0, &hasBlur);  // no font line
    LoadTextFontDesc("/nonexistent/desc.txt", kBack, kBack, "", 0, &hasBlur);
    EXPECT_EQ(maker->GetSetting(kBack, nullptr, nullptr), QLIB_E_FAIL);
    EXPECT_TRUE(hasBlur);  // untouched
    // A size that is no number still makes and registers the font.
    LoadTextFontDesc(Write("font:ffffffff,ffffffff,big\n").c_str(), kBack, kBack, "", 0, &hasBlur);
    EXPECT_EQ(maker->GetSetting(kBack, nullptr, nullptr), QLIB_S_OK);
    EXPECT_FALSE(hasBlur);
}

TEST_F(FontDescFixture, GaijiPicturesBecomeGlyphsAndHostileNamesAreRefused) {
    ref_ptr<QLibBgMng> bgMng(new QLibBgMng);
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
    ref_ptr<IQBg> dot = CreateBg(6, 8, true, false);
    ref_ptr<IQBg> dash = CreateBg(20, 8, true, false);
    bgMng->Register("parts/font/dot.png", dot.Get(), 0);
    bgMng->Register("parts/font/dash.png", dash.Get(), 0);
    bgMng->Register("parts/font/../secret.png", dot.Get(), 0);
    // The maker keeps a reference to the font it is given, so the font is counted, not on the stack.
    ref_ptr<QLibFont> fontRef = MakeRef<QLibFont>();
    QLibFont& font = *fontRef;
    FontDescMap map = Parse(
        "font:ffffffff,ffffffff,16\n"
        "gaiji:\x82\xa0,dot.png,\xb1,dot.png,A,../secret.png,B,/etc/x.png,C,\\x.png,D\n"
        "gaiji_dash:dash.png\n");
    EXPECT_TRUE(BuildFontTags(map, kText, &font));
    EXPECT_FALSE(BuildFontTags(map, kText, nullptr));
    EXPECT_FALSE(BuildBlurTag(map, kText, &font));
    GlyphMetrics m;
    ASSERT_EQ(font.GetChar(0x82A0, nullptr, &m), QLIB_S_OK);
    EXPECT_EQ(m.advance, 6);
    EXPECT_EQ(font.GetChar(0xB1, nullptr, &m), QLIB_S_OK);  // half-width katakana, one byte
    ASSERT_EQ(font.GetChar(0x9887, nullptr, &m), QLIB_S_OK);
    EXPECT_EQ(m.advance, 20);
    for (uint16_t refused : {uint16_t('A'), uint16_t('B'), uint16_t('C'), uint16_t('D')})  // D: no name
        EXPECT_EQ(font.GetChar(refused, nullptr, nullptr), QLIB_E_FAIL) << refused;
    EXPECT_EQ(maker->GetSetting(kText, nullptr, nullptr), QLIB_S_OK);

    // Every name that would leave "parts/font/" is refused, even when a picture of that
    // path exists.
    for (const std::string& bad : qlibtest::UnconfinedDataNames()) {
        bgMng->Register(("parts/font/" + bad).c_str(), dot.Get(), 0);
        ref_ptr<QLibFont> one = MakeRef<QLibFont>();
        FontDescMap line = Parse("font:ffffffff,ffffffff,16\ngaiji:E," + bad + "\n");
        EXPECT_TRUE(BuildFontTags(line, kText, one.Get())) << bad;
        EXPECT_EQ(one->GetChar('E', nullptr, nullptr), QLIB_E_FAIL) << bad;
    }
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
}

// A broken description read from the game's archive: each box names the archive and the
// entry after its own words.
TEST_F(FontDescFixture, ABrokenDescriptionInAnArchiveIsNamed) {
    qlibtest::TempFolder dir;
    const std::string archive = dir.Root() + "/data.qac";
    ASSERT_TRUE(qlibtest::WriteArchiveFile(archive, {{"font/nofont.txt", "edge:000000ff,000000ff,2\n"},
                                                     {"font/nosize.txt", "font:ffffffff,ffffffff,big\n"}}));
    QLibErrorChannel().SetEnabled(true);
    platform::MessageBoxCapture boxes;
    bool hasBlur = false;
    LoadTextFontDesc((archive + "/font/nofont.txt").c_str(), kBack, kBack, "", 0, &hasBlur);
    LoadTextFontDesc((archive + "/font/nosize.txt").c_str(), kBack, kBack, "", 0, &hasBlur);
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "フォント記述が無効です。font行が存在しません\nゲームデータ(" + archive + ")のfont/nofont.txt",
                         "フォント記述が無効です。フォントサイズの指定が不正\nゲームデータ(" + archive +
                             ")のfont/nosize.txt"}));
}
