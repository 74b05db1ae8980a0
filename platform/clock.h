// Millisecond clock of the engine (the multimedia timer's time base).
// The system source reads the monotonic clock; tests install a source of their own.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, as 32 bits that wrap around after 49.7 days:
// callers compare times by subtraction, which stays right across the wrap.
uint32_t MilliSeconds();

// Suspends the calling thread for about ms milliseconds (the real time, whatever the
// installed source says).
void SleepMilliSeconds(uint32_t ms);

// Replaces the time source (nullptr restores the monotonic clock). Not thread-safe:
// install it before anything reads the clock.
void SetMilliSecondSource(std::function<uint32_t()> source);

// A source for tests: time moves only when told.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 0);
    ~ManualClock();  // restores the system source
    void Set(uint32_t ms) { m_now = ms; }
    void Advance(uint32_t ms) { m_now += ms; }
    uint32_t Now() const { return m_now; }

private:
    uint32_t m_now;
};

// Wall-clock time as 100 ns ticks since 1601-01-01 (the stored file-time form).
uint64_t FileTimeNow();

// Replaces the wall-clock source (nullptr restores the system clock), for tests that
// need fixed save times and names. Install it before anything reads the clock.
void SetFileTimeSource(std::function<uint64_t()> source);

}  // namespace platform
