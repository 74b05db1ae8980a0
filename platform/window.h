// The main window and its message queue.
//
// A NativeWindow is one top-level window of the window system (an SDL window). Its
// events arrive as message records {window, id, wParam, lParam} with the Win32 message
// numbers and parameter layouts the engine's window hooks switch on (window_messages.h);
// the engine's window object installs a handler that runs its hooks. The queue holds
// translated events and posted messages in order; a quit message ends the engine's run.
// Waiting for the next frame happens in WaitMessage, which returns when a message is
// queued or the time is up.
//
// Ownership: the engine's window object owns its NativeWindow; destroying it closes the
// window (a WM_DESTROY is dispatched first). Main thread only, except PostMessage and
// WakeUp, which any thread may call.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

using LRESULT = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

class NativeWindow;
using HWND = NativeWindow*;

struct Message {
    HWND window = nullptr;
    uint32_t id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct ScreenRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Full-screen states of a window.
enum class FullScreenKind { Windowed, Exclusive, Desktop };

class NativeWindow {
public:
    using Handler = std::function<LRESULT(uint32_t id, WPARAM wParam, LPARAM lParam)>;
    virtual ~NativeWindow() = default;

    // The window procedure: every message for this window goes through it.
    virtual void SetHandler(Handler handler) = 0;
    virtual LRESULT Send(uint32_t id, WPARAM wParam, LPARAM lParam) = 0;

    virtual void SetTitle(const char* cp932) = 0;
    // The window's icon from 32-bit BGRA pixels (alpha is coverage), copied; null pixels
    // leave the icon as it is.
    virtual void SetIcon(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) = 0;
    // Window rectangle (frame included) and client size.
    virtual ScreenRect GetWindowRect() = 0;
    virtual void GetClientSize(int32_t* width, int32_t* height) = 0;
    // Client origin in screen coordinates.
    virtual void GetClientOrigin(int32_t* x, int32_t* y) = 0;
    // Moves the window's top-left (frame included) and sizes its whole rectangle. A window
    // manager answers in its own time: until the window has the new size, its rectangle
    // and client size are those it has, never the ones asked for.
    virtual void SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    // Whether the window was shown and the window system does not show it yet (a window
    // manager that has not answered the map): it counts as visible meanwhile, and what
    // opens in it reaches nobody until the map comes.
    virtual bool IsMapPending() { return false; }
    virtual void SetTopMost(bool topMost) = 0;
    // Brings the window above the others and gives it the input focus (on X11 through
    // the window manager's _NET_ACTIVE_WINDOW request, which the manager may refuse).
    virtual void Raise() = 0;
    // The desktop's active window now, as an id that ActivateDesktopWindow takes (X11: the
    // root window's _NET_ACTIVE_WINDOW); 0 when the window system does not tell (no window
    // manager; Wayland, where no program may see or choose another's focus).
    virtual uint64_t GetDesktopActiveWindow() { return 0; }
    // Asks the window manager to give the focus to the window of that id (X11: a
    // _NET_ACTIVE_WINDOW request, which the manager may refuse). Nothing for 0, for this
    // window, or for a window that has gone.
    virtual void ActivateDesktopWindow(uint64_t id) { (void)id; }
    virtual void SetBordered(bool bordered) = 0;
    virtual void SetResizable(bool resizable) = 0;
    // Exclusive needs width, height and depth of the display mode.
    virtual bool SetFullScreen(FullScreenKind kind, int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual bool IsMinimized() = 0;
    virtual bool IsMaximized() = 0;
    virtual bool HasInputFocus() = 0;
    virtual void CaptureMouse(bool capture) = 0;
    // The technology's window (SDL_Window*), for the presenter only.
    virtual void* GetNativeHandle() = 0;
    // Rows at the top of the window that belong to the menu bar, not to the client area
    // (the client size, origin and mouse positions leave them out). Setting them on a
    // window that is neither full screen nor maximised grows or shrinks the window so
    // that the client keeps its size.
    virtual void SetClientTop(int32_t rows) { (void)rows; }
    virtual int32_t GetClientTop() { return 0; }
    // Whether the window's last change of size answered a size the program asked for
    // (SetWindowRect, SetClientTop), though perhaps late, after the program had asked for
    // another: such a size is the program's own, never a size the user dragged the window
    // to. False for the user's size and the window manager's own choice.
    virtual bool IsSizeAnswer() { return false; }
    // The aspect width : height that the client area keeps while the user drags the
    // window's edge: the window manager is told (the menu bar's rows left out), so that the
    // sizes of a drag already have it and nothing needs putting right after. 0 for none.
    virtual void SetAspect(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
};

// Style bits the engine keeps (Win32 values) and what they mean here: a caption and
// border (WS_CAPTION), a resizable border (WS_THICKFRAME), a borderless popup (WS_POPUP),
// visibility (WS_VISIBLE), always on top (WS_EX_TOPMOST in the extended style).
std::unique_ptr<NativeWindow> CreateNativeWindow(const char* titleCp932, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, uint32_t style);

// Moves translated events into the queue, then takes the first message. remove = false
// leaves it queued. False when the queue is empty.
bool PeekMessage(Message* message, bool remove);
// Appends a message (window may be null for a thread message such as WM_QUIT).
void PostMessage(HWND window, uint32_t id, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t code);
// Whether a quit message was posted since the last call (reading clears it). A pump
// that takes the quit message without acting on it cannot lose the request: the
// application's frame step asks here as well.
bool TakeQuitPosted();
// Whether a signal (Ctrl+C in the terminal, the session ending, kill) asked the program
// to end. It holds to the end of the run, after its windows are gone too, and is
// cleared when a window is made while none is left. From then on no box waits for an
// answer: a box's text goes to standard error and the system log, a question answers
// Cancel.
bool QuitBySignal();
// What ended the window system under the program's windows during the run: another
// program destroyed one of them, or the connection to the X server was lost (the server
// ended, or killed the program's connection). The run then ends as a termination
// request ends it (QuitBySignal is true too), and nothing more is drawn. kNone while
// nothing did; a window made while none is left starts a new run without it.
enum class WindowSystemEnd { kNone, kWindowClosed, kConnectionLost };
WindowSystemEnd WindowSystemEnded();
// For tests: takes each box that SDL's own box would show, instead of it, with its
// caption and its text as the box would show them (UTF-8, the text wrapped and cut to
// the screen); the box is answered with its cancel button. Null: none.
void SetNativeBoxObserver(void (*observer)(const char* caption, const char* text));
// For tests: called on every turn of a box that shows in a window of its own (no window
// of the program could show it), with that window, which the box fills. Null: none.
void SetBoxWindowObserver(void (*observer)(HWND window));
// Sends the message to its window's handler; 0 for thread messages.
LRESULT DispatchMessage(const Message& message);
// Returns true when a message is queued or arrives within timeoutMs, false on time-out.
bool WaitMessage(uint32_t timeoutMs);
// Wakes a WaitMessage from any thread (the frame timer calls it).
void WakeUp();

// The window system's double-click time, 500 ms when unknown.
uint32_t DoubleClickTime();
// The bounding rectangle of every display (the virtual screen).
ScreenRect VirtualScreen();
// Display rectangles, index 0 the primary one.
int32_t DisplayCount();
ScreenRect DisplayBounds(int32_t index);
// Whether the video layer is up (false when SDL cannot start a video driver).
bool VideoAvailable();
// Why the video layer is not up, in UTF-8 (empty while it is): SDL's own words, or a
// sentence in Japanese when there is no display at all.
std::string VideoError();
// Lets the screen saver (and display power saving) start, or holds it off while the
// program runs. It is allowed until the program says otherwise.
void AllowScreenSaver(bool allow);
bool IsScreenSaverAllowed();

}  // namespace platform

namespace platform {

// A box with OK and Cancel: true for OK. It is a question of the message-box layer
// (platform/message_box.h): drawn in the window, or taken by the program's sink.
bool AskOkCancel(const char* captionCp932, const char* textCp932, HWND owner);

}  // namespace platform
