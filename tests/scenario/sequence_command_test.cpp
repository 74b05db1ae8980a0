/*
 * Tables of inputs and expected outcomes drive the parsers of two command forms, the "$" row with
 * its parameters and the "<...>" tag list, and then a few text helpers. Each input goes in
 * together with a reporter that collects messages, so result code, parsed record and message are
 * checked side by side. The two parsers treat their output differently: a "$" row replaces what
 * the record held, while tags are appended to the list. Text is double-byte, so many cases use
 * characters whose second byte looks like a backslash or a letter.
 */
#include "scenario/sequence_command.h"

#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Collected {
    std::vector<std::string> messages;
    // The returned function holds a pointer to this object, so the object must stay alive and in
    // place for as long as the parser may report.
    ScenarioReportFn Fn() {
        return [this](const char* m) { messages.emplace_back(m); };
    }
};

using Params = std::vector<std::string>;

// Holds plain pointers. The rows built from the long strings point into locals of the test, which
// must outlive the table.
struct SeqCase {
    const char* text;
    HRESULT result;
    const char* name;
    Params params;
};

TEST(ParseSequenceCommand, Rows) {
    // "$" plus limit minus one letters makes a word of exactly kSequenceItemLimit bytes, which is
    // accepted, as is a parameter of that length. One byte more in a parameter, quoted or not, is
    // a syntax error.
    const std::string longWord = "$" + std::string(kSequenceItemLimit - 1, 'w');
    const std::string longParam(kSequenceItemLimit, 'p');
    const std::string longRow = "$x " + longParam;
    const std::string tooLongRow = "$x " + longParam + "p";
    const std::string tooLongQuoted = "$x \"" + longParam + "p\"";
    const std::string tooLongWord = longWord + "ww";
    // Only a space ends the command word, so "$go\tlabel" is one name. Spaces in front of a
    // parameter are dropped but those before a comma stay: "a ,b" gives "a " and "b". A closing
    // quote ends a parameter by itself, so the comma after it adds an empty one, while a comma at
    // the very end adds none.
    const SeqCase cases[] = {
        {"$exit", QLIB_S_OK, "$exit", {}},
        {"$exit ", QLIB_S_OK, "$exit", {}},
        {"$go\tlabel", QLIB_S_OK, "$go\tlabel", {}},
        {"$gosub a,b", QLIB_S_OK, "$gosub", {"a", "b"}},
        {"$gosub a, b", QLIB_S_OK, "$gosub", {"a", "b"}},
        {"$gosub a ,b", QLIB_S_OK, "$gosub", {"a ", "b"}},
        {"$cmd a b ,c", QLIB_S_OK, "$cmd", {"a b ", "c"}},
        {"$cmd    a", QLIB_S_OK, "$cmd", {"a"}},
        {"$cmd a\tb", QLIB_S_OK, "$cmd", {"a\tb"}},
        {"$menu_item 1,\"A, B\",label", QLIB_S_OK, "$menu_item", {"1", "A, B", "", "label"}},
        {"$cmd \"a\" \"b\"", QLIB_S_OK, "$cmd", {"a", "b"}},
        {"$cmd \"\"", QLIB_S_OK, "$cmd", {""}},
        {"$cmd a,,b", QLIB_S_OK, "$cmd", {"a", "", "b"}},
        {"$cmd ,a", QLIB_S_OK, "$cmd", {"", "a"}},
        {"$cmd a,", QLIB_S_OK, "$cmd", {"a"}},
        {"$cmd a, ", QLIB_S_OK, "$cmd", {"a"}},
        {"$cmd \"a\\\"b\"", QLIB_S_OK, "$cmd", {"a\"b"}},
        {"$cmd \"a\\\\b\"", QLIB_S_OK, "$cmd", {"a\\b"}},
        // Outside quotes the backslash pair is kept and does not end the parameter.
        {"$cmd a\\,b,c", QLIB_S_OK, "$cmd", {"a\\,b", "c"}},
        {"$cmd save\\001.sav", QLIB_S_OK, "$cmd", {"save\\001.sav"}},
        {"$cmd a\\", QLIB_S_OK, "$cmd", {"a\\"}},
        // Double-byte characters whose trail byte is 0x5C never escape.
        {"$cmd 表,ソ", QLIB_S_OK, "$cmd", {"表", "ソ"}},
        {"$cmd \"表\"", QLIB_S_OK, "$cmd", {"表"}},
        {"$表示 あ", QLIB_S_OK, "$表示", {"あ"}},
        {"$", QLIB_S_OK, "$", {}},
        // Syntax errors keep the name and the finished parameters.
        {"$t a\"b", QLIB_E_PARSE, "$t", {}},
        {"$t x,a\"b", QLIB_E_PARSE, "$t", {"x"}},
        {"$t \"abc", QLIB_E_PARSE, "$t", {}},
        {"$t \"abc\\", QLIB_E_PARSE, "$t", {}},
        {"$t \"表", QLIB_E_PARSE, "$t", {}},
        {longRow.c_str(), QLIB_S_OK, "$x", {longParam}},
        {longWord.c_str(), QLIB_S_OK, longWord.c_str(), {}},
        {tooLongRow.c_str(), QLIB_E_PARSE, "$x", {}},
        {tooLongQuoted.c_str(), QLIB_E_PARSE, "$x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Collected log;
        SequenceCommand cmd;
        // The leftover must be gone after each row, also after one with a syntax error.
        cmd.params = {"old"};
        EXPECT_EQ(ParseSequenceCommandText(c.text, cmd, log.Fn()), c.result);
        EXPECT_EQ(cmd.name, c.name);
        EXPECT_EQ(cmd.params, c.params);
        if (c.result == QLIB_S_OK) {
            EXPECT_TRUE(log.messages.empty());
        } else {
            ASSERT_EQ(log.messages.size(), 1u);
            // The message quotes the whole row and not just the part that could not be read.
            EXPECT_EQ(log.messages[0], std::string("書式エラー [") + c.text + "]");
        }
    }

    // An over-long command word is refused without a name.
    Collected log;
    SequenceCommand cmd;
    EXPECT_EQ(ParseSequenceCommandText(tooLongWord.c_str(), cmd, log.Fn()), QLIB_E_PARSE);
    EXPECT_EQ(cmd.name, "");
    EXPECT_EQ(log.messages.size(), 1u);
}

TEST(ParseSequenceCommand, NoDollarLeavesRecordAlone) {
    Collected log;
    // Filled beforehand to show that a text without "$" at its first byte touches neither name nor
    // parameters. A leading space is enough to make " $go a" such a text. QLIB_E_FAIL tells this
    // apart from QLIB_E_PARSE, which means a broken command.
    SequenceCommand cmd{"$keep", {"p"}};
    for (const char* text : {"go a", "", " $go a", "#comment"}) {
        EXPECT_EQ(ParseSequenceCommandText(text, cmd, log.Fn()), QLIB_E_FAIL);
    }
    EXPECT_EQ(ParseSequenceCommandText(nullptr, cmd, log.Fn()), QLIB_E_FAIL);
    EXPECT_EQ(cmd.name, "$keep");
    EXPECT_EQ(cmd.params, Params{"p"});
    EXPECT_TRUE(log.messages.empty());
    // A null reporter is allowed.
    EXPECT_EQ(ParseSequenceCommandText("$t \"a", cmd, nullptr), QLIB_E_PARSE);
}

struct Effect {
    const char* name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The error number is the one shown in the message. The records are those expected in the list
// even when parsing fails.
struct EffectCase {
    const char* text;
    int error;  // -1: success
    std::vector<Effect> records;
};

TEST(ParseEffectCommand, Tags) {
    // The number depends on where the text breaks off. Inside a tag name it is 2, in an attribute
    // name 12, in a plain value 10, in double quotes 6 and in single quotes 8. A backslash as the
    // last byte of a value raises these last three by one. Text outside a tag gives 0, an empty
    // tag 1. An attribute without "=" becomes "true", and of a repeated one the last value stays.
    const EffectCase cases[] = {
        {"", -1, {}},
        {" \t\r\n", -1, {}},
        {"<se file=a vol=80>", -1, {{"se", {{"file", "a"}, {"vol", "80"}}}}},
        {"<se file=a><wait>", -1, {{"se", {{"file", "a"}}}, {"wait", {}}}},
        {"\r\n<se file=a>\n\t<wait>\n", -1, {{"se", {{"file", "a"}}}, {"wait", {}}}},
        {"<wait time = 500 >", -1, {{"wait", {{"time", "500"}}}}},
        {"<shake loop>", -1, {{"shake", {{"loop", "true"}}}}},
        {"<shake loop x=1>", -1, {{"shake", {{"loop", "true"}, {"x", "1"}}}}},
        {"<a x='1 2' y='3>4'>", -1, {{"a", {{"x", "1 2"}, {"y", "3>4"}}}}},
        {"<a x=\"1 2\" y=\"3>4\">", -1, {{"a", {{"x", "1 2"}, {"y", "3>4"}}}}},
        {"<a x=\"q\\\"q\" y='p\\'p'>", -1, {{"a", {{"x", "q\"q"}, {"y", "p'p"}}}}},
        {"<a x=b\\ c>", -1, {{"a", {{"x", "b c"}}}}},
        {"<a x=1 x=2>", -1, {{"a", {{"x", "2"}}}}},
        {"<cmd =1>", -1, {{"cmd", {{"", "1"}}}}},
        {"< cmd>", -1, {{"cmd", {}}}},
        {"<na\tme>", -1, {{"na\tme", {}}}},
        {"<t v=表示>", -1, {{"t", {{"v", "表示"}}}}},
        {"<t v=\"ソ\">", -1, {{"t", {{"v", "ソ"}}}}},
        {"<表 ソ=十>", -1, {{"表", {{"ソ", "十"}}}}},
        {"<>", 1, {}},
        {"< >", 1, {}},
        {"se file=a>", 0, {}},
        {"<se>x", 0, {{"se", {}}}},
        {"<", 2, {}},
        {"<se", 2, {}},
        {"<se ", 4, {}},
        {"<se file", 12, {}},
        {"<se file ", 12, {}},
        {"<se file=abc", 10, {}},
        {"<se t=", 10, {}},
        {"<se t=ab\\", 11, {}},
        {"<se t=\"ab", 6, {}},
        {"<se t=\"ab\\", 7, {}},
        {"<se t='ab", 8, {}},
        {"<se t='ab\\", 9, {}},
        {"<ok><se t='ab", 8, {{"ok", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Collected log;
        std::vector<NamedStringMap> out;
        HRESULT r = ParseEffectCommandText(c.text, out, log.Fn());
        if (c.error < 0) {
            EXPECT_EQ(r, QLIB_S_OK);
            EXPECT_TRUE(log.messages.empty());
        } else {
            EXPECT_EQ(r, QLIB_E_PARSE);
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0], "コマンド書式エラー(" + std::to_string(c.error) + ")");
        }
        // Tags completed before the error are kept: "<ok><se t='ab" leaves the record for ok and
        // nothing for the broken one.
        ASSERT_EQ(out.size(), c.records.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].name, c.records[i].name);
            // Compared as maps, so the order in which the attributes were written plays no part.
            std::map<std::string, std::string> expected(c.records[i].attributes.begin(), c.records[i].attributes.end());
            EXPECT_EQ(out[i].attributes, expected);
        }
    }
}

TEST(ParseEffectCommand, AppendsToExistingRecords) {
    std::vector<NamedStringMap> out(1);
    out[0].name = "old";
    EXPECT_EQ(ParseEffectCommandText("<new>", out, nullptr), QLIB_S_OK);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].name, "new");
    // A null text counts as an empty one and succeeds, unlike in the "$" parser, where it gives
    // QLIB_E_FAIL.
    EXPECT_EQ(ParseEffectCommandText(nullptr, out, nullptr), QLIB_S_OK);
}

TEST(TextHelpers, EnsureTrailingSlash) {
    // An empty folder stays empty. With a slash added it would turn into the root folder.
    EXPECT_EQ(EnsureTrailingSlash(""), "");
    EXPECT_EQ(EnsureTrailingSlash(nullptr), "");
    EXPECT_EQ(EnsureTrailingSlash("data"), "data/");
    EXPECT_EQ(EnsureTrailingSlash("data/"), "data/");
    // A backslash already counts as a separator. Telling it from the second byte of a character
    // takes a scan from the start, as the last case needs.
    EXPECT_EQ(EnsureTrailingSlash("data\\"), "data\\");
    // A folder ending in a double-byte character with trail byte 0x5C.
    EXPECT_EQ(EnsureTrailingSlash("図表"), "図表/");
}

TEST(TextHelpers, SplitComma) {
    EXPECT_EQ(sctext::SplitComma(""), Params{""});
    // A comma at the end does give an empty last part here, unlike in the "$" parser, and spaces
    // are kept as they are.
    EXPECT_EQ(sctext::SplitComma("a,"), (Params{"a", ""}));
    EXPECT_EQ(sctext::SplitComma(",a,,b "), (Params{"", "a", "", "b "}));
    EXPECT_EQ(sctext::SplitComma("表,ソ"), (Params{"表", "ソ"}));
    // A lead byte whose trail byte would be a comma in single-byte reading: 0x81 0x2C is
    // not a valid pair, but the rule keeps the two bytes together.
    EXPECT_EQ(sctext::SplitComma("\x81,x"), Params{"\x81,x"});
}

TEST(TextHelpers, ToUpperAscii) {
    EXPECT_EQ(ToUpperAscii("abc_XyZ09"), "ABC_XYZ09");
    // "Ｂ" (0x82 0x61) keeps its trail byte, which reads as an ASCII a.
    EXPECT_EQ(ToUpperAscii("Ｂb"), "ＢB");
    // A lead byte at the very end has no second byte. It must be copied unchanged, without reading
    // past the string.
    EXPECT_EQ(ToUpperAscii(std::string("x\x82")), std::string("X\x82"));
}

}  // namespace
