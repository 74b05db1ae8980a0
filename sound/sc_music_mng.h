// QLibScMusicMng: a job that moves the music manager's fade volume linearly from one
// value to another over a time, one step per frame on the frame clock.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/job.h"

class IQMusicMng;

class QLibScMusicMng : public QLibJob {
public:
    // music: the manager to drive; null uses the registered one at every step.
    explicit QLibScMusicMng(IQMusicMng* music = nullptr);

    void FadeVolume(int32_t from, int32_t to, int32_t durationMs);
    void FinishFade();
    void Update() override;

    bool IsRunning() const { return m_counter.GetPhase() == 1; }
    // The value of the ramp at time t (ms) from its start.
    static int32_t ValueAt(int32_t from, int32_t to, int32_t duration, int32_t t);

private:
    IQMusicMng* Music();

    QLibTimeCounter m_counter;
    int32_t m_from = 0;
    int32_t m_to = 0;
    int32_t m_duration = 0;
    IQMusicMng* m_music;
};
