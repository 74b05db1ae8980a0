/*
 * Pins how QLibTextScanner walks text whose characters take one or two bytes, as in CP932, where a
 * trail byte can look like a lead byte or a backslash. The tests place a scanner on a short text,
 * move it, and compare byte offsets from GetStart with the expected ones. Beyond the return value,
 * many checks cover what a failed call leaves behind: the position, the output string or the
 * number.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/text_scanner.h"

TEST(TextScanner, CharactersNextPeekGetChar) {
    // The literal is split because a hex escape would otherwise swallow the following 'a' as one
    // more digit.
    QLibTextScanner s(
        "\x82\xA0"
        "a",
        false);
    EXPECT_EQ(s.PeekChar(), 0x82A0);
    EXPECT_EQ(s.GetChar(), "\x82\xA0");
    // Next moves by a whole character: offset 0 to 2 here, then 2 to 3, where it returns false
    // because the end is reached.
    EXPECT_TRUE(s.Next());
    EXPECT_EQ(s.GetPtr() - s.GetStart(), 2);
    EXPECT_EQ(s.PeekChar(), 'a');
    EXPECT_FALSE(s.Next());
    EXPECT_TRUE(s.IsEnd());
    EXPECT_EQ(s.PeekChar(), 0);
    EXPECT_EQ(s.GetChar(), "");
    EXPECT_FALSE(s.Next());  // never past the end
    EXPECT_TRUE(s.IsEnd());
    // A lead byte right before the end: one byte, and Next stops at the end.
    QLibTextScanner lone("a\x82", false);
    lone.Next();
    EXPECT_EQ(lone.GetChar(), "\x82");
    // Stepping over a lone lead byte returns true even though it reaches the end, so only IsEnd
    // tells the two apart.
    EXPECT_TRUE(lone.Next());
    EXPECT_TRUE(lone.IsEnd());
    QLibTextScanner empty;
    EXPECT_TRUE(empty.IsEnd());
    EXPECT_EQ(empty.GetChar(), "");
    EXPECT_EQ(empty.SkipSpace(), QLIB_E_FAIL);
}

TEST(TextScanner, PrevFindsTheCharacterBoundary) {
    struct Case {
        std::string text;
        int from;
        int to;
    } cases[] = {
        {"abc", 2, 1},
        {"abc", 1, 0},
        {"abc", 0, 0},
        {"\x82\xA0"
         "a",
         3, 2},
        {"\x82\xA0"
         "a",
         2, 0},
        // The trail byte 0x81 lies in the lead range: 0x81 0x81 is one character.
        {"\x81\x81"
         "a",
         3, 2},
        {"\x81\x81"
         "a",
         2, 0},
        {"x\x81\x81\x81\x81", 5, 3},
        {"x\x81\x81\x81\x81", 3, 1},
        {"\x95\x5C\x95\x5C", 4, 2},  // 表表: trail byte '\'
        {"a\x82", 2, 1},
    };
    // One preceding byte does not show where a character starts. In the row with four 0x81 bytes
    // after 'x', the pairs start at 1 and 3, so Prev goes from 5 to 3 and from 3 to 1.
    for (const Case& c : cases) {
        QLibTextScanner s(c.text.c_str(), true);
        s.SetPtr(s.GetStart() + c.from);
        s.Prev();
        EXPECT_EQ(s.GetPtr() - s.GetStart(), c.to) << c.text << " from " << c.from;
    }
}

TEST(TextScanner, SkipSpaceAndNewLines) {
    QLibTextScanner s(" \t\r\n x", false);
    // Line mode makes a line break stop the skip; with it off, the same call continues across
    // "\r\n" to 'x'.
    s.SetLineMode(true);
    EXPECT_EQ(s.SkipSpace(), QLIB_S_OK);
    EXPECT_EQ(s.PeekChar(), '\r');
    s.SetLineMode(false);
    EXPECT_EQ(s.SkipSpace(), QLIB_S_OK);
    EXPECT_EQ(s.PeekChar(), 'x');
    QLibTextScanner blanks("  \n", false);
    EXPECT_EQ(blanks.SkipSpace(), QLIB_E_FAIL);
    EXPECT_TRUE(blanks.IsEnd());

    QLibTextScanner nl("\r\n\r\nx", false);
    // One call takes the whole run of line breaks, here two pairs or 4 bytes.
    EXPECT_TRUE(nl.SkipNewLine());
    EXPECT_EQ(nl.GetPtr() - nl.GetStart(), 4);
    EXPECT_FALSE(nl.SkipNewLine());
}

TEST(TextScanner, MatchFindReadUntil) {
    QLibTextScanner s("abcdef", false);
    // The flag asks for an exact-case comparison. A mismatch leaves the pointer alone, while a
    // match moves it past the pattern.
    EXPECT_FALSE(s.Match("ABC", true));
    EXPECT_EQ(s.GetPtr() - s.GetStart(), 0);
    EXPECT_TRUE(s.Match("ABC", false));
    EXPECT_EQ(s.GetPtr() - s.GetStart(), 3);
    EXPECT_TRUE(s.Match("", false));
    EXPECT_EQ(s.GetPtr() - s.GetStart(), 3);
    EXPECT_FALSE(s.Match("defg", false));

    // Two-byte characters compare whole; folding never applies to them.
    QLibTextScanner wide("\x82\x60", false);      // full-width A
    EXPECT_FALSE(wide.Match("\x82\x81", false));  // full-width a
    EXPECT_TRUE(wide.Match("\x82\x60", false));

    // The trail byte of 表 is '\': a search for '\' must not stop inside it.
    QLibTextScanner path(
        "\x95\x5C"
        "a\\b",
        false);
    // Find stops on the match, not behind it: the two-byte character fills offsets 0 and 1, 'a' is
    // at 2 and the real separator at 3.
    EXPECT_EQ(path.Find("\\", true), QLIB_S_OK);
    EXPECT_EQ(path.GetPtr() - path.GetStart(), 3);
    EXPECT_EQ(path.Find("zz", true), QLIB_E_FAIL);
    EXPECT_EQ(path.GetPtr() - path.GetStart(), 3);

    QLibTextScanner csv("ab,cd", false);
    std::string out = "junk";
    EXPECT_EQ(csv.ReadUntil(",", out, true), QLIB_S_OK);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(csv.PeekChar(), ',');
    QLibTextScanner none("abcd", false);
    // Without the delimiter the output is cleared, so the earlier "ab" does not survive, and the
    // pointer stays put.
    EXPECT_EQ(none.ReadUntil(",", out, true), QLIB_E_FAIL);
    EXPECT_EQ(out, "");
    EXPECT_EQ(none.GetPtr() - none.GetStart(), 0);
    EXPECT_EQ(none.GetUntil("C", false), "ab");
    EXPECT_EQ(none.End().ReadUntil("", out, true), QLIB_E_FAIL);  // at the end
}

TEST(TextScanner, ReadInt) {
    int32_t v = 7;
    QLibTextScanner s("  -42x", false);
    EXPECT_EQ(s.ReadInt(&v), QLIB_S_OK);
    EXPECT_EQ(v, -42);
    EXPECT_EQ(s.PeekChar(), 'x');
    QLibTextScanner plus("+", false);
    v = 7;
    // A sign without digits is consumed and stores 0, whereas the blank text below fails with the
    // caller's 7 untouched.
    EXPECT_EQ(plus.ReadInt(&v), QLIB_E_FAIL);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(plus.IsEnd());
    QLibTextScanner empty("   ", false);
    v = 7;
    EXPECT_EQ(empty.ReadInt(&v), QLIB_E_FAIL);
    EXPECT_EQ(v, 7);
    // 4294967297 is 2^32 + 1, which leaves 1.
    QLibTextScanner big("4294967297", false);  // wraps in 32 bits
    EXPECT_EQ(big.ReadInt(&v), QLIB_S_OK);
    EXPECT_EQ(v, 1);
}

TEST(TextScanner, CopiesShareAnOwnText) {
    QLibTextScanner copy;
    {
        std::string temp = "\x82\xA0z";
        // Passing true gives the scanner its own text, so overwriting temp on the next line does
        // not change what it reads.
        QLibTextScanner s(temp.c_str(), true);
        temp.assign("XXX");
        QLibTextScanner before = s++;
        EXPECT_EQ(before.GetPtr() - before.GetStart(), 0);
        EXPECT_EQ(s.GetPtr() - s.GetStart(), 2);
        copy = s;
        EXPECT_EQ(s.Begin().PeekChar(), 0x82A0);
        EXPECT_TRUE(s.End().IsEnd());
        s.Release();
        EXPECT_TRUE(s.IsEnd());
    }
    EXPECT_EQ(copy.PeekChar(), 'z');  // still valid after the original went

    QLibMemStream mem;
    mem.Write("skip:body", 9);
    mem.Seek(5);
    QLibTextScanner fromStream;
    // The text is taken from the stream's current position: 9 bytes less the 5 skipped leaves 4.
    fromStream.SetStream(&mem);
    EXPECT_EQ(std::string(fromStream.GetStart()), "body");
    EXPECT_EQ(fromStream.GetEndPtr() - fromStream.GetStart(), 4);
}

TEST(TextScanner, StaticHelpers) {
    const char* p = " ,\t,x";
    EXPECT_EQ(QLibTextScanner::SkipBlanksAndCommas(p, false), QLIB_S_OK);
    EXPECT_EQ(*p, 'x');
    const char* q = "\x82\xA0";
    EXPECT_EQ(QLibTextScanner::CharCodeAt(q), 0x82A0);
    EXPECT_EQ(QLibTextScanner::NextCharPtr(q), q + 2);
}
