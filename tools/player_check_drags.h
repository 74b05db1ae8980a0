// player_check's step of drags of the window's edge with real input, as a person drags it
// under a window manager (xdotool through the X server's XTEST extension; the window
// manager, openbox, does the resize):
//
//   drags:N  N drags, each at rest first: the button goes down on the frame's bottom edge
//            (odd drags: its bottom right corner), the pointer moves 120 pixels in four
//            moves, a frame or two apart (down on the first drag of each pair, back up on
//            the second), and the button comes up. Kept: once the window is at rest
//            again (its size unchanged for 30 frames and 500 ms), the game's area below
//            the menu bar has the game's aspect exactly and is not the size it had before
//            the drag.
//
// Logged: "drags: <kept> of <n> kept", captures drags_0 and drags_1 of the first two
// drags kept, and where the first two drags pressed ("drag press: ..."); for a drag not kept "drags: drag <i> from WxH to
// WxH: <why>" and a capture drags_lost_<i>; a drag not kept fails the run. The window's
// place and its frame come from xwininfo and xprop (_NET_FRAME_EXTENTS). Every wait counts
// frames.
#pragma once
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "game/game_env.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class DragsStep {
public:
    DragsStep(Driver* driver, int32_t drags) : d(driver), m_drags(drags) {}

    static void Register(StepRegistry* steps) {
        steps->Add("drags", [](Driver* d, const std::string& arg) {
            const int32_t n = std::atoi(arg.c_str());
            if (n <= 0) {
                d->Log("drags needs N, as drags:10");
                d->ok = false;
            }
            auto step = std::make_shared<DragsStep>(d, std::max(n, 1));
            return [step] { return step->Run(); };
        });
    }

private:
    static constexpr int32_t kDistance = 120;  // pixels the edge is dragged
    static constexpr int32_t kMoves = 4;       // moves of the pointer in a drag
    static constexpr int32_t kStillFrames = 30;
    static constexpr int32_t kWaitFrames = 60 * 30;

    struct Size {
        int32_t width = 0, height = 0;
        bool operator==(const Size&) const = default;
        std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
    };

    bool Run() {
        if (m_gaveUp) return true;
        // The sizes the window went through meanwhile, for the log.
        if (m_phase > 0 && !(Client() == m_during)) {
            m_during = Client();
            m_went += " " + m_during.Text();
        }
        switch (m_phase) {
            case 0: {
                if (!AtRest()) return TooLong("the window at rest");
                m_still = 0;
                m_before = Client();
                int x = 0, y = 0, w = 0, h = 0, bottom = 0, right = 0;
                if (!Geometry(&x, &y, &w, &h) || !BottomRightExtents(&bottom, &right)) return GiveUp();
                // The bottom edge's middle, or its right end (the corner's grip).
                const bool corner = m_drag % 2 == 1;
                m_x = corner ? x + w + right / 2 : x + w / 2;
                m_y = y + h + bottom / 2;
                if (m_drag < 2)
                    d->Log("drag press: window at " + std::to_string(x) + "," + std::to_string(y) + " " +
                           std::to_string(w) + "x" + std::to_string(h) + ", frame " + std::to_string(bottom) +
                           " below and " + std::to_string(right) + " right: pressed at " + std::to_string(m_x) + "," +
                           std::to_string(m_y));
                Xdo("mousemove " + std::to_string(m_x) + " " + std::to_string(m_y) + " mousedown 1");
                m_moved = 0;
                m_during = m_before;
                m_went.clear();
                return Next();
            }
            case 1: {
                if (!Waited(2)) return false;
                const int32_t sign = (m_drag / 2) % 2 == 0 ? 1 : -1;
                ++m_moved;
                const int32_t step = sign * kDistance * m_moved / kMoves;
                const bool corner = m_drag % 2 == 1;
                Xdo("mousemove " + std::to_string(m_x + (corner ? step : 0)) + " " + std::to_string(m_y + step));
                if (m_moved < kMoves) {
                    m_frames = 0;
                    return false;
                }
                return Next();
            }
            case 2:
                if (!Waited(2)) return false;
                Xdo("mouseup 1");
                return Next();
            default: {
                if (!AtRest()) return TooLong("the window at rest after the drag");
                const Size after = Client();
                const SIZE game = GetGameScreenSize();
                std::string why;
                if (after == m_before)
                    why = "back at its size before the drag";
                else if (int64_t(after.width) * game.cy != int64_t(after.height) * game.cx)
                    why = "not the game's aspect " + std::to_string(game.cx) + ":" + std::to_string(game.cy);
                if (why.empty()) {
                    ++m_kept;
                    if (m_drag < 2) d->Capture("drags_" + std::to_string(m_drag));
                } else {
                    d->Log("drags: drag " + std::to_string(m_drag) + " from " + m_before.Text() + " to " +
                           after.Text() + ": " + why + " (on the way:" + m_went + ")");
                    d->Capture("drags_lost_" + std::to_string(m_drag));
                    d->ok = false;
                }
                m_phase = m_frames = m_waited = m_still = 0;
                if (++m_drag < m_drags) return false;
                d->Log("drags: " + std::to_string(m_kept) + " of " + std::to_string(m_drags) + " kept");
                return true;
            }
        }
    }

    // The game's area below the menu bar.
    Size Client() {
        Size s;
        d->Window()->GetClientSize(&s.width, &s.height);
        return s;
    }
    // The window's size unchanged for a while.
    bool AtRest() {
        const Size now = Client();
        if (!(now == m_last) || m_still == 0) {
            m_last = now;
            m_still = 1;
            m_stillSince = platform::MilliSeconds();
            return false;
        }
        return ++m_still >= kStillFrames && platform::MilliSeconds() - m_stillSince >= 500;
    }
    bool Next() {
        ++m_phase;
        m_frames = 0;
        return false;
    }
    bool Waited(int32_t frames) { return ++m_frames >= frames; }
    bool TooLong(const std::string& what) {
        if (++m_waited < kWaitFrames) return false;
        d->Log("drags: gave up waiting for " + what + " in drag " + std::to_string(m_drag));
        return GiveUp();
    }
    bool GiveUp() {
        d->ok = false;
        m_gaveUp = true;
        return true;
    }

    static std::string Output(const std::string& command) {
        std::string out;
        if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
        return out;
    }
    // The player's X window (xdotool finds it by the process id SDL gives it).
    bool XWindow() {
        if (!m_window.empty()) return true;
        std::istringstream ids(Output("xdotool search --onlyvisible --pid " + std::to_string(getpid())));
        std::string id, more;
        if (!(ids >> id) || (ids >> more)) {
            d->Log("drags: not one visible X window of the player");
            return false;
        }
        m_window = id;
        return true;
    }
    // The window's place on the screen and its size, as the X server has them (xwininfo:
    // xdotool's place of a framed window is off by the frame).
    bool Geometry(int* x, int* y, int* w, int* h) {
        if (!XWindow()) return false;
        const std::string info = Output("xwininfo -id " + m_window);
        auto value = [&](const char* key) {
            const size_t at = info.find(key);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(key));
        };
        *x = value("Absolute upper-left X:"), *y = value("Absolute upper-left Y:");
        *w = value("Width:"), *h = value("Height:");
        if (*w <= 0 || *h <= 0 || *x < 0 || *y < 0) {
            d->Log("drags: no geometry of the window: " + info);
            return false;
        }
        return true;
    }
    // How far the window manager's frame reaches below and right of the window.
    bool BottomRightExtents(int* bottom, int* right) {
        const std::string line = Output("xprop -id " + m_window + " _NET_FRAME_EXTENTS");
        const size_t eq = line.find('=');
        int left = 0, top = 0;
        if (eq == std::string::npos ||
            std::sscanf(line.c_str() + eq + 1, " %d , %d , %d , %d", &left, right, &top, bottom) != 4 || *bottom <= 0) {
            d->Log("drags: the window manager tells no frame: " + line);
            return false;
        }
        return true;
    }
    void Xdo(const std::string& args) {
        const int status = std::system(("xdotool " + args).c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            d->Log("drags: xdotool " + args + " failed");
            d->ok = false;
        }
    }

    Driver* d;
    int32_t m_drags;
    int32_t m_drag = 0, m_kept = 0, m_phase = 0, m_frames = 0, m_waited = 0, m_moved = 0, m_still = 0;
    int32_t m_x = 0, m_y = 0;
    uint32_t m_stillSince = 0;
    bool m_gaveUp = false;
    Size m_before, m_last, m_during;
    std::string m_went;
    std::string m_window;
};

}  // namespace playercheck
