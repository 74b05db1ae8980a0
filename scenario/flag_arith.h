// Arithmetic and comparisons of scenario variables (signed 32-bit values).
//
// Sums, differences and products wrap around in two's complement (computed in
// unsigned 32-bit, so no overflow is undefined). Division truncates toward zero and
// the remainder takes the sign of the dividend; a division or remainder by 0, and
// the most negative value divided by -1, have no result and are refused.
#pragma once
#include <cstdint>
#include <string_view>

enum class FlagOp { Set, Add, Sub, Mul, Div, Mod };

// out := a op b (Set: out := b). Returns false, out untouched, when the operation has
// no result (Div or Mod by 0, INT32_MIN / -1 and INT32_MIN % -1).
bool ApplyFlagOp(FlagOp op, int32_t a, int32_t b, int32_t* out);

// Compares a and b by an operator written in a script: "==", "!=", "<", "<=", ">",
// ">=" (signed), "||" (either is not 0), "&&" (both are not 0). Returns false for
// any other operator (holds untouched).
bool EvalComparison(std::string_view op, int32_t a, int32_t b, bool* holds);

// The scripts' random numbers: a 15-bit linear congruential generator (the classic
// runtime rand: state * 214013 + 2531011, bits 16-30 of the new state), values
// 0..32767. A fresh generator starts from seed 1.
class QLibScRandom {
public:
    explicit QLibScRandom(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int32_t Next() {
        m_state = m_state * 214013u + 2531011u;
        return int32_t((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

// "$frand": 0 when n is 0, else a draw 0..32767 reduced modulo n (so 0..|n|-1).
int32_t RandomBelow(QLibScRandom& random, int32_t n);

// The generator "$frand" draws from: one per process, as the runtime's rand is.
// Tests seed it for repeatable draws. Main thread only.
QLibScRandom& ScenarioRandom();
