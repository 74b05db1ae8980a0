// What the player spends while a page waits and while a reader reads: the steps
//   cpu:waiting   10 s on the page the story left on the screen (wait cursor, music)
//   cpu:reading   10 s of reading on from there, a click on the page every 2 s (from
//                 the first frame on; the pages read must hold no dialog or choice)
// measure the whole process's CPU time (every thread: the audio's too) over 10 s of wall
// time and log "cpu <what> <seconds> frames <n>" (and, for reading, the pages seen).
// While they measure, the driver stops comparing the back buffer frame by frame (its
// rest watch), which costs more than an idle frame of the player itself.
#pragma once
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

inline double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class CpuStep {
public:
    static constexpr uint32_t kSpanMs = 10000;
    static constexpr uint32_t kReadEveryMs = 2000;

    CpuStep(Driver* driver, std::string what) : d(driver), m_what(std::move(what)) {}

    bool operator()() {
        const uint32_t now = platform::MilliSeconds();
        if (!m_started) {
            m_started = true;
            m_since = now;
            m_lastClick = now - kReadEveryMs;
            m_cpu = ProcessCpuSeconds();
            d->WatchRestPaused(true);
            if (AVG_TextWindow* text = ShownTextWindow(d->Root())) m_lastText = text->GetLastText();
            return false;
        }
        ++m_frames;
        if (m_what == "reading" && now - m_lastClick >= kReadEveryMs) {
            m_lastClick = now;
            if (AVG_TextWindow* text = ShownTextWindow(d->Root())) {
                const POINT c = ScreenCentre(text->GetPageText());
                d->Click(c.x, c.y);
            }
        }
        if (m_what == "reading")
            if (AVG_TextWindow* text = ShownTextWindow(d->Root()))
                if (text->GetLastText() != m_lastText) {
                    m_lastText = text->GetLastText();
                    ++m_pages;
                }
        if (now - m_since < kSpanMs) return false;
        const double spent = (ProcessCpuSeconds() - m_cpu) * 10000.0 / double(now - m_since);
        char line[160];
        std::snprintf(line, sizeof line, "cpu %s %.3f frames %u", m_what.c_str(), spent, m_frames);
        std::string text = line;
        if (m_what == "reading") text += " pages " + std::to_string(m_pages);
        d->Log(text);
        d->WatchRestPaused(false);
        return true;
    }

    static void Register(StepRegistry* steps) {
        steps->Add("cpu", [](Driver* driver, const std::string& arg) -> Driver::Step {
            return CpuStep(driver, arg == "reading" ? "reading" : "waiting");
        });
    }

private:
    Driver* d;
    std::string m_what, m_lastText;
    bool m_started = false;
    uint32_t m_since = 0, m_lastClick = 0, m_frames = 0, m_pages = 0;
    double m_cpu = 0;
};

}  // namespace playercheck
