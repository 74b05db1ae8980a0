// The game director's font settings: built by the real font maker from description
// files of a game folder, with the configured face and size adjustment, the heart
// glyph, and the two facts the text window reads from the system tree.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/diagnostics.h"
#include "game/avg_director.h"
#include "game/font_sets.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "storage/stream_mng.h"
#include "story_fixture.h"

namespace {

using gametest::StoryWindowTest;

// A font that records the glyphs given to it.
class GlyphRecordingFont : public gametest::CellFont {
public:
    GlyphRecordingFont() : CellFont(16) {}
    HRESULT AddGlyph(uint16_t code, IQBg* picture, const GlyphMetrics* metrics) override {
        glyphs.push_back({code, picture, metrics != nullptr});
        return QLIB_S_OK;
    }
    struct Glyph {
        uint16_t code;
        IQBg* picture;
        bool metrics;
    };
    std::vector<Glyph> glyphs;
};

class DirectorFontsTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        maker = MakeRef<QLibFontMaker>();
        RegisterFontMaker(maker.Get());
        maker->RegisterSetting(kFontSetDefault, defaultFont.Get(), FontSetting{});
        streams = MakeRef<QLibStreamMng>();
        std::filesystem::create_directories(folder.Path("pic/parts/font"));
        streams->SetMount("pic", folder.Path("pic").c_str());
        QLibIfSingleton<IQStreamMng>::Set(IQStreamMng::IID, streams.Get());
        QLibErrorChannel().SetEnabled(false);
        Write("font_text.txt", "font:ffffffff,ffffffff,24\nedge:000000ff,000000ff,2\nblur:ffffff80,ffffff80,3,2,2\n");
        Write("font_ruby.txt", "font:ffffffff,ffffffff,12\n");
        Write("font_menu.txt", "font:ff0000ff,0000ffff,20\n");
        Write("font_menu2.txt", "font:ff0000ff,0000ffff,18\n");
        Write("font_history.txt", "font:ffffffff,ffffffff,22\n");
        heart = gametest::PartsPicture(16, 16).Build();
        AddPicture("parts/font/heart16.png", heart);
    }
    void TearDown() override {
        if (director) {
            if (director->IsOpen()) director->Close();
            director.Release();
        }
        QLibErrorChannel().SetEnabled(true);
        QLibIfSingleton<IQStreamMng>::Set(IQStreamMng::IID, nullptr);
        maker.Release();
        StoryWindowTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder.Path("pic/parts/font/" + name), std::ios::binary) << text;
    }
    // The face and cell height of the font registered under id ("" and 0 when none).
    std::pair<std::string, int32_t> Font(const GUID& id) {
        IQFont* raw = nullptr;
        if (maker->GetSetting(id, &raw, nullptr) != QLIB_S_OK || !raw) return {"", 0};
        ref_ptr<IQFont> font = AdoptRef(raw);
        return {font->GetFaceName(), font->GetCellSize()->cy};
    }
    AvgDirector* NewDirector() {
        director.Reset(new AvgDirector);
        return director.Get();
    }

    qlibtest::TempFolder folder;
    ref_ptr<QLibFontMaker> maker;
    ref_ptr<QLibStreamMng> streams;
    ref_ptr<GlyphRecordingFont> defaultFont{new GlyphRecordingFont};
    ref_ptr<IQBg> heart;
    ref_ptr<AvgDirector> director;
};

TEST_F(DirectorFontsTest, SettingsFollowTheConfiguredFaceAndSize) {
    player->config->CreateString("view/textfont")->Set("ＭＳ 明朝");
    player->config->CreateLong("view/textsize_adj")->Set(-2);
    NewDirector()->SetupFonts();

    // Text, ruby and name take the configured face; text and name also the size
    // adjustment (24 - 2), the ruby keeps its own size.
    const auto text = Font(kFontSetText);
    EXPECT_EQ(text.first, "ＭＳ 明朝");
    EXPECT_EQ(Font(kFontSetName), text);
    EXPECT_EQ(Font(kFontSetRuby).first, "ＭＳ 明朝");
    // Menu and backlog fonts keep the fixed gothic face.
    for (const GUID& id : {kFontSetMenu, kFontSetMenu2, kFontSetHistory}) EXPECT_EQ(Font(id).first, "ＭＳ ゴシック");
    EXPECT_GT(Font(kFontSetRuby).second, 0);
    EXPECT_LT(Font(kFontSetRuby).second, text.second);
    EXPECT_LT(Font(kFontSetMenu2).second, Font(kFontSetMenu).second);

    // Without the adjustment the text font is taller by the two pixels.
    player->config->CreateLong("view/textsize_adj")->Set(0);
    director->SetupFonts();
    EXPECT_EQ(Font(kFontSetText).second, text.second + 2);
    EXPECT_EQ(Font(kFontSetName).second, text.second + 2);

    // An empty face is the gothic one.
    player->config->CreateString("view/textfont")->Set("");
    director->SetupFonts();
    EXPECT_EQ(Font(kFontSetText).first, "ＭＳ ゴシック");
    EXPECT_EQ(Font(kFontSetRuby).first, "ＭＳ ゴシック");
}

TEST_F(DirectorFontsTest, SystemTreeTellsTheTextBlurAndCellHeight) {
    player->system->CreateLong("font/text/blur")->Set(7);
    NewDirector()->SetupFonts();
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/blur"), 1);
    const int32_t size = ReadTreeLong(player->system.Get(), "font/text/size");
    EXPECT_EQ(size, Font(kFontSetText).second);
    EXPECT_GT(size, 0);

    // Without a blur line the flag goes back to 0 on the next build; the size follows
    // the adjustment.
    Write("font_text.txt", "font:ffffffff,ffffffff,30\n");
    director->SetupFonts();
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/blur"), 0);
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/size"), Font(kFontSetText).second);
    EXPECT_GT(ReadTreeLong(player->system.Get(), "font/text/size"), size);
}

TEST_F(DirectorFontsTest, TheDefaultFontGetsTheHeartGlyph) {
    NewDirector()->SetupFonts();
    ASSERT_EQ(defaultFont->glyphs.size(), 1u);
    EXPECT_EQ(defaultFont->glyphs[0].code, 0x81A5);
    EXPECT_EQ(defaultFont->glyphs[0].picture, heart.Get());
    EXPECT_FALSE(defaultFont->glyphs[0].metrics);

    // A missing picture still gives the code an (empty) glyph; nothing else fails.
    bgMng->pictures.clear();
    director->SetupFonts();
    ASSERT_EQ(defaultFont->glyphs.size(), 2u);
    EXPECT_EQ(defaultFont->glyphs[1].picture, nullptr);
    EXPECT_NE(Font(kFontSetText).second, 0);
}

TEST_F(DirectorFontsTest, MissingDescriptionsLeaveTheirSettingsAlone) {
    std::filesystem::remove(folder.Path("pic/parts/font/font_text.txt"));
    Write("font_history.txt", "edge:000000ff,000000ff,2\n");  // no font line
    NewDirector()->SetupFonts();
    EXPECT_EQ(Font(kFontSetText).second, 0);
    EXPECT_EQ(Font(kFontSetName).second, 0);
    EXPECT_EQ(Font(kFontSetHistory).second, 0);
    EXPECT_NE(Font(kFontSetRuby).second, 0);  // the other steps still run
    EXPECT_NE(Font(kFontSetMenu2).second, 0);
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/size"), 0);
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/blur"), 0);
}

TEST_F(DirectorFontsTest, WithoutAPlayerTheDefaultsApplyAndNothingIsAnnounced) {
    player->config->CreateString("view/textfont")->Set("ＭＳ 明朝");
    player->config->CreateLong("view/textsize_adj")->Set(-2);
    SetScenarioPlayer(nullptr);
    NewDirector()->SetupFonts();
    EXPECT_EQ(Font(kFontSetText).first, "ＭＳ ゴシック");
    SetScenarioPlayer(player.Get());
    const int32_t unadjusted = Font(kFontSetText).second;
    NewDirector()->SetupFonts();
    EXPECT_LT(Font(kFontSetText).second, unadjusted);
    SetScenarioPlayer(nullptr);
    player->system->RemoveData("font/text/size");
    NewDirector()->SetupFonts();
    EXPECT_EQ(player->system->GetData("font/text/size"), nullptr);
}

TEST_F(DirectorFontsTest, ConfigurationChangesRebuildTheFonts) {
    AvgDirector* d = NewDirector();
    ASSERT_EQ(d->Open(), QLIB_S_OK);
    d->SetupFonts();
    const int32_t before = ReadTreeLong(player->system.Get(), "font/text/size");
    player->config->CreateLong("view/textsize_adj")->Set(6);
    d->OnConfigChanged();
    EXPECT_EQ(ReadTreeLong(player->system.Get(), "font/text/size"), Font(kFontSetText).second);
    EXPECT_GT(Font(kFontSetText).second, before);
}

}  // namespace
