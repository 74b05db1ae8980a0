// The text window: its layout from the layout picture, page setup (plate, fonts, voice
// button), the line pitch, the opacity rule, re-applying the font settings, the
// per-frame hook (reveal effect, backlog, hidden page, wait cursor, commands), the
// "does not fit" answers and a window whose pictures are all missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/font_sets.h"
#include "game/text_window.h"
#include "story_fixture.h"

namespace {

using namespace gametest;

class TextWindowTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        SetLong(player->system.Get(), "font/text/size", 20);
    }
    // A window in the tree, one frame run.
    ref_ptr<AVG_TextWindow> Open() {
        auto window = MakeRef<AVG_TextWindow>(nullptr);
        root->AddChild(window.Get(), 0);
        Frame(0);
        return window;
    }
    static void Position(QLibSprite* s, int32_t* x, int32_t* y) { s->GetPosition(x, y); }
    static bool At(QLibSprite* s, int32_t x, int32_t y) {
        int32_t px = 0, py = 0;
        s->GetPosition(&px, &py);
        return px == x && py == y;
    }
    // The characters a text sprite holds (CP932).
    static std::string Shown(QLibTextSprite* text) {
        std::string out;
        for (const TextCharEntry& e : text->GetEntries()) {
            if (!e.IsBody()) continue;
            if (e.code > 0xFF) out += char(e.code >> 8);
            out += char(e.code & 0xFF);
        }
        return out;
    }
    std::string Requests() {
        std::string out;
        for (auto& [name, param] : player->requests) out += name + (param.empty() ? "" : "(" + param + ")") + ";";
        player->requests.clear();
        return out;
    }
};

TEST_F(TextWindowTest, LaysItsPartsOutByTheLayoutPicture) {
    ref_ptr<AVG_TextWindow> w = Open();
    EXPECT_TRUE(At(w->GetPageText(), 40, 300));
    EXPECT_TRUE(At(w->GetBackground(), 0, 230));
    EXPECT_TRUE(At(w->GetNamePlate(), 30, 240));
    for (int32_t id = 0; id < 7; ++id) EXPECT_TRUE(At(w->GetButton(id), 300 + 40 * id, 440)) << id;
    int32_t width = 0, height = 0;
    w->GetPageText()->GetSize(&width, &height);
    EXPECT_EQ(width, 560);
    EXPECT_EQ(height, 120);
    w->GetNameText()->GetSize(&width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 30);
    // The name sits at the "%name" place inside the plate once the plate opens.
    w->SetupPage("name", "true", nullptr, 0);
    Run(500);
    EXPECT_TRUE(At(w->GetNameText(), 10, 10));
    // The band is the "%zoom" picture stretched to 1600 wide, at its own height.
    RECT band{};
    IQBg* picture = nullptr;
    ASSERT_EQ(w->GetBackground()->GetBg(&picture, &band), QLIB_S_OK);
    EXPECT_EQ(band.right - band.left, 1600);
    EXPECT_EQ(band.bottom - band.top, 120);
    picture->Release();
    // The buttons are the named parts of the sheet.
    EXPECT_EQ(w->GetButton(4)->GetId(), 4);
    EXPECT_EQ(w->GetButton(4)->GetPartRect().left, 120);
}

TEST_F(TextWindowTest, LayoutRectanglesArePlacesNotPartsOfTheLayoutPicture) {
    PartsPicture small(16, 16);
    small.Layer("%text", RECT{40, 300, 600, 420}).Layer("%textwin", RECT{0, 230, 640, 480});
    AddPicture(kTextFramePicture, small.Build());
    ref_ptr<AVG_TextWindow> w = Open();
    EXPECT_TRUE(At(w->GetPageText(), 40, 300));
    EXPECT_TRUE(At(w->GetBackground(), 0, 230));
    int32_t width = 0, height = 0;
    w->GetPageText()->GetSize(&width, &height);
    EXPECT_EQ(width, 560);
    EXPECT_EQ(height, 120);
}

TEST_F(TextWindowTest, HiddenUntilTheFirstPageThenShown) {
    ref_ptr<AVG_TextWindow> w = Open();
    EXPECT_FALSE(w->GetBackground()->IsVisible());
    EXPECT_FALSE(w->GetWaitCursor()->IsVisible());
    EXPECT_FALSE(w->GetNamePlate()->IsOpen());
    for (int32_t id = 0; id < 7; ++id) EXPECT_FALSE(w->GetButton(id)->IsVisible());
    w->SetupPage("", "", nullptr, 0);
    EXPECT_TRUE(w->GetBackground()->IsVisible());
    for (int32_t id = 0; id < 7; ++id) EXPECT_TRUE(w->GetButton(id)->IsVisible());
    EXPECT_FALSE(w->GetNamePlate()->IsEffectRunning());
}

TEST_F(TextWindowTest, PlateOpensForASpeakerAndClosesWithoutOne) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("ab", "AB", "v01", 100);
    Run(500);
    EXPECT_TRUE(w->GetNamePlate()->IsOpen());
    EXPECT_EQ(w->GetNameText()->GetEntries().size(), 2u);
    EXPECT_EQ(w->GetButton(TextWindowButton::Voice)->GetProperty("enable"), "true");
    // A page without a name: the plate closes, the name stays empty, the fonts are set.
    SetLong(player->system.Get(), "font/text/size", 24);
    w->SetupPage("", "", nullptr, 0);
    Run(200);
    EXPECT_FALSE(w->GetNamePlate()->IsOpen());
    EXPECT_TRUE(w->GetNameText()->GetEntries().empty());
    EXPECT_EQ(w->GetPageText()->GetFontDesc()->lineSpacing, -24);  // no pitch option, no cell fonts: 0 - 24
    EXPECT_EQ(w->GetButton(TextWindowButton::Voice)->GetProperty("enable"), "false");
    EXPECT_EQ(w->GetLastVoice(), "");
    w->SetupPage("", "", "", 0);  // an empty voice is no voice
    EXPECT_EQ(w->GetButton(TextWindowButton::Voice)->GetProperty("enable"), "false");
}

TEST_F(TextWindowTest, LinePitchFromTheLayoutOptionElseTheCellHeights) {
    cellFonts->fonts.push_back({kFontSetText, ref_ptr<IQFont>(new CellFont(24))});
    cellFonts->fonts.push_back({kFontSetRuby, ref_ptr<IQFont>(new CellFont(10))});
    SetLong(player->system.Get(), "font/text/size", 24);
    {
        ref_ptr<AVG_TextWindow> w = Open();
        EXPECT_EQ(w->GetLinePitch(), 34);
        w->SetupPage("n", "n", nullptr, 0);
        // G = L - S = 10: the text and name fonts' gap, with their settings.
        const FontDesc* page = w->GetPageText()->GetFontDesc();
        EXPECT_EQ(page->lineSpacing, 10);
        EXPECT_EQ(page->textSetting, kFontSetText);
        EXPECT_EQ(page->rubySetting, kFontSetRuby);
        const FontDesc* name = w->GetNameText()->GetFontDesc();
        EXPECT_EQ(name->lineSpacing, 10);
        EXPECT_EQ(name->textSetting, kFontSetName);
        EXPECT_EQ(name->rubySetting, kFontSetRuby);
    }
    AddPicture(kTextFramePicture, TextFramePicture("40"));
    ref_ptr<AVG_TextWindow> w = Open();
    EXPECT_EQ(w->GetLinePitch(), 40);
    EXPECT_EQ(w->GetPageText()->GetFontDesc()->lineSpacing, 16);
    // The name's first description keeps a gap of 10 until the first page.
    EXPECT_EQ(w->GetNameText()->GetFontDesc()->lineSpacing, 10);
}

TEST_F(TextWindowTest, BlurredTextLayerWhenTheTextFontAsksForIt) {
    {
        ref_ptr<AVG_TextWindow> w = Open();
        EXPECT_FALSE(w->GetPageText()->GetCurrentAttrib().backLayerOn);
        EXPECT_FALSE(w->GetNameText()->GetCurrentAttrib().backLayerOn);
    }
    SetLong(player->system.Get(), "font/text/blur", 1);
    AddPicture(kTextFramePicture, TextFramePicture("30"));
    ref_ptr<AVG_TextWindow> w = Open();
    for (QLibTextSprite* text : {w->GetPageText(), w->GetNameText()}) {
        const QLibTextAttrib& attrib = text->GetCurrentAttrib();
        EXPECT_TRUE(attrib.backLayerOn);
        EXPECT_EQ(attrib.backLayerFont.textSetting, kFontSetTextBlur);
        EXPECT_EQ(attrib.backLayerFont.rubySetting, kFontSetRubyBlur);
        EXPECT_EQ(attrib.backLayerFont.lineSpacing, 10);  // 30 - 20
    }
    // Page fonts leave the blurred layer as it is.
    w->SetupPage("n", "n", nullptr, 0);
    EXPECT_TRUE(w->GetPageText()->GetCurrentAttrib().backLayerOn);
}

TEST_F(TextWindowTest, WindowOpacityAndTheButtonsHalfWayToOpaque) {
    struct Case {
        int32_t alpha;
        uint8_t band, buttons;
    } cases[] = {{200, 200, 228}, {0, 0, 128}, {255, 255, 255}, {-5, 0, 128}, {999, 255, 255}};
    for (const Case& c : cases) {
        SetLong(player->config.Get(), "view/textwindow_alpha", c.alpha);
        ref_ptr<AVG_TextWindow> w = Open();
        EXPECT_EQ(w->GetBackground()->GetAlpha(), c.band) << c.alpha;
        EXPECT_EQ(w->GetNamePlate()->GetOpacity(), c.band) << c.alpha;
        for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(w->GetButton(id)->GetAlpha(), c.buttons) << c.alpha;
    }
    // Missing, or not an integer: nothing changes.
    player->config->RemoveData("view/textwindow_alpha");
    ref_ptr<AVG_TextWindow> w = Open();
    EXPECT_EQ(w->GetBackground()->GetAlpha(), 255);
    player->config->CreateString("view/textwindow_alpha")->Set("10");
    w->ApplyWindowAlpha();
    EXPECT_EQ(w->GetBackground()->GetAlpha(), 255);
    EXPECT_EQ(w->GetButton(0)->GetAlpha(), 255);
}

TEST_F(TextWindowTest, FontSettingsChangeShowsThePageAgainComplete) {
    player->config->CreateString("view/textfont")->Set("face A");
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("nm", "NM", "v1", 50);
    w->SetText("abcdef");
    w->StartEffect("text_effect");
    Frame(16);
    ASSERT_FALSE(w->GetPageText()->IsAllShown());
    // Unchanged face and size: only the opacity.
    SetLong(player->config.Get(), "view/textwindow_alpha", 100);
    w->ApplyFontSettings();
    EXPECT_EQ(w->GetBackground()->GetAlpha(), 100);
    EXPECT_FALSE(w->GetPageText()->IsAllShown());
    // A new size adjustment: the same page, complete, and the reveal speed kept.
    SetLong(player->config.Get(), "view/textsize_adj", 2);
    w->ApplyFontSettings();
    EXPECT_TRUE(w->GetPageText()->IsAllShown());
    EXPECT_EQ(w->GetPageText()->GetEntries().size(), 6u);
    EXPECT_EQ(w->GetNameText()->GetEntries().size(), 2u);
    EXPECT_EQ(w->GetPageText()->GetTextSpeed(), 50);
    EXPECT_EQ(w->GetLastText(), "abcdef");
    EXPECT_EQ(w->GetLastVoice(), "v1");
    // And a new face alone.
    player->config->CreateString("view/textfont")->Set("face B");
    w->ApplyFontSettings();
    EXPECT_EQ(Shown(w->GetPageText()), "abcdef");
    EXPECT_EQ(Shown(w->GetNameText()), "nm");
}

// A font change lays out again what the window shows at that moment, and the page after
// it starts with its own text only: whether the change came while a page was shown,
// after it had ended (a choice waits under the cleared window), or while a page continued
// the one before without clearing it.
TEST_F(TextWindowTest, FontChangeShowsWhatIsShownAndTheNextPageStartsClean) {
    struct Step {
        const char* name;  // a page set up with this name and given the text
        const char* text;  // (null: the window cleared, as at the end of a page)
    };
    struct Case {
        const char* what;
        std::vector<Step> before;  // up to the font change
        const char* shownAfterChange;
        const char* nameAfterChange;
        bool plateOpen;
    } cases[] = {
        {"page shown", {{"mi", "last line"}}, "last line", "mi", true},
        {"page ended", {{"mi", "last line"}, {nullptr, nullptr}}, "", "", false},
        {"page continued", {{"mi", "first, "}, {"ka", "then more"}}, "first, then more", "ka", true},
        {"nothing yet", {}, "", "", false},
    };
    int32_t face = 0;
    for (const Case& c : cases) {
        ref_ptr<AVG_TextWindow> w = Open();
        for (const Step& step : c.before) {
            if (!step.text) {
                w->ClearText();
                w->CloseEmptyNamePlate();
                continue;
            }
            w->SetupPage(step.name, step.name, nullptr, 0);
            w->SetText(step.text);
            Run(500);
        }
        Run(500);
        player->config->CreateString("view/textfont")->Set(("face " + std::to_string(++face)).c_str());
        w->ApplyFontSettings();
        Run(500);
        EXPECT_EQ(Shown(w->GetPageText()), c.shownAfterChange) << c.what;
        EXPECT_EQ(Shown(w->GetNameText()), c.nameAfterChange) << c.what;
        EXPECT_EQ(w->GetNamePlate()->IsOpen(), c.plateOpen) << c.what;
        // The next page, as the director starts it after a page that closes its text.
        if (c.plateOpen) w->ClearText();
        w->SetupPage("", "", nullptr, 0);
        w->SetText("next page");
        EXPECT_EQ(Shown(w->GetPageText()), "next page") << c.what;
        // Its own font change shows it alone again.
        player->config->CreateString("view/textfont")->Set(("face " + std::to_string(++face)).c_str());
        w->ApplyFontSettings();
        EXPECT_EQ(Shown(w->GetPageText()), "next page") << c.what;
        EXPECT_EQ(w->GetLastText(), "next page") << c.what;
    }
}

// Pages as the director drives them: setup, text, reveal, wait with the cursor, go on,
// clear.
TEST_F(TextWindowTest, PageByPage) {
    ref_ptr<AVG_TextWindow> w = Open();
    struct Page {
        const char* name;
        const char* voice;
        const char* text;
        bool skipReveal;
    } pages[] = {
        {"nm", "v01", "first page", false},
        {"nm", nullptr, "second", true},
        {"", nullptr, "third page text", false},
        {"other", "v02", "fourth", false},
    };
    for (const Page& p : pages) {
        w->SetupPage(p.name, p.name, p.voice, 100);
        w->SetText(p.text);
        w->StartEffect("text_effect");
        Frame(16);
        if (p.skipReveal) w->SetEffectDone();
        for (int i = 0; i < 200 && w->IsEffectRunning(); ++i) Frame(16);
        ASSERT_FALSE(w->IsEffectRunning()) << p.text;
        EXPECT_TRUE(w->GetPageText()->IsAllShown()) << p.text;
        EXPECT_EQ(w->GetPageText()->GetEntries().size(), std::string(p.text).size()) << p.text;
        w->SetTextVisible(true);
        Run(500);
        EXPECT_TRUE(w->GetWaitCursor()->IsVisible()) << p.text;
        EXPECT_EQ(w->GetNamePlate()->IsOpen(), p.name[0] != 0) << p.text;
        EXPECT_EQ(w->GetButton(TextWindowButton::Voice)->IsEnabled(), p.voice != nullptr) << p.text;
        w->SetTextVisible(false);
        w->ClearText();
        EXPECT_TRUE(w->GetPageText()->GetEntries().empty());
        EXPECT_TRUE(w->GetNameText()->GetEntries().empty());
    }
    EXPECT_TRUE(player->requests.empty());
}

TEST_F(TextWindowTest, TextEffectEndsWhenRevealedOrWhenDone) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("", "", nullptr, 0);
    w->SetText("abc");
    w->StartEffect("text_effect");
    Frame(16);
    EXPECT_TRUE(w->IsEffectRunning());
    Run(1000);  // 50 ms a character, 250 ms fade
    EXPECT_TRUE(w->GetPageText()->IsAllShown());
    EXPECT_FALSE(w->IsEffectRunning());

    w->ClearText();
    w->SetText("abcdefghij");
    w->StartEffect("text_effect");
    Frame(16);
    w->SetEffectDone();
    Frame(16);
    EXPECT_FALSE(w->IsEffectRunning());
    EXPECT_TRUE(w->GetPageText()->IsAllShown());

    for (const char* name : {"open", "close", "other"}) {
        w->StartEffect(name);
        Frame(16);
        EXPECT_FALSE(w->IsEffectRunning()) << name;
    }
}

TEST_F(TextWindowTest, OpenBacklogRevealsAtOnceAndTakesTheVoiceButton) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("nm", "NM", "ab01", 80);
    w->SetText("abcdefghij");
    w->StartEffect("text_effect");
    Frame(16);
    ASSERT_FALSE(w->GetPageText()->IsAllShown());
    SetLong(player->local.Get(), "system/history/active", 1);
    Frame(16);
    EXPECT_TRUE(w->GetPageText()->IsAllShown());
    EXPECT_FALSE(w->GetNamePlate()->IsEffectRunning());  // told to finish, finished
    Frame(16);
    w->GetButton(TextWindowButton::Voice)->Click();
    Frame(16);
    EXPECT_EQ(Long(player->local.Get(), "system/history/input/voiceplay"), 1);
    EXPECT_EQ(Requests(), "");
    // Without the backlog the voice is replayed by request: voice|true name|volume.
    SetLong(player->local.Get(), "system/history/active", 0);
    w->GetButton(TextWindowButton::Voice)->Click();
    Frame(16);
    EXPECT_EQ(Requests(), "repvoc(ab01|NM|80);");
}

TEST_F(TextWindowTest, OneCommandAFrameLowerIdFirst) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("", "", nullptr, 0);
    w->GetButton(TextWindowButton::Skip)->Click();
    w->GetButton(TextWindowButton::Menu)->Click();
    Frame(16);
    EXPECT_EQ(Requests(), "system;");
    EXPECT_FALSE(w->GetButton(TextWindowButton::Menu)->IsOn());
    EXPECT_TRUE(w->GetButton(TextWindowButton::Skip)->IsOn());
    Frame(16);
    EXPECT_EQ(Requests(), "skip_to_menu(start);");
    const int32_t ids[] = {TextWindowButton::QSave, TextWindowButton::QLoad, TextWindowButton::Log};
    for (int32_t id : ids) {
        w->GetButton(id)->Click();
        Frame(16);
    }
    EXPECT_EQ(Requests(), "qsave;qload;history;");
    // The auto toggle is no command of the window's: its own requests only.
    w->GetButton(TextWindowButton::Auto)->Click();
    Frame(16);
    EXPECT_EQ(Requests(), "autoplay;");
}

TEST_F(TextWindowTest, HiddenWindowOnAHidingPageClosesThePlate) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("nm", "NM", nullptr, 0);
    Run(500);
    ASSERT_TRUE(w->GetNamePlate()->IsOpen());
    w->SetVisible(0);
    Frame(16);
    EXPECT_TRUE(w->GetNamePlate()->IsOpen());  // only when the page asks for it
    SetLong(player->page.Get(), "page_setting/window/hide", 1);
    Frame(16);
    Run(200);
    EXPECT_FALSE(w->GetNamePlate()->IsOpen());
    EXPECT_TRUE(w->GetBackground()->IsVisible());
}

TEST_F(TextWindowTest, WaitCursorFollowsTheEndOfTheText) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("", "", nullptr, 0);
    w->SetText("abc");
    w->GetPageText()->ShowAll();
    w->SetTextVisible(true);
    EXPECT_TRUE(w->IsTextVisible());
    EXPECT_TRUE(w->GetWaitCursor()->IsVisible());
    Frame(16);
    Frame(16);
    // After three 10-pixel characters, centred on a line of the text size (20): the
    // 24-pixel cursor sits (24 - 20) / 2 above it.
    EXPECT_TRUE(At(w->GetWaitCursor(), 30, -2));
    w->SetTextVisible(false);
    EXPECT_FALSE(w->GetWaitCursor()->IsVisible());
    // The director shows and hides it through the script window's wait-cursor call.
    w->SetWaitCursorVisible(true);
    EXPECT_TRUE(w->GetWaitCursor()->IsVisible());
    EXPECT_TRUE(w->IsTextVisible());
    w->SetWaitCursorVisible(false);
    EXPECT_FALSE(w->GetWaitCursor()->IsVisible());
}

// A page whose text ends in a line break (or two) shows the wait cursor where the same
// text without the break shows it, after the last character, never over the first one:
// read from the screen, the cursor's red pixels beside the white glyphs.
TEST_F(TextWindowTest, WaitCursorStandsAfterATextThatEndsInALineBreak) {
    struct Case {
        const char* text;
        const char* without;  // the same text without its trailing breaks
    };
    const Case cases[] = {{"abc\n", "abc"}, {"abc\n\n", "abc"}, {"ab\ncdef\n", "ab\ncdef"}};
    ref_ptr<AVG_TextWindow> w = Open();
    // The box of the cursor's pixels on the screen (its frames are pure reds), and whether one
    // of them lies on a glyph's cell of the first line's first character (40, 300, 10 x 20).
    auto cursorOnScreen = [&](const char* text, RECT* box, bool* overFirst) {
        w->ClearText();
        w->SetupPage("", "", nullptr, 0);
        w->SetText(text);
        w->GetPageText()->ShowAll();
        w->SetTextVisible(true);
        Frame(16);
        Frame(16);
        *box = RECT{kScreenW, kScreenH, -1, -1};
        *overFirst = false;
        for (int32_t y = 0; y < kScreenH; ++y)
            for (int32_t x = 0; x < kScreenW; ++x) {
                const uint32_t c = GameWidgetTest::At(x, y);
                if ((c & 0xFFFF) != 0 || c == 0) continue;
                box->left = std::min(box->left, x);
                box->top = std::min(box->top, y);
                box->right = std::max(box->right, x + 1);
                box->bottom = std::max(box->bottom, y + 1);
                if (x >= 40 && x < 50 && y >= 300 && y < 320) *overFirst = true;
            }
        w->SetTextVisible(false);
    };
    for (const Case& c : cases) {
        RECT expected{}, shown{};
        bool expectedOverFirst = false, overFirst = false;
        cursorOnScreen(c.without, &expected, &expectedOverFirst);
        ASSERT_LT(expected.left, expected.right) << c.without << ": no wait cursor on the screen";
        ASSERT_FALSE(expectedOverFirst) << c.without;
        cursorOnScreen(c.text, &shown, &overFirst);
        EXPECT_FALSE(overFirst) << c.text << ": the wait cursor covers the first character";
        EXPECT_EQ(shown.left, expected.left) << c.text;
        EXPECT_EQ(shown.top, expected.top) << c.text;
        EXPECT_EQ(shown.right, expected.right) << c.text;
        EXPECT_EQ(shown.bottom, expected.bottom) << c.text;
    }
}

TEST_F(TextWindowTest, OverflowAnswersAreTrueWhenTheTextDoesNotFit) {
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("short", "s", nullptr, 0);
    w->SetText("fits");
    EXPECT_FALSE(w->IsTextOverflow());
    EXPECT_FALSE(w->IsNameOverflow());
    w->ClearText();
    // 200 x 30 name area: one line of 20 single-byte characters at most.
    w->SetupPage("a name much longer than the plate allows", "s", nullptr, 0);
    std::string many;
    for (int i = 0; i < 12; ++i) many += "0123456789012345678901234567890123456789012345678901234\n";
    w->SetText(many.c_str());
    EXPECT_TRUE(w->IsTextOverflow());
    EXPECT_TRUE(w->IsNameOverflow());
    // Through the contract the director calls.
    QLibScTextWindow* contract = w.Get();
    EXPECT_TRUE(contract->IsTextOverflow());
    w->ClearText();
    EXPECT_FALSE(contract->IsTextOverflow());
}

TEST_F(TextWindowTest, MarkupGoesThroughTheExpander) {
    static std::string seen;
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetMarkupExpander([](QLibTextSprite* sprite, const char* text, IQScPlayer* p) -> HRESULT {
        seen += std::string(text) + (p ? "+" : "-") + ";";
        sprite->AddText("x", nullptr);
        return QLIB_S_OK;
    });
    w->SetupPage("who", "W", nullptr, 0);
    w->SetText("%s%d text");
    w->SetMarkupExpander(nullptr);
    EXPECT_EQ(seen, "who+;%s%d text+;");
    EXPECT_EQ(w->GetPageText()->GetEntries().size(), 1u);
    // The default queues the text as it stands ("%" is no format).
    w->ClearText();
    w->SetText("100%");
    EXPECT_EQ(w->GetPageText()->GetEntries().size(), 4u);
}

TEST_F(TextWindowTest, WorksWithoutAnyOfItsPictures) {
    MessageBoxLog boxes;  // the text sprites report their missing size
    SystemLogCapture log;
    for (const char* name : {kTextFramePicture, kTextWinPicture, kNameWinPicture, kButtonsPicture, kWaitCursorPicture})
        bgMng->pictures.erase(name);
    ref_ptr<AVG_TextWindow> w = Open();
    w->SetupPage("nm", "NM", "v", 10);
    w->SetText("abc");
    w->StartEffect("text_effect");
    w->SetTextVisible(true);
    Run(1000);
    EXPECT_FALSE(w->IsEffectRunning());
    w->GetButton(TextWindowButton::Menu)->Click();
    Frame(16);
    EXPECT_EQ(Requests(), "system;");
    // Every picture was asked for, and reported missing, by its name.
    const std::string reported = log.Text();
    for (const char* name :
         {kTextFramePicture, kTextWinPicture, kNameWinPicture, kButtonsPicture, kWaitCursorPicture}) {
        EXPECT_GE(bgMng->Count(name), 1) << name;
        EXPECT_NE(reported.find(name), std::string::npos) << name;
    }
    // Nothing of the window is drawn.
    for (int32_t y = 230; y < 480; y += 7)
        for (int32_t x = 0; x < 640; x += 7) ASSERT_EQ(GameWidgetTest::At(x, y), 0u) << x << "," << y;
}

}  // namespace
