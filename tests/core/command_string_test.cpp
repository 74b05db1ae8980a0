#include <gtest/gtest.h>

#include "core/command_string.h"

namespace {
using Attrs = std::map<std::string, std::string>;
}

TEST(ParseCommandString, OneTag) {
    auto tags = ParseCommandString("<jpeg quality=50 baseline=enable method=fast>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "jpeg");
    EXPECT_EQ(tags[0].attributes, (Attrs{{"quality", "50"}, {"baseline", "enable"}, {"method", "fast"}}));
    EXPECT_EQ(tags[0].Get("quality"), "50");
    EXPECT_EQ(tags[0].Get("missing", "dflt"), "dflt");
}

TEST(ParseCommandString, ValidTexts) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, Attrs>> tags;
    } cases[] = {
        {"<a b c=d>", {{"a", {{"b", "true"}, {"c", "d"}}}}},
        {"<a b = c>", {{"a", {{"b", "c"}}}}},
        {"<a k=1 k=2>", {{"a", {{"k", "2"}}}}},
        {"<a k=\"x y > \\\" \\z\">", {{"a", {{"k", "x y > \" z"}}}}},
        {"<a k='it\\'s' j=\"'\">", {{"a", {{"k", "it's"}, {"j", "'"}}}}},
        {"<a k=b\\ c\\>>", {{"a", {{"k", "b c>"}}}}},
        {"<a=b>", {{"a=b", {}}}},
        {"<x>\r\n\t <y z>  ", {{"x", {}}, {"y", {{"z", "true"}}}}},
        {"<a =v>", {{"a", {{"", "v"}}}}},
        {"<a k=>", {{"a", {{"k", ""}}}}},
        {"<a\tb>", {{"a\tb", {}}}},  // a tab belongs to the name
        {"< a>", {{"a", {}}}},
        // Two-byte characters whose trail byte is '\\' (表, 0x95 0x5C) or '>' (0x83 0x3E is
        // not assigned, but any trail byte stays part of its character).
        {"<表 表=表>", {{"表", {{"表", "表"}}}}},
        {"<f k=\"\x83\x3E\">", {{"f", {{"k", "\x83\x3E"}}}}},
        {"<f k=\x83\x3E>", {{"f", {{"k", "\x83\x3E"}}}}},
        {"<f k=\"表\">", {{"f", {{"k", "表"}}}}},
        {"<f k=a\\表>", {{"f", {{"k", "a表"}}}}},  // an escaped two-byte character
    };
    for (const Case& c : cases) {
        auto tags = ParseCommandString(c.text);
        ASSERT_EQ(tags.size(), c.tags.size()) << c.text;
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].name, c.tags[i].first) << c.text;
            EXPECT_EQ(tags[i].attributes, c.tags[i].second) << c.text;
        }
    }
}

TEST(ParseCommandString, AnySyntaxErrorGivesNothing) {
    const char* bad[] = {
        "",
        "   \r\n",
        "<a><",
        "<a> text <b>",
        "text",
        "<>",
        "< >",
        "<a k=\"open>",
        "<a k='open>",
        "<a k=\"x\\",
        "<a k=x\\",
        "<a k=x",
        "<a",
        "<a k",
        "<a k ",
        "<a k=",
        "<a b=c d",
        "<a b=c><d",
        "<表\x95",         // a lead byte cut by the end
        "<a k=\"\x95\">",  // a lead byte takes the closing quote as its second byte
    };
    for (const char* text : bad) EXPECT_TRUE(ParseCommandString(text).empty()) << text;
    EXPECT_TRUE(ParseCommandString(static_cast<const char*>(nullptr)).empty());
}

TEST(ParseCommandString, TrailBytesNeverEndATagOrEscape) {
    // 0x95 0x5C is one character: its '\\' must not escape the closing quote.
    auto tags = ParseCommandString("<f k=\"\x95\x5C\">");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].Get("k"), "\x95\x5C");
    // A name that ends in a two-byte character with a '>' trail byte continues past it.
    tags = ParseCommandString("<n\x83\x3E x>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "n\x83\x3E");
    EXPECT_EQ(tags[0].Get("x"), "true");
}

TEST(CommandLineOptions, SwitchesFromArguments) {
    const char* argv[] = {"/path/player", "/no3d", "-Mode=full", "x=1", "/", "-", "a=b=c", "-Mode=window", "-"};
    CommandLineOptions options(int(std::size(argv)), argv);
    EXPECT_EQ(options.GetOptions(), (Attrs{{"Mode", "window"}, {"a", "b=c"}, {"no3d", ""}, {"x", "1"}}));
    EXPECT_TRUE(options.HasOption("NO3D"));
    EXPECT_TRUE(options.HasOption("no3d"));
    EXPECT_EQ(options.GetOption("no3d"), "");
    EXPECT_EQ(options.GetOption("mode"), "window");
    EXPECT_EQ(options.GetOption("X"), "1");
    EXPECT_FALSE(options.HasOption("player"));
    EXPECT_FALSE(options.HasOption("/path/player"));
    EXPECT_EQ(options.GetOption("absent"), "");
    EXPECT_FALSE(options.HasOption(""));
}

TEST(CommandLineOptions, CaseFoldingSparesTwoByteCharacters) {
    // 0x82 0x61 and 0x82 0x41 are different characters although 'a' and 'A' fold.
    const char* argv[] = {"p", "-\x82\x61"};
    CommandLineOptions options(2, argv);
    EXPECT_TRUE(options.HasOption("\x82\x61"));
    EXPECT_FALSE(options.HasOption("\x82\x41"));
}

TEST(CommandLineOptions, KeptProcessArguments) {
    // UTF-8 arguments of main become CP932 engine text.
    const char* argv[] = {"player", "-window", reinterpret_cast<const char*>(u8"/表示=はい")};
    QLibSetCommandLineArguments(3, argv);
    CommandLineOptions options;
    EXPECT_TRUE(options.HasOption("WINDOW"));
    EXPECT_EQ(options.GetOption("表示"), "はい");
}

TEST(CommandLineOptions, WithoutKeptArgumentsTheProcessArgumentsAreRead) {
    QLibSetCommandLineArguments(0, nullptr);
    // This test program runs with its own arguments (gtest's, or none): at least
    // nothing of the program path itself becomes a switch.
    CommandLineOptions options;
    for (const auto& [name, value] : options.GetOptions())
        EXPECT_EQ(name.find("core_tests"), std::string::npos) << name;
}
