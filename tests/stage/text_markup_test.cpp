// The scenario text markup: the groups a text target receives for the worked
// examples, name substitution from the local tree, bad markup, and the emotion-mark
// codes. Literals are CP932 (the build's execution character set); the glyph codes
// 0x9880-0x9887 are written as hex.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "director_fixture.h"
#include "sprite/font.h"
#include "sprite/text_sprite.h"
#include "stage/text_markup.h"
#include "storage/cdb_node.h"
#include "tests/sprite/text_sprite_fixture.h"

namespace {

using Group = std::pair<std::string, std::string>;  // text, ruby ("" without one)
using Groups = std::vector<Group>;

class RecordingTarget : public TextMarkupTarget {
public:
    void AddText(const char* text, const char* ruby) override {
        groups.emplace_back(text ? text : "<null>", ruby ? ruby : "");
    }
    uint32_t GetUserValue() const override { return userValue; }
    Groups groups;
    uint32_t userValue = 0;
};

ref_ptr<IQCDBNode> NewTree() { return ref_ptr<IQCDBNode>(MakeRef<QLibCDBNode>()); }

// A local tree with name substitution switched on.
ref_ptr<IQCDBNode> NamesTree(const char* defaultFirst, const char* defaultLast, const char* first, const char* last,
                             int32_t enable = 1) {
    ref_ptr<IQCDBNode> local = NewTree();
    local->CreateLong("namemod/enable")->Set(enable);
    local->CreateString("namemod/default/first")->Set(defaultFirst);
    local->CreateString("namemod/default/last")->Set(defaultLast);
    local->CreateString("namemod/current/first")->Set(first);
    local->CreateString("namemod/current/last")->Set(last);
    return local;
}

struct Case {
    const char* text;
    uint32_t userValue;
    Groups groups;
};

TEST(TextMarkup, WorkedExamples) {
    const char kSurprise[] = "\x98\x80";
    const Case cases[] = {
        {"漢字＜かんじ＞です", 0, {{"漢字", "かんじ"}, {"で", ""}, {"す", ""}}},
        // "々" is no kanji: the run restarts after it.
        {"佐々木＜ささき＞", 0, {{"佐々", ""}, {"木", "ささき"}}},
        {"＜佐々木＝ささき＞", 0, {{"佐々木", "ささき"}}},
        {"ひらがな＜るび＞", 0, {{"ひらが", ""}, {"な", "るび"}}},
        // A ruby tag with an empty run loses its ruby.
        {"＜るび＞あ", 0, {{"あ", ""}}},
        {"漢＜かん＞＜るび＞", 0, {{"漢", "かん"}}},
        {"≪強調≫", 0, {{"強", "●"}, {"調", "●"}}},
        {"≪強調≫", 3, {{"強", ""}, {"調", ""}}},
        {"＜漢＝かん＞", 3, {{"漢", ""}}},
        {"漢字＜かんじ＞", 7, {{"漢字", ""}}},
        {"＜彼＠名君＞", 0, {{"彼", ""}}},
        {"彼女（驚）", 0, {{std::string("彼女") + kSurprise, ""}}},
        {"彼女（驚）＜かのじょ＞", 0, {{std::string("彼女") + kSurprise, "かのじょ"}}},
        {"（汗", 0, {{"（", ""}, {"汗", ""}}},
        {"あ\\nい", 0, {{"あ\n", ""}, {"い", ""}}},
        {"あ\\Nい", 0, {{"あN", ""}, {"い", ""}}},
        {"\\＜あ＞", 0, {{"＜あ", ""}, {"＞", ""}}},
        // Tag text is literal; the first "＝" comes before "＠".
        {"＜a\\n≪＠b＝c＞", 0, {{"a\\n≪＠b", "c"}}},
        // Stray closers, "＝" and "＠" outside a tag are text.
        {"あ＞≫＝＠", 0, {{"あ＞≫＝", ""}, {"＠", ""}}},
        // The pending text and the run go separately before a tag.
        {"abc≪x≫d", 0, {{"ab", ""}, {"c", ""}, {"x", "●"}, {"d", ""}}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        RecordingTarget target;
        target.userValue = c.userValue;
        EXPECT_EQ(ExpandTextMarkup(&target, c.text, nullptr), QLIB_S_OK) << c.text;
        EXPECT_EQ(target.groups, c.groups) << c.text;
    }
}

TEST(TextMarkup, MalformedMarkupFailsAndKeepsWhatWasHandedOver) {
    const Case cases[] = {
        // Unclosed "＜": the pending text went over, the run and the rest are dropped.
        {"abc＜def", 0, {{"ab", ""}}},
        // Unclosed "≪": pending text and run went over.
        {"abc≪def", 0, {{"ab", ""}, {"c", ""}}},
        // A final backslash drops the pending text and the run.
        {"≪x≫abc\\", 0, {{"x", "●"}}},
        {"\\", 0, {}},
        // A lead byte at the very end is one (broken) character, not a way past the NUL.
        {"あ\x82", 0, {{"あ", ""}, {"\x82", ""}}},
        // A trail byte equal to the bracket's lead byte does not start a closer.
        {"＜\x81\x81\x84", 0, {}},
    };
    const HRESULT expected[] = {QLIB_E_FAIL, QLIB_E_FAIL, QLIB_E_FAIL, QLIB_E_FAIL, QLIB_S_OK, QLIB_E_FAIL};
    for (size_t i = 0; i < std::size(cases); ++i) {
        RecordingTarget target;
        EXPECT_EQ(ExpandTextMarkup(&target, cases[i].text, nullptr), expected[i]) << cases[i].text;
        EXPECT_EQ(target.groups, cases[i].groups) << cases[i].text;
    }
}

TEST(TextMarkup, OverlongTagFails) {
    RecordingTarget target;
    const std::string longRuby(kMaxMarkupTagBytes + 2, 'a');
    EXPECT_EQ(ExpandTextMarkup(&target, ("x漢＜" + longRuby + "＞").c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_EQ(target.groups, (Groups{{"x", ""}}));
    target.groups.clear();
    const std::string fits(kMaxMarkupTagBytes, 'a');
    EXPECT_EQ(ExpandTextMarkup(&target, ("漢＜" + fits + "＞").c_str(), nullptr), QLIB_S_OK);
    EXPECT_EQ(target.groups, (Groups{{"漢", fits}}));
    target.groups.clear();
    EXPECT_EQ(ExpandTextMarkup(&target, ("≪" + longRuby + "≫").c_str(), nullptr), QLIB_E_FAIL);
    EXPECT_TRUE(target.groups.empty());
}

TEST(TextMarkup, ScenarioTextIsNeverAFormat) {
    RecordingTarget target;
    EXPECT_EQ(ExpandTextMarkup(&target, "%s%n%d＜%s＝%n＞", nullptr), QLIB_S_OK);
    EXPECT_EQ(target.groups, (Groups{{"%s%n%", ""}, {"d", ""}, {"%s", "%n"}}));
}

TEST(TextMarkup, NameSubstitution) {
    ref_ptr<IQCDBNode> local = NamesTree("太郎", "山田", "一郎", "鈴木");
    RecordingTarget target;
    EXPECT_EQ(ExpandTextMarkup(&target, "太郎は山田太郎", local.Get()), QLIB_S_OK);
    EXPECT_EQ(target.groups, (Groups{{"一郎は", ""}, {"鈴木一郎", ""}}));

    // The alternative wording: each character a group, "姓"/"名" the chosen names.
    target.groups.clear();
    ExpandTextMarkup(&target, "＜彼＠名君＞", local.Get());
    EXPECT_EQ(target.groups, (Groups{{"一郎", ""}, {"君", ""}}));
    target.groups.clear();
    ExpandTextMarkup(&target, "＜あ＠姓名＞", local.Get());
    EXPECT_EQ(target.groups, (Groups{{"鈴木", ""}, {"一郎", ""}}));

    // The base of a ruby tag is substituted, its ruby is not.
    target.groups.clear();
    ExpandTextMarkup(&target, "＜太郎＝太郎＞", local.Get());
    EXPECT_EQ(target.groups, (Groups{{"一郎", "太郎"}}));

    // A name split across two pieces is not found.
    target.groups.clear();
    ExpandTextMarkup(&target, "太≪x≫郎", local.Get());
    EXPECT_EQ(target.groups, (Groups{{"太", ""}, {"x", "●"}, {"郎", ""}}));
}

TEST(TextMarkup, NoSubstitutionWithoutChangedNames) {
    const ref_ptr<IQCDBNode> trees[] = {
        NamesTree("太郎", "山田", "太郎", "山田"),     // the defaults kept
        NamesTree("太郎", "山田", "一郎", "鈴木", 0),  // switched off
    };
    for (const ref_ptr<IQCDBNode>& local : trees) {
        RecordingTarget target;
        ExpandTextMarkup(&target, "山田太郎＜彼＠名＞", local.Get());
        EXPECT_EQ(target.groups, (Groups{{"山田太郎", ""}, {"彼", ""}}));
    }
    // The tree's name keys are created on the way (enable 0 when unset).
    ref_ptr<IQCDBNode> empty = NewTree();
    RecordingTarget target;
    ExpandTextMarkup(&target, "太郎", empty.Get());
    ASSERT_NE(empty->GetData("namemod/enable"), nullptr);
    EXPECT_EQ(empty->CreateLong("namemod/enable")->Get(), 0);
    EXPECT_EQ(empty->GetData("namemod/default/first"), nullptr);
    ExpandTextMarkup(&target, "太郎", trees[1].Get());
    EXPECT_EQ(target.groups, (Groups{{"太郎", ""}, {"太郎", ""}}));
}

TEST(TextMarkup, ReplaceNamePlaceholders) {
    struct NameCase {
        const char* text;
        const char *first, *last, *defaultFirst, *defaultLast;
        const char* expected;
    };
    const NameCase cases[] = {
        {"太郎は山田太郎", "一郎", "鈴木", "太郎", "山田", "一郎は鈴木一郎"},
        // A chosen given name holding the default family name stays as chosen.
        {"太郎と山田", "山田", "田中", "太郎", "山田", "山田と田中"},
        // Placeholders written in the text are replaced too.
        {"仝仝§§", "A", "B", "太郎", "山田", "AB"},
        // A default name is only found on character boundaries: "亜" (889F) lies
        // across "∴" (8188) and the next character (9F40), and "A" is the trail
        // byte of "ア" (8341).
        {"\x81\x88\x9F\x40亜", "X", "Y", "亜", "山田", "\x81\x88\x9F\x40X"},
        {"アA", "太郎", "Y", "A", "山田", "ア太郎"},
        // A default name that ends in a lead byte does not take half a character.
        {"\x82\xa0", "X", "Y", "\x82", "山田", "\x82\xa0"},
        // Empty default names are skipped, not matched at every position.
        {"あいう", "X", "Y", "", "", "あいう"},
        {"あい山田", "X", "Y", "", "山田", "あいY"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ReplaceNamePlaceholders(c.text, c.first, c.last, c.defaultFirst, c.defaultLast), c.expected)
            << c.text;

    // Through the expansion, with an empty default given name.
    ref_ptr<IQCDBNode> local = NamesTree("", "山田", "一郎", "鈴木");
    RecordingTarget target;
    EXPECT_EQ(ExpandTextMarkup(&target, "山田さん", local.Get()), QLIB_S_OK);
    EXPECT_EQ(target.groups, (Groups{{"鈴木さ", ""}, {"ん", ""}}));
}

TEST(TextMarkup, GaijiMarks) {
    struct GaijiCase {
        const char* text;
        const char* expected;
    };
    const GaijiCase cases[] = {
        {"（驚）（怒）（汗）（泣）", "\x98\x80\x98\x81\x98\x82\x98\x83"},
        {"（照）（笑）（俯）", "\x98\x84\x98\x85\x98\x86"},
        {"a――b",
         "a\x98\x87"
         "b"},
        {"―――", "\x98\x87―"},
        {"――――", "\x98\x87\x98\x87"},
        {"（（驚）", "（\x98\x80"},
        {"（汗", "（汗"},
        {"（汗)", "（汗)"},
        {"（", "（"},
        // "（" inside another character is no bracket: 0x81 0x81 0x69 ...
        {"\x81\x81\x69驚）", "\x81\x81\x69驚）"},
    };
    for (const GaijiCase& c : cases) {
        std::string text = c.text;
        ReplaceGaijiMarks(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    for (uint16_t code = kGaijiFirstCode; code <= kGaijiDashCode; ++code) {
        std::string text = GaijiMarkText(code);
        ReplaceGaijiMarks(text);
        EXPECT_EQ(text, std::string({char(code >> 8), char(code & 0xFF)}));
    }
    EXPECT_EQ(GaijiMarkText(kGaijiFirstCode - 1), nullptr);
    EXPECT_EQ(GaijiMarkText(kGaijiDashCode + 1), nullptr);
}

}  // namespace

// On a real text sprite: the groups become ruby groups, the ruby switch follows the
// sprite's user value, and the player's local tree drives the names.
namespace {

class TextMarkupSpriteTest : public TextSpriteFixture {
protected:
    void SetUp() override {
        TextSpriteFixture::SetUp();
        text->SetSize(400, 200);
    }
    // The codes of the entries of one kind (body or ruby) in order.
    std::vector<uint32_t> Codes(bool ruby) const {
        std::vector<uint32_t> codes;
        for (const TextCharEntry& e : text->GetEntries())
            if (!(e.kind & TextChar::LineBreak) && bool(e.kind & TextChar::Ruby) == ruby) codes.push_back(e.code);
        return codes;
    }
};

TEST_F(TextMarkupSpriteTest, GroupsArriveAsRubyGroupsAndTheUserValueTurnsRubyOff) {
    text->AddText("前", nullptr);
    EXPECT_EQ(ExpandTextMarkup(text.Get(), "漢＜か＞（驚）\\nお", nullptr), QLIB_S_OK);
    // Appended after what the sprite held; the mark is one character.
    EXPECT_EQ(Codes(false), (std::vector<uint32_t>{0x914F, 0x8ABF, 0x9880, 0x82A8}));
    EXPECT_EQ(Codes(true), (std::vector<uint32_t>{0x82A9}));
    const std::deque<TextCharEntry>& e = text->GetEntries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].kind & 0x700, 0x700u);  // 漢 is a whole ruby base
    EXPECT_TRUE(e[4].kind & TextChar::LineBreak);

    text->Clear();
    text->SetUserValue(3);
    ExpandTextMarkup(text.Get(), "≪強≫＜漢＝かん＞", nullptr);
    SetSpriteTextWithAttr(text.Get(), "字", "じ");
    EXPECT_TRUE(Codes(true).empty());
    EXPECT_EQ(Codes(false).size(), 3u);

    text->Clear();
    text->SetUserValue(2);
    SetSpriteTextWithAttr(text.Get(), "字", "じ");
    EXPECT_EQ(Codes(true), (std::vector<uint32_t>{0x82B6}));
}

TEST_F(TextMarkupSpriteTest, PlayerLocalTreeDrivesTheNames) {
    directortest::FakePlayer player;
    IQCDBNode* local = player.GetLocalCDB();
    local->CreateLong("namemod/enable")->Set(1);
    local->CreateString("namemod/default/first")->Set("太郎");
    local->CreateString("namemod/current/first")->Set("一郎");
    ExpandTextMarkup(text.Get(), "太郎", &player);
    EXPECT_EQ(Codes(false), (std::vector<uint32_t>{0x88EA, 0x9859}));
    // The family names were read (created empty) too.
    EXPECT_NE(local->GetData("namemod/current/last"), nullptr);
    text->Clear();
    ExpandTextMarkup(text.Get(), "太郎", nullptr);
    EXPECT_EQ(Codes(false), (std::vector<uint32_t>{0x91BE, 0x9859}));
}

}  // namespace
