#include "platform/sdl/held_events.h"

namespace platform {
namespace {

// Whether the later event may take the place of the earlier one, held right before it.
bool Merges(const SDL_Event& earlier, const SDL_Event& later) {
    if (earlier.type != later.type) return false;
    switch (later.type) {
        case SDL_MOUSEMOTION:
            // The same pointer over the same window with the same buttons held: only where
            // it ends up and how far it went in all count.
            return earlier.motion.windowID == later.motion.windowID && earlier.motion.which == later.motion.which &&
                   earlier.motion.state == later.motion.state;
        case SDL_WINDOWEVENT:
            return earlier.window.windowID == later.window.windowID && earlier.window.event == later.window.event &&
                   (later.window.event == SDL_WINDOWEVENT_MOVED || later.window.event == SDL_WINDOWEVENT_EXPOSED);
        default: return false;
    }
}

}  // namespace

void HeldEvents::Add(const SDL_Event& event) {
    if (!m_held.empty() && Merges(m_held.back(), event)) {
        SDL_Event& last = m_held.back();
        if (event.type == SDL_MOUSEMOTION) {
            const Sint32 xrel = last.motion.xrel + event.motion.xrel, yrel = last.motion.yrel + event.motion.yrel;
            last = event;
            last.motion.xrel = xrel;
            last.motion.yrel = yrel;
        } else {
            last = event;
        }
        return;
    }
    m_held.push_back(event);
}

void HeldEvents::Release(const std::function<bool(const SDL_Event&)>& waits,
                         const std::function<void(const SDL_Event&)>& deliver) {
    while (!m_held.empty() && (m_held.size() > kMostHeld || !waits(m_held.front()))) {
        const SDL_Event e = m_held.front();
        m_held.pop_front();
        deliver(e);
    }
}

}  // namespace platform
