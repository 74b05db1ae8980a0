// The easing curves: the worked values, the order of the early answers, truncation
// toward zero, both value forms, and every curve starting exactly at its start value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stage/ease.h"

namespace {

TEST(Ease, WorkedValuesAtHalfTime) {
    struct Case {
        uint32_t type;
        int32_t expected;
    };
    for (const Case c : {Case{0, 50}, Case{1, 75}, Case{2, 70}, Case{3, 29}, Case{4, 50}})
        EXPECT_EQ(Ease(c.type, 1000, 500, 0, 100), c.expected) << "type " << c.type;
    EXPECT_NEAR(Ease(4, 1000, 500, 0.0f, 100.0f), 50.00002f, 0.000005f);
    EXPECT_NE(Ease(4, 1000, 500, 0.0f, 100.0f), 50.0f);  // the six-decimal pi leaves a trace
    EXPECT_FLOAT_EQ(Ease(1, 1000, 500, 0.0f, 100.0f), 75.0f);
}

TEST(Ease, TruncatesTowardZero) {
    EXPECT_EQ(Ease(0, 300, 150, 0, 255), 127);
    EXPECT_EQ(Ease(0, 300, 150, 0, -255), -127);
    EXPECT_EQ(Ease(0, 300, 150, 255, 0), 127);
    EXPECT_EQ(Ease(1, 300, 150, 0, 255), 191);  // the fade-in of notices and questions
}

TEST(Ease, EarlyAnswersInOrder) {
    struct Case {
        uint32_t type;
        int32_t duration, time, from, to, expected;
    };
    const Case cases[] = {
        {0, 1000, -5, 7, 7, 7},    // equal ends first, whatever the time
        {9, 1000, 500, 7, 7, 7},   // ... and whatever the type
        {0, 1000, 1000, 0, 9, 9},  // the end reached
        {9, 1000, 1000, 0, 9, 9},  // for an unknown type too
        {9, 1000, 999, 3, 9, 3},   // unknown type holds the start
        {2, 1000, -1, 3, 9, 3},    // before the start
        {0, 0, 0, 3, 9, 9},        // no duration: the end once the time is at least 0
        {0, 0, -1, 3, 9, 3},       // and the start before
        {0, -10, -10, 3, 9, 9},    // a negative duration the same way
        {0, -10, -11, 3, 9, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ease(c.type, c.duration, c.time, c.from, c.to), c.expected)
            << c.type << " " << c.duration << " " << c.time;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Ease(0, 100, 50, nan, nan)));  // a NaN never counts as equal
    EXPECT_FLOAT_EQ(Ease(0, 100, 100, nan, 4.0f), 4.0f);
}

// The quadratic curve's formula rounds to just above 0 at time 0 for many durations
// (10 ms among them), which would leave a fade-out from 255 at 254 in its first frame.
// Every curve starts at its start value exactly.
TEST(Ease, EveryCurveStartsAtItsStartValue) {
    for (uint32_t type = 0; type <= 4; ++type)
        for (int32_t d = 1; d <= 5000; ++d) {
            ASSERT_EQ(Ease(type, d, 0, 255, 0), 255) << "type " << type << " duration " << d;
            ASSERT_EQ(Ease(type, d, 0, 0, 255), 0) << "type " << type << " duration " << d;
            ASSERT_EQ(Ease(type, d, 0, 255.0f, 0.0f), 255.0f) << "type " << type << " duration " << d;
            ASSERT_EQ(EaseWeight(type, d, 0), 0.0f);
        }
    EXPECT_EQ(Ease(1, 10, 0, 255, 0), 255);
    // One millisecond in, the curve moves as its formula says.
    EXPECT_EQ(Ease(1, 10, 1, 255, 0), 206);
}

TEST(Ease, ValuesBeyondSinglePrecisionLoseLowBits) {
    // 2^24 + 1 is not a float: the blend works on 2^24.
    EXPECT_EQ(Ease(0, 100, 50, 16777217, 16777217 + 2), 16777218);
    EXPECT_EQ(Ease(0, 100, 50, 0, 100), 50);
}

}  // namespace
