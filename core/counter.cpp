/*
 * Turns the platform clock into a total that moves only in Tick and Reset, and measures spans
 * against that total. Both kinds of counter add the unsigned difference from their last reading,
 * then move that reading up. The clock must be registered before a time counter is constructed,
 * because its pointer is fetched there once.
 */
#include "core/counter.h"

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "platform/clock.h"

int32_t QLibCounter::Reset(int32_t value) {
    m_total = value;
    m_delta = 0;
    m_paused = false;
    m_firstTick = true;
    return value;
}

int32_t QLibCounter::Tick() {
    const uint32_t now = platform::MilliSeconds();
    uint32_t delta = 0;
    if (m_firstTick)
        m_firstTick = false;
    else
        delta = now - m_last;  // unsigned: crosses the wrap of the platform clock
    if (m_paused) delta = 0;
    m_delta = static_cast<int32_t>(delta);
    m_total = static_cast<int32_t>(static_cast<uint32_t>(m_total) + delta);
    // Moves on even while paused, so the first tick after resuming adds only the time since the
    // previous tick.
    m_last = now;
    return m_delta;
}

QLibTimeCounter::QLibTimeCounter() : QLibTimeCounter("QLibTimeCounter:ベースとなるカウンターがセットされていません") {}

QLibTimeCounter::QLibTimeCounter(const char* missingClockMessage) {
    m_clock = QLibIfSingleton<IQCounter>::Get(IQCounter::IID);
    if (!m_clock) QLibErrorChannel().Printf("%s", missingClockMessage);
    m_last = ClockTotal();
}

QLibSystemTimeCounter::QLibSystemTimeCounter()
    : QLibTimeCounter("QLibSystemTimeCounter:ベースとなるカウンターがセットされていません") {}

// Without a clock the time stands still.
uint32_t QLibTimeCounter::ClockTotal() const { return m_clock ? static_cast<uint32_t>(m_clock->GetTotal()) : 0; }

void QLibTimeCounter::Start(int32_t time, int32_t phase) {
    m_time = time;
    m_phase = phase;
    m_last = ClockTotal();
}

void QLibTimeCounter::SetTime(int32_t time) {
    m_time = time;
    m_last = ClockTotal();
}

void QLibTimeCounter::Pause(bool pause) {
    if (pause == m_paused) return;
    m_paused = pause;
    const uint32_t now = ClockTotal();
    // Banks the time run so far; on resume only m_last moves. With m_time 100 and m_last 1000,
    // pausing at 1300 gives 400; resuming at 2000 and reading at 2050 gives 450.
    if (pause) m_time = static_cast<int32_t>(static_cast<uint32_t>(m_time) + (now - m_last));
    m_last = now;
}

int32_t QLibTimeCounter::GetTime() {
    const uint32_t now = ClockTotal();
    if (now != m_last) {
        if (!m_paused) m_time = static_cast<int32_t>(static_cast<uint32_t>(m_time) + (now - m_last));
        m_last = now;
    }
    return m_time;
}
