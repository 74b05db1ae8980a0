// player_check's steps of a first start's window, the menu bar attached after the window
// was placed:
//
//   start_now  (with --first-start box) presses Enter on the first start's choice of the
//              save folder, which takes its default button 今すぐゲーム起動 (the standard
//              folder), until the game has put its menu bar on the window
//   late_map   under a window manager that holds the window's map request
//              (tools/late_wm.cpp --hold-maps): once the player's frames run with the
//              window not yet shown, lets the manager answer what it holds, one request
//              at a time with frames between them, until SDL takes the window as shown;
//              logs "late_map: shown after <n> answers, <frames> frames before"
//   late_wm    under a window manager that answers late (tools/late_wm.cpp, which the
//              run's session starts in place of another manager), once the menu bar is on
//              the window (it grows the window by its rows): lets the manager answer the
//              requests it holds, one at a time with frames between them, as a busy
//              manager's answers trickle in, until the manager holds none and the window's
//              size has stayed the same for a while; then, on the story's page at rest, logs
//              "late_wm: window <w>x<h> (X server <w>x<h>), client <w>x<h> below <rows> rows"
//              (the size SDL gives the window, the size the X server has, the engine's
//              client area and the bar's rows), captures "settled" and writes
//              settled_screen.png, the window as the X server shows it (the bar's strip
//              included)
//
// Every wait counts frames: a step fails ("<step>: gave up waiting for ...") when a wait
// takes more than its frames.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui_dialogs.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_steps.h"
#include "tools/x_server_check.h"

namespace playercheck {

class FirstWindowSteps {
public:
    explicit FirstWindowSteps(Driver* driver) : d(driver) {}

    static void Register(StepRegistry* steps) {
        steps->Add("start_now", [](Driver* d, const std::string&) {
            auto step = std::make_shared<FirstWindowSteps>(d);
            return [step] { return step->StartNow(); };
        });
        steps->Add("late_map", [](Driver* d, const std::string&) {
            auto step = std::make_shared<FirstWindowSteps>(d);
            return [step] { return step->LateMap(); };
        });
        steps->Add("late_wm", [](Driver* d, const std::string&) {
            auto step = std::make_shared<FirstWindowSteps>(d);
            return [step] { return step->Run(); };
        });
    }

private:
    bool StartNow() {
        if (d->Window()->GetClientTop() > 0) return true;
        if (++m_frames % kAnswerFrames == 0 && platform::UiHoldsInput()) {
            if (!std::exchange(m_pressed, true)) d->Log("start_now: Enter on the first start's box");
            d->Key(SDL_SCANCODE_RETURN);
        }
        if (m_frames < kWaitFrames) return false;
        d->Log("start_now: gave up waiting for the menu bar");
        d->ok = false;
        return true;
    }

    bool LateMap() {
        if (xcheck::RootCardinal(kHeld) < 0) {
            d->Log("late_map: the run's window manager is not late_wm");
            d->ok = false;
            return true;
        }
        if (SDL_GetWindowFlags(Native()) & SDL_WINDOW_SHOWN) {
            d->Log("late_map: shown after " + std::to_string(m_answered) + " answers, " + std::to_string(m_before) +
                   " frames before");
            return true;
        }
        ++m_before;
        if (++m_frames % kAnswerFrames == 0 && xcheck::RootCardinal(kHeld) > 0)
            xcheck::SetRootCardinal(kAnswer, uint32_t(++m_answered));
        if (m_frames < kWaitFrames) return false;
        d->Log("late_map: gave up waiting for the window to show");
        d->ok = false;
        return true;
    }

    static constexpr const char* kHeld = "_QLIB_LATE_WM_HELD";
    static constexpr const char* kAnswer = "_QLIB_LATE_WM_ANSWER";
    // Frames between two answers: the player takes each in before the next comes.
    static constexpr int32_t kAnswerFrames = 15;
    // Frames the window's size must stay the same, the manager holding nothing, to count
    // as settled; frames any one wait may take.
    static constexpr int32_t kSettleFrames = 40, kWaitFrames = 60 * 30;

    bool TooLong(const char* what) {
        if (++m_frames < kWaitFrames) return false;
        d->Log(std::string("late_wm: gave up waiting for ") + what);
        d->ok = false;
        return true;
    }
    void Next() {
        ++m_phase;
        m_frames = 0;
    }
    SDL_Window* Native() { return static_cast<SDL_Window*>(d->Window()->GetNativeHandle()); }

    bool Run() {
        switch (m_phase) {
            case 0:  // the bar on the window, and the player's frames after it
                if (xcheck::RootCardinal(kHeld) < 0) {
                    d->Log("late_wm: the run's window manager is not late_wm");
                    d->ok = false;
                    return true;
                }
                if (d->Window()->GetClientTop() <= 0 || m_frames < kSettleFrames) return TooLong("the menu bar");
                Next();
                return false;
            case 1:  // the manager answers what it holds, one request at a time
                if (m_frames % kAnswerFrames != kAnswerFrames - 1) return TooLong("the manager's answers");
                if (xcheck::RootCardinal(kHeld) > 0) {
                    xcheck::SetRootCardinal(kAnswer, uint32_t(++m_answered));
                    return TooLong("the manager's answers");
                }
                Next();
                return false;
            case 2: {  // the window settles (the player may ask for another size: answered too)
                int32_t w = 0, h = 0;
                SDL_GetWindowSize(Native(), &w, &h);
                if (w != m_w || h != m_h) {
                    m_w = w, m_h = h;
                    m_still = 0;
                }
                if (xcheck::RootCardinal(kHeld) > 0) {
                    m_phase = 1;
                    return false;
                }
                if (++m_still < kSettleFrames) return TooLong("the window to settle");
                Next();
                return false;
            }
            default:
                if (xcheck::RootCardinal(kHeld) > 0) {
                    m_phase = 1;
                    return false;
                }
                if (!PageAtRest(d)) return TooLong("the page");
                Report();
                return true;
        }
    }

    void Report() {
        int32_t w = 0, h = 0, xw = 0, xh = 0, cw = 0, ch = 0;
        SDL_GetWindowSize(Native(), &w, &h);
        const uint64_t xwindow = xcheck::XWindowOf(Native());
        if (!xcheck::WindowSize(xwindow, &xw, &xh)) {
            d->Log("late_wm: the X server does not tell the window's size");
            d->ok = false;
        }
        d->Window()->GetClientSize(&cw, &ch);
        d->Log("late_wm: answered " + std::to_string(m_answered) + " requests");
        d->Log("late_wm: window " + std::to_string(w) + "x" + std::to_string(h) + " (X server " + std::to_string(xw) +
               "x" + std::to_string(xh) + "), client " + std::to_string(cw) + "x" + std::to_string(ch) + " below " +
               std::to_string(d->Window()->GetClientTop()) + " rows");
        d->Capture("settled");
        std::vector<uint32_t> pixels;
        int32_t sw = 0, sh = 0;
        if (!xcheck::ReadWindow(xwindow, &pixels, &sw, &sh) ||
            !Driver::SaveRows(pixels, sw, 0, sh, d->OutFolder() + "/settled_screen.png")) {
            d->Log("late_wm: reading the window from the X server failed");
            d->ok = false;
        }
    }

    Driver* d;
    int32_t m_phase = 0, m_frames = 0, m_answered = 0, m_still = 0, m_w = 0, m_h = 0, m_before = 0;
    bool m_pressed = false;
};

}  // namespace playercheck
