// The user the player checks play: a job in the player's root job that looks at the
// stage once per frame and acts as a person at the keyboard and mouse would, with SDL
// events pushed into the window's queue. A check is a list of steps; each step runs once
// per frame until it says it is done, then the next one starts. The driver also writes
// screenshots (back buffer and window read back, as PNG), notes where in the captured
// audio each point of the run lies (marks.txt, see player_check_audio.h), and keeps a
// log of what it saw (log.txt).
//
// Screenshots are taken at rest: once the back buffer has not changed for a while
// (RestFor), so that the picture does not depend on how fast the machine draws.
//
// With real input (UseRealInput) the clicks, keys and text go through the X server
// instead, as a person's would: xdotool sends them with the XTEST extension to the
// player's window, where the window system and SDL deliver them as any other input.
#pragma once
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/job.h"
#include "game/wait_cursor.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/presenter.h"
#include "platform/ui_menu.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/gd3d9.h"
#include "sprite/root_job.h"
#include "tools/check_guard.h"
#include "tools/find_job.h"
#include "tools/player_check_audio.h"
#include "tools/player_check_stage.h"
#include "tools/synthetic_input.h"
#include "tools/window_check_util.h"

namespace playercheck {

using jobtree::FindJob;

class Driver : public QLibJob {
public:
    using Step = std::function<bool()>;

    // limitFrames: the most frames the run may take (it counts progress, not time: the
    // watchdog of tools/check_guard.h catches a run whose frames stop).
    Driver(QLibApp* app, std::string outdir, uint32_t limitFrames)
        : m_app(app), m_out(std::move(outdir)), m_limitFrames(limitFrames) {
        m_display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
        IQWindow* window = app->GetWindow();
        m_hwnd = window ? window->GetHWND() : nullptr;
        m_window = m_hwnd ? SDL_GetWindowID(static_cast<SDL_Window*>(m_hwnd->GetNativeHandle())) : 0;
        if (const char* audio = std::getenv("SDL_DISKAUDIOFILE")) m_audio = audio;
        m_started = platform::MilliSeconds();
    }

    void Add(std::string name, Step step) { m_steps.emplace_back(std::move(name), std::move(step)); }
    bool Finished() const { return m_next >= m_steps.size(); }
    bool ok = true;

    void Update() override {
        QLibJob::Update();
        if (m_holding && platform::MilliSeconds() - m_heldSince >= m_holdMs) ReleaseHeld();
        if (m_framePause) SDL_Delay(m_framePause);
        checkguard::SetStep(Finished() ? std::string("end") : m_steps[m_next].first);
        if (++m_frames > m_limitFrames) {
            Log("gave up waiting at step \"" + (Finished() ? std::string("end") : m_steps[m_next].first) + "\" after " +
                std::to_string(m_limitFrames) + " frames");
            Capture("gave_up");  // what the screen showed then
            WriteFiles();
            std::fflush(nullptr);
            std::_Exit(3);
        }
        if (!m_watchPaused) WatchRest();
        if (Finished()) return;
        if (m_steps[m_next].second()) {
            Log("done: " + m_steps[m_next].first);
            ++m_next;
            RestFromNow();  // the next step waits for its own rest
        }
    }

    // ---- What a step can ask ----

    // Whether the back buffer has not changed for ms and at least three frames.
    bool RestFor(uint32_t ms) const { return m_restFrames >= 3 && platform::MilliSeconds() - m_restSince >= ms; }
    uint32_t Elapsed() const { return platform::MilliSeconds() - m_started; }
    // The run may take frames more from now at the most (its limit when that comes
    // sooner): for a step after which the player must end.
    void LimitFramesFromNow(uint32_t frames) { m_limitFrames = std::min(m_limitFrames, m_frames + frames); }
    // The rest counts from this frame on: for a step whose action shows on the screen
    // only in a later frame.
    void RestFromNow() {
        m_restSince = platform::MilliSeconds();
        m_restFrames = 0;
    }
    // Stops (and starts again) the rest watch, for a step that measures the player's cost.
    void WatchRestPaused(bool paused) {
        m_watchPaused = paused;
        RestFromNow();
    }
    QLibJob* Root() { return QLibGetRootJob(); }
    QLibApp* App() { return m_app; }
    // The folder the run writes into.
    const std::string& OutFolder() const { return m_out; }
    HWND Window() { return m_hwnd; }

    // Changes inside the rectangle (screen coordinates; empty: none) do not break the
    // rest: for a mark that animates on its own.
    void IgnoreWhileResting(RECT r) { m_ignore = r; }

    // ---- What a step can do ----

    // Real input through the X server (see the header comment), from the first action
    // on, to the player's window as the X server knows it.
    void UseRealInput() { m_real = true; }
    // Each frame lasts at least ms longer: the player as on a machine too busy to keep up.
    void PauseEachFrame(uint32_t ms) { m_framePause = ms; }
    bool RealInput() const { return m_real; }
    // The player's X window as the X server knows it (0, the run failed, when it cannot
    // be found).
    uint64_t XWindow() { return FindXWindow() ? m_xWindow : 0; }

    // A click of the left button at the point of the screen (logical coordinates, which
    // the window's client area shows at its own size): the press and the release come
    // back to back, within one frame, as most real clicks and touchpad taps arrive.
    void Click(int32_t x, int32_t y) { ClickButton(x, y, 1); }
    void RightClick(int32_t x, int32_t y) { ClickButton(x, y, 3); }
    // A click of the left button (button 3: the right one) at the point held as a person
    // holds it: the press now, the release of the same button in the first frame once ms
    // have passed (0: an instant click). With real input xdotool's mousedown, then its
    // mouseup.
    void HeldClick(int32_t x, int32_t y, uint32_t ms, int button = 1) {
        if (ms == 0) {
            ClickButton(x, y, button);
            return;
        }
        if (Nowhere(x, y) || m_holding) return;
        if (RealInput()) {
            if (!FindXWindow()) return;
            Xdo("mousemove --window " + std::to_string(m_xWindow) + " " + std::to_string(x) + " " +
                std::to_string(y + m_hwnd->GetClientTop()) + " mousedown " + std::to_string(button));
        } else {
            int32_t ox = 0, oy = 0;
            m_hwnd->GetClientOrigin(&ox, &oy);
            platform::Cursor().SetCursorPos(ox + x, oy + y);
            synthetic::MouseMove(m_window, x, y + m_hwnd->GetClientTop());
            synthetic::MouseButton(m_window, true, x, y + m_hwnd->GetClientTop(), SdlButton(button));
        }
        m_heldButton = button;
        m_holding = true;
        m_heldAt = POINT{x, y + m_hwnd->GetClientTop()};
        m_heldSince = platform::MilliSeconds();
        m_holdMs = ms;
    }
    // A double click of the left button at the point (with real input xdotool's two
    // clicks 60 ms apart, which the window system counts as one double click).
    void DoubleClick(int32_t x, int32_t y) {
        if (Nowhere(x, y)) return;
        if (!RealInput()) {
            ClickButton(x, y, 1);
            ClickButton(x, y, 1);
            return;
        }
        if (!FindXWindow()) return;
        Xdo("mousemove --window " + std::to_string(m_xWindow) + " " + std::to_string(x) + " " +
            std::to_string(y + m_hwnd->GetClientTop()) + " click --repeat 2 --delay 60 1");
    }
    // A held click's button is still down.
    bool Holding() const { return m_holding; }
    // The pointer to the point of the screen, no button.
    void MoveTo(int32_t x, int32_t y) {
        if (Nowhere(x, y)) return;
        MoveToWindowPoint(x, y + m_hwnd->GetClientTop());
    }
    // The pointer to a point of the window in the window's own pixels (a menu bar's strip
    // included; in full screen, the screen's pixels), no button.
    void MoveToWindowPoint(int32_t x, int32_t y) {
        if (RealInput()) {
            if (!FindXWindow()) return;
            Xdo("mousemove --window " + std::to_string(m_xWindow) + " " + std::to_string(x) + " " + std::to_string(y));
            return;
        }
        int32_t ox = 0, oy = 0;
        m_hwnd->GetClientOrigin(&ox, &oy);
        platform::Cursor().SetCursorPos(ox + x, oy + y - m_hwnd->GetClientTop());
        synthetic::MouseMove(m_window, x, y);
    }
    // A key pressed (with the modifiers held) and released at once, as a quick tap.
    void Key(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        if (RealInput()) {
            std::string name = XKeyName(code);
            if (mod & KMOD_CTRL) name = "ctrl+" + name;
            if (mod & KMOD_SHIFT) name = "shift+" + name;
            if (mod & KMOD_ALT) name = "alt+" + name;
            Xdo("key --clearmodifiers " + name);
            return;
        }
        synthetic::Key(m_window, code, true, mod);
        synthetic::Key(m_window, code, false);  // the modifiers are let go with it
    }
    // A key pressed (down) or let go (up) alone, for a key held over several frames.
    void KeyState(SDL_Scancode code, bool down) {
        if (RealInput()) {
            Xdo(std::string(down ? "keydown " : "keyup ") + XKeyName(code));
            return;
        }
        synthetic::Key(m_window, code, down);
    }
    // Text an input method committed (UTF-8); with real input, typed key by key.
    void Type(const char* utf8) {
        if (RealInput()) {
            Xdo("type --delay 30 -- " + ShellQuote(utf8));
            return;
        }
        synthetic::TextInput(m_window, utf8);
    }
    // The window's close box.
    void CloseWindow() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = m_window;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
    // Writes <name>_backbuffer.png and <name>_window.png (the window read back through
    // the presenter the display uses) and marks the audio there.
    void Capture(const std::string& name) {
        Mark(name);
        Log("capture " + name);
        IQDrawTarget* target = m_display ? m_display->GetDrawTarget() : nullptr;
        if (!target || !target->GetBg() ||
            !windowcheck::SavePng(target->GetBg(), m_out + "/" + name + "_backbuffer.png")) {
            ok = false;
            Log("writing the back buffer failed");
        }
        platform::Presenter* presenter = m_display ? m_display->GetSoftwarePresenter() : nullptr;
        if (!presenter && m_display && m_display->GetAccelerated())
            presenter = m_display->GetAccelerated()->GetPresenter();
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        if (!presenter || !presenter->ReadPixels(&pixels, &w, &h) || w <= 0 || h <= 0) {
            ok = false;
            Log("reading the window back failed");
            return;
        }
        // The game's picture starts below the menu bar's strip; the whole window, menus
        // included, goes to <name>_menus.png when the window has a bar.
        const int32_t top = std::clamp(m_hwnd ? m_hwnd->GetClientTop() : 0, 0, h);
        if (top > 0) SaveRows(pixels, w, 0, h, m_out + "/" + name + "_menus.png");
        if (!SaveRows(pixels, w, top, h - top, m_out + "/" + name + "_window.png")) ok = false;
    }
    // Saves rows [first, first + count) of a w pixels wide read-back as a PNG.
    static bool SaveRows(const std::vector<uint32_t>& pixels, int32_t w, int32_t first, int32_t count,
                         const std::string& path) {
        ref_ptr<QLibBg> shot(new QLibBg);
        if (shot->Create(w, count, false, false) != QLIB_S_OK) return false;
        for (int32_t y = 0; y < count; ++y)
            std::memcpy(shot->GetPixels() + size_t(y) * size_t(shot->GetPitch() / 4),
                        &pixels[size_t(first + y) * size_t(w)], size_t(w) * 4);
        return windowcheck::SavePng(shot.Get(), path);
    }
    // Notes how much audio has been captured at this point.
    void Mark(const std::string& name) {
        if (!m_audio.empty()) m_marks += MarkLine(name, m_audio);
    }
    void Log(const std::string& line) {
        std::printf("player_check: %6u ms %s\n", Elapsed(), line.c_str());
        std::fflush(stdout);
        m_log += line + "\n";
    }
    void WriteFiles() {
        if (FILE* f = std::fopen((m_out + "/log.txt").c_str(), "wb")) {
            std::fwrite(m_log.data(), 1, m_log.size(), f);
            std::fclose(f);
        }
        if (FILE* f = std::fopen((m_out + "/marks.txt").c_str(), "wb")) {
            std::fwrite(m_marks.data(), 1, m_marks.size(), f);
            std::fclose(f);
        }
    }

private:
    // The centre of a sprite not drawn yet: the step acted too soon. Nothing is sent (a
    // click there would land in the screen's corner); the log says so, and a step that
    // does not try again gives up waiting for what the click should have brought.
    bool Nowhere(int32_t x, int32_t y) {
        if (!(POINT{x, y} == playercheck::kNowhere)) return false;
        Log("acted on something not drawn yet: nothing sent");
        return true;
    }
    void ClickButton(int32_t x, int32_t y, int button) {
        if (Nowhere(x, y)) return;
        if (RealInput()) {
            if (!FindXWindow()) return;
            // xdotool's click sends the press and the release back to back.
            Xdo("mousemove --window " + std::to_string(m_xWindow) + " " + std::to_string(x) + " " +
                std::to_string(y + m_hwnd->GetClientTop()) + " click " + std::to_string(button));
            return;
        }
        int32_t ox = 0, oy = 0;
        m_hwnd->GetClientOrigin(&ox, &oy);                // the client area starts below a menu bar
        platform::Cursor().SetCursorPos(ox + x, oy + y);  // the mouse reads the system cursor
        y += m_hwnd->GetClientTop();  // window events count the menu bar's strip, when the window has one
        synthetic::MouseMove(m_window, x, y);
        synthetic::MouseButton(m_window, true, x, y, SdlButton(button));
        synthetic::MouseButton(m_window, false, x, y, SdlButton(button));
    }
    static Uint8 SdlButton(int button) { return button == 3 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT; }
    void ReleaseHeld() {
        m_holding = false;
        if (RealInput())
            Xdo("mouseup " + std::to_string(m_heldButton));
        else
            synthetic::MouseButton(m_window, false, m_heldAt.x, m_heldAt.y, SdlButton(m_heldButton));
    }
    // The player's visible X window (xdotool finds it by the process id SDL gives it);
    // false, the run failed, when there is not exactly one.
    bool FindXWindow() {
        if (m_xWindow) return true;
        const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(getpid());
        std::string found;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) found += buffer;
            pclose(p);
        }
        std::vector<uint64_t> ids;
        for (size_t at = 0; at < found.size();) {
            size_t end = found.find('\n', at);
            if (end == std::string::npos) end = found.size();
            if (end > at) ids.push_back(std::strtoull(found.substr(at, end - at).c_str(), nullptr, 10));
            at = end + 1;
        }
        if (ids.size() != 1) {
            Log("real input: " + command + " found " + std::to_string(ids.size()) + " windows: " + found);
            ok = false;
            return false;
        }
        m_xWindow = ids[0];
        Log("real input to X window " + std::to_string(m_xWindow));
        return true;
    }
    // Runs xdotool with the arguments; a failure fails the run.
    void Xdo(const std::string& args) {
        const int status = std::system(("xdotool " + args).c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            Log("xdotool " + args + " failed");
            ok = false;
        }
    }
    static std::string ShellQuote(const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    // The X key name of a key the checks press.
    static std::string XKeyName(SDL_Scancode code) {
        switch (code) {
            case SDL_SCANCODE_ESCAPE: return "Escape";
            case SDL_SCANCODE_RETURN: return "Return";
            case SDL_SCANCODE_SPACE: return "space";
            case SDL_SCANCODE_PRINTSCREEN: return "Print";
            case SDL_SCANCODE_LALT: return "Alt_L";
            default: break;
        }
        if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
            return std::string(1, char('a' + (code - SDL_SCANCODE_A)));
        return SDL_GetScancodeName(code);  // F1..F12, arrows ("Up" ...) and the like
    }

    // Compares this frame's back buffer with the last one.
    void WatchRest() {
        IQDrawTarget* target = m_display ? m_display->GetDrawTarget() : nullptr;
        IQBg* bg = target ? target->GetBg() : nullptr;
        if (!bg) return;
        const int32_t w = bg->GetSizePtr()->cx, h = bg->GetSizePtr()->cy;
        const size_t pitch = size_t(bg->GetPitch() / 4);
        std::vector<uint32_t> now(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&now[size_t(y) * size_t(w)], bg->GetPixels() + size_t(y) * pitch, size_t(w) * 4);
        for (int32_t y = std::max(0, m_ignore.top); y < std::min(h, m_ignore.bottom); ++y)
            for (int32_t x = std::max(0, m_ignore.left); x < std::min(w, m_ignore.right); ++x)
                now[size_t(y) * size_t(w) + size_t(x)] = 0;
        if (now != m_last) {
            m_last.swap(now);
            m_restSince = platform::MilliSeconds();
            m_restFrames = 0;
        } else {
            ++m_restFrames;
        }
    }

    QLibApp* m_app;
    QLibDisplayDx9* m_display = nullptr;
    HWND m_hwnd = nullptr;
    Uint32 m_window = 0;
    std::string m_out, m_audio, m_log, m_marks;
    uint32_t m_limitFrames, m_frames = 0, m_started = 0;
    std::vector<std::pair<std::string, Step>> m_steps;
    size_t m_next = 0;
    std::vector<uint32_t> m_last;
    uint32_t m_restSince = 0;
    bool m_watchPaused = false;
    int32_t m_restFrames = 0;
    RECT m_ignore{};
    bool m_real = false;
    uint32_t m_framePause = 0;
    uint64_t m_xWindow = 0;  // the player's X window, with real input
    // A held click: where (window coordinates), since when and how long.
    bool m_holding = false;
    int m_heldButton = 1;
    POINT m_heldAt{};
    uint32_t m_heldSince = 0, m_holdMs = 0;
};

// The story's page at rest, no fade, popup or menu over it; its wait cursor animates on
// its own, so the rest ignores it.
inline bool PageAtRest(Driver* d) {
    AVG_TextWindow* text = ShownTextWindow(d->Root());
    if (!text) return false;
    AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
    d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
    return d->RestFor(300) && !Fading() && !PopupShown(d->Root()) && !platform::Menus().IsMenuOpen(d->Window());
}

}  // namespace playercheck
