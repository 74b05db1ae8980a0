/*
 * Checks the conversions between CP932 and UTF-8 both ways: the lenient ones put a question mark
 * for what they cannot convert, the exact one refuses the whole text.
 */
#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace {
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
}  // namespace

TEST(TextEncoding, JapaneseRoundTrip) {
    // Narrow literals are compiled as CP932, u8 literals stay UTF-8.
    const std::string cp932 = "エラー 表示 abc";
    // Shows the literal really is CP932: エ is 83 47 there, but E3 82 A8 in UTF-8.
    EXPECT_EQ(cp932.substr(0, 2), "\x83\x47");
    EXPECT_EQ(platform::Cp932ToUtf8(cp932), U8(u8"エラー 表示 abc"));
    EXPECT_EQ(platform::Utf8ToCp932(U8(u8"エラー 表示 abc")), cp932);
}

TEST(TextEncoding, EmptyAndAscii) {
    EXPECT_EQ(platform::Cp932ToUtf8(""), "");
    EXPECT_EQ(platform::Cp932ToUtf8("plain text\r\n"), "plain text\r\n");
}

TEST(TextEncoding, BadBytesBecomeQuestionMarks) {
    EXPECT_EQ(platform::Cp932ToUtf8("a\x82"), "a?");  // lone lead byte at the end
    // 01 cannot follow the lead byte 82; how many marks replace the pair is left open.
    std::string out = platform::Cp932ToUtf8(std::string("x\x82\x01y", 4));
    EXPECT_EQ(out.front(), 'x');
    EXPECT_EQ(out.back(), 'y');
    EXPECT_NE(out.find('?'), std::string::npos);
    // Four UTF-8 bytes, one character, so one mark.
    EXPECT_EQ(platform::Utf8ToCp932("\xF0\x9F\x98\x80!"), "?!");  // no CP932 form
}

TEST(TextEncoding, LongText) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "表";
    std::string utf8 = platform::Cp932ToUtf8(text);
    // 表 grows from two bytes to three: 10000 become 15000.
    EXPECT_EQ(utf8.size(), 5000u * 3);
    EXPECT_EQ(platform::Utf8ToCp932(utf8), text);
}

TEST(TextEncoding, ExactConversionIsAllOrNothing) {
    std::string out = "unchanged";
    EXPECT_TRUE(platform::Cp932ToUtf8Exact("表示.sav", &out));
    EXPECT_EQ(out, U8(u8"表示.sav"));
    // Set again so that a refused conversion that wrote anything would show.
    out = "unchanged";
    EXPECT_FALSE(platform::Cp932ToUtf8Exact("a\x82", &out));  // lone lead byte
    EXPECT_EQ(out, "unchanged");
}
