/*
 * Checks the sizing calls of a buffer on one object in sequence, and the edge cases of the
 * trimming and formatting helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/ref_ptr.h"
#include "core/string_util.h"

TEST(Buffer, ResizeKeepsPrefixAllocateDropsFreeTwiceIsHarmless) {
    ref_ptr<IQBuffer> b = MakeRef<QLibBuffer>();
    b->Allocate(10);
    std::memcpy(b->GetData(), "0123456789", 10);
    b->Resize(4);
    EXPECT_EQ(b->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(b->GetData(), "0123", 4), 0);
    // Growing back brings no promise about the 6 new bytes; just the 4 that survived the shrink
    // are compared.
    b->Resize(10);
    EXPECT_EQ(b->GetSize(), 10u);
    EXPECT_EQ(std::memcmp(b->GetData(), "0123", 4), 0);
    b->Allocate(3);
    EXPECT_EQ(b->GetSize(), 3u);
    b->Free();
    b->Free();
    EXPECT_EQ(b->GetData(), nullptr);
    EXPECT_EQ(b->GetSize(), 0u);
}

TEST(StringUtil, TrimCases) {
    // A vertical tab (0x0b) is not trimmed, but a form feed is. The literals are split after \x0b
    // because the 'a' would be read as another hex digit.
    struct Case {
        std::string in, out;
    } cases[] = {
        {" \t \t", ""},
        {"\tab c\r\n", "ab c"},
        {"\x0b"
         "a\x0b",
         "\x0b"
         "a\x0b"},
        {"", ""},
        {"\f x \f", "x"},
    };
    for (auto& c : cases) EXPECT_EQ(QLibTrim(c.in), c.out) << c.in;
}

TEST(StringUtil, FormatAnyLength) {
    std::string big(5000, 'x');
    std::string s = QLibFormatString("[%s]%08X:%s", big.c_str(), 0x80004005u, "t");
    EXPECT_EQ(s.size(), 5000u + 2 + 8 + 2);
    // The hex digits start at 5002, after 5000 letters and two brackets.
    EXPECT_EQ(s.substr(5002), "80004005:t");
    EXPECT_EQ(QLibFormatString("%s", ""), "");
}
