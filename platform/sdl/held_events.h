// The input the window layer holds for the dialogs' and menus' next frame: events taken
// from SDL's queue that wait, in their order, until the user-interface layer has acted on
// what it took before them (see UiEventWaits), kept out of SDL's queue so that a wait for
// new events still blocks.
//
// Nothing the user pressed is dropped or let through before its turn, however long the
// layer takes to build its next frame: the queue stays small because the pointer's
// moves that follow one another are merged into one (the latest position, the distance
// of them all), as are the window's repeated reports of its size and place, which only
// their latest counts for. Presses, releases, keys, text and wheel turns are all kept.
// Only a layer that builds no frame at all while the user goes on pressing keys and
// buttons (kMostHeld of them) gets the first of them handed on before its turn, in order.
//
// Plain bookkeeping over SDL's event records; main thread only.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <deque>
#include <functional>

namespace platform {

class HeldEvents {
public:
    static constexpr size_t kMostHeld = 4096;

    // Takes the event in behind those held, merged with the last one where that loses
    // nothing the program acts on.
    void Add(const SDL_Event& event);
    // Hands out, in their order, the held events from the first on as long as waits says
    // the first need not wait; stops at the first that must.
    void Release(const std::function<bool(const SDL_Event&)>& waits,
                 const std::function<void(const SDL_Event&)>& deliver);
    size_t Size() const { return m_held.size(); }
    bool Empty() const { return m_held.empty(); }

private:
    std::deque<SDL_Event> m_held;
};

}  // namespace platform
