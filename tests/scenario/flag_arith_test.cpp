/*
 * Runs flag arithmetic, comparisons and the random generator through fixed tables and sequences.
 * Arithmetic and comparison calls return whether they accepted the input and pass the answer
 * through a pointer, so each loop presets that variable to show whether it was written.
 */
#include "scenario/flag_arith.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Add, Sub and Mul wrap to 32 bits: 0x10000 * 0x10000 is 2^32, whose low 32 bits are 0. Division
// truncates toward zero, so -7 / 2 gives -3 with remainder -1. A zero divisor and kMin by -1 are
// refused.
TEST(FlagArith, Operations) {
    struct Case {
        FlagOp op;
        int32_t a, b;
        bool ok;
        int32_t result;
    } cases[] = {
        {FlagOp::Set, 9, -5, true, -5},
        {FlagOp::Add, 2, 3, true, 5},
        {FlagOp::Add, kMax, 1, true, kMin},
        {FlagOp::Sub, kMin, 1, true, kMax},
        {FlagOp::Mul, 0x10000, 0x10000, true, 0},
        {FlagOp::Mul, kMin, -1, true, kMin},
        {FlagOp::Div, -7, 2, true, -3},
        {FlagOp::Mod, -7, 2, true, -1},
        {FlagOp::Mod, 7, -2, true, 1},
        {FlagOp::Div, kMin, 1, true, kMin},
        {FlagOp::Div, 5, 0, false, 0},
        {FlagOp::Mod, 5, 0, false, 0},
        {FlagOp::Div, kMin, -1, false, 0},
        {FlagOp::Mod, kMin, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.a << " " << c.b);
        // No row expects 1234, so a refused operation that still wrote its output would show.
        int32_t out = 1234;
        EXPECT_EQ(ApplyFlagOp(c.op, c.a, c.b, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.result : 1234);
    }
}

TEST(FlagArith, Comparisons) {
    struct Case {
        const char* op;
        int32_t a, b;
        bool holds;
    } cases[] = {
        {"==", 1, 1, true},  {"==", 1, 2, false}, {"!=", 1, 2, true},      {"<", -1, 0, true},
        {"<", 3, 3, false},  {"<=", 3, 3, true},  {">", kMax, kMin, true}, {">=", 2, 3, false},
        {"||", 0, 0, false}, {"||", 0, -4, true}, {"&&", 5, 0, false},     {"&&", 5, -1, true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite answer, so a call that succeeds without writing fails the next
        // check.
        bool holds = !c.holds;
        EXPECT_TRUE(EvalComparison(c.op, c.a, c.b, &holds)) << c.op;
        EXPECT_EQ(holds, c.holds) << c.op << " " << c.a << " " << c.b;
    }
    for (const char* bad : {"=", "", "<>", "== ", "=<", "and"}) {
        bool holds = true;
        EXPECT_FALSE(EvalComparison(bad, 1, 1, &holds)) << bad;
        EXPECT_TRUE(holds);
    }
}

TEST(FlagArith, RandomGenerator) {
    // The classic runtime sequence from seed 1.
    QLibScRandom r;
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    // Reseeding with 1 must restart the sequence a default-constructed generator gives.
    r.Seed(1);
    EXPECT_EQ(r.Next(), 41);

    QLibScRandom a(77), b(77);
    for (int i = 0; i < 1000; ++i) {
        int32_t v = a.Next();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
        EXPECT_EQ(b.Next(), v);
    }
    for (int32_t n : {6, -6, 1, -1, kMin, kMax}) {
        for (int i = 0; i < 200; ++i) {
            int32_t v = RandomBelow(a, n);
            EXPECT_GE(v, 0);
            // Widened because -kMin is 2147483648, one more than int32_t holds.
            EXPECT_LT(int64_t(v), n < 0 ? -int64_t(n) : int64_t(n));
        }
    }
    EXPECT_EQ(RandomBelow(a, 0), 0);
}

}  // namespace
