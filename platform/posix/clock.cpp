#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

#include <utility>

namespace platform {
namespace {
std::function<uint32_t()>& Source() {
    static std::function<uint32_t()> source;
    return source;
}
}  // namespace

uint32_t MilliSeconds() {
    if (auto& s = Source()) return s();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SleepMilliSeconds(uint32_t ms) {
    // No time to sleep: the processor goes to a thread that is ready to run, without the
    // timer and the two switches that a sleep of no length costs.
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec wait{time_t(ms / 1000u), long(ms % 1000u) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

void SetMilliSecondSource(std::function<uint32_t()> source) { Source() = std::move(source); }

ManualClock::ManualClock(uint32_t start) : m_now(start) {
    SetMilliSecondSource([this] { return m_now; });
}
ManualClock::~ManualClock() { SetMilliSecondSource(nullptr); }

namespace {
std::function<uint64_t()>& FileTimeSource() {
    static std::function<uint64_t()> source;
    return source;
}
}  // namespace

void SetFileTimeSource(std::function<uint64_t()> source) { FileTimeSource() = std::move(source); }

uint64_t FileTimeNow() {
    if (auto& s = FileTimeSource()) return s();
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    constexpr uint64_t kEpochDelta = 11644473600ull;  // seconds from 1601 to 1970
    return (uint64_t(ts.tv_sec) + kEpochDelta) * 10000000ull + uint64_t(ts.tv_nsec) / 100u;
}

}  // namespace platform
