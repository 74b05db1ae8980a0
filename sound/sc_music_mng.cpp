/*
 * Runs a linear volume ramp on a time counter whose phase 1 means running and phase 0 idle: a fade
 * arms it, and each Update sends the value for the elapsed time to the music manager.
 */
#include "sound/sc_music_mng.h"

#include "core/if_singleton.h"
#include "sound/music_mng.h"

QLibScMusicMng::QLibScMusicMng(IQMusicMng* music) : m_music(music) { m_counter.Start(0, 0); }

IQMusicMng* QLibScMusicMng::Music() { return m_music ? m_music : QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID); }

void QLibScMusicMng::FadeVolume(int32_t from, int32_t to, int32_t durationMs) {
    m_from = from;
    m_to = to;
    m_duration = durationMs;
    m_counter.Start(0, 1);
}

void QLibScMusicMng::FinishFade() {
    m_counter.Start(0, 0);
    if (IQMusicMng* m = Music()) m->SetFadeVolume(m_to);
}

int32_t QLibScMusicMng::ValueAt(int32_t from, int32_t to, int32_t duration, int32_t t) {
    if (from == to) return from;
    // Tested before the division, so a duration of 0 gives the end value at once; from 0 to 80
    // over 400 ms, t = 100 gives 20.
    if (t >= duration) return to;
    if (t < 0) return from;
    const float f = float(t) / float(duration);
    return int32_t((1.0f - f) * float(from) + f * float(to));
}

void QLibScMusicMng::Update() {
    if (m_counter.GetPhase() != 1) return;
    const int32_t t = m_counter.GetTime();
    if (IQMusicMng* m = Music()) m->SetFadeVolume(ValueAt(m_from, m_to, m_duration, t));
    if (t > m_duration) m_counter.Start(0, 0);
}
