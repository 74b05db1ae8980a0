/*
 * Evaluates the scripts' integer operators and supplies their random draws. The two operator
 * functions tell by their return value whether a result was stored, so callers must test it before
 * reading the output.
 */
#include "scenario/flag_arith.h"

#include <limits>

bool ApplyFlagOp(FlagOp op, int32_t a, int32_t b, int32_t* out) {
    const uint32_t ua = uint32_t(a);
    const uint32_t ub = uint32_t(b);
    switch (op) {
        case FlagOp::Set: *out = b; return true;
        case FlagOp::Add: *out = int32_t(ua + ub); return true;
        case FlagOp::Sub: *out = int32_t(ua - ub); return true;
        case FlagOp::Mul: *out = int32_t(ua * ub); return true;
        case FlagOp::Div:
        case FlagOp::Mod:
            // INT32_MIN / -1 would be 2147483648, one past the largest int32_t; C++ leaves the
            // remainder undefined there too.
            if (b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1)) return false;
            *out = op == FlagOp::Div ? a / b : a % b;
            return true;
    }
    return false;
}

bool EvalComparison(std::string_view op, int32_t a, int32_t b, bool* holds) {
    if (op == "==")
        *holds = a == b;
    else if (op == "!=")
        *holds = a != b;
    else if (op == "<")
        *holds = a < b;
    else if (op == "<=")
        *holds = a <= b;
    else if (op == ">")
        *holds = a > b;
    else if (op == ">=")
        *holds = a >= b;
    else if (op == "||")
        *holds = a != 0 || b != 0;
    else if (op == "&&")
        *holds = a != 0 && b != 0;
    else
        return false;
    return true;
}

int32_t RandomBelow(QLibScRandom& random, int32_t n) {
    // Returns before drawing, so the sequence does not advance. Otherwise a fresh generator's
    // first draw is 41, and n = 10 or -10 gives 1.
    if (n == 0) return 0;
    // The draw is never negative, so the remainder is 0..|n|-1 for either sign of n,
    // and INT32_MIN as n cannot trap.
    return random.Next() % n;
}

QLibScRandom& ScenarioRandom() {
    static QLibScRandom random;
    return random;
}
