// The text sprite: queueing plain and tagged text, ruby and line-start/line-end
// classes, the layout (wrap, justify, alignment, ruby placement, vertical fit) and the
// timed reveal, against a font maker with fixed advances.
#include <gtest/gtest.h>

#include "text_sprite_fixture.h"

namespace {

class TextSpriteTest : public TextSpriteFixture {
protected:
    // Advances the frame clock and runs the sprite's frame.
    void Step(uint32_t ms) {
        clock.Advance(ms);
        counter->Tick();
        text->Update();
    }
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> kinds;
        for (const TextCharEntry& e : text->GetEntries()) kinds.push_back(e.kind);
        return kinds;
    }
    std::vector<int32_t> Lefts() const {
        std::vector<int32_t> lefts;
        for (const TextCharEntry& e : text->GetEntries()) lefts.push_back(e.rect.left);
        return lefts;
    }
    const TextCharEntry& At(size_t i) const { return text->GetEntries().at(i); }
    // The single-byte characters of each line.
    std::vector<std::string> LineTexts() const {
        std::vector<std::string> lines;
        for (const TextLineRecord& line : text->GetLines()) {
            std::string shown;
            for (size_t j = line.first; j <= line.last && j < text->GetEntries().size(); ++j)
                if (At(j).IsBody()) shown += char(At(j).code);
            lines.push_back(shown);
        }
        return lines;
    }

    MessageBoxLog boxes;
};

TEST_F(TextSpriteTest, PlainTextQueuesCharactersAndLineBreaksAndSkipsControls) {
    text->AddText("あ\nい\r\tb", nullptr);
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{0, TextChar::LineBreak, 0, 0}));
    EXPECT_EQ(At(0).code, 0x82A0u);
    EXPECT_TRUE(At(0).attrib && At(0).sprite);
    EXPECT_FALSE(At(1).attrib || At(1).sprite);
    EXPECT_EQ(At(3).code, uint32_t('b'));
    EXPECT_EQ(At(0).metrics.advance, 20);
    EXPECT_EQ(At(3).metrics.advance, 10);
    EXPECT_EQ(At(0).sprite->GetEntry(), &At(0));
    EXPECT_EQ(At(0).sprite->GetParent(), text.Get());
    EXPECT_TRUE(text->IsLayoutRequested());
}

TEST_F(TextSpriteTest, AGlyphThatCannotBeMeasuredBecomesTheFullWidthSpace) {
    maker->missing.insert(0x82A0);
    text->AddText("あ", nullptr);
    EXPECT_EQ(At(0).code, 0x8140u);
    EXPECT_EQ(At(0).metrics.advance, 20);
}

TEST_F(TextSpriteTest, RubyClassesOfBaseAndReading) {
    struct Case {
        const char* base;
        const char* ruby;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"漢字", "かんじ", {0x2300, 0x1600, 0x30, 0x10, 0x50}},
        {"漢", "かん", {0x700, 0x30, 0x50}},
        {"漢字", "じ", {0x2300, 0x1600, 0x70}},
        {"漢字体", "かんじたい", {0x2300, 0x3200, 0x1600, 0x30, 0x10, 0x10, 0x10, 0x50}},
        // A base or reading ending in a line break still ends its group.
        // (the line break follows the reading, which stays with its base).
        {"漢字\n", "かんじ\n", {0x2300, 0x1600, 0x30, 0x10, 0x50, TextChar::LineBreak}},
        {"漢\n字", "じ", {0x700, TextChar::LineBreak, 0x700, 0x70}},
    };
    for (const Case& c : cases) {
        text->Clear();
        text->AddText(c.base, c.ruby);
        EXPECT_EQ(Kinds(), c.kinds) << c.ruby;
    }
}

TEST_F(TextSpriteTest, RubyEndingInALineBreakIsPlacedOverItsBase) {
    text->AddText("漢字\n", "かんじ\n");
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    // Base 0..40, reading 30 wide centred on 20: 5, 15, 25, on the line's top edge.
    EXPECT_EQ(At(2).rect.left, 5);
    EXPECT_EQ(At(4).rect.left, 25);
    EXPECT_EQ(At(2).rect.top, -8);
    EXPECT_TRUE(At(4).laidOut);
    EXPECT_EQ(text->GetLines().size(), 2u);
}

TEST_F(TextSpriteTest, ARubyGroupWithoutReadingPlacesNothing) {
    text->AddText("あ", nullptr);
    text->AddTaggedText("<漢字=>い");
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{0, 0x2300, 0x1600, 0}));
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{0, 20, 40, 60}));
    EXPECT_EQ(At(0).rect.top, 0);
    EXPECT_EQ(At(0).rect.bottom, 20);
}

TEST_F(TextSpriteTest, FixedPitchCentresGlyphsUnlessAColourIsSet) {
    FontDesc desc;
    desc.pitch = 24;
    text->SetFont(desc);
    text->AddText("あb", nullptr);
    EXPECT_EQ(At(0).metrics.advance, 24);
    EXPECT_EQ(At(0).cellOffsetX, -2);
    EXPECT_EQ(At(0).metrics.originX, -2);
    EXPECT_EQ(At(1).metrics.advance, 12);
    EXPECT_EQ(At(1).cellOffsetX, -1);

    maker->RegisterSetting(desc.textSetting, nullptr, FontSetting{});
    text->SetColor(FontColor{255, 0, 0, 255});
    text->AddText("い", nullptr);
    EXPECT_EQ(At(2).metrics.advance, 20);
    EXPECT_EQ(At(2).cellOffsetX, 0);
}

TEST_F(TextSpriteTest, ColourTags) {
    const FontColor unchanged{1, 2, 3, 4};
    struct Case {
        const char* tag;
        FontColor colour;
    } cases[] = {
        {"<#ff0000>", {0xFF, 0, 0, 0xFF}},
        {"<#ff000080>", {0xFF, 0, 0, 0x80}},
        {"<#ff00000>", unchanged},
        {"<#ff0000000>", unchanged},
        {"<#>", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"<#12>", {0, 0, 0x12, 0xFF}},
        {"＜＃ff0000>＞", {0xFF, 0, 0, 0xFF}},
        // The full-width tag also closes with its own bracket.
        {"＜＃00ff00＞", {0, 0xFF, 0, 0xFF}},
    };
    for (const Case& c : cases) {
        text->SetColor(unchanged);
        text->AddTaggedText(c.tag);
        const QLibTextAttrib& a = text->GetCurrentAttrib();
        EXPECT_EQ(a.flags & 0x3, 0x3u) << c.tag;
        EXPECT_TRUE(a.bodyColor1 == c.colour && a.bodyColor2 == c.colour && a.rubyColor1 == c.colour &&
                    a.rubyColor2 == c.colour)
            << c.tag;
    }
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(text->GetEntries().empty());
}

TEST_F(TextSpriteTest, RubyTagsInEitherBracketsQueueTheSameEntries) {
    std::vector<std::vector<uint32_t>> codes;
    for (const char* tagged : {"<漢字=かんじ>", "＜漢字＝かんじ＞", "＜漢字=かんじ＞", "<漢字＝かんじ>"}) {
        text->Clear();
        text->AddTaggedText(tagged);
        std::vector<uint32_t> c;
        for (const TextCharEntry& e : text->GetEntries()) c.push_back(e.code);
        codes.push_back(c);
        EXPECT_EQ(Kinds(), (std::vector<uint32_t>{0x2300, 0x1600, 0x30, 0x10, 0x50})) << tagged;
    }
    for (const auto& c : codes) EXPECT_EQ(c, codes[0]);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(TextSpriteTest, BrokenMarkup) {
    struct Case {
        const char* text;
        size_t entries;
        const char* message;
    } cases[] = {
        {"あい<うえ", 2, "タグの閉じ忘れです"},
        {"あい＜うえ", 2, "タグの閉じ忘れです"},
        {"あ\\", 0, "タグの閉じ忘れです"},
        {"<abc>い", 1, "ルビ指定が異常です"},
        {"\\<あ\\\\", 3, nullptr},
    };
    for (const Case& c : cases) {
        text->Clear();
        boxes.texts.clear();
        text->AddTaggedText(c.text);
        EXPECT_EQ(text->GetEntries().size(), c.entries) << c.text;
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u) << c.text;
            EXPECT_EQ(boxes.texts[0], c.message);
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << c.text;
        }
    }
    EXPECT_EQ(At(0).code, uint32_t('<'));
    EXPECT_EQ(At(2).code, uint32_t('\\'));
}

TEST_F(TextSpriteTest, TagHandlerConsumesTagsFirst) {
    struct Handler : QLibUnknown<QLibTextSprite::TagHandler> {
        bool Invoke(QLibTextSprite* s, const char* tag) override {
            seen.push_back(tag);
            if (std::string(tag) != "<wait>") return false;
            s->AddText("x", nullptr);
            return true;
        }
        std::vector<std::string> seen;
    };
    ref_ptr<Handler> handler(new Handler);
    text->SetTagHandler(handler.Get());
    text->AddTaggedText("a<wait><#ff0000>b");
    EXPECT_EQ(handler->seen, (std::vector<std::string>{"<wait>", "<#ff0000>"}));
    EXPECT_EQ(text->GetEntries().size(), 3u);
    EXPECT_EQ(text->GetCurrentAttrib().flags & 0x3, 0x3u);
}

TEST_F(TextSpriteTest, CharacterClasses) {
    EXPECT_EQ(text->GetCharClass(0x8142), uint32_t(TextChar::NotAtStart));  // 。
    EXPECT_EQ(text->GetCharClass(0x8175), uint32_t(TextChar::NotAtEnd));    // 「
    EXPECT_EQ(text->GetCharClass(0xA1), uint32_t(TextChar::NotAtStart));
    EXPECT_EQ(text->GetCharClass('"'), uint32_t(TextChar::NotAtEnd));
    EXPECT_EQ(text->GetCharClass(0x82A0), 0u);
    text->SetKinsoku("あ", "あい", "いう");
    EXPECT_EQ(text->GetCharClass(0x82A0), uint32_t(TextChar::NotAtStart));
    EXPECT_EQ(text->GetCharClass(0x82A2), uint32_t(TextChar::NotAtEnd));
    EXPECT_EQ(text->GetCharClass(0x82A4), 0x3000u);
    EXPECT_EQ(text->GetCharClass(0x8142), 0u);

    text->AddCharClasses(nullptr, nullptr, "―");
    text->AddText("――あ", nullptr);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{TextChar::Tied, 0, 0x1000}));
}

TEST_F(TextSpriteTest, AttributeSnapshotsAreSharedUntilSomethingChanges) {
    text->AddText("a", nullptr);
    FontDesc back;
    back.textFace = "other";
    text->SetBackLayerFont(back);  // the back layer takes no part in the comparison
    text->AddText("b", nullptr);
    text->SetTextSpeed(10);
    text->AddText("c", nullptr);
    EXPECT_EQ(At(0).attrib.Get(), At(1).attrib.Get());
    EXPECT_NE(At(1).attrib.Get(), At(2).attrib.Get());

    QLibTextAttrib x, y;
    y.textFont.textFace = "other";
    y.bodyColor1 = FontColor{1, 1, 1, 1};  // no colour flag: not compared
    EXPECT_TRUE(x == y);
    y.flags = TextAttribFlag::BodyColor;
    x.flags = TextAttribFlag::BodyColor;
    EXPECT_FALSE(x == y);
}

TEST_F(TextSpriteTest, OverridesMakeTheGlyphWithTheAttributesColours) {
    FontDesc desc;
    maker->RegisterSetting(desc.textSetting, nullptr, FontSetting{});
    text->SetColors(FontColor{1, 2, 3, 4}, FontColor{5, 6, 7, 8});
    text->AddText("a", nullptr);
    EXPECT_EQ(maker->lastMade.flags & 0xF, 0x3u);
    EXPECT_TRUE(maker->lastMade.textColor == (FontColor{1, 2, 3, 4}));
    EXPECT_TRUE(maker->lastMade.textColor2 == (FontColor{5, 6, 7, 8}));

    // A setting that is not registered gives an empty glyph, not the end of the program.
    FontDesc other;
    other.textSetting = MakeGUID("{00000000-0000-0000-0000-000000000001}");
    text->SetFont(other);
    text->AddText("b", nullptr);
    EXPECT_EQ(At(1).code, 0x8140u);
    IQBg* raw = nullptr;
    EXPECT_EQ(text->RealizeBg(&At(1), &raw, nullptr, nullptr), QLIB_E_FAIL);
    ref_ptr<IQBg> empty = AdoptRef(raw);
    ASSERT_TRUE(empty);
    EXPECT_EQ(text->RealizeBackBg(&At(1), nullptr, nullptr, nullptr), QLIB_E_FAIL);
}

TEST_F(TextSpriteTest, JustifySpreadsTheRestOverAWrappedLine) {
    text->AddText("abcdefghij", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    ASSERT_EQ(text->GetLines().size(), 2u);
    EXPECT_EQ(text->GetLines()[0].count, 9);
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{0, 12, 23, 34, 45, 56, 67, 78, 89, 0}));
    EXPECT_EQ(At(8).rect.right, 99);
    EXPECT_EQ(At(9).rect.top, 30);  // height 20 + spacing 10

    text->SetJustify(false);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 0}));
}

TEST_F(TextSpriteTest, LineStartAndLineEndRules) {
    text->SetJustify(false);
    struct Case {
        const char* text;
        std::vector<int32_t> lefts;
    } cases[] = {
        // "。" may not begin a line: the character before it goes with it.
        {"あいうえ。", {0, 20, 40, 0, 20}},
        // "「" may not end a line: it moves on with the next.
        {"あいう「え", {0, 20, 40, 0, 20}},
        // A run that cannot break under the rules breaks at the width.
        {"\n―――――――", {0, 0, 20, 40, 60, 0, 20, 40}},
    };
    for (const Case& c : cases) {
        text->Clear();
        text->AddText(c.text, nullptr);
        ASSERT_EQ(text->Layout(), QLIB_S_OK);
        EXPECT_EQ(Lefts(), c.lefts) << c.text;
    }
    EXPECT_EQ(text->GetLines().size(), 3u);
}

// A path (a run without spaces that holds a slash or a backslash) breaks after a separator, not in
// the middle of a name; a name longer than a line is still cut at the width, and text
// that is no path breaks by the classes, a word kept whole as in a name. Nine single-byte
// glyphs fill a line.
TEST_F(TextSpriteTest, APathBreaksAfterASeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"/a/bcd/efgh.sav", {"/a/bcd/", "efgh.sav"}},
        {"to /ab/cd.sv", {"to /ab/", "cd.sv"}},
        {"C:\\ab\\cdef.sv", {"C:\\ab\\", "cdef.sv"}},
        {"/a/b/c/d/e/f/g/h/i/j", {"/a/b/c/d/", "e/f/g/h/", "i/j"}},
        {"/abcdefghijkl", {"/abcdefgh", "ijkl"}},  // one name longer than a line
        {"/a/bcdefghijkl", {"/a/bcdefg", "hijkl"}},
        {"abcdef ghijkl", {"abcdef ", "ghijkl"}},  // no path
        {"ab/", {"ab/"}},
        // A space inside a path holds it together: the path runs from its root to the
        // end of its line, or to the bracket that closes the one before it.
        {"/ab cd/ef gh", {"/ab cd/", "ef gh"}},
        {"to /a b/c d", {"to /a b/", "c d"}},
        {"x (/a b/c d) e", {"x (/a b/", "c d) e"}},
    };
    // Text that names no files (a story's line) keeps the line classes alone: its slash or
    // yen sign is no separator.
    text->AddText("/a/bcd/efgh.sav", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(LineTexts(), (std::vector<std::string>{"/a/bcd/ef", "gh.sav"}));
    text->SetPathBreaks(true);
    for (const bool justify : {false, true}) {
        text->SetJustify(justify);
        for (const Case& c : cases) {
            text->Clear();
            text->AddText(c.text, nullptr);
            ASSERT_EQ(text->Layout(), QLIB_S_OK);
            EXPECT_EQ(LineTexts(), c.lines) << c.text;
        }
    }
    // A line broken at a separator, or at a space after a path, is not spread over the
    // width; one cut at the width is.
    for (const char* shown : {"/a/bcd/efgh.sav", "/ab/c def/g", "/a/b/c/d/e"}) {
        std::vector<int32_t> lefts[2];
        for (const bool justify : {false, true}) {
            text->SetJustify(justify);
            text->Clear();
            text->AddText(shown, nullptr);
            ASSERT_EQ(text->Layout(), QLIB_S_OK);
            ASSERT_EQ(text->GetLines().size(), 2u) << shown;
            lefts[justify] = Lefts();
        }
        EXPECT_EQ(lefts[1], lefts[0]) << shown;
    }
    text->Clear();
    text->AddText("/abcdefghijkl", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(At(8).rect.right, 99);
}

// In a box's text a word of Latin letters or a number (a ',' or '.' between digits
// part of it) moves to the next line whole, as the window's boxes move it, unless that
// leaves its line less than half full; one longer than a line is cut at the width. A
// story's text breaks inside them, by the classes alone. Nine single-byte glyphs fill a
// line.
TEST_F(TextSpriteTest, ABoxKeepsAWordOrANumberWhole) {
    const struct {
        const char* text;
        std::vector<std::string> box, story;
    } cases[] = {
        {"abcde 12345", {"abcde ", "12345"}, {"abcde 123", "45"}},
        {"abcde(1,234)", {"abcde", "(1,234)"}, {"abcde(1,2", "34)"}},
        {"abcd 1.2345", {"abcd ", "1.2345"}, {"abcd 1.23", "45"}},
        {"ab 1234567", {"ab 123456", "7"}, {"ab 123456", "7"}},  // the line would be less than half full
        {"12345678901234", {"123456789", "01234"}, {"123456789", "01234"}},
        {"ab 123456789012", {"ab 123456", "789012"}, {"ab 123456", "789012"}},
        {"abcde,fghijkl", {"abcde,", "fghijkl"}, {"abcde,fgh", "ijkl"}},  // a comma between letters joins nothing
    };
    for (const bool box : {true, false}) {
        text->SetPathBreaks(box);
        for (const auto& c : cases) {
            text->Clear();
            text->AddText(c.text, nullptr);
            ASSERT_EQ(text->Layout(), QLIB_S_OK);
            EXPECT_EQ(LineTexts(), box ? c.box : c.story) << c.text << (box ? " in a box" : " in a story");
        }
    }
}

TEST_F(TextSpriteTest, CentredRubyStaysOverItsBase) {
    text->SetAlignCenter();
    text->AddText("漢字", "かんじ");
    text->SetMargins(5, 12, 5, 0);
    text->SetSize(110, 200);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{35, 55, 40, 50, 60}));
    EXPECT_EQ((At(2).rect.left + At(4).rect.right) / 2, (At(0).rect.left + At(1).rect.right) / 2);
    EXPECT_EQ(At(2).rect.top, 4);
    EXPECT_EQ(At(0).rect.top, 12);
}

TEST_F(TextSpriteTest, VerticalFitOverflowAndGrowHeight) {
    text->SetSize(100, 50);
    text->AddText("あ\nい\nう", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_TRUE(text->IsOverflow());
    EXPECT_EQ(text->GetFittingChars(), 2);
    EXPECT_EQ(text->GetAllChars(), 3);
    EXPECT_EQ(text->GetSize()[1], 50);

    text->SetLayoutMode(false, true);
    text->SetMargins(0, 4, 0, 6);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_TRUE(text->IsOverflow());
    EXPECT_EQ(text->GetFittingChars(), 1);
    EXPECT_EQ(text->GetSize()[1], 80 + 10);
    EXPECT_EQ(text->GetLaidOutHeight(), 90);
    EXPECT_EQ(At(4).rect.top, 4 + 60);
}

TEST_F(TextSpriteTest, NoWrapWidensTheSprite) {
    text->SetLayoutMode(true, false);
    text->AddText("あいうえおか", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(text->GetLines().size(), 1u);
    EXPECT_EQ(text->GetSize()[0], 120);
}

TEST_F(TextSpriteTest, WrappingWithoutWidthIsRefused) {
    text->SetSize(0, 100);
    text->AddText("あ", nullptr);
    EXPECT_EQ(text->Layout(), QLIB_E_FAIL);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "テキストスプライトの幅が設定されていません");
    EXPECT_FALSE(At(0).laidOut);
}

TEST_F(TextSpriteTest, CursorFollowsTheLastLine) {
    text->SetMargins(3, 4, 0, 0);
    text->AddText("あい", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(text->GetCursor()->x, 40);
    EXPECT_EQ(text->GetCursor()->y, 4);
    text->AddText("うえ", nullptr);
    ASSERT_EQ(text->Layout(), QLIB_S_OK);
    EXPECT_EQ(text->GetCursor()->x, 3);
    EXPECT_EQ(text->GetCursor()->y, 4 + 20 + 10);
}

TEST_F(TextSpriteTest, RevealBySpeed) {
    text->SetTextSpeed(100);
    text->AddText("あいう", nullptr);
    Step(0);
    EXPECT_EQ(At(1).delay, 100);
    EXPECT_EQ(At(2).delay, 200);
    EXPECT_TRUE(At(0).sprite->IsVisible());
    EXPECT_FALSE(At(1).sprite->IsVisible());
    Step(99);
    EXPECT_FALSE(At(1).sprite->IsVisible());
    Step(1);
    EXPECT_TRUE(At(1).sprite->IsVisible());
    EXPECT_FALSE(At(2).sprite->IsVisible());
    EXPECT_FALSE(text->IsAllShown());
    Step(100);
    EXPECT_TRUE(text->IsAllShown());

    // Text added later starts a new reveal at its first character.
    text->AddText("え", nullptr);
    Step(16);
    EXPECT_EQ(At(3).delay, 0);
    EXPECT_TRUE(At(3).sprite->IsVisible());
}

TEST_F(TextSpriteTest, RevealByFadeAndShowAll) {
    text->SetCharEffect(ref_ptr<QLibTextSpriteEffector>(), 300);
    text->AddText("あい", nullptr);
    Step(0);
    Step(150);
    EXPECT_EQ(At(0).sprite->GetProgress(), 127);
    EXPECT_EQ(At(1).sprite->GetProgress(), 127);
    Step(150);
    EXPECT_TRUE(text->IsAllShown());
    EXPECT_EQ(At(1).sprite->GetProgress(), 255);

    text->Clear();
    text->SetTextSpeed(1000);
    text->AddText("あい", nullptr);
    Step(0);
    EXPECT_FALSE(At(1).sprite->IsVisible());
    text->ShowAll();
    Step(16);
    EXPECT_TRUE(text->IsAllShown());
    EXPECT_TRUE(At(1).sprite->IsVisible());
    EXPECT_EQ(At(1).sprite->GetProgress(), 255);
}

TEST_F(TextSpriteTest, SpeedAndFadeZeroShowEverythingAtOnce) {
    text->AddText("あい", "");
    Step(0);
    EXPECT_TRUE(text->IsAllShown());
    EXPECT_TRUE(At(1).sprite->IsVisible());
}

TEST_F(TextSpriteTest, ClearLetsTheCharacterSpritesGo) {
    text->AddText("あい", nullptr);
    ref_ptr<QLibTextSpriteContainer> kept = At(0).sprite;
    text->Clear();
    EXPECT_EQ(kept->GetEntry(), nullptr);
    EXPECT_TRUE(text->GetEntries().empty());
    kept->Update();  // a detached sprite does nothing
}

// Clearing a text out of a live tree lets all its character sprites go in one pass of
// its children, not in one pass per character (which costs the square of the length).
TEST_F(TextSpriteTest, ClearingADetachedTextLetsAllItsCharactersGoInOnePass) {
    class CountingText : public QLibTextSprite {
    public:
        HRESULT Process() override {
            ++passes;
            return QLibTextSprite::Process();
        }
        int passes = 0;
    };
    ref_ptr<CountingText> counted(new CountingText);
    counted->SetSize(100, 200);
    constexpr size_t kChars = 2000;
    std::string long_text;
    for (size_t i = 0; i < kChars; ++i) long_text += "あ";
    counted->AddText(long_text.c_str(), nullptr);
    ASSERT_EQ(counted->GetEntries().size(), kChars);
    ASSERT_EQ(counted->GetChildCount(), kChars);
    ref_ptr<QLibTextSpriteContainer> first = counted->GetEntries().front().sprite;
    ref_ptr<QLibTextSpriteContainer> last = counted->GetEntries().back().sprite;
    counted->passes = 0;
    counted->Clear();
    EXPECT_LE(counted->passes, 1);
    EXPECT_EQ(counted->GetChildCount(), 0u);
    EXPECT_TRUE(counted->GetEntries().empty());
    for (QLibTextSpriteContainer* kept : {first.Get(), last.Get()}) {
        EXPECT_EQ(kept->GetEntry(), nullptr);
        EXPECT_EQ(kept->GetParent(), nullptr);
        EXPECT_EQ(kept->GetRefCount(), 1u);  // the test's own reference alone
    }
    // The text takes new characters afterwards as before.
    counted->AddText("い", nullptr);
    EXPECT_EQ(counted->GetChildCount(), 1u);
}

TEST_F(TextSpriteTest, RenderToBgDrawsTheGlyphsAtTheirCells) {
    text->SetSize(60, 30);
    text->AddText("あ", nullptr);
    IQBg* raw = nullptr;
    ASSERT_EQ(text->RenderToBg(&raw), QLIB_S_OK);
    ref_ptr<IQBg> bg = AdoptRef(raw);
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(bg->GetRows()[5][5] >> 24, 0xFFu);
    EXPECT_EQ(bg->GetRows()[5][40] >> 24, 0u);
}

TEST_F(TextSpriteTest, FormattedAdds) {
    text->AddTextF("%d<", 12);
    text->AddTaggedTextF("%s", "<#ff0000>x");
    EXPECT_EQ(Kinds().size(), 4u);
    EXPECT_EQ(text->GetCurrentAttrib().flags & 0x3, 0x3u);
}

}  // namespace
