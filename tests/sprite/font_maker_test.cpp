// The font maker: decoration margins and layers, the glyph cache and its keys, and
// the decoration markup that registers settings.
#include <gtest/gtest.h>

#include "core/interface_mng.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_factories.h"

namespace {

// The two keys only have to differ: each test makes its own maker, so settings registered under
// them do not carry over from test to test.
constexpr GUID kSettingA = MakeGUID("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kSettingB = MakeGUID("{66666666-2222-3333-4444-555555555555}");

// A glyph of w x h whose left half is fully inked.
ref_ptr<IQBg> HalfGlyph(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    // Only the top byte, the alpha, tells ink from no ink; the colour is white everywhere. With w
    // = 10 the columns 0 to 4 get alpha 255 and 5 to 9 get 0. The pixel positions checked below
    // are worked out from this split.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bg->GetRows()[y][x] = (x < w / 2 ? 0xFFu : 0u) << 24 | 0xFFFFFF;
    return bg;
}

// A font whose only glyph is 'A' (10 x 12), counting how often it is asked.
class CountingFont : public QLibFont {
public:
    // No metrics are given, so the advance comes from the picture: the cache test expects 10. The
    // font is never created with a face, which leaves codes such as 'Z' without a glyph.
    CountingFont() { AddGlyph('A', HalfGlyph(10, 12).Get(), nullptr); }
    HRESULT GetChar(uint16_t code, IQBg** picture, GlyphMetrics* metrics) override {
        // Counted before the lookup, so a request that fails counts as well.
        ++calls;
        return QLibFont::GetChar(code, picture, metrics);
    }
    int calls = 0;
};

// Both ends of the text gradient are the same red, so a test that wants to see a gradient must
// change textColor2 as well as set bit 0x2.
FontSetting Setting(uint32_t flags) {
    FontSetting s;
    s.flags = flags;
    s.textColor = s.textColor2 = FontColor{255, 0, 0, 255};
    return s;
}

// DecorateGlyph hands out a reference that AdoptRef takes over, so the picture is released with
// the returned pointer. The check is an EXPECT because ASSERT macros return without a value and
// cannot stand in a function that returns one.
ref_ptr<IQBg> Decorate(QLibFontMaker& maker, IQBg* glyph, const FontSetting& s, RECT* rect) {
    IQBg* raw = nullptr;
    EXPECT_EQ(maker.DecorateGlyph(glyph, s, &raw, rect), QLIB_S_OK);
    return AdoptRef(raw);
}

}  // namespace

TEST(FontMaker, DecorationMarginsTable) {
    struct Case {
        const char* what;
        FontSetting s;
        FontMargins full;  // with the blur
    };
    // Sizes are set whatever the flags say, so that a row can carry a size whose bit is off and
    // show that it adds no margin.
    auto make = [](uint32_t flags, int32_t edge, int32_t sx, int32_t sy, int32_t s2x, int32_t s2y, int32_t bx,
                   int32_t by) {
        FontSetting s;
        s.flags = flags;
        s.edgeSize = edge;
        s.shadowX = sx;
        s.shadowY = sy;
        s.shadow2X = s2x;
        s.shadow2Y = s2y;
        s.blurX = bx;
        s.blurY = by;
        return s;
    };
    // Each side takes the widest reach of the layers that are switched on. The edge widens the
    // first shadow but not the second. In the row with both shadows and edge 1, the right side is
    // max(1, 1 + 2) = 3 from the first shadow, while the left is 4 and the bottom 3 from the
    // second shadow's offsets alone. Blur adds its size on both opposite sides.
    const Case cases[] = {
        {"text only", make(0x1, 5, 3, 3, 4, 4, 2, 2), {0, 0, 0, 0}},
        {"shadow (2, 3)", make(0x11, 0, 2, 3, 0, 0, 0, 0), {0, 0, 2, 3}},
        {"shadow (-2, -1)", make(0x11, 0, -2, -1, 0, 0, 0, 0), {2, 1, 0, 0}},
        {"edge 2 with shadow (1, 1)", make(0x1011, 2, 1, 1, 0, 0, 0, 0), {2, 2, 3, 3}},
        {"edge 2 alone", make(0x1001, 2, 9, 9, 0, 0, 0, 0), {2, 2, 2, 2}},
        {"edge size without its bit", make(0x11, 4, 1, 1, 0, 0, 0, 0), {0, 0, 1, 1}},
        {"second shadow (-3, 4)", make(0x101, 0, 0, 0, -3, 4, 0, 0), {3, 0, 0, 4}},
        {"both shadows and an edge", make(0x1111, 1, 2, 0, -4, 3, 0, 0), {4, 1, 3, 3}},
        {"blur (3, 1)", make(0x10001, 0, 0, 0, 0, 0, 3, 1), {3, 1, 3, 1}},
        {"blur without its bit", make(0x1, 0, 0, 0, 0, 0, 3, 1), {0, 0, 0, 0}},
        {"negative edge counts as none", make(0x1011, -5, 1, 1, 0, 0, 0, 0), {0, 0, 1, 1}},
    };
    QLibFontMaker maker;
    ref_ptr<IQBg> glyph = HalfGlyph(10, 12);
    for (const Case& c : cases) {
        FontMargins m = GetDecorationMargins(c.s, true);
        EXPECT_EQ(m.left, c.full.left) << c.what;
        EXPECT_EQ(m.top, c.full.top) << c.what;
        EXPECT_EQ(m.right, c.full.right) << c.what;
        EXPECT_EQ(m.bottom, c.full.bottom) << c.what;
        // The decorated picture has the margins around the glyph, and the rectangle
        // handed out with it is the one GetDecoratedRect gives without a picture.
        RECT withPicture{}, without{};
        ref_ptr<IQBg> pic = Decorate(maker, glyph.Get(), c.s, &withPicture);
        EXPECT_EQ(pic->GetSizePtr()->cx, m.left + 10 + m.right) << c.what;
        EXPECT_EQ(pic->GetSizePtr()->cy, m.top + 12 + m.bottom) << c.what;
        maker.GetDecoratedRect(SIZE{10, 12}, c.s, &without);
        // The rectangle marks the undecorated glyph's box inside the larger picture, which is why
        // its width stays 10 and its height 12 whatever the margins are.
        EXPECT_EQ(withPicture.left, m.left) << c.what;
        EXPECT_EQ(withPicture.top, m.top) << c.what;
        EXPECT_EQ(withPicture.right, m.left + 10) << c.what;
        EXPECT_EQ(withPicture.bottom, m.top + 12) << c.what;
        // RECT is four integers without padding, so comparing the bytes compares the values. The
        // checks above thereby hold for the rectangle made without a picture too.
        EXPECT_EQ(std::memcmp(&withPicture, &without, sizeof(RECT)), 0) << c.what;
    }
}

TEST(FontMaker, LayersLandWhereTheMarginsSay) {
    QLibFontMaker maker;
    ref_ptr<IQBg> glyph = HalfGlyph(10, 12);
    RECT rect{};
    ref_ptr<IQBg> plain = Decorate(maker, glyph.Get(), Setting(0x1), &rect);
    EXPECT_EQ(plain->GetRows()[3][2], 0xFFFF0000u);  // opaque red where inked
    EXPECT_EQ(plain->GetRows()[3][7] >> 24, 0u);     // nothing where not

    FontSetting shadow = Setting(0x11);
    shadow.shadowX = 2;
    shadow.shadowY = 3;
    shadow.shadowColor = shadow.shadowColor2 = FontColor{0, 0, 255, 255};
    // The shadow goes right and down, so the left and top margins are 0 and the text ink stays in
    // columns 0 to 4, rows 0 to 11. The shadow's ink covers columns 2 to 6, rows 3 to 14. Row 13
    // is therefore below the text, and column 6 in row 1 is right of the text and above the
    // shadow.
    ref_ptr<IQBg> shadowed = Decorate(maker, glyph.Get(), shadow, &rect);
    EXPECT_EQ(shadowed->GetRows()[13][6], 0xFF0000FFu);  // shadow only: below and right of the ink
    EXPECT_EQ(shadowed->GetRows()[5][1], 0xFFFF0000u);   // the text over it
    EXPECT_EQ(shadowed->GetRows()[1][6] >> 24, 0u);

    FontSetting edged = Setting(0x1001);
    edged.edgeSize = 2;
    edged.edgeColor = edged.edgeColor2 = FontColor{0, 255, 0, 255};
    // The left margin of 2 moves the ink to columns 2 to 6. The edge then covers columns 0 and 1
    // on the left and 7 and 8 on the right, so column 8 is its last one and column 10 must be
    // empty.
    ref_ptr<IQBg> outlined = Decorate(maker, glyph.Get(), edged, &rect);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(outlined->GetRows()[6][0], 0xFF00FF00u);  // the edge left of the ink
    // Right of it too; uninked pixels later in the dilation window thin the mask a little.
    EXPECT_EQ(outlined->GetRows()[6][2 + 5 + 1] & 0xFFFFFF, 0x00FF00u);
    EXPECT_GT(outlined->GetRows()[6][2 + 5 + 1] >> 24, 240u);
    EXPECT_EQ(outlined->GetRows()[6][2 + 5 + 3] >> 24, 0u);  // not beyond the edge size
    EXPECT_EQ(outlined->GetRows()[6][3], 0xFFFF0000u);

    // Bit 0x2 turns the vertical gradient on. The top row is exactly textColor; for the last row
    // only some blue is required, not the full second colour.
    FontSetting gradient = Setting(0x3);
    gradient.textColor2 = FontColor{0, 0, 255, 255};
    ref_ptr<IQBg> graded = Decorate(maker, glyph.Get(), gradient, &rect);
    EXPECT_EQ(graded->GetRows()[0][0], 0xFFFF0000u);
    EXPECT_NE(graded->GetRows()[11][0] & 0xFF, 0u);  // blue rises toward the bottom

    FontSetting blurred = Setting(0x10001);
    blurred.blurX = 2;
    ref_ptr<IQBg> soft = Decorate(maker, glyph.Get(), blurred, &rect);
    // 10 columns of glyph plus a blur margin of 2 on either side. The ink starts at column 2, so
    // column 7 is the first without ink and must be partly covered.
    EXPECT_EQ(soft->GetSizePtr()->cx, 14);
    uint32_t edgeAlpha = soft->GetRows()[6][2 + 5] >> 24;  // first uninked column after blur
    EXPECT_GT(edgeAlpha, 0u);
    EXPECT_LT(edgeAlpha, 255u);
}

TEST(FontMaker, GetFontServesTheSameGlyphFromTheCache) {
    QLibFontMaker maker;
    ref_ptr<CountingFont> font = MakeRef<CountingFont>();
    maker.RegisterSetting(kSettingA, font.Get(), Setting(0x11));
    IQBg* a = nullptr;
    IQBg* b = nullptr;
    RECT ra{}, rb{};
    GlyphMetrics ma, mb;
    ASSERT_EQ(maker.GetFont('A', kSettingA, &a, &ra, &ma), QLIB_S_OK);
    ASSERT_EQ(maker.GetFont('A', kSettingA, &b, &rb, &mb), QLIB_S_OK);
    // Each successful call hands out its own reference, even for the same cached picture, so both
    // pointers are adopted.
    ref_ptr<IQBg> pa = AdoptRef(a), pb = AdoptRef(b);
    EXPECT_EQ(pa.Get(), pb.Get());
    // The second call did not reach the font: picture, rectangle and metrics are served without
    // asking it again.
    EXPECT_EQ(font->calls, 1);
    EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
    EXPECT_EQ(ma.advance, 10);

    // Without a picture nothing is cached, and the rectangle is the decorated one.
    RECT r{};
    ASSERT_EQ(maker.GetFont('A', kSettingB, nullptr, &r, nullptr), QLIB_E_FAIL);  // not registered
    maker.RegisterSetting(kSettingB, font.Get(), Setting(0x11));
    ASSERT_EQ(maker.GetFont('A', kSettingB, nullptr, &r, nullptr), QLIB_S_OK);
    ASSERT_EQ(maker.GetFont('A', kSettingB, nullptr, &r, nullptr), QLIB_S_OK);
    // One call from the cached pair and two from the calls without a picture. The failed call for
    // the unregistered setting never reached the font.
    EXPECT_EQ(font->calls, 3);
    // The settings differ only in their key, so the rectangle made without a picture must equal
    // the one from the first setting.
    EXPECT_EQ(std::memcmp(&r, &ra, sizeof r), 0);
    EXPECT_EQ(maker.GetFont('Z', kSettingA, &a, nullptr, nullptr), QLIB_E_FAIL);

    // Registering again gives a new number: the glyph is made again.
    maker.RegisterSetting(kSettingA, font.Get(), Setting(0x1));
    ASSERT_EQ(maker.GetFont('A', kSettingA, &a, &ra, nullptr), QLIB_S_OK);
    // The old picture is still held by pa, so its address cannot be reused and a different pointer
    // proves that a new picture was made.
    EXPECT_NE(AdoptRef(a).Get(), pa.Get());
    // The failed request for 'Z' was the fourth call, the new glyph for 'A' is the fifth.
    EXPECT_EQ(font->calls, 5);

    // A setting without font has no glyphs; a removed one is unknown.
    maker.RegisterSetting(kSettingB, nullptr, Setting(0x1));
    EXPECT_EQ(maker.GetFont('A', kSettingB, &a, nullptr, nullptr), QLIB_E_FAIL);
    maker.RemoveSetting(kSettingA);
    EXPECT_EQ(maker.GetSetting(kSettingA, nullptr, nullptr), QLIB_E_FAIL);
    EXPECT_EQ(maker.GetCacheLimit(), 1000u);
    maker.ClearCache();
    // Clearing drops the cached glyphs but leaves the limit as it was.
    EXPECT_EQ(maker.GetCacheLimit(), 1000u);
}

TEST(FontMaker, WrappedSettingNumbersNeverServeAnotherSettingsGlyph) {
    QLibFontMaker maker;
    ref_ptr<CountingFont> font = MakeRef<CountingFont>();
    // 0xFFFF is the highest setting number, so the first registration uses up the range and the
    // second one has to renumber.
    maker.SetNextNumber(0xFFFF);
    maker.RegisterSetting(kSettingA, font.Get(), Setting(0x1));  // number 65535
    EXPECT_EQ(maker.GetSettingNumber(kSettingA), 0xFFFF);
    IQBg* raw = nullptr;
    ASSERT_EQ(maker.GetFont('A', kSettingA, &raw, nullptr, nullptr), QLIB_S_OK);
    ref_ptr<IQBg> red = AdoptRef(raw);
    // The next registration runs out of numbers: the live settings are numbered afresh
    // and no glyph cached before can be served for a new owner of a number.
    FontSetting blue = Setting(0x1);
    blue.textColor = blue.textColor2 = FontColor{0, 0, 255, 255};
    maker.RegisterSetting(kSettingB, font.Get(), blue);
    // Which numbers are given out is left open; the rule is only that two live settings never
    // share one.
    EXPECT_NE(maker.GetSettingNumber(kSettingA), maker.GetSettingNumber(kSettingB));
    ASSERT_EQ(maker.GetFont('A', kSettingB, &raw, nullptr, nullptr), QLIB_S_OK);
    ref_ptr<IQBg> got = AdoptRef(raw);
    // Colour gives a mix-up away: a glyph cached under a reused number would come back red here.
    // The first setting is asked again afterwards, when the blue glyph has already been made, to
    // check the other direction.
    EXPECT_EQ(got->GetRows()[0][0], 0xFF0000FFu);
    ASSERT_EQ(maker.GetFont('A', kSettingA, &raw, nullptr, nullptr), QLIB_S_OK);
    EXPECT_EQ(AdoptRef(raw)->GetRows()[0][0], 0xFFFF0000u);
}

TEST(FontMaker, MakeGlyphOnTheRealFontAndTheFontList) {
    QLibFontMaker maker;
    // The font can be a local here because it is passed straight to MakeGlyph. Registering it in a
    // setting would make the maker keep a reference to it.
    QLibFont font;
    ASSERT_EQ(font.Create(20, "ＭＳ Ｐゴシック", 4), QLIB_S_OK);
    FontSetting s = Setting(0x1011);
    s.edgeSize = 2;
    s.shadowX = s.shadowY = 2;
    IQBg* raw = nullptr;
    RECT rect{};
    GlyphMetrics m;
    ASSERT_EQ(maker.MakeGlyph(0x8341, &font, s, &raw, &rect, &m), QLIB_S_OK);  // ア
    ref_ptr<IQBg> pic = AdoptRef(raw);
    // On the left the edge takes 2, and the shadow moved right by 2 needs no more. On the right
    // the edge and the shadow offset add up to 2 + 2 = 4.
    EXPECT_EQ(pic->GetSizePtr()->cx, 2 + m.advance + 4);
    EXPECT_EQ(rect.right - rect.left, m.advance);
    EXPECT_EQ(maker.MakeGlyph(0x85A0, &font, s, &raw, &rect, &m), QLIB_E_FAIL);

    IQCDBNode* node = maker.GetConfigNode();
    ASSERT_NE(node, nullptr);
    // The test needs this font to be installed on the machine that runs it.
    ASSERT_NE(node->FindNode("fontlist/IPAGothic"), nullptr);
    EXPECT_GT(node->CreateLong("fontlist/IPAGothic/height")->Get(), 0);
    EXPECT_GT(node->CreateLong("fontlist/IPAGothic/width_max")->Get(), 0);
}

TEST(FontSettingMarkup, TagsFillTheRecord) {
    FontSetting s;
    ASSERT_TRUE(ParseFontSetting("<font color=ff0000ff>", &s));
    EXPECT_EQ(s.flags, 0x1u);
    EXPECT_EQ(s.textColor, (FontColor{255, 0, 0, 255}));
    EXPECT_EQ(s.textColor2, (FontColor{255, 0, 0, 255}));
    ASSERT_TRUE(ParseFontSetting("<font color=ff0000ff color2=0000ffff>", &s));
    EXPECT_EQ(s.flags, 0x3u);
    EXPECT_EQ(s.textColor2, (FontColor{0, 0, 255, 255}));
    // The same record is used for all the calls. The flags become 0x10 and not 0x13, so parsing
    // starts from a fresh record and does not add to the previous one.
    ASSERT_TRUE(ParseFontSetting("<shadow dx=2 dy=2>", &s));
    EXPECT_EQ(s.flags, 0x10u);
    EXPECT_EQ(s.shadowColor, (FontColor{0, 0, 0, 0x7F}));
    EXPECT_EQ(s.shadowX, 2);
    ASSERT_TRUE(ParseFontSetting("<edge size=3 color=zz><blur x=1 y=2>", &s));
    // Without a font tag the text bit 0x1 stays off, which leaves only the edge and the blur.
    EXPECT_EQ(s.flags, 0x11000u);
    EXPECT_EQ(s.edgeSize, 3);
    EXPECT_EQ(s.edgeColor, (FontColor{0, 0, 0, 0x7F}));  // a bad colour keeps the default
    EXPECT_EQ(s.blurY, 2);
    ASSERT_TRUE(ParseFontSetting("<shadow2 dx=-1 dy=x color=11223344 color2=55667788>", &s));
    // 0x100 is the second shadow and 0x200 its gradient, set because color2 is given. The dy that
    // is no number reads as 0 and does not make the parse fail.
    EXPECT_EQ(s.flags, 0x300u);
    EXPECT_EQ(s.shadow2X, -1);
    EXPECT_EQ(s.shadow2Y, 0);
    ASSERT_TRUE(ParseFontSetting("<other a=1>", &s));
    // An unknown tag is accepted and sets nothing.
    EXPECT_EQ(s.flags, 0u);
    EXPECT_FALSE(ParseFontSetting("", &s));
    // The quote is never closed, so the '>' belongs to the value and the tag has no end.
    EXPECT_FALSE(ParseFontSetting("<font color=\"ff>", &s));

    uint8_t bytes[4];
    WriteBigEndian32(bytes, 0x7F);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 0x7F);
}

TEST(FontSettingMarkup, ReadFontSettingRegistersWithTheProcessWideMaker) {
    // The factory rows have to be added before the interface manager starts.
    QLibAddSpriteFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<QLibFontMaker> maker = MakeRef<QLibFontMaker>();
    RegisterFontMaker(maker.Get());
    EXPECT_EQ(GetFontMaker().Get(), maker.Get());
    EXPECT_EQ(ReadFontSetting(kSettingA, nullptr, ""), QLIB_E_FAIL);
    // A failed read must not leave a setting behind.
    EXPECT_EQ(maker->GetSetting(kSettingA, nullptr, nullptr), QLIB_E_FAIL);
    // A null font is accepted: the setting is registered without one and can still be read back.
    EXPECT_EQ(ReadFontSetting(kSettingA, nullptr, "<edge size=2><blur x=1 y=1>"), QLIB_S_OK);
    FontSetting s;
    ASSERT_EQ(maker->GetSetting(kSettingA, nullptr, &s), QLIB_S_OK);
    EXPECT_EQ(s.flags, 0x11000u);
    // Unlike ReadFontSetting, this makes the font itself from face and size, so the setting can
    // serve glyphs at once.
    EXPECT_EQ(CreateFontSetting(kSettingB, "ＭＳ ゴシック", 16, "<font color=ffffffff>"), QLIB_S_OK);
    IQFont* raw = nullptr;
    ASSERT_EQ(maker->GetSetting(kSettingB, &raw, nullptr), QLIB_S_OK);
    ref_ptr<IQFont> font = AdoptRef(raw);
    ASSERT_TRUE(font);
    EXPECT_EQ(maker->GetFont(0x82A0, kSettingB, nullptr, nullptr, nullptr), QLIB_S_OK);
    // The registration is process-wide and would outlast this test, so it is taken back before the
    // maker goes out of scope.
    RegisterFontMaker(nullptr);
}
