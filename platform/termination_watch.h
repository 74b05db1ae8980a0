// The last resort of a termination request (SIGTERM, SIGINT, and SIGHUP, which
// HangUpAsTermination hands on as SIGTERM). The request normally ends the program
// through its frame loop: the window layer takes it as a quit, and the program writes
// what it keeps at its end. A main thread held up in a long read or decode takes it
// only when that is done, an end held up in its turn (a window manager or an X server
// slow to answer, a disk slow to sync) takes as long as they do, and a desktop that ends
// a session kills its programs a few seconds after asking them to end. While a
// TerminationWatch lives, a thread of its own waits for such a request and gives the
// program two limits, both counted from the request: the grace, by which its end must
// have begun (EndBegun), and the end limit, by which its end must be over however far
// it came. At the first limit missed the thread has the last words it was
// given said and ends the process with the exit status of a process the signal ended
// (128 + the signal), as the default handling would, without waiting for the main
// thread. The last words get until the last limit (goneMs after the request, when it
// lies past the end limit): they run on a thread of their own, and at that limit the
// process ends whether they are done or not.
//
// A watch that a request came to stays on after its owner lets it go when
// KeepToTheEnd was called: the end that follows (the program's teardown, its exit) is
// watched until the process is gone.
//
// The last words run on the watch's thread while the main thread goes on, possibly in
// the middle of its own end: they may touch only what is kept ready for them under a
// lock of their own (a copy of the data to write), never what the main thread works on,
// and the main thread's own writes of that data take the same lock.
//
// The handlers in place when the watch starts (the window layer's, which turn a request
// into a quit) still run, after the watch has noted the request; a signal the process
// ignores stays ignored. Watches nest: one made while another lives (the game's, which
// knows what to write, inside the start's, which watches from the first moment of the
// start) gives a request its last words and limits while it lives, and a request that
// came before it stays noted; the thread and the handlers stay until the last watch goes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class TerminationWatch {
public:
    // graceMs: milliseconds after a request by which the program's end must have begun;
    // endMs (not less than graceMs): by which the process must have ended; goneMs: by
    // which it ends even while the last words are still being said (not more than endMs:
    // the last words are waited for however long they take).
    TerminationWatch(std::function<void()> lastWords, int32_t graceMs, int32_t endMs, int32_t goneMs = 0);
    // The thread stops and the previous handling comes back; after a request, with
    // KeepToTheEnd called, the thread watches on until the process is gone.
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // The main thread has taken a termination request and is ending the program: the
    // watch leaves the end to it until the end limit. Safe on any thread, with or without
    // a watch.
    static void EndBegun();
    // Whether a termination request came since the watch that lives (or lived last)
    // began. Safe on any thread, with or without a watch: work
    // that holds the main thread long (a copy of large files) asks it between its steps
    // and gives up, so that the program ends as soon as it is asked to.
    static bool Requested();
    // A write the player asked for (a save) under way, on any thread: while one lives
    // the end counts as begun, so that the grace does not cut it short; the end limit
    // still holds (a write cut there leaves the last whole file). cut, when given, is
    // said on the watch's thread when the watch ends the process while the write still
    // lives, after the last words (it may touch only what it holds itself).
    class Writing {
    public:
        Writing();
        explicit Writing(std::function<void()> cut);
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
    };
    // For the program's own entry: from now on a watch that has had a request is not
    // stopped by its owner's end (tests that run the program in their own process and
    // carry on after its end do not call it). Main thread, before a watch is made.
    static void KeepToTheEnd();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
