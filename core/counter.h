// The frame clock and the time counters built on it.
//
// QLibCounter accumulates milliseconds of the platform clock once per frame (Tick, first
// thing in the application's frame step), so everything measured during one frame sees
// the same time. QLibTimeCounter measures elapsed frame-clock time from a start value,
// can be paused and carries a phase number for its owner.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/interface_guids.h"
#include "core/object.h"

class IQCounter : public IUnknown {
public:
    // The application registers the clock under this GUID (QLibIfSingleton::Set).
    static constexpr GUID IID = IID_IQCounter;

    // total := value, delta := 0, not paused; the next tick counts nothing. Returns value.
    virtual int32_t Reset(int32_t value) = 0;
    virtual int32_t GetTotal() = 0;
    // The amount the last tick added.
    virtual int32_t GetDelta() = 0;
    // Pauses or resumes; time that passes while paused is dropped. Returns the value given.
    virtual bool SetPause(bool pause) = 0;
    virtual bool GetPause() = 0;
    // Advances the clock by the platform time since the last tick; returns the delta.
    virtual int32_t Tick() = 0;
};

class QLibCounter : public QLibUnknown<IQCounter> {
public:
    static constexpr GUID CLSID = MakeGUID("{c11e5fee-ff3b-4f17-ad66-cc3d2b45ab5a}");

    int32_t Reset(int32_t value) override;
    int32_t GetTotal() override { return m_total; }
    int32_t GetDelta() override { return m_delta; }
    bool SetPause(bool pause) override { return m_paused = pause; }
    bool GetPause() override { return m_paused; }
    int32_t Tick() override;

private:
    bool m_firstTick = true;
    int32_t m_total = 0;
    int32_t m_delta = 0;
    bool m_paused = false;
    uint32_t m_last = 0;
};

// Elapsed frame-clock time from a start value; lives inside its owner, never registered.
// The clock is the process-wide IQCounter, looked up once at construction (not counted:
// the application keeps the clock for the whole run).
class QLibTimeCounter : public QLibObject {
public:
    QLibTimeCounter();

    // time and phase := the arguments, measured from now. The paused state stays.
    void Start(int32_t time, int32_t phase);
    void SetTime(int32_t time);
    void SetPhase(int32_t phase) { m_phase = phase; }
    int32_t GetPhase() const { return m_phase; }
    bool IsPaused() const { return m_paused; }
    // Pauses (the time up to now counts) or resumes (the paused stretch never counts).
    void Pause(bool pause);
    // The start value plus the clock time since, less the paused stretches.
    int32_t GetTime();

    IQCounter* GetClock() const { return m_clock; }

protected:
    explicit QLibTimeCounter(const char* missingClockMessage);

private:
    uint32_t ClockTotal() const;

    int32_t m_phase = 0;
    int32_t m_time = 0;
    uint32_t m_last = 0;
    bool m_paused = false;
    IQCounter* m_clock = nullptr;
};

// The same counter under another name; only its construction message differs.
class QLibSystemTimeCounter : public QLibTimeCounter {
public:
    QLibSystemTimeCounter();
};
