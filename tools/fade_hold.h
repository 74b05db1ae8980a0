// Capturing a scene fade half-way through, the same on every machine: once the fade's own
// clock runs, it is paused, set to the middle of the fade and held there until the frame
// drawn at that moment has been captured, so the picture does not depend on how fast the
// machine draws. Used by the check tools' watching jobs, once per frame.
#pragma once
#include <cstdint>
#include <functional>

#include "shell/scene_fader.h"
#include "stage/scene_fader.h"
#include "stage/transition.h"

namespace checktools {

class FadeHold {
public:
    // False when no scene fade runs. While one runs: true; when wanted and none has been
    // captured yet, holds it half-way and calls capture once that picture has been drawn,
    // then lets the fade go on.
    bool Watch(bool wanted, const std::function<void()>& capture) {
        IQSceneFader* fader = GetStageSceneFader();
        if (!fader || !fader->IsFading()) return false;
        auto* scene = dynamic_cast<QLibSceneFader*>(fader);
        EfSceneFaderPlugin* plugin = scene ? scene->GetPlugin() : nullptr;
        if (!wanted || m_saved || !plugin || !plugin->GetFader()) return true;
        QLibTimeCounter& clock = plugin->GetClock();
        const uint32_t half = plugin->GetTotal() / 2;
        if (!m_held) {
            // Held from the start (the plug-in's restarts of its clock keep the pause), the
            // fade is set to its middle once the plug-in's last restart, on the fourth frame
            // of the fade, has passed.
            clock.Pause(true);
            if (plugin->GetFrame() < 4) return true;
            clock.SetTime(int32_t(half));
            m_held = true;
            m_frames = 0;
            return true;
        }
        // Two frames after the fade was updated to the middle, that picture has been drawn.
        if (plugin->GetElapsed() != half || m_frames++ < 2) return true;
        capture();
        m_saved = true;
        clock.Pause(false);
        return true;
    }
    bool Saved() const { return m_saved; }

private:
    bool m_saved = false, m_held = false;
    int32_t m_frames = 0;
};

}  // namespace checktools
