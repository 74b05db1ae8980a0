// Modal message boxes: an OK box, and questions with two buttons (OK/Cancel, Yes/No).
// Caption and text are CP932 bytes.
//
// A box goes through the first of three sinks that is set: the program's (tests and
// check programs install one that records or refuses boxes), the window layer's (set
// once video is up: it draws the box in the window, or in a window of the box's own
// while the program has none that shows a picture) and the headless default,
// which writes "caption: text" to standard error (UTF-8 on a terminal) and hands the
// box to the echo function, which the diagnostics of the core library point at the
// system log; a question there gets its default answer (OK, Yes). A box the window
// layer shows is handed to the echo too, so that every box but the program's own ends
// up in the log. The window layer never replaces the program's sink. Boxes are shown one at a time; a sink may be
// called from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// owner: the native handle of the owning window, or null for a box without owner.
using MessageBoxSink = std::function<void(const char* caption, const char* text, void* owner)>;

enum class QuestionKind : uint8_t { OkCancel, YesNo };
// Answers true for OK or Yes.
using QuestionSink = std::function<bool(const char* caption, const char* text, QuestionKind kind, void* owner)>;

// Shows a box and returns when it has been closed.
void ShowMessageBox(const char* caption, const char* text, void* owner);

// Shows a box as the window layer does (the headless default while it has no sink),
// passing over the program's sink: for a program's sink that lets some boxes be shown
// and answered as a user sees them.
void ShowMessageBoxPastProgramSink(const char* caption, const char* text, void* owner);

// Asks a question and returns the answer: true for OK or Yes.
bool AskQuestion(const char* caption, const char* text, QuestionKind kind, void* owner);

// Installs the program's sink (null: none) and returns the one it replaced.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
QuestionSink SetQuestionSink(QuestionSink sink);

// The window layer's sinks, used while the program has none of its own (null: none);
// returns the two it replaced.
std::pair<MessageBoxSink, QuestionSink> SetWindowMessageBoxSinks(MessageBoxSink box, QuestionSink question);

// Where the default sink and the window layer's copy every box besides standard error
// or the window (null: nowhere).
void SetMessageBoxEcho(void (*echo)(const char* caption, const char* text));
// Hands a box to the echo; writes it to standard error.
void EchoMessageBox(const char* caption, const char* text);
void MessageBoxToStandardError(const char* caption, const char* text);

// The headless default: standard error plus the echo.
void DefaultMessageBoxSink(const char* caption, const char* text, void* owner);
// True inside the echo of a box that is on standard error already (the headless
// default's): the echo need not write it there again.
bool EchoedBoxIsOnStandardError();
// The same for a question, which it answers with its default button (OK, Yes).
bool DefaultQuestionSink(const char* caption, const char* text, QuestionKind kind, void* owner);

// For tests: records every box and question shown while it lives instead of showing
// it; a question gets the answer set with Answer (OK / Yes until then).
class MessageBoxCapture {
public:
    struct Box {
        std::string caption;
        std::string text;
        void* owner;
        bool question = false;
    };
    MessageBoxCapture();
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
    std::vector<Box> Boxes() const;
    void Clear();
    void Answer(bool yes);

private:
    struct State;
    std::shared_ptr<State> m_state;  // shared with the installed sink, which may still run on another thread
    MessageBoxSink m_previous;
    QuestionSink m_previousQuestion;
};

}  // namespace platform
