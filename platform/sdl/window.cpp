// SDL2 windows and the message queue: SDL events become message records.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/debug_output.h"
#include "platform/imgui/ui_layer.h"
#include "platform/keyboard.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/sdl/held_events.h"
#include "platform/sdl/x11_connection.h"
#include "platform/sdl/x11_errors.h"
#include "platform/size_requests.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "platform/text_wrap.h"
#include "platform/ui_dialogs.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace platform {
namespace {

std::mutex g_queueLock;
std::deque<Message> g_queue;
// Set once when video starts; any thread that posts a message reads them to wake the
// window thread (the sound's timer may post before video has started).
std::atomic<Uint32> g_wakeEvent{0};
std::atomic<int> g_wakeFd{-1};  // readable after a WakeUp, for a wait on the X connection
std::atomic<bool> g_quitPosted{false};
std::string g_videoError;              // why the video layer could not start
std::atomic<bool> g_signalled{false};  // a signal asked the program to end
std::atomic<void (*)(const char*, const char*)> g_nativeBoxObserver{nullptr};
std::atomic<void (*)(HWND)> g_boxWindowObserver{nullptr};
std::thread::id g_boxThread;  // the thread that started video or made the first window: the one that draws

class SdlWindow;
std::map<Uint32, SdlWindow*>& Windows() {
    static std::map<Uint32, SdlWindow*> windows;
    return windows;
}

void ShowWindowBox(const char* caption, const char* text, void* owner);
bool AskWindowQuestion(const char* caption, const char* text, QuestionKind kind, void* owner);

bool StartVideo() {
    static int state = 0;  // 0 not tried, 1 up, -1 failed
    if (state == 0) {
        // Closing the window is the application's decision (it may ask first): SDL must
        // not turn it into a quit of its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The screen saver is the application's setting, not SDL's default of blocking it.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;
        // Without a runtime folder there is no Wayland server to reach, and the Wayland
        // library would say so in English on standard error: that driver is not tried.
        const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
        if (!(chosen && *chosen) && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("WAYLAND_SOCKET") &&
            !SDL_getenv("XDG_RUNTIME_DIR"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
        state = SDL_InitSubSystem(kSubsystems) == 0 ? 1 : -1;
        if (state == 1) x11::HandleEnds();
        if (state == -1) g_videoError = SDL_GetError();
        // Without a display SDL falls back to drawing off screen, where nobody could see
        // the game or answer it: only a run that asks for a driver by name gets one.
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        const char* driver = state == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
        const bool named = asked && *asked;
        const bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
        if (offscreen && !named) {
            SDL_QuitSubSystem(kSubsystems);
            state = -1;
            g_videoError = reinterpret_cast<const char*>(u8"画面に接続できません");
        }
        if (state == -1 && !named && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
            g_videoError = reinterpret_cast<const char*>(
                u8"ウィンドウを開く画面がありません。環境変数DISPLAYもWAYLAND_DISPLAYも設定されていません");
        if (state == 1) {
            // The descriptor first: a WakeUp that sees the event writes to it too.
            g_wakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
            g_wakeEvent.store(SDL_RegisterEvents(1));
            SetWindowMessageBoxSinks(ShowWindowBox, AskWindowQuestion);
            // Video starts on the thread that runs the windows: boxes are drawn there.
            if (g_boxThread == std::thread::id()) g_boxThread = std::this_thread::get_id();
        }
    }
    return state == 1;
}

class SdlWindow final : public NativeWindow {
public:
    explicit SdlWindow(SDL_Window* w) : m_window(w) {
        Windows()[SDL_GetWindowID(w)] = this;
        x11::WatchWindow(w);
    }
    ~SdlWindow() override {
        ForgetUiLayer(this);
        x11::UnwatchWindow(m_window);
        Windows().erase(SDL_GetWindowID(m_window));
        SDL_DestroyWindow(m_window);
    }
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    LRESULT Send(uint32_t id, WPARAM w, LPARAM l) override { return m_handler ? m_handler(id, w, l) : 0; }
    void SetTitle(const char* cp932) override {
        const std::string title = Cp932ToUtf8(cp932);
        SDL_SetWindowTitle(m_window, title.c_str());
        x11::SetLegacyTitle(m_window, title.c_str());
    }
    void SetIcon(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
        if (!pixels || width <= 0 || height <= 0) return;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, pitch,
                                                            SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        SDL_SetWindowIcon(m_window, s);  // SDL copies the pixels
        SDL_FreeSurface(s);
    }
    void Borders(int* top, int* left, int* bottom, int* right) {
        *top = *left = *bottom = *right = 0;
        if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_BORDERLESS))
            SDL_GetWindowBordersSize(m_window, top, left, bottom, right);
    }
    ScreenRect GetWindowRect() override {
        int x, y, w, h, t, l, b, r;
        SDL_GetWindowPosition(m_window, &x, &y);
        SDL_GetWindowSize(m_window, &w, &h);
        Borders(&t, &l, &b, &r);
        return ScreenRect{x - l, y - t, x + w + r, y + h + b};
    }
    void GetClientSize(int32_t* width, int32_t* height) override {
        int w, h;
        SDL_GetWindowSize(m_window, &w, &h);
        *width = w;
        *height = h > m_clientTop ? h - m_clientTop : 0;
    }
    void GetClientOrigin(int32_t* x, int32_t* y) override {
        int px, py;
        SDL_GetWindowPosition(m_window, &px, &py);
        *x = px;
        *y = py + m_clientTop;
    }
    void SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
        int t, l, b, r;
        Borders(&t, &l, &b, &r);
        SDL_SetWindowPosition(m_window, x + l, y + t);
        const int cw = width - l - r, ch = height - t - b;
        AskSize(WindowSize{cw > 1 ? cw : 1, ch > 1 ? ch : 1});
    }
    // SDL's own show waits for the window manager's answer without a limit, and one that
    // takes the request and never answers would hold the program there for good: on X11
    // the window is mapped here, the wait bounded (and cut short by a termination
    // request). A window whose map has not come yet counts as shown; SDL takes it as
    // shown when the map comes, and the window shows what is drawn from then on.
    void Show(bool show) override {
        if (!show) {
            // A map still asked is taken back: SDL knows of no show to undo.
            m_raiseOnMap = false;
            if (std::exchange(m_mapAskedFor, 0) != 0 && !(SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN))
                x11::WithdrawMap(m_window);
            SDL_HideWindow(m_window);
            return;
        }
        if (IsVisible()) return;
        const Uint64 start = SDL_GetTicks64();
        const int64_t given = s_mapWaitLeftMs;
        const x11::MapAnswer answer = x11::MapWindow(m_window, int32_t(given), &TerminationWatch::Requested);
        const int64_t waited = int64_t(SDL_GetTicks64() - start);
        s_mapWaitLeftMs -= std::min<int64_t>(s_mapWaitLeftMs, waited);
        switch (answer) {
            case x11::MapAnswer::kPending:
                if (DebugOutputRequested()) {
                    char line[96];
                    std::snprintf(line, sizeof line, "window: no map within %lld ms (waited %lld ms)\n",
                                  static_cast<long long>(given), static_cast<long long>(waited));
                    DebugOutput(line);
                }
                AskedForMap();
                break;
            default:  // mapped already: SDL waits for nothing
                s_mapWaitLeftMs = kMapWaitMs;
                SDL_ShowWindow(m_window);
                break;
        }
    }
    bool IsVisible() override { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) || IsMapPending(); }
    bool IsMapPending() override {
        // A map asked of an X window SDL has made anew since is no map of this one.
        return !(SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) && m_mapAskedFor != 0 &&
               m_mapAskedFor == x11::XWindowId(m_window);
    }
    // Asks for a map that has not come once more when its time has come (see AskedForMap);
    // once it came, gives the window the raise asked for meanwhile. Cheap enough for every
    // pump: the X server is asked something only every kMapLookMs.
    void KeepAskingForMap() {
        if (m_mapAskedFor == 0) return;
        if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) {
            m_mapAskedFor = 0;
            s_mapWaitLeftMs = kMapWaitMs;
            if (std::exchange(m_raiseOnMap, false)) SDL_RaiseWindow(m_window);
            return;
        }
        if (!IsMapPending()) return;  // made anew: its show asks for the new one
        const Uint64 now = SDL_GetTicks64();
        if (now - m_mapLookedAt < Uint64(kMapLookMs)) return;
        m_mapLookedAt = now;
        const uint64_t manager = x11::ScreenManager(m_window);
        if (manager != m_mapManager) {
            // Another manager took the screen over (or the first came): it gets a request of
            // its own at once, and the next ones soon.
            m_mapManager = manager;
            m_mapGapMs = kMapFirstGapMs;
        } else if (now - m_mapAskedAt < Uint64(m_mapGapMs)) {
            return;
        } else {
            m_mapGapMs = std::min(m_mapGapMs * 2, kMapMostGapMs);
        }
        m_mapAskedAt = now;
        x11::AskMapAgain(m_window);
    }
    void SetTopMost(bool topMost) override { SDL_SetWindowAlwaysOnTop(m_window, topMost ? SDL_TRUE : SDL_FALSE); }
    void Raise() override {
        // A window whose map has not come is asked for again at once (a later start hands
        // over to the game: the user is waiting for it), and raised once it shows.
        if (IsMapPending()) {
            m_raiseOnMap = true;
            m_mapAskedAt = SDL_GetTicks64();
            m_mapGapMs = kMapFirstGapMs;
            x11::AskMapAgain(m_window);
            return;
        }
        SDL_RaiseWindow(m_window);
    }
    uint64_t GetDesktopActiveWindow() override { return x11::ActiveWindow(m_window); }
    void ActivateDesktopWindow(uint64_t id) override { x11::Activate(m_window, id); }
    void SetBordered(bool bordered) override { SDL_SetWindowBordered(m_window, bordered ? SDL_TRUE : SDL_FALSE); }
    void SetResizable(bool resizable) override {
        SDL_SetWindowResizable(m_window, resizable ? SDL_TRUE : SDL_FALSE);
        TellAspect();
    }
    bool SetFullScreen(FullScreenKind kind, int32_t width, int32_t height, int32_t bpp) override {
        if (kind == FullScreenKind::Windowed) return SDL_SetWindowFullscreen(m_window, 0) == 0;
        if (kind == FullScreenKind::Desktop)
            return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        SDL_DisplayMode want{}, got{};
        want.w = width;
        want.h = height;
        want.format = bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got)) return false;
        if (SDL_SetWindowDisplayMode(m_window, &got) != 0) return false;
        return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) == 0;
    }
    void Maximize() override { SDL_MaximizeWindow(m_window); }
    void Restore() override { SDL_RestoreWindow(m_window); }
    bool IsMinimized() override { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0; }
    bool IsMaximized() override { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0; }
    bool HasInputFocus() override { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }
    void CaptureMouse(bool capture) override { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }
    void* GetNativeHandle() override { return m_window; }
    void SetClientTop(int32_t rows) override {
        if (rows == m_clientTop) return;
        const int32_t before = std::exchange(m_clientTop, rows);
        // The manager measures the size asked below against the rows it knows of.
        TellAspect();
        const Uint32 f = SDL_GetWindowFlags(m_window);
        if (!(f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED))) {
            // The client keeps the size the program gave it last, also when the window
            // manager has not answered that request yet.
            int w, h;
            SDL_GetWindowSize(m_window, &w, &h);
            const WindowSize wanted = m_sizes.Wanted(WindowSize{w, h});
            AskSize(WindowSize{wanted.width, std::max(1, wanted.height + rows - before)});
        }
    }
    int32_t GetClientTop() override { return m_clientTop; }
    void SetAspect(int32_t width, int32_t height) override {
        m_aspect = WindowSize{width, height};
        TellAspect();
    }
    bool IsSizeAnswer() override { return m_sizes.LastWasAsked(); }
    // The window system says the window took the size.
    void TookSize(int32_t width, int32_t height) { m_sizes.Took(WindowSize{width, height}); }

private:
    // The window manager keeps the client area to the aspect (the menu bar's rows are the
    // base it leaves out) while the user may resize the window; a window of a fixed size
    // keeps the smallest and largest size alone.
    void TellAspect() {
        const bool resizable = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_RESIZABLE) != 0;
        x11::SetAspectHints(m_window, resizable ? m_aspect.width : 0, resizable ? m_aspect.height : 0, m_clientTop);
    }
    // Asks for the window's size (frame left out). On X11 the window takes it once the
    // window manager answers, never before; elsewhere SDL sizes the window itself.
    void AskSize(WindowSize size) {
        if (!(SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)))
            m_sizes.Asked(size);
        if (!x11::RequestSize(m_window, size.width, size.height)) SDL_SetWindowSize(m_window, size.width, size.height);
    }

    // A show that the window manager has not answered within its wait: the map is asked
    // for again while it has not come, kMapFirstGapMs later, then at gaps that double up
    // to kMapMostGapMs, and at once when another manager takes the screen over. A manager
    // that lost the request, one stopped meanwhile (openbox leaves the requests queued
    // before its stop until another reaches it) and one that took the screen over from
    // another (it adopts only windows that are mapped) then map it.
    void AskedForMap() {
        m_mapAskedFor = x11::XWindowId(m_window);
        m_mapAskedAt = m_mapLookedAt = SDL_GetTicks64();
        m_mapGapMs = kMapFirstGapMs;
        m_mapManager = x11::ScreenManager(m_window);
    }

    // How long the shows wait for the window manager to map a window, all together until
    // a map comes: a start that makes its window more than once (the renderer makes it
    // anew) waits that long in all under a manager that does not answer.
    static constexpr int64_t kMapWaitMs = 1000;
    static inline int64_t s_mapWaitLeftMs = kMapWaitMs;
    static constexpr int64_t kMapFirstGapMs = 250, kMapMostGapMs = 2000, kMapLookMs = 250;

    SDL_Window* m_window;
    uint64_t m_mapAskedFor = 0;  // the X window whose map is asked and has not come
    Uint64 m_mapAskedAt = 0, m_mapLookedAt = 0;
    int64_t m_mapGapMs = kMapFirstGapMs;
    uint64_t m_mapManager = 0;  // who managed the screen at the last look
    bool m_raiseOnMap = false;
    int32_t m_clientTop = 0;
    WindowSize m_aspect;
    SizeRequests m_sizes;
    Handler m_handler;
};

SdlWindow* FindWindow(Uint32 id) {
    auto it = Windows().find(id);
    return it == Windows().end() ? nullptr : it->second;
}

int32_t ClientTop(HWND w) { return w ? w->GetClientTop() : 0; }

void Push(HWND w, uint32_t id, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(Message{w, id, wp, lp});
}

// Whether a key other than Alt went down since Alt went down, in the order the keys came
// (the engine may handle the other key's message itself, so that the menu processing
// never sees it).
bool g_altCombined = false;

void NoteKeyOrder(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    const SDL_Scancode s = e.key.keysym.scancode;
    g_altCombined = !(s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT);
}

void TranslateKey(const SDL_KeyboardEvent& k) {
    HWND w = FindWindow(k.windowID);
    const uint8_t vk = VirtualKeyFromScancode(k.keysym.scancode);
    if (!vk) return;
    const bool down = k.type == SDL_KEYDOWN;
    // A key that goes down while Alt is held makes a system key combination (Alt+Enter,
    // a menu's letter): the window's messages carry it, and the game never reads it as
    // its own key, however quickly the keys come and go.
    const bool isAlt = vk == 0xA4 || vk == 0xA5;
    if (!down)
        Keyboard().KeyUp(vk);
    else if (isAlt || !Keyboard().IsDown(0x12))
        Keyboard().KeyDown(vk);
    // Generic modifier codes, as the window system reports them.
    uint8_t code = vk;
    if (vk == 0xA0 || vk == 0xA1) code = 0x10;
    if (vk == 0xA2 || vk == 0xA3) code = 0x11;
    if (isAlt) code = 0x12;
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0 || isAlt || Keyboard().IsDown(0x12);
    const bool sys = alt || code == 0x79;  // F10 and keys with Alt are system keys
    uint32_t id = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lp = 1 | (LPARAM(k.keysym.scancode & 0xFF) << 16);
    if (alt) lp |= LPARAM(1) << 29;
    if (k.repeat) lp |= LPARAM(1) << 30;
    if (!down) lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    if (!down && code == VK_MENU && g_altCombined) lp |= kKeyAltCombined;
    Push(w, id, code, lp);
}

void Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(e.key); break;
        case SDL_MOUSEMOTION: {
            HWND w = FindWindow(e.motion.windowID);
            Push(w, WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
            Push(w, WM_MOUSEMOVE, 0, MakeLParam(e.motion.x, e.motion.y - ClientTop(w)));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND w = FindWindow(e.button.windowID);
            int base;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: base = WM_LBUTTONDOWN; break;
                case SDL_BUTTON_RIGHT: base = WM_RBUTTONDOWN; break;
                case SDL_BUTTON_MIDDLE: base = WM_MBUTTONDOWN; break;
                default: return;
            }
            uint32_t id = base;
            if (e.type == SDL_MOUSEBUTTONUP)
                id = base + 1;
            else if (e.button.clicks >= 2 && e.button.clicks % 2 == 0)
                id = base + 2;  // the second click of a pair
            Push(w, id, 0, MakeLParam(e.button.x, e.button.y - ClientTop(w)));
            break;
        }
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            Push(FindWindow(e.wheel.windowID), WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(y * 120))) << 16), 0);
            break;
        }
        case SDL_WINDOWEVENT: {
            SdlWindow* w = FindWindow(e.window.windowID);
            if (!w) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MOVED: Push(w, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2)); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    w->TookSize(e.window.data1, e.window.data2);
                    const WPARAM kind = w->IsMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
                    Push(w, WM_SIZE, kind, MakeLParam(e.window.data1, e.window.data2 - w->GetClientTop()));
                    break;
                }
                case SDL_WINDOWEVENT_MINIMIZED: Push(w, WM_SIZE, SIZE_MINIMIZED, 0); break;
                case SDL_WINDOWEVENT_MAXIMIZED: {
                    int32_t cw, ch;
                    w->GetClientSize(&cw, &ch);
                    Push(w, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(cw, ch));
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED: Push(w, WM_PAINT, 0, 0); break;
                case SDL_WINDOWEVENT_CLOSE: Push(w, WM_CLOSE, 0, 0); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Keyboard().ReleaseAll();
                    Push(w, WM_CAPTURECHANGED, 0, 0);
                    break;
                default: break;
            }
            break;
        }
        case SDL_QUIT:
            // A signal (Ctrl+C in the terminal, the session ending, kill): the program ends
            // as the system asks, without a question that nobody may be there to answer, and
            // a box open at that moment closes unanswered.
            g_signalled.store(true);
            TerminationWatch::EndBegun();
            PostQuitMessage(0);
            break;
        case SDL_KEYMAPCHANGED: RefreshKeyLayout(); break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            for (auto& [id, w] : Windows()) Push(w, WM_QLIB_DEVICE_RESET, e.type == SDL_RENDER_DEVICE_RESET, 0);
            break;
        default: break;
    }
}

// Set when a wait ended with SDL's queue holding every event the window system had (it ran
// out with nothing arriving, or it took in what arrived): the drain right after it need not
// ask the window system again. SDL still gets a pump of its own now and then for what it does
// there besides taking events: focus changes it holds back (for 200 ms), the screen saver's
// keep-alive (every 30 s), a pending interrupt signal. None of them needs it sooner than
// every 100 ms; a pump costs a waiting frame as much as the rest of its work.
bool g_freshAfterWait = false;
uint32_t g_lastPump = 0;
constexpr uint32_t kPumpAtLeastEveryMs = 100;

void Pump() {
    SDL_PumpEvents();
    g_lastPump = SDL_GetTicks();
}

// The input that waits for the user-interface layer's next frame (UiEventWaits).
HeldEvents g_held;

void Drain() {
    if (!StartVideo()) return;
    // One pump takes in what the window system has queued; asking it again for every event
    // taken (as SDL_PollEvent does) costs a round of system calls each time.
    if (!std::exchange(g_freshAfterWait, false) || SDL_GetTicks() - g_lastPump >= kPumpAtLeastEveryMs) Pump();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) g_held.Add(e);
    for (auto& [id, w] : Windows()) w->KeepAskingForMap();
    g_held.Release(UiEventWaits, [](const SDL_Event& held) {
        NoteKeyOrder(held);
        if (!RouteUiEvent(held)) Translate(held);  // what the menus and dialogs take the engine never sees
    });
}

// ---- Message boxes ---------------------------------------------------------------------
//
// While a window shows a picture, a box is drawn in it by the user-interface layer,
// modal over the game; before that or after the window closed, a window of the box's own
// shows it, and from another thread SDL's own box.

std::function<bool()> g_modalStep;

// Buttons of a box kind: the default first, and the one Esc presses.
void BoxButtons(int kind, std::vector<MessageBoxButton>* buttons, int32_t* cancel) {
    switch (kind) {
        case 1:  // OK / Cancel
            *buttons = {{kDialogOk, "OK"}, {kDialogCancel, "キャンセル"}};
            *cancel = kDialogCancel;
            break;
        case 2:  // Yes / No
            *buttons = {{kDialogOk, "はい"}, {kDialogCancel, "いいえ"}};
            *cancel = kDialogCancel;
            break;
        default:
            *buttons = {{kDialogOk, "OK"}};
            *cancel = kDialogOk;
            break;
    }
}

// A box of the kind in the window, its default button the first; cancel gets the id of
// the button Esc presses. Null when the window has no user-interface layer.
std::unique_ptr<Dialog> OpenBox(NativeWindow* window, const char* caption, const char* text, int kind, int32_t* cancel,
                                bool captionBar = true) {
    std::vector<MessageBoxButton> buttons;
    BoxButtons(kind, &buttons, cancel);
    return CreateMessageBox(window, caption, text, buttons, buttons.front().id, *cancel, captionBar);
}

// The window a box belongs to: its owner, else the first window there is.
NativeWindow* BoxWindow(void* owner) {
    if (owner)
        for (auto& [id, w] : Windows())
            if (static_cast<NativeWindow*>(w) == owner) return w;
    return Windows().empty() ? nullptr : Windows().begin()->second;
}

// Waits until a button answers the box shown in the window: the pressed button's id (the
// cancel button's when the window went or a signal came). A box in a window of its own
// draws itself there, and the window's close box presses cancel.
int32_t WaitForBox(NativeWindow* window, Dialog* box, int32_t cancel, bool ownWindow) {
    int32_t answer = 0;
    bool show = true;  // the window's last picture is to be shown again under the box
    for (;;) {
        DialogEvent event;
        while (box->PollEvent(&event))
            if (event.code == DialogEvent::Code::Clicked) answer = event.id;
        if (answer || BoxWindow(window) != window || g_signalled.load()) break;
        // The application steps its frame where it can; elsewhere (a box from inside a
        // frame) the window shows its last picture under the box, again only when the box
        // changed or the window lost its picture (uncovered, resized), and sleeps until an
        // event comes or the next frame is due. The messages wait for the application.
        if (ownWindow || !(g_modalStep && g_modalStep())) {
            size_t queued = 0;
            {
                std::lock_guard<std::mutex> lock(g_queueLock);
                queued = g_queue.size();
            }
            Drain();
            {
                std::lock_guard<std::mutex> lock(g_queueLock);
                for (size_t i = queued; i < g_queue.size(); ++i) {
                    if (g_queue[i].window != window) continue;
                    show |= g_queue[i].id == WM_PAINT || g_queue[i].id == WM_SIZE;
                    if (ownWindow && g_queue[i].id == WM_CLOSE) answer = cancel;
                }
            }
            if (answer) break;
            show |= PrepareUiFrame(window);
            if (show) show = !PresentAgain(window);
            if (auto* observer = g_boxWindowObserver.load(); observer && ownWindow) observer(window);
            SDL_WaitEventTimeout(nullptr, 15);
        }
    }
    return answer ? answer : cancel;
}

// Runs a box in the window until a button answers it: the pressed button's id, or 0
// when the box cannot be drawn there.
int32_t RunBoxInWindow(const char* caption, const char* text, int kind, void* owner) {
    if (std::this_thread::get_id() != g_boxThread) return 0;
    NativeWindow* window = BoxWindow(owner);
    if (!window || !window->IsVisible() || !HasPresenter(window)) return 0;
    int32_t cancel = kDialogOk;
    std::unique_ptr<Dialog> box = OpenBox(window, caption, text, kind, &cancel);
    if (!box) return 0;
    return WaitForBox(window, box.get(), cancel, false);
}

// A box that no window of the program can show (before the game's window opens, after it
// closed) gets a window of its own, fitted around it: SDL's own box draws its text with
// the X server's core fonts, which seldom hold Japanese. The pressed button's id, or 0
// when there is no such window (another thread, a video driver that shows nothing).
int32_t RunBoxInOwnWindow(const char* caption, const char* text, int kind) {
    if (std::this_thread::get_id() != g_boxThread) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return 0;
    SDL_Rect screen{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &screen);
    // Laid out first in a hidden window as large as the screen leaves beside the window
    // manager's frame, so that the box takes the size its text needs; then the window is
    // fitted to the box and its margins.
    constexpr int32_t kFrameWidth = 16, kFrameHeight = 48;  // room for any usual frame and title bar
    screen.w = std::max(screen.w - kFrameWidth, 320);
    screen.h = std::max(screen.h - kFrameHeight, 200);
    std::unique_ptr<NativeWindow> window =
        CreateNativeWindow(caption, screen.x, screen.y, screen.w, screen.h, WS_CAPTION);
    if (!window) return 0;
    std::unique_ptr<Presenter> presenter = CreatePresenter(window.get(), false);
    const uint32_t background = 0xFF303030u;
    if (!presenter || !presenter->SetFrameSize(1, 1) || !presenter->Upload(&background, 4, ScreenRect{0, 0, 1, 1}))
        return 0;
    auto* sdlWindow = static_cast<SDL_Window*>(window->GetNativeHandle());
    // A window manager frames the window with a title bar that shows the caption (the
    // window's title) and moves the window: the box then draws no caption bar of its own,
    // which would be a second one that moves nothing. Without one the box keeps its own.
    const bool framed = x11::HasWindowManager(sdlWindow);
    int32_t cancel = kDialogOk;
    std::unique_ptr<Dialog> box = OpenBox(window.get(), caption, text, kind, &cancel, !framed);
    if (!box) return 0;
    // The box sizes itself over a few frames, and again once the font is built.
    constexpr int32_t kLayoutFrames = 3, kMostFontWaits = 2000;
    for (int32_t frames = 0, waits = 0; frames < kLayoutFrames && waits < kMostFontWaits; ++waits) {
        PrepareUiFrame(window.get());
        if (UiFontBuilding())
            SDL_Delay(2);
        else
            ++frames;
    }
    const ScreenRect rect = box->GetRect();
    if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
    constexpr int32_t kMargin = 16;  // as the box keeps from the edges of any window
    SDL_SetWindowSize(sdlWindow, std::min(rect.right - rect.left + 2 * kMargin, screen.w),
                      std::min(rect.bottom - rect.top + 2 * kMargin, screen.h));
    SDL_SetWindowPosition(sdlWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    box->SetPosition(kMargin, kMargin);
    // Nothing else of the program shows while it waits for an answer: it stays over the
    // other windows, also over a window of another program (or of the running copy of
    // this game) that brings itself to the front meanwhile.
    window->SetTopMost(true);
    window->Show(true);
    window->Raise();
    // A window manager that has not mapped the window yet may never do it: what the box
    // says is on standard error too, while the box waits to be seen.
    if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN)) MessageBoxToStandardError(caption, text);
    int32_t w = 0, h = 0;
    window->GetClientSize(&w, &h);
    presenter->Present(ScreenRect{0, 0, 1, 1}, ScreenRect{0, 0, w, h}, false);
    const int32_t answer = WaitForBox(window.get(), box.get(), cancel, true);
    box.reset();
    presenter.reset();
    NativeWindow* gone = window.get();
    window.reset();
    // What the window system said to the box's window is nobody else's.
    std::lock_guard<std::mutex> lock(g_queueLock);
    std::erase_if(g_queue, [gone](const Message& m) { return m.window == gone; });
    return answer;
}

// The text of SDL's own box, which breaks no line itself: wrapped as a box in the window
// is, in columns of its font, and no taller than the screen.
std::string NativeBoxText(const std::string& utf8) {
    constexpr int kLineHeight = 20, kAround = 140;  // pixels: a line, the caption, margins and buttons
    SDL_Rect screen{0, 0, 0, 768};
    SDL_GetDisplayUsableBounds(0, &screen);
    const size_t lines = size_t(std::max(0, (screen.h - kAround) / kLineHeight));
    return FitText(utf8, float(kBoxTextColumns), lines, CharacterColumns);
}

// SDL's own box, with the text in UTF-8 and the buttons of the kind. The pressed
// button's id, or 0 when SDL cannot show a box.
int32_t RunNativeBox(const char* caption, const char* text, int kind, void* owner) {
    const std::string c = Cp932ToUtf8(caption ? caption : ""), t = NativeBoxText(Cp932ToUtf8(text ? text : ""));
    std::vector<MessageBoxButton> kindButtons;
    int32_t cancel = kDialogOk;
    BoxButtons(kind, &kindButtons, &cancel);
    if (auto* observer = g_nativeBoxObserver.load()) {
        observer(c.c_str(), t.c_str());
        return cancel;
    }
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (MessageBoxButton& b : kindButtons) {
        b.text = Cp932ToUtf8(b.text);
        Uint32 flags = 0;
        if (buttons.empty()) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.id == cancel) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, b.id, b.text.c_str()});
    }
    NativeWindow* window = std::this_thread::get_id() == g_boxThread ? BoxWindow(owner) : nullptr;
    SDL_MessageBoxData data{};
    data.flags = kind == 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = window ? static_cast<SDL_Window*>(window->GetNativeHandle()) : nullptr;
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = int(buttons.size());
    data.buttons = buttons.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return 0;
    return pressed > 0 ? pressed : cancel;
}

void ShowWindowBox(const char* caption, const char* text, void* owner) {
    // Kept in the log before it shows, whatever becomes of the box. After a signal
    // nobody may be there to answer: the text goes where it stays.
    EchoMessageBox(caption, text);
    if (g_signalled.load() || (RunBoxInWindow(caption, text, 0, owner) == 0 &&
                               RunBoxInOwnWindow(caption, text, 0) == 0 && RunNativeBox(caption, text, 0, owner) == 0))
        MessageBoxToStandardError(caption, text);
}

bool AskWindowQuestion(const char* caption, const char* text, QuestionKind kind, void* owner) {
    if (g_signalled.load()) {
        DefaultMessageBoxSink(caption, text, owner);
        return false;  // as a box that a signal closes
    }
    const int k = kind == QuestionKind::YesNo ? 2 : 1;
    int32_t answer = RunBoxInWindow(caption, text, k, owner);
    if (answer == 0) answer = RunBoxInOwnWindow(caption, text, k);
    if (answer == 0) answer = RunNativeBox(caption, text, k, owner);
    if (answer == 0) return DefaultQuestionSink(caption, text, kind, owner);
    return answer == kDialogOk;
}

}  // namespace

void SetModalFrameStep(std::function<bool()> step) { g_modalStep = std::move(step); }

bool VideoAvailable() { return StartVideo(); }

std::string VideoError() { return StartVideo() ? std::string() : g_videoError; }

void AllowScreenSaver(bool allow) {
    if (!StartVideo()) return;
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

bool IsScreenSaverAllowed() { return !StartVideo() || SDL_IsScreenSaverEnabled(); }

std::unique_ptr<NativeWindow> CreateNativeWindow(const char* titleCp932, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, uint32_t style) {
    if (!StartVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if ((style & WS_POPUP) || !(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    const std::string title = Cp932ToUtf8(titleCp932);
    SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (!w) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return nullptr;
    }
    // A signal ends the run its windows belong to, to its very end (the saves written
    // after the windows are gone): only a window made after the last one is gone starts
    // a run without it.
    if (Windows().empty()) g_signalled.store(false);
    x11::SetLegacyTitle(w, title.c_str());
    if (Windows().empty() && g_boxThread == std::thread::id()) g_boxThread = std::this_thread::get_id();
    return std::make_unique<SdlWindow>(w);
}

bool PeekMessage(Message* message, bool remove) {
    Drain();
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (g_queue.empty()) return false;
    if (message) *message = g_queue.front();
    if (remove) g_queue.pop_front();
    return true;
}

void PostMessage(HWND window, uint32_t id, WPARAM wParam, LPARAM lParam) {
    Push(window, id, wParam, lParam);
    WakeUp();
}

void PostQuitMessage(int32_t code) {
    g_quitPosted.store(true);
    PostMessage(nullptr, WM_QUIT, WPARAM(code), 0);
}

bool TakeQuitPosted() { return g_quitPosted.exchange(false); }

bool QuitBySignal() { return g_signalled.load(); }

void SetNativeBoxObserver(void (*observer)(const char*, const char*)) { g_nativeBoxObserver.store(observer); }

void SetBoxWindowObserver(void (*observer)(HWND window)) { g_boxWindowObserver.store(observer); }

LRESULT DispatchMessage(const Message& message) {
    if (!message.window) return 0;
    // The window may have gone since the message was queued.
    for (auto& [id, w] : Windows())
        if (w == message.window) return w->Send(message.id, message.wParam, message.lParam);
    return 0;
}

namespace {

// Waits on the X connection and the wake-up descriptor themselves, where the windows draw
// through X11: nothing asks the server for events unless the connection has some. False
// when it cannot wait so (no X11 window); else *arrived tells whether something came.
bool WaitOnConnection(uint32_t timeoutMs, bool* arrived) {
    if (g_wakeFd < 0 || Windows().empty()) return false;
    const int fd = x11::ConnectionFd(static_cast<SDL_Window*>(Windows().begin()->second->GetNativeHandle()));
    if (fd < 0) return false;
    auto taken = [] {
        SDL_FlushEvent(g_wakeEvent);
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
        std::lock_guard<std::mutex> lock(g_queueLock);
        return !g_queue.empty();
    };
    // Events already read from the connection, or already in SDL's queue, do not wait.
    if (x11::QueuedEvents() > 0) {
        *arrived = true;
        return true;
    }
    if (taken()) {
        *arrived = true;
        return true;
    }
    // Data on the connection that gives no event (a reply, an event SDL drops) does not end
    // the wait: it goes on for what is left of its time.
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        const uint32_t spent = SDL_GetTicks() - start;
        const uint32_t left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_wakeFd, POLLIN, 0}};
        int n;
        while ((n = ::poll(fds, 2, int(std::min<uint32_t>(left, INT_MAX)))) < 0 && errno == EINTR) {}
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(g_wakeFd, &count, sizeof count);
        }
        if (n > 0 && fds[0].revents) {
            Pump();
            g_freshAfterWait = true;
        } else if (n <= 0) {
            g_freshAfterWait = n == 0;
            *arrived = false;
            return true;
        }
        *arrived = taken() || (fds[1].revents & POLLIN);  // a wake-up alone ends it too
        if (*arrived || left == 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
    }
}

}  // namespace

bool WaitMessage(uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(g_queueLock);
        if (!g_queue.empty()) return true;
    }
    if (!StartVideo()) {
        SDL_Delay(timeoutMs);
        return false;
    }
    bool arrived = false;
    if (WaitOnConnection(timeoutMs, &arrived)) return arrived;
    // The wait takes in the window system's events itself before it blocks.
    if (SDL_WaitEventTimeout(nullptr, int(timeoutMs))) {
        // A wake-up event carries nothing: drop it so the next wait blocks again.
        SDL_FlushEvent(g_wakeEvent);
        return true;
    }
    g_freshAfterWait = true;
    std::lock_guard<std::mutex> lock(g_queueLock);
    return !g_queue.empty();
}

void WakeUp() {
    const Uint32 event = g_wakeEvent.load();
    if (!event) return;
    SDL_Event e{};
    e.type = event;
    SDL_PushEvent(&e);
    if (const int fd = g_wakeFd.load(); fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
}

uint32_t DoubleClickTime() { return 500; }

int32_t DisplayCount() { return StartVideo() ? SDL_GetNumVideoDisplays() : 0; }

ScreenRect DisplayBounds(int32_t index) {
    SDL_Rect r{};
    if (!StartVideo() || SDL_GetDisplayBounds(index, &r) != 0) return {};
    return ScreenRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

ScreenRect VirtualScreen() {
    ScreenRect v{};
    const int32_t n = DisplayCount();
    for (int32_t i = 0; i < n; ++i) {
        ScreenRect r = DisplayBounds(i);
        if (i == 0) {
            v = r;
            continue;
        }
        v.left = std::min(v.left, r.left);
        v.top = std::min(v.top, r.top);
        v.right = std::max(v.right, r.right);
        v.bottom = std::max(v.bottom, r.bottom);
    }
    return v;
}

bool AskOkCancel(const char* captionCp932, const char* textCp932, HWND owner) {
    return AskQuestion(captionCp932, textCp932, QuestionKind::OkCancel, owner);
}

}  // namespace platform
