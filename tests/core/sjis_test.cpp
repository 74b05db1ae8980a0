/*
 * Checks the Shift-JIS text helpers: telling lead bytes, reading and stepping over characters of
 * one or two bytes, skipping blanks and folding case. The stepping and skipping tests compare
 * positions as well as results, because parsers built on these helpers must stop at the
 * terminating NUL.
 */
#include <gtest/gtest.h>

#include "core/sjis.h"

TEST(Sjis, LeadBytesAreTheTwoRanges) {
    // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(sjis::IsLeadByte(uint8_t(b)), expected) << b;
        // Where char is signed, bytes from 0x80 up are negative, so this form must give the same
        // answer as the unsigned one.
        EXPECT_EQ(sjis::IsLeadByte(char(b)), expected) << b;
    }
}

TEST(Sjis, CharCodesAndSteps) {
    // The literal is split because a hex escape takes in all hex digits that follow: "\xA0a" would
    // be read as one escape.
    const char text[] =
        "\x82\xA0"
        "a"
        "\x95\x5C"
        ">";  // あ, a, 表 (trail byte is '\\'), >
    const char* p = text;
    EXPECT_EQ(sjis::CharCodeAt(p), 0x82A0);
    p = sjis::NextCharPtr(p);
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(sjis::CharCodeAt(p), 'a');
    p = sjis::NextCharPtr(p);
    // The trail byte 0x5C equals a backslash. Stepping over both bytes, from offset 3 to 5, keeps
    // it from being taken for one.
    EXPECT_EQ(sjis::CharCodeAt(p), 0x955C);
    p = sjis::NextCharPtr(p);
    EXPECT_EQ(p, text + 5);
    EXPECT_EQ(sjis::CharCodeAt(p), '>');
    p = sjis::NextCharPtr(p);
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(sjis::CharCodeAt(p), 0);
    EXPECT_EQ(sjis::NextCharPtr(p), p);  // never past the NUL
}

TEST(Sjis, LeadByteBeforeTheEndStepsOneByte) {
    const char text[] = "\x82";
    // A step of two bytes would jump over the NUL. The code still takes the NUL as its low byte,
    // which gives 0x8200.
    EXPECT_EQ(sjis::NextCharPtr(text), text + 1);
    EXPECT_EQ(sjis::CharCodeAt(text), 0x8200);
}

TEST(Sjis, SkipBlanks) {
    // stop is the byte offset where the pointer ends up. The result is a failure just when that
    // byte is the NUL: " , ,x" stops at 1 on a comma or at 4 on the x, while ", ," runs to the end
    // at 3.
    struct Case {
        const char* text;
        bool lineMode;
        bool commas;
        size_t stop;
        HRESULT result;
    } cases[] = {
        {" \t x", false, false, 3, QLIB_S_OK},
        {" \r\n x", false, false, 4, QLIB_S_OK},
        {" \r\n x", true, false, 1, QLIB_S_OK},  // line mode stops at the line end
        {"  ", false, false, 2, QLIB_E_FAIL},    // stopped at the end
        {"", false, false, 0, QLIB_E_FAIL},
        {" , ,x", false, false, 1, QLIB_S_OK},  // commas are not blanks here
        {" , ,x", false, true, 4, QLIB_S_OK},
        {",\n,", true, true, 1, QLIB_S_OK},
        {", ,", false, true, 3, QLIB_E_FAIL},
        {"\x81\x40", false, false, 0, QLIB_S_OK},  // the full-width space is not a blank
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        HRESULT r = c.commas ? sjis::SkipBlanksAndCommas(p, c.lineMode) : sjis::SkipBlanks(p, c.lineMode);
        EXPECT_EQ(r, c.result) << '"' << c.text << '"';
        EXPECT_EQ(size_t(p - c.text), c.stop) << '"' << c.text << '"';
    }
}

TEST(Sjis, FoldCaseOnlyAsciiLetters) {
    EXPECT_EQ(sjis::FoldCase('a'), 'A');
    EXPECT_EQ(sjis::FoldCase('z'), 'Z');
    EXPECT_EQ(sjis::FoldCase('A'), 'A');
    // The character right after 'z', which a range check that is one too wide would change.
    EXPECT_EQ(sjis::FoldCase('{'), '{');
    EXPECT_EQ(sjis::FoldCase('\x82'), '\x82');
}

TEST(Sjis, MutablePointersSkipToo) {
    char text[] = " ,x";
    char* p = text;
    EXPECT_EQ(sjis::SkipBlanks(p, false), QLIB_S_OK);
    EXPECT_EQ(p, text + 1);
    // Goes on from where the first call stopped, at the comma, and moves the caller's pointer to
    // the x.
    EXPECT_EQ(sjis::SkipBlanksAndCommas(p, false), QLIB_S_OK);
    EXPECT_EQ(p, text + 2);
    EXPECT_TRUE(sjis::IsLeadByte(0x81));
    // One past 0xFC, the end of the second lead byte range.
    EXPECT_FALSE(sjis::IsLeadByte(0xFD));
}
