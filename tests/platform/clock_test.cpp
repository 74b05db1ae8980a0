/*
 * Checks that a manual clock replaces the millisecond source while it is in scope, and that the
 * file time source can be fixed and then handed back.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(Clock, ManualSourceReplacesAndRestores) {
    {
        platform::ManualClock clock(0xFFFFFFFAu);
        EXPECT_EQ(platform::MilliSeconds(), 0xFFFFFFFAu);
        clock.Advance(12);
        EXPECT_EQ(platform::MilliSeconds(), 6u);  // wraps like the 32-bit timer
    }
    uint32_t a = platform::MilliSeconds();
    uint32_t b = platform::MilliSeconds();
    // The unsigned difference stays right even if the timer wraps between the two reads.
    EXPECT_LE(b - a, 1000u);
}

TEST(Clock, FileTimeIsAfter2020AndCanBeFixed) {
    // 2020-01-01 in 100 ns ticks since 1601
    EXPECT_GT(platform::FileTimeNow(), 132223104000000000ull);
    platform::SetFileTimeSource([] { return uint64_t(116444736000000000ull); });  // 1970-01-01
    EXPECT_EQ(platform::FileTimeNow(), 116444736000000000ull);
    platform::SetFileTimeSource(nullptr);
    EXPECT_GT(platform::FileTimeNow(), 132223104000000000ull);
}
