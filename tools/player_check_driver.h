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
#pragma once
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/job.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/presenter.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/gd3d9.h"
#include "sprite/root_job.h"
#include "tools/check_guard.h"
#include "tools/find_job.h"
#include "tools/player_check_audio.h"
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
        checkguard::SetStep(Finished() ? std::string("end") : m_steps[m_next].first);
        if (++m_frames > m_limitFrames) {
            Log("gave up waiting at step \"" + (Finished() ? std::string("end") : m_steps[m_next].first) + "\" after " +
                std::to_string(m_limitFrames) + " frames");
            Capture("gave_up");  // what the screen showed then
            WriteFiles();
            std::fflush(nullptr);
            std::_Exit(3);
        }
        WatchRest();
        if (!m_pending.empty()) {  // the second half of a click or a key press
            for (const SDL_Event& e : m_pending) {
                SDL_Event copy = e;
                SDL_PushEvent(&copy);
            }
            m_pending.clear();
            return;
        }
        if (Finished()) return;
        if (m_steps[m_next].second()) {
            Log("done: " + m_steps[m_next].first);
            ++m_next;
            m_restSince = platform::MilliSeconds();  // the next step waits for its own rest
            m_restFrames = 0;
        }
    }

    // ---- What a step can ask ----

    // Whether the back buffer has not changed for ms and at least three frames.
    bool RestFor(uint32_t ms) const { return m_restFrames >= 3 && platform::MilliSeconds() - m_restSince >= ms; }
    uint32_t Elapsed() const { return platform::MilliSeconds() - m_started; }
    QLibJob* Root() { return QLibGetRootJob(); }
    QLibApp* App() { return m_app; }
    HWND Window() { return m_hwnd; }

    // Changes inside the rectangle (screen coordinates; empty: none) do not break the
    // rest: for a mark that animates on its own.
    void IgnoreWhileResting(RECT r) { m_ignore = r; }

    // ---- What a step can do ----

    // A click of the left button at the point of the screen (logical coordinates, which
    // the window's client area shows at its own size): press now, release on the next
    // frame.
    void Click(int32_t x, int32_t y) {
        int32_t ox = 0, oy = 0;
        m_hwnd->GetClientOrigin(&ox, &oy);                // the client area starts below a menu bar
        platform::Cursor().SetCursorPos(ox + x, oy + y);  // the mouse reads the system cursor
        y += m_hwnd->GetClientTop();  // window events count the menu bar's strip, when the window has one
        synthetic::MouseMove(m_window, x, y);
        synthetic::MouseButton(m_window, true, x, y);
        SDL_Event up{};
        up.type = SDL_MOUSEBUTTONUP;
        up.button.windowID = m_window;
        up.button.button = SDL_BUTTON_LEFT;
        up.button.state = SDL_RELEASED;
        up.button.clicks = 1;
        up.button.x = x;
        up.button.y = y;
        m_pending.push_back(up);
    }
    // A key pressed now (with the modifiers held) and released on the next frame.
    void Key(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_window;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        e.key.keysym.mod = KMOD_NONE;  // the modifiers are let go with it
        m_pending.push_back(e);
    }
    // Text an input method committed (UTF-8).
    void Type(const char* utf8) { synthetic::TextInput(m_window, utf8); }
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
    std::vector<SDL_Event> m_pending;
    std::vector<uint32_t> m_last;
    uint32_t m_restSince = 0;
    int32_t m_restFrames = 0;
    RECT m_ignore{};
};

}  // namespace playercheck
