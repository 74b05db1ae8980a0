// The effect-line parameter grammars: name=value pairs, comma lists, number triples,
// macro arguments and numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/effect_params.h"

namespace {

// Runs the text parsers of effect lines over tables of inputs, each row giving the text, the
// expected result code and what must have been stored. The pair and list parsers share a pattern:
// they return a code, report an error through a callback and keep what was read before the error.
// The number, triple and macro readers have no error path and fall back to zeros or empty strings.
struct ParamsCase {
    const char* text;
    HRESULT result;
    EffectParamTable table;
};

TEST(EffectParams, NameValuePairs) {
    // Only the first "=" of a pair divides it, so "b=x=y" gives the value "x=y". A later duplicate
    // replaces the earlier value, blanks are kept, and "a=1&b" fails but leaves a = 1 in the
    // table.
    const std::vector<ParamsCase> cases = {
        {"a=1&b=x=y", QLIB_S_OK, {{"a", "1"}, {"b", "x=y"}}},
        {"a=1&", QLIB_S_OK, {{"a", "1"}}},
        {"a=1&a=2", QLIB_S_OK, {{"a", "2"}}},
        {"=5", QLIB_S_OK, {{"", "5"}}},
        {"", QLIB_S_OK, {}},
        {" a = 1 ", QLIB_S_OK, {{" a ", " 1 "}}},
        {"a=", QLIB_S_OK, {{"a", ""}}},
        {"a", QLIB_E_FAIL, {}},
        {"a=1&b", QLIB_E_FAIL, {{"a", "1"}}},
        // A double-byte name ("＝") is kept whole.
        {"\x81\x81=1", QLIB_S_OK, {{"\x81\x81", "1"}}},
    };
    for (const ParamsCase& c : cases) {
        // A fresh list for each case, so a failure must report exactly once and a success not at
        // all.
        std::vector<std::string> reports;
        EffectParamTable table;
        EXPECT_EQ(ParseEffectParams([&](const char* m) { reports.push_back(m); }, c.text, &table), c.result) << c.text;
        EXPECT_EQ(table, c.table) << c.text;
        if (c.result == QLIB_S_OK) {
            EXPECT_TRUE(reports.empty()) << c.text;
        } else {
            EXPECT_EQ(reports, std::vector<std::string>{"パラメータ解析エラー"}) << c.text;
        }
    }
}

TEST(EffectParams, LeadByteAtTheEnd) {
    // A lead byte right before the end of the text is one character and ends the text.
    std::vector<std::string> items;
    // 0x83 announces a second byte, but the terminator follows. A parser that stepped two bytes
    // here would run past the end of the text. The null callback is accepted as well.
    EXPECT_EQ(ParseEffectValueList(nullptr, "a,\x83", &items), QLIB_S_OK);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "\x83"}));
    EffectParamTable table;
    EXPECT_EQ(ParseEffectParams(nullptr, "a=\x83", &table), QLIB_S_OK);
    EXPECT_EQ(table["a"], "\x83");
}

struct ListCase {
    const char* text;
    HRESULT result;
    std::vector<std::string> items;
};

TEST(EffectParams, ValueLists) {
    // Blanks are skipped before an item but kept after it. Quotes protect commas only when they
    // open an item: "a\"b" keeps its quote as text. A closing quote ends the item even without a
    // comma, so "\"a\"b" gives two. Empty text still gives one empty item.
    const std::vector<ListCase> cases = {
        {"1,2,3", QLIB_S_OK, {"1", "2", "3"}},
        {"", QLIB_S_OK, {""}},
        {"   ", QLIB_S_OK, {""}},
        {"\"a,b\",c", QLIB_S_OK, {"a,b", "c"}},
        {"\"a,b", QLIB_E_FAIL, {}},
        {"x,\"open", QLIB_E_FAIL, {"x"}},
        {"1 ,2", QLIB_S_OK, {"1 ", "2"}},
        {"\"a\"b", QLIB_S_OK, {"a", "b"}},
        {"a,,b", QLIB_S_OK, {"a", "", "b"}},
        {"a,", QLIB_S_OK, {"a", ""}},
        {" \t\r\n1, 2", QLIB_S_OK, {"1", "2"}},
        {"a\"b,c", QLIB_S_OK, {"a\"b", "c"}},
    };
    for (const ListCase& c : cases) {
        std::vector<std::string> reports;
        // The old entry must vanish even when parsing fails at once, so callers never see items of
        // an earlier call.
        std::vector<std::string> items{"stale"};
        EXPECT_EQ(ParseEffectValueList([&](const char* m) { reports.push_back(m); }, c.text, &items), c.result)
            << c.text;
        EXPECT_EQ(items, c.items) << c.text;
        if (c.result == QLIB_S_OK)
            EXPECT_TRUE(reports.empty()) << c.text;
        else
            EXPECT_EQ(reports, std::vector<std::string>{"書式エラー"}) << c.text;
    }
}

TEST(EffectParams, NumbersAndTriples) {
    EXPECT_EQ(EffectNumber("42"), 42);
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit.
    EXPECT_EQ(EffectNumber("  -7x"), -7);
    EXPECT_EQ(EffectNumber("+3"), 3);
    EXPECT_EQ(EffectNumber("abc"), 0);
    EXPECT_EQ(EffectNumber(""), 0);
    EXPECT_EQ(EffectNumber(nullptr), 0);
    // Values out of range are held at the limits of 32 bits and do not wrap round.
    EXPECT_EQ(EffectNumber("99999999999"), INT32_MAX);
    EXPECT_EQ(EffectNumber("-99999999999"), INT32_MIN);
    EXPECT_TRUE(IsEffectNumber("-1"));
    // Only the first character is judged, so a lone sign and "0x" pass. A leading blank does not,
    // though EffectNumber would skip it.
    EXPECT_TRUE(IsEffectNumber("+"));
    EXPECT_TRUE(IsEffectNumber("0x"));
    EXPECT_FALSE(IsEffectNumber(" 1"));
    EXPECT_FALSE(IsEffectNumber(""));

    struct TripleCase {
        const char* text;
        int32_t values[3];
    };
    // Reading stops at the first field that is not followed directly by a comma: "1 ,2" gives 1,
    // 0, 0 and "-5,x,3" never reaches the 3. A fourth number is ignored.
    const TripleCase triples[] = {
        {"2000,500,3", {2000, 500, 3}}, {"10", {10, 0, 0}},    {"10,20", {10, 20, 0}}, {"", {0, 0, 0}},
        {"a,1,2", {0, 0, 0}},           {"1, 2,3", {1, 2, 3}}, {"1 ,2", {1, 0, 0}},    {"1,2,3,4", {1, 2, 3}},
        {"-5,x,3", {-5, 0, 0}},
    };
    for (const TripleCase& c : triples) {
        // The nines show that fields missing from the text are set to 0 and not left as they were.
        int32_t out[3] = {9, 9, 9};
        ReadEffectTriple(c.text, out);
        EXPECT_EQ(out[0], c.values[0]) << c.text;
        EXPECT_EQ(out[1], c.values[1]) << c.text;
        EXPECT_EQ(out[2], c.values[2]) << c.text;
    }
}

TEST(EffectParams, MacroArguments) {
    using Args = std::array<std::string, 9>;
    EXPECT_EQ(SplitMacroArgs("x,y"), (Args{"x", "y", "", "", "", "", "", "", ""}));
    // An empty argument ends the splitting, so a leading comma leaves all nine empty and "a,,b"
    // keeps only "a".
    EXPECT_EQ(SplitMacroArgs(",a,b"), Args{});
    // The ninth argument takes the remaining text with its commas, so "9,10" stays together.
    EXPECT_EQ(SplitMacroArgs("1,2,3,4,5,6,7,8,9,10"), (Args{"1", "2", "3", "4", "5", "6", "7", "8", "9,10"}));
    EXPECT_EQ(SplitMacroArgs("a,,b"), (Args{"a", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(SplitMacroArgs(" a , b"), (Args{" a ", " b", "", "", "", "", "", "", ""}));
    // The ninth also follows its own rule for blanks: leading ones are skipped and the next one
    // ends it, whereas the earlier arguments keep theirs.
    EXPECT_EQ(SplitMacroArgs("1,2,3,4,5,6,7,8,  nine ten"), (Args{"1", "2", "3", "4", "5", "6", "7", "8", "nine"}));
    EXPECT_EQ(SplitMacroArgs(""), Args{});
    // Long arguments are kept whole: nothing is cut at a fixed size.
    const std::string longArg(5000, 'z');
    const Args args = SplitMacroArgs((longArg + "," + longArg).c_str());
    EXPECT_EQ(args[0], longArg);
    EXPECT_EQ(args[1], longArg);
}

}  // namespace
