// Modal message boxes with an OK button. Caption and text are CP932 bytes.
//
// The box goes through a replaceable sink so that tests can capture it. The default
// sink is headless: it writes "caption: text" to standard error (UTF-8 on a terminal)
// and hands the box to the echo function, which the diagnostics of the core library
// point at the system log. The window layer installs a sink that shows a real box.
// Boxes are shown one at a time; a sink may be called from any thread.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// owner: the native handle of the owning window, or null for a box without owner.
using MessageBoxSink = std::function<void(const char* caption, const char* text, void* owner)>;

// Shows a box and returns when it has been closed.
void ShowMessageBox(const char* caption, const char* text, void* owner);

// Installs a sink (null restores the default) and returns the one it replaced.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// Where the default sink copies every box besides standard error (null: nowhere).
void SetMessageBoxEcho(void (*echo)(const char* caption, const char* text));

// The headless default: standard error plus the echo.
void DefaultMessageBoxSink(const char* caption, const char* text, void* owner);

// For tests: records every box shown while it lives instead of showing it.
class MessageBoxCapture {
public:
    struct Box {
        std::string caption;
        std::string text;
        void* owner;
    };
    MessageBoxCapture();
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
    std::vector<Box> Boxes() const;
    void Clear();

private:
    struct State;
    std::shared_ptr<State> m_state;  // shared with the installed sink, which may still run on another thread
    MessageBoxSink m_previous;
};

}  // namespace platform
