// Xlib's default error handler ends the program when the X server answers a request with
// an error, as it does for a window that went away between a read and a request. While an
// ErrorTrap lives, the errors are counted instead: Failed says whether a request since the
// trap was set drew one. For files that use Xlib themselves; main thread only.
#pragma once
#include <X11/Xlib.h>

namespace platform::x11 {

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(m_display, False);
        s_errors = 0;
        m_previous = XSetErrorHandler(CountError);
    }
    ~ErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The requests' answers are in (a request that waits for none may still be on its way).
    bool Failed() {
        XSync(m_display, False);
        return s_errors > 0;
    }

private:
    static int CountError(Display*, XErrorEvent*) {
        ++s_errors;
        return 0;
    }
    static inline int s_errors = 0;
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace platform::x11
