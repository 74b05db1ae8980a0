/*
 * Routes message boxes and questions to replaceable sinks. A box goes to the program's sink, else
 * to the window layer's, else to the default one, which writes through DebugOutput and calls the
 * echo function. One shared record holds the sinks: showing is held while a box is up, but lock
 * only while a sink is copied or exchanged, so a running sink may set sinks or show another box
 * without a deadlock. MessageBoxCapture installs itself as the program's sinks and records what
 * arrives.
 */
#include "platform/message_box.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "platform/debug_output.h"

namespace platform {
namespace {

struct Sinks {
    std::mutex lock;               // guards the sinks
    std::recursive_mutex showing;  // one box at a time; a sink may show another box
    MessageBoxSink sink, windowSink;
    QuestionSink question, windowQuestion;
    std::atomic<void (*)(const char*, const char*)> echo{nullptr};
};

Sinks& GetSinks() {
    static Sinks* s = new Sinks;  // never destroyed: boxes may come at exit or from workers
    return *s;
}

}  // namespace

void MessageBoxToStandardError(const char* caption, const char* text) {
    std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "") + "\n";
    DebugOutput(line.data(), line.size());
}

void EchoMessageBox(const char* caption, const char* text) {
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // echo.
    if (auto echo = GetSinks().echo.load()) echo(caption ? caption : "", text ? text : "");
}

namespace {
// One flag per thread: an echo running on one thread does not affect what another thread sees.
thread_local bool t_echoOnStandardError = false;
}  // namespace

bool EchoedBoxIsOnStandardError() { return t_echoOnStandardError; }

void DefaultMessageBoxSink(const char* caption, const char* text, void*) {
    MessageBoxToStandardError(caption, text);
    // Keeps the former value, so a box shown from inside an echo leaves the flag true for the rest
    // of the outer echo.
    const bool outer = std::exchange(t_echoOnStandardError, true);
    EchoMessageBox(caption, text);
    t_echoOnStandardError = outer;
}

bool DefaultQuestionSink(const char* caption, const char* text, QuestionKind, void* owner) {
    DefaultMessageBoxSink(caption, text, owner);
    // With nobody to ask, the answer is yes.
    return true;
}

void ShowMessageBox(const char* caption, const char* text, void* owner) {
    Sinks& s = GetSinks();
    // Other threads wait here until the box is done; the thread that shows it may enter again.
    std::lock_guard<std::recursive_mutex> one(s.showing);
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        sink = s.sink ? s.sink : s.windowSink;
    }
    if (sink)
        sink(caption ? caption : "", text ? text : "", owner);
    else
        DefaultMessageBoxSink(caption, text, owner);
}

// Skips the program's sink, so the box gets through even while a MessageBoxCapture is in place.
void ShowMessageBoxPastProgramSink(const char* caption, const char* text, void* owner) {
    Sinks& s = GetSinks();
    std::lock_guard<std::recursive_mutex> one(s.showing);
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        sink = s.windowSink;
    }
    if (sink)
        sink(caption ? caption : "", text ? text : "", owner);
    else
        DefaultMessageBoxSink(caption, text, owner);
}

bool AskQuestion(const char* caption, const char* text, QuestionKind kind, void* owner) {
    Sinks& s = GetSinks();
    std::lock_guard<std::recursive_mutex> one(s.showing);
    QuestionSink sink;
    bool programBox = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // With a box sink but no question sink, programBox is true and the window layer's question
        // sink is passed over: the program gets a plain box and the answer is true.
        programBox = !s.question && s.sink;
        // The program's sinks come first: its box sink takes the question before the
        // window layer would draw it.
        sink = s.question ? s.question : programBox ? nullptr : s.windowQuestion;
    }
    caption = caption ? caption : "";
    text = text ? text : "";
    if (sink) return sink(caption, text, kind, owner);
    // A program that takes the boxes but has no word on questions still sees this one;
    // it gets the default answer.
    if (programBox) {
        // Takes showing a second time on this thread, which works because the mutex is recursive.
        ShowMessageBox(caption, text, owner);
        return true;
    }
    return DefaultQuestionSink(caption, text, kind, owner);
}

namespace {

// Puts value in the member of the sinks; returns what it held.
template <class T>
T ExchangeSink(T Sinks::*member, T value) {
    Sinks& s = GetSinks();
    std::lock_guard<std::mutex> guard(s.lock);
    return std::exchange(s.*member, std::move(value));
}

}  // namespace

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) { return ExchangeSink(&Sinks::sink, std::move(sink)); }

QuestionSink SetQuestionSink(QuestionSink sink) { return ExchangeSink(&Sinks::question, std::move(sink)); }

std::pair<MessageBoxSink, QuestionSink> SetWindowMessageBoxSinks(MessageBoxSink box, QuestionSink question) {
    Sinks& s = GetSinks();
    // Both are exchanged under one lock, so AskQuestion cannot meet a new box sink with an old
    // question sink.
    std::lock_guard<std::mutex> guard(s.lock);
    return {std::exchange(s.windowSink, std::move(box)), std::exchange(s.windowQuestion, std::move(question))};
}

// A null pointer turns the echo off.
void SetMessageBoxEcho(void (*echo)(const char*, const char*)) { GetSinks().echo.store(echo); }

// Shared with the installed sinks, which hold their own reference: a sink copied by a thread
// before the capture ended can still record without touching freed memory.
struct MessageBoxCapture::State {
    mutable std::mutex lock;
    std::vector<Box> boxes;
    bool answer = true;
};

MessageBoxCapture::MessageBoxCapture() : m_state(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_state;
    // ShowMessageBox and AskQuestion have already replaced null captions and texts with empty
    // strings.
    m_previous = SetMessageBoxSink([state](const char* caption, const char* text, void* owner) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->boxes.push_back({caption, text, owner, false});
    });
    m_previousQuestion = SetQuestionSink([state](const char* caption, const char* text, QuestionKind, void* owner) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->boxes.push_back({caption, text, owner, true});
        return state->answer;
    });
}

// Nested captures must end in reverse order. If A is made before B but destroyed first, B later
// puts A's sinks back, and boxes go on into a record nobody reads.
MessageBoxCapture::~MessageBoxCapture() {
    SetMessageBoxSink(std::move(m_previous));
    SetQuestionSink(std::move(m_previousQuestion));
}

void MessageBoxCapture::Answer(bool yes) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->answer = yes;
}

std::vector<MessageBoxCapture::Box> MessageBoxCapture::Boxes() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Returns a copy made under the lock, so boxes that arrive later do not disturb the caller.
    return m_state->boxes;
}

void MessageBoxCapture::Clear() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->boxes.clear();
}

}  // namespace platform
