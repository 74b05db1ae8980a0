// player_check's step of full screen and its menu bar, taken on the page the story left on
// the screen:
//
//   fullscreen_bar  Alt+Enter switches to full screen, where the menu bar hides while the
//                   pointer is away from the top edge (capture fullscreen); the pointer
//                   rests at the top edge until the bar shows (capture fullscreen_bar, logged
//                   "fullscreen bar <rows> after <frames> frames"), then moves to the middle
//                   of the screen until the bar hides again (capture fullscreen_hidden), and
//                   Alt+Enter goes back to the window, where the bar shows again (capture
//                   window_again); the page must still be the one it started on
//
// The step's pointer moves and keys go through the X server (the driver's real input,
// xdotool) whatever the run's input: the bar follows the pointer the window system
// reports, as a person moves it. Alt+Enter is pressed as a person presses it, Alt held
// over a few frames around the Enter. (Tapped all at once, as `xdotool key alt+Return`
// sends it, the Enter also reads on the page today: the logical input samples the key
// before the frame's messages have told that Alt came with it.)
//
// Every wait counts frames: the step fails ("fullscreen: gave up waiting for ...") when a
// wait takes more than its frames. Each capture's <name>_window.png is the whole screen
// while the bar is hidden; with the bar shown the whole screen is <name>_menus.png.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "game/shell/menubar.h"
#include "game/text_window.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class FullScreenStep {
public:
    explicit FullScreenStep(Driver* driver) : d(driver) {}

    static void Register(StepRegistry* steps) {
        steps->Add("fullscreen_bar", [](Driver* d, const std::string&) {
            auto step = std::make_shared<FullScreenStep>(d);
            return [step] { return step->Run(); };
        });
    }

private:
    // Frames a wait may take: the bar's show and hide delays are a fraction of a second,
    // a mode switch a few frames; a busy machine draws fewer frames in that time, not more.
    static constexpr int32_t kWaitFrames = 60 * 30;
    // Frames the bar is left to reach the screen once it is up (or gone) before a capture.
    static constexpr int32_t kSettleFrames = 10;
    // Frames between the keys of Alt+Enter.
    static constexpr int32_t kKeyFrames = 4;

    bool TooLong(const char* what) {
        if (++m_frames < kWaitFrames) return false;
        d->Log(std::string("fullscreen: gave up waiting for ") + what);
        d->ok = false;
        d->IgnoreWhileResting(RECT{});
        return true;
    }
    void Next() {
        ++m_phase;
        m_frames = 0;
    }
    // The window's size in its own pixels (the whole screen in full screen).
    void WindowSize(int32_t* w, int32_t* h) {
        *w = *h = 0;
        if (HWND hwnd = d->Window()) SDL_GetWindowSize(static_cast<SDL_Window*>(hwnd->GetNativeHandle()), w, h);
    }
    static bool ScreenSize(HWND hwnd, int32_t* w, int32_t* h) {
        SDL_DisplayMode mode{};
        auto* native = static_cast<SDL_Window*>(hwnd->GetNativeHandle());
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(native), &mode) != 0) return false;
        *w = mode.w;
        *h = mode.h;
        return true;
    }
    // Full screen (or not), the window as large as the screen (or not), for a few frames.
    bool InMode(bool full) {
        HWND hwnd = d->Window();
        int32_t w = 0, h = 0, sw = 0, sh = 0;
        WindowSize(&w, &h);
        if (!hwnd || !ScreenSize(hwnd, &sw, &sh)) return false;
        const bool covers = w == sw && h == sh;
        IQDisplay* display = d->App()->GetDisplay();
        int32_t mw = 0, mh = 0, depth = 0;
        uint8_t fullScreen = 0;
        if (!display || QLibFailed(display->GetMode(&mw, &mh, &depth, &fullScreen))) return false;
        if ((fullScreen != 0) != full || covers != full) {
            m_modeFrames = 0;
            return false;
        }
        return ++m_modeFrames >= kSettleFrames;
    }

    // Alt+Enter as a person presses it: Alt held for a few frames, Enter pressed and let
    // go, then Alt let go a few frames later. True once Alt is up again.
    bool AltEnter() {
        switch (m_altFrames++) {
            case 0: d->KeyState(SDL_SCANCODE_LALT, true); return false;
            case kKeyFrames: d->KeyState(SDL_SCANCODE_RETURN, true); return false;
            case kKeyFrames + 1: d->KeyState(SDL_SCANCODE_RETURN, false); return false;
            case 2 * kKeyFrames:
                d->KeyState(SDL_SCANCODE_LALT, false);
                m_altFrames = 0;
                return true;
            default: return false;
        }
    }

    bool Run() {
        AVGMenubar* bar = GetGameMenubar();
        if (!bar) {
            d->Log("fullscreen: the game has no menu bar");
            d->ok = false;
            return true;
        }
        int32_t w = 0, h = 0;
        WindowSize(&w, &h);
        switch (m_phase) {
            case 0:  // the page in the window; the pointer away from the top, then Alt+Enter
                if (!PageAtRest(d)) return TooLong("the page");
                m_text = ShownTextWindow(d->Root())->GetLastText();
                d->UseRealInput();
                d->MoveToWindowPoint(w / 2, h / 2);
                Next();
                return false;
            case 1:
                if (AltEnter()) Next();
                return false;
            case 2:  // full screen, the bar hidden
                if (!InMode(true) || bar->IsShown() || !PageAtRest(d)) return TooLong("full screen without the bar");
                d->Log("fullscreen: " + std::to_string(w) + "x" + std::to_string(h));
                d->Capture("fullscreen");
                d->MoveToWindowPoint(w / 2, 2);  // the top edge
                Next();
                return false;
            case 3:  // the pointer rests there: the bar shows
                if (!bar->IsShown() || d->Window()->GetClientTop() <= 0) return TooLong("the bar at the top edge");
                m_shownAfter = m_frames;
                Next();
                return false;
            case 4:
                if (m_frames < kSettleFrames) return TooLong("the bar to settle");
                d->Log("fullscreen bar " + std::to_string(d->Window()->GetClientTop()) + " after " +
                       std::to_string(m_shownAfter) + " frames");
                d->Capture("fullscreen_bar");
                d->MoveToWindowPoint(w / 2, h / 2);  // away from the bar
                Next();
                return false;
            case 5:  // the bar hides
                if (bar->IsShown() || d->Window()->GetClientTop() != 0) return TooLong("the bar to hide");
                Next();
                return false;
            case 6:
                if (m_frames < kSettleFrames || !PageAtRest(d)) return TooLong("the page without the bar");
                d->Log("fullscreen: bar hidden");
                d->Capture("fullscreen_hidden");
                m_modeFrames = 0;
                Next();
                return false;
            case 7:
                if (AltEnter()) Next();
                return false;
            default:  // back in the window, the bar on it
                if (!InMode(false) || !bar->IsShown() || !PageAtRest(d)) return TooLong("the window with its bar");
                d->Log("fullscreen: back in a window " + std::to_string(w) + "x" + std::to_string(h));
                d->Capture("window_again");
                if (ShownTextWindow(d->Root())->GetLastText() != m_text) {
                    // The keys and the pointer switch the screen and show the bar, nothing else.
                    d->Log("fullscreen: the story went on from the page to " +
                           ShownTextWindow(d->Root())->GetLastText());
                    d->ok = false;
                }
                d->IgnoreWhileResting(RECT{});
                return true;
        }
    }

    Driver* d;
    int32_t m_phase = 0, m_frames = 0, m_modeFrames = 0, m_shownAfter = 0, m_altFrames = 0;
    std::string m_text;  // the page's text before the first switch
};

}  // namespace playercheck
