// What every check program that runs frames installs first:
//
// - A message-box guard: a box or a question that the check does not expect ends the run
//   at once with exit code 5, printing "<program>: unexpected message box "<caption>":
//   <text>" (UTF-8) on standard error. Nothing blocks on a box and no question is
//   answered silently. A check that expects a box takes it with
//   platform::MessageBoxCapture while it runs; the run that starts a check may declare
//   one in QLIB_CHECK_EXPECTED_BOX (a piece of its text, UTF-8). A box whose text holds
//   QLIB_CHECK_SHOWN_BOX is shown as the player shows it to a user (in the window, its
//   frames stepping) for the check's input to answer (ShownBoxUp, ShownBoxesAnswered).
// - A watchdog on a thread of its own: when no frame has advanced for a while (120 s,
//   QLIB_WATCHDOG_SECONDS to change it) it copies the last screenshot the check wrote to
//   <outdir>/watchdog.png, prints the step the check was at and the last box's text, and
//   ends the run with exit code 4. A call that blocks inside a frame cannot defeat it.
//   The limit counts frames, not time: a slow machine that still steps frames is fine.
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "shell/app.h"

namespace checkguard {

struct State {
    std::mutex lock;
    std::string program = "check";
    std::string outdir;
    std::string step;
    std::string lastShot;
    std::string lastBox;
    std::atomic<uint64_t> frames{0};
    std::atomic<int> shownUp{0}, shownAnswered{0};  // boxes shown for the check's input
    std::atomic<bool> started{false};
};

inline State& Get() {
    static State* s = new State;  // never destroyed: the watchdog may still look at it at exit
    return *s;
}

inline void SetStep(const std::string& step) {
    std::lock_guard<std::mutex> g(Get().lock);
    Get().step = step;
}
inline void NoteScreenshot(const std::string& path) {
    std::lock_guard<std::mutex> g(Get().lock);
    Get().lastShot = path;
}
// One frame advanced (every application's frame step calls it once installed).
inline void Progress() { Get().frames.fetch_add(1, std::memory_order_relaxed); }

inline std::string Describe(const char* caption, const char* text) {
    return "\"" + platform::Cp932ToUtf8(caption ? caption : "") + "\": " + platform::Cp932ToUtf8(text ? text : "");
}

[[noreturn]] inline void FailOnBox(const char* kind, const char* caption, const char* text) {
    State& s = Get();
    std::string step;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.lastBox = Describe(caption, text);
        step = s.step;
    }
    std::fprintf(stderr, "%s: unexpected %s %s%s\n", s.program.c_str(), kind, Describe(caption, text).c_str(),
                 step.empty() ? "" : (" (at step \"" + step + "\")").c_str());
    std::fflush(nullptr);
    std::_Exit(5);
}

// A box the run that started the check declared: QLIB_CHECK_EXPECTED_BOX holds a piece of
// its text (UTF-8). Such a box is written to standard error and, as every box shown, to
// the system log; the run goes on.
inline bool ExpectedBox(const char* caption, const char* text) {
    const char* expected = std::getenv("QLIB_CHECK_EXPECTED_BOX");
    if (!expected || !*expected) return false;
    if (platform::Cp932ToUtf8(text ? text : "").find(expected) == std::string::npos) return false;
    std::fprintf(stderr, "%s: expected message box %s\n", Get().program.c_str(), Describe(caption, text).c_str());
    platform::EchoMessageBox(caption, text);
    return true;
}

// A box the run that started the check declared in QLIB_CHECK_SHOWN_BOX (a piece of its
// text, UTF-8): shown as the player shows it, to be answered by the check's input. Written
// to standard error when it comes and when it has been answered.
inline bool ShownBox(const char* caption, const char* text, void* owner) {
    const char* shown = std::getenv("QLIB_CHECK_SHOWN_BOX");
    if (!shown || !*shown) return false;
    if (platform::Cp932ToUtf8(text ? text : "").find(shown) == std::string::npos) return false;
    State& s = Get();
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.lastBox = Describe(caption, text);
    }
    std::fprintf(stderr, "%s: shown message box %s\n", s.program.c_str(), Describe(caption, text).c_str());
    s.shownUp.fetch_add(1);
    platform::ShowMessageBoxPastProgramSink(caption, text, owner);
    s.shownUp.fetch_sub(1);
    s.shownAnswered.fetch_add(1);
    std::fprintf(stderr, "%s: answered message box %s\n", s.program.c_str(), Describe(caption, text).c_str());
    return true;
}
// Whether a box of QLIB_CHECK_SHOWN_BOX is up, and how many have been answered.
inline bool ShownBoxUp() { return Get().shownUp.load() > 0; }
inline int ShownBoxesAnswered() { return Get().shownAnswered.load(); }

inline void InstallBoxGuard() {
    platform::SetMessageBoxSink([](const char* caption, const char* text, void* owner) {
        if (!ShownBox(caption, text, owner) && !ExpectedBox(caption, text)) FailOnBox("message box", caption, text);
    });
    platform::SetQuestionSink([](const char* caption, const char* text, platform::QuestionKind, void*) -> bool {
        FailOnBox("question", caption, text);
    });
}

inline unsigned WatchdogSeconds() {
    const char* v = std::getenv("QLIB_WATCHDOG_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? unsigned(n) : 120;
}

[[noreturn]] inline void WatchdogFires(unsigned seconds) {
    State& s = Get();
    std::string step, shot, box, out;
    {
        std::lock_guard<std::mutex> g(s.lock);
        step = s.step;
        shot = s.lastShot;
        box = s.lastBox;
        out = s.outdir;
    }
    std::string copied;
    if (!shot.empty() && !out.empty()) {
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::path(out) / "watchdog.png";
        std::filesystem::copy_file(shot, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) copied = to.string();
    }
    std::fprintf(stderr, "%s: no frame advanced for %u s at step \"%s\"; last screenshot: %s; message box: %s\n",
                 s.program.c_str(), seconds, step.empty() ? "(none)" : step.c_str(),
                 copied.empty() ? (shot.empty() ? "(none)" : shot.c_str()) : copied.c_str(),
                 box.empty() ? "(none)" : box.c_str());
    std::fflush(nullptr);
    std::_Exit(4);
}

// Starts the watchdog (once); frames come from Progress.
inline void StartWatchdog() {
    State& s = Get();
    if (s.started.exchange(true)) return;
    std::thread([] {
        const unsigned limit = WatchdogSeconds();
        uint64_t seen = Get().frames.load();
        uint32_t since = platform::MilliSeconds();
        for (;;) {
            ::usleep(250000);
            const uint64_t now = Get().frames.load();
            if (now != seen) {
                seen = now;
                since = platform::MilliSeconds();
            } else if (platform::MilliSeconds() - since >= limit * 1000u) {
                WatchdogFires(limit);
            }
        }
    }).detach();
}

// Both, for the program name and output folder.
inline void Install(const char* program, const std::string& outdir) {
    {
        std::lock_guard<std::mutex> g(Get().lock);
        Get().program = program;
        Get().outdir = outdir;
    }
    InstallBoxGuard();
    QLibApp::SetFrameObserver(&Progress);
    StartWatchdog();
}

}  // namespace checkguard
