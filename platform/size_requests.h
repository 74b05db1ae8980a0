// The sizes a program asked the window manager to give its window, and which of the
// window's size changes answer them.
//
// A window manager answers a size request when it gets to it: a busy one answers after
// the program has asked for another size (the window grown by a menu bar after it was
// placed), and answers each request in its turn, the earlier ones first. A size the
// window takes is therefore the program's own when it is one the program asked for and
// has not had answered yet, the latest or an earlier one; any other size is the user's
// (a drag of the window's edge) or the manager's own choice, and the requests before it
// count as answered. The size the program wants is its latest request while that is
// unanswered: the next request is reckoned from it, not from a size on the way there.
//
// Plain bookkeeping without a window system; main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

struct WindowSize {
    int32_t width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

class SizeRequests {
public:
    // The most requests kept unanswered: a manager that never answers (one that refused a
    // request without a word) leaves no more than these behind.
    static constexpr size_t kMostUnanswered = 8;

    // The program asked for the size.
    void Asked(WindowSize size);
    // The window took the size (the window system said so). True when it answers a
    // request of the program's; false for the user's or the manager's own size.
    bool Took(WindowSize size);
    // Whether the size the window took last answered a request of the program's.
    bool LastWasAsked() const { return m_lastAsked; }
    // The size the program wants: its latest request while that is unanswered, else the
    // window's present size.
    WindowSize Wanted(WindowSize present) const { return m_unanswered.empty() ? present : m_unanswered.back(); }

private:
    std::deque<WindowSize> m_unanswered;  // in the order asked
    bool m_lastAsked = false;
};

}  // namespace platform
