#include "platform/termination_watch.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kRequests[] = {SIGTERM, SIGINT};
constexpr int kRequestCount = int(std::size(kRequests));
// How often the watch looks whether the end has begun while the grace runs.
constexpr int64_t kLookNs = 5000000;

int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What the handler reads: set before the handlers go in, unchanged while they are in.
struct sigaction g_previous[kRequestCount];
bool g_installed[kRequestCount] = {};
std::atomic<int> g_signal{0};          // the last request's signal, taken by the watch's thread
std::atomic<bool> g_requested{false};  // a request came (never taken back)

// The handlers wake the watch through a semaphore (sem_post is safe in a handler). A
// handler that began on another thread just before a watch ended may still post it after
// the previous handling has come back, so it is made once and never destroyed; a post
// that no request goes with (g_signal taken already) wakes nobody into an end.
sem_t& Wake() {
    static sem_t* wake = [] {
        static sem_t s;
        sem_init(&s, 0, 0);
        return &s;
    }();
    return *wake;
}
std::atomic<bool> g_endBegun{false};
std::atomic<int> g_writing{0};  // Writing scopes that live
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_keep{false};     // a watch that had a request watches to the end (KeepToTheEnd)
std::atomic<bool> g_exiting{false};  // exit has begun: its handlers take down what last words would use

// What the Writing scopes that live say when the process ends before they are done, by
// scope; made once and never destroyed (a watch may end the process during exit's own
// teardown).
struct Cuts {
    std::mutex lock;  // guards said
    std::vector<std::pair<const void*, std::function<void()>>> said;
};
Cuts& LiveCuts() {
    static Cuts* cuts = new Cuts;
    return *cuts;
}

// The words of the writes still under way.
void SayCuts() {
    std::vector<std::function<void()>> words;
    {
        std::lock_guard<std::mutex> lock(LiveCuts().lock);
        for (const auto& [scope, cut] : LiveCuts().said) words.push_back(cut);
    }
    for (const auto& cut : words) cut();
}

// What a request gets from the watches that live: the newest one's last words and limits.
struct Terms {
    const void* watch = nullptr;
    std::function<void()> lastWords;
    int32_t graceMs = 0, endMs = 0, goneMs = 0;
};
// The watches that live (in the order they were made) and the thread that watches for
// them all; made once and never destroyed (a watch kept to the end outlives exit's
// teardown).
struct Watches {
    std::mutex lock;  // guards terms
    std::vector<Terms> terms;
    std::thread thread;  // runs while a watch lives
};
Watches& Live() {
    static Watches* watches = new Watches;
    return *watches;
}
Terms Newest() {
    std::lock_guard<std::mutex> lock(Live().lock);
    return Live().terms.empty() ? Terms{} : Live().terms.back();
}

void OnRequest(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    g_signal.store(signal);
    g_requested.store(true);
    sem_post(&Wake());
    // The handling in place before the watch goes on as it did.
    for (int i = 0; i < kRequestCount; ++i) {
        if (kRequests[i] != signal) continue;
        const struct sigaction& previous = g_previous[i];
        if (previous.sa_flags & SA_SIGINFO) {
            if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
            previous.sa_handler(signal);
        }
    }
    errno = saved;
}

}  // namespace

struct TerminationWatch::State {
    static void Watch() {
        // The requests go to the other threads, whose handlers they run.
        sigset_t requests;
        sigemptyset(&requests);
        for (int signal : kRequests) sigaddset(&requests, signal);
        pthread_sigmask(SIG_BLOCK, &requests, nullptr);
        for (;;) {
            while (sem_wait(&Wake()) != 0 && errno == EINTR) {}
            if (g_stopping.load()) return;
            const int signal = g_signal.exchange(0);
            if (signal == 0) continue;  // a post left over from a handler of an earlier watch
            // The end must begin within the grace and be over within the end limit; a
            // watch that stops (the end came so far) leaves the rest to the main thread.
            const Terms limits = Newest();
            const int64_t requested = NowNs();
            const int64_t beginBy = requested + int64_t(limits.graceMs) * 1000000;
            const int64_t endBy = requested + int64_t(limits.endMs) * 1000000;
            const timespec look{0, kLookNs};
            const auto begun = [] { return g_endBegun.load() || g_writing.load() > 0; };
            while (!g_stopping.load() && NowNs() < (begun() ? endBy : beginBy)) nanosleep(&look, nullptr);
            if (g_stopping.load()) return;
            if (!g_exiting.load()) {
                // The words of the watch that lives now: a start that went on meanwhile may
                // have made the one that knows what to write.
                const Terms now = Newest();
                const int64_t goneBy = requested + int64_t(now.goneMs) * 1000000;
                Say(now, now.lastWords, goneBy);
                Say(now, SayCuts, goneBy);
            }
            _exit(128 + signal);
        }
    }

    // Words said at the end (the last words, then what the writes still under way say),
    // on a thread of their own when they have a limit: the process ends at goneBy whether
    // they are done or not.
    static void Say(const Terms& terms, const std::function<void()>& words, int64_t goneBy) {
        if (!words) return;
        if (terms.goneMs <= terms.endMs) {
            words();
            return;
        }
        auto said = std::make_shared<std::atomic<bool>>(false);
        std::thread speaker;
        try {
            speaker = std::thread([words, said] {
                words();
                said->store(true);
            });
        } catch (const std::system_error&) {
            words();  // no thread to be had: said here, to their end
            return;
        }
        const timespec look{0, kLookNs};
        while (!said->load() && NowNs() < goneBy) nanosleep(&look, nullptr);
        const bool done = said->load();
        // A speaker that is done is joined, so that the process leaves no finished thread
        // behind; one still speaking ends with the process.
        if (done)
            speaker.join();
        else
            speaker.detach();
    }
};

TerminationWatch::TerminationWatch(std::function<void()> lastWords, int32_t graceMs, int32_t endMs, int32_t goneMs)
    : m_state(std::make_unique<State>()) {
    Watches& live = Live();
    {
        std::lock_guard<std::mutex> lock(live.lock);
        live.terms.push_back(
            Terms{m_state.get(), std::move(lastWords), graceMs, endMs < graceMs ? graceMs : endMs, goneMs});
        // A watch made while another lives takes over its words and limits: the thread
        // and the handlers are there already, and a request that came stays noted.
        if (live.terms.size() > 1 || live.thread.joinable()) return;
    }
    // Posts left over from an earlier watch go before this one's thread waits.
    while (sem_trywait(&Wake()) == 0) {}
    g_signal.store(0);
    g_requested.store(false);
    g_endBegun.store(false);
    g_stopping.store(false);
    live.thread = std::thread(&State::Watch);
    for (int i = 0; i < kRequestCount; ++i) {
        g_installed[i] = false;
        if (::sigaction(kRequests[i], nullptr, &g_previous[i]) != 0) continue;
        // A request the process ignores stays ignored.
        if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = &OnRequest;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        g_installed[i] = ::sigaction(kRequests[i], &action, nullptr) == 0;
    }
}

TerminationWatch::~TerminationWatch() {
    // The end a request began is watched until the process is gone: the thread and what
    // it reads stay (the handlers too, which only note a further request), and so do this
    // watch's words.
    if (g_keep.load() && g_requested.load()) return;
    Watches& live = Live();
    {
        std::lock_guard<std::mutex> lock(live.lock);
        std::erase_if(live.terms, [this](const Terms& t) { return t.watch == m_state.get(); });
        // The watches made before it (or after) watch on.
        if (!live.terms.empty() || !live.thread.joinable()) return;
    }
    for (int i = 0; i < kRequestCount; ++i)
        if (g_installed[i]) ::sigaction(kRequests[i], &g_previous[i], nullptr);
    g_stopping.store(true);
    sem_post(&Wake());
    live.thread.join();
    // The semaphore stays: a handler still running on another thread may post it.
}

void TerminationWatch::EndBegun() { g_endBegun.store(true); }

TerminationWatch::Writing::Writing() { g_writing.fetch_add(1); }

TerminationWatch::Writing::Writing(std::function<void()> cut) {
    if (cut) {
        std::lock_guard<std::mutex> lock(LiveCuts().lock);
        LiveCuts().said.emplace_back(this, std::move(cut));
    }
    g_writing.fetch_add(1);
}

TerminationWatch::Writing::~Writing() {
    {
        std::lock_guard<std::mutex> lock(LiveCuts().lock);
        auto& said = LiveCuts().said;
        for (auto it = said.begin(); it != said.end(); ++it)
            if (it->first == this) {
                said.erase(it);
                break;
            }
    }
    g_writing.fetch_sub(1);
}

bool TerminationWatch::Requested() { return g_requested.load(); }

void TerminationWatch::KeepToTheEnd() {
    if (g_keep.exchange(true)) return;
    // Once exit runs its handlers, what the last words use may be gone: a limit missed
    // then ends the process without them (what the program keeps was written before).
    std::atexit([] { g_exiting.store(true); });
}

}  // namespace platform
