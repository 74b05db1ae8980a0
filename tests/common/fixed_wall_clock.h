// Fixes the wall clock and the local time zone for one test: platform::FileTimeNow
// answers the Unix time given (Set moves it) and TZ is set; both are put back when the
// object goes.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/clock.h"

namespace qlibtest {

class FixedWallClock {
public:
    FixedWallClock(int64_t unixSeconds, const char* timeZone) {
        if (const char* tz = getenv("TZ")) m_oldTz = tz, m_hadTz = true;
        setenv("TZ", timeZone, 1);
        tzset();
        Set(unixSeconds);
        platform::SetFileTimeSource([] { return uint64_t(s_now + kEpochDelta) * 10000000ull; });
    }
    ~FixedWallClock() {
        platform::SetFileTimeSource(nullptr);
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FixedWallClock(const FixedWallClock&) = delete;
    FixedWallClock& operator=(const FixedWallClock&) = delete;

    void Set(int64_t unixSeconds) { s_now = unixSeconds; }
    void Advance(int64_t seconds) { s_now += seconds; }

private:
    static constexpr int64_t kEpochDelta = 11644473600ll;  // seconds from 1601 to 1970
    static inline int64_t s_now = 0;
    std::string m_oldTz;
    bool m_hadTz = false;
};

}  // namespace qlibtest
