// late_wm [--refuse-growth | --hold-maps | --never-map | --lose-maps <n>]: a window
// manager that answers late, as a busy one does, for
// the checks of the player's window under such a manager (tests/player). It maps a window
// at once and gives it the focus, but holds each request to move, size or restack a
// window, and answers the held requests one at a time, the oldest first, when the check
// lets it: each time the root window's property _QLIB_LATE_WM_ANSWER is written (any value,
// xprop -root -f _QLIB_LATE_WM_ANSWER 32c -set _QLIB_LATE_WM_ANSWER 1). The root window's
// _QLIB_LATE_WM_HELD (CARDINAL) says how many requests it holds.
//
// An answer does what the request asked, then tells the window its geometry with a
// synthetic ConfigureNotify, as the ICCCM asks of a manager that did not change the size.
// With --refuse-growth the manager answers every request at once, except one that would
// make a window taller: that one it holds, and answers by refusing it (the window keeps its
// size and is told so), as a manager may.
//
// With --hold-maps a request to map a window is held too, among the others, and answered
// (the window mapped and given the focus) in its turn. With --never-map a request to map
// a window is taken and never answered, as a manager that drops it does (and as openbox
// may in the moment after it names itself on the root): the root window's
// _QLIB_LATE_WM_MAPS_TAKEN (CARDINAL) says how many it took. With --lose-maps <n> the
// first n requests to map a window are taken and lost (counted as --never-map counts them),
// and every later one is answered at once, as by a manager that dropped what came while it
// was busy.
//
// The manager owns the screen's WM_S0 selection, as the ICCCM asks, so that another
// manager started with --replace (openbox --replace) takes the screen over: it then ends.
//
// The manager frames nothing and names itself on the root window
// (_NET_SUPPORTING_WM_CHECK), so programs take it for a window manager. It runs until it
// is ended; exit code 1 when it cannot connect or another manager runs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

bool g_otherManager = false;

int ReportOtherManager(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) g_otherManager = true;
    return 0;
}

// Requests for windows that went away meanwhile fail: that is no error of the manager's.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

class LateManager {
public:
    enum class Maps { kAtOnce, kHeld, kNever, kLoseFirst };

    LateManager(Display* display, bool refuseGrowth, Maps maps, unsigned long lose)
        : m_display(display), m_refuseGrowth(refuseGrowth), m_maps(maps), m_lose(lose) {
        m_root = DefaultRootWindow(display);
        m_held = XInternAtom(display, "_QLIB_LATE_WM_HELD", False);
        m_answer = XInternAtom(display, "_QLIB_LATE_WM_ANSWER", False);
        m_mapsTaken = XInternAtom(display, "_QLIB_LATE_WM_MAPS_TAKEN", False);
    }

    bool Start() {
        XSetErrorHandler(ReportOtherManager);
        XSelectInput(m_display, m_root, SubstructureRedirectMask | SubstructureNotifyMask | PropertyChangeMask);
        XSync(m_display, False);
        if (g_otherManager) {
            std::fprintf(stderr, "late_wm: another window manager runs\n");
            return false;
        }
        XSetErrorHandler(IgnoreError);
        const Window check = XCreateSimpleWindow(m_display, m_root, 0, 0, 1, 1, 0, 0, 0);
        m_selection = XInternAtom(m_display, "WM_S0", False);
        XSetSelectionOwner(m_display, m_selection, check, CurrentTime);
        const Atom supporting = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        for (Window w : {m_root, check})
            XChangeProperty(m_display, w, supporting, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&check), 1);
        XChangeProperty(m_display, check, XInternAtom(m_display, "_NET_WM_NAME", False),
                        XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("late_wm"), 7);
        PublishHeld();
        Publish(m_mapsTaken, 0);
        std::printf("late_wm: managing%s%s\n", m_refuseGrowth ? ", refusing growth" : "",
                    m_maps == Maps::kHeld        ? ", holding maps"
                    : m_maps == Maps::kNever     ? ", never mapping"
                    : m_maps == Maps::kLoseFirst ? ", losing the first maps"
                                                 : "");
        std::fflush(stdout);
        return true;
    }

    // Until the connection ends or another manager takes the screen over.
    void Run() {
        for (;;) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == SelectionClear && e.xselectionclear.selection == m_selection) {
                    std::printf("late_wm: replaced\n");
                    std::fflush(stdout);
                    return;
                }
                Handle(e);
            }
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            if (poll(&fd, 1, -1) < 0) continue;
            if (fd.revents & (POLLHUP | POLLERR)) return;
        }
    }

private:
    void Handle(const XEvent& e) {
        switch (e.type) {
            case MapRequest:
                if (m_maps == Maps::kNever || (m_maps == Maps::kLoseFirst && m_mapsTakenCount < m_lose)) {
                    Publish(m_mapsTaken, ++m_mapsTakenCount);
                } else if (m_maps == Maps::kHeld) {
                    XEvent held = e;
                    m_requests.push_back(held);
                    PublishHeld();
                } else {
                    Map(e.xmaprequest.window);
                }
                break;
            case ConfigureRequest:
                if (m_refuseGrowth && !Grows(e.xconfigurerequest)) {
                    Answer(e.xconfigurerequest);
                } else {
                    m_requests.push_back(e);
                    PublishHeld();
                }
                break;
            case PropertyNotify:
                if (e.xproperty.window == m_root && e.xproperty.atom == m_answer && !m_requests.empty()) {
                    const XEvent r = m_requests.front();
                    m_requests.pop_front();
                    if (r.type == MapRequest)
                        Map(r.xmaprequest.window);
                    else
                        Answer(r.xconfigurerequest);
                    PublishHeld();
                }
                break;
            default: break;
        }
    }

    bool Grows(const XConfigureRequestEvent& r) {
        XWindowAttributes now;
        return (r.value_mask & CWHeight) && XGetWindowAttributes(m_display, r.window, &now) && r.height > now.height;
    }

    void Answer(XConfigureRequestEvent r) {
        if (m_refuseGrowth && Grows(r)) r.value_mask &= ~(CWWidth | CWHeight);
        XWindowChanges changes{};
        changes.x = r.x;
        changes.y = r.y;
        changes.width = r.width;
        changes.height = r.height;
        changes.border_width = r.border_width;
        changes.sibling = r.above;
        changes.stack_mode = r.detail;
        XConfigureWindow(m_display, r.window, unsigned(r.value_mask), &changes);
        XWindowAttributes now;
        if (XGetWindowAttributes(m_display, r.window, &now)) {
            XEvent told{};
            told.xconfigure.type = ConfigureNotify;
            told.xconfigure.event = r.window;
            told.xconfigure.window = r.window;
            told.xconfigure.x = now.x;  // the window is not framed: its place is on the root
            told.xconfigure.y = now.y;
            told.xconfigure.width = now.width;
            told.xconfigure.height = now.height;
            told.xconfigure.border_width = now.border_width;
            XSendEvent(m_display, r.window, False, StructureNotifyMask, &told);
        }
        XFlush(m_display);
    }

    void Map(Window window) {
        // Told its state, as a manager tells every window it takes (ICCCM 4.1.3.1).
        const long state[2] = {NormalState, None};
        const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
        XChangeProperty(m_display, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        XMapWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        XFlush(m_display);
    }

    void Publish(Atom name, unsigned long value) {
        XChangeProperty(m_display, m_root, name, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(m_display);
    }
    void PublishHeld() { Publish(m_held, m_requests.size()); }

    Display* m_display;
    bool m_refuseGrowth;
    Maps m_maps;
    unsigned long m_lose;  // with kLoseFirst: how many map requests are lost
    Window m_root = 0;
    Atom m_held = 0, m_answer = 0, m_mapsTaken = 0, m_selection = 0;
    unsigned long m_mapsTakenCount = 0;
    std::deque<XEvent> m_requests;  // map and configure requests held, the oldest first
};

}  // namespace

int main(int argc, char** argv) {
    bool refuseGrowth = false;
    LateManager::Maps maps = LateManager::Maps::kAtOnce;
    unsigned long lose = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refuse-growth") == 0) {
            refuseGrowth = true;
        } else if (std::strcmp(argv[i], "--hold-maps") == 0) {
            maps = LateManager::Maps::kHeld;
        } else if (std::strcmp(argv[i], "--never-map") == 0) {
            maps = LateManager::Maps::kNever;
        } else if (std::strcmp(argv[i], "--lose-maps") == 0 && i + 1 < argc) {
            maps = LateManager::Maps::kLoseFirst;
            lose = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: late_wm [--refuse-growth | --hold-maps | --never-map | --lose-maps <n>]\n");
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "late_wm: cannot connect to the X server\n");
        return 1;
    }
    LateManager manager(display, refuseGrowth, maps, lose);
    if (!manager.Start()) return 1;
    manager.Run();
    return 0;
}
