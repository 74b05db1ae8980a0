// The last resort of a termination request (SIGTERM, SIGINT, and SIGHUP, which
// HangUpAsTermination hands on as SIGTERM). The request normally ends the program
// through its frame loop: the window layer takes it as a quit, and the program writes
// what it keeps at its end. A main thread held up in a long read or decode takes it
// only when that is done, and a desktop that ends a session kills its programs a few
// seconds after asking them to end. While a TerminationWatch lives, a thread of its
// own waits for such a request; when the program has not begun its end (EndBegun) a
// grace period after it, the thread says the last words it was given and ends the
// process with the exit status of a process the signal ended (128 + the signal), as
// the default handling would, without waiting for the main thread.
//
// The last words run on the watch's thread while the main thread goes on: they may
// touch only what is kept ready for them under a lock of their own (a copy of the data
// to write), never what the main thread works on.
//
// The handlers in place when the watch starts (the window layer's, which turn a request
// into a quit) still run, after the watch has noted the request; a signal the process
// ignores stays ignored. One watch at a time: a second one made while one lives does
// nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class TerminationWatch {
public:
    // grace: milliseconds of the program's own end before the watch ends it.
    TerminationWatch(std::function<void()> lastWords, int32_t graceMs);
    ~TerminationWatch();  // the thread stops, the previous handling comes back
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // The main thread has taken a termination request and is ending the program: the
    // watch leaves the end to it. Safe on any thread, with or without a watch.
    static void EndBegun();
    // Whether a termination request came since the watch that lives (or lived last)
    // began. Safe on any thread, with or without a watch: work
    // that holds the main thread long (a copy of large files) asks it between its steps
    // and gives up, so that the program ends as soon as it is asked to.
    static bool Requested();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
