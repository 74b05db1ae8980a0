// player_check's steps around the window system going away under the player, as another
// program or the end of a session takes it (real input: the player's window as the X
// server knows it):
//
//   move_window:X:Y    the window manager moves the player's window (xdotool windowmove)
//                      to X,Y; done once the window has taken a new place: "window at
//                      <x>,<y>" in the log (its top-left, frame included, as the settings
//                      keep it)
//   mute_state         logs the sound's mute setting as the game holds it ("mute <value>")
//   x_gone:windowclose another program destroys the player's window (xdotool windowclose)
//   x_gone:xkill       the X server closes the player's connection (xkill -id)
//   x_gone:server      the X server ends (SIGTERM to XVFB_SESSION_SERVER, the server of
//                      scripts/xvfb-session)
//                      The log is written first ("x gone <how>"); the player must end
//                      within kTerminateFrames frames, else the run gives up as at its
//                      limit. Nothing of the check goes through the X server after it.
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/player_check_driver.h"
#include "tools/player_check_shown_box.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class XGoneSteps {
public:
    static void Register(StepRegistry* steps) {
        steps->Add("move_window", [](Driver* d, const std::string& arg) {
            const size_t colon = arg.find(':');
            const int32_t x = std::atoi(arg.c_str()),
                          y = colon == std::string::npos ? 0 : std::atoi(arg.c_str() + colon + 1);
            auto from = std::make_shared<platform::ScreenRect>();
            auto frames = std::make_shared<int32_t>(0);
            return [d, x, y, from, frames] {
                if ((*frames)++ == 0) {
                    *from = d->Window()->GetWindowRect();
                    return !Run(d, "xdotool windowmove " + std::to_string(d->XWindow()) + " " + std::to_string(x) +
                                       " " + std::to_string(y));
                }
                const platform::ScreenRect now = d->Window()->GetWindowRect();
                if (now.left == from->left && now.top == from->top) {
                    if (*frames < kMoveFrames) return false;
                    d->Log("move_window: the window did not move");
                    d->ok = false;
                    return true;
                }
                d->Log("window at " + std::to_string(now.left) + "," + std::to_string(now.top));
                return true;
            };
        });
        steps->Add("mute_state", [](Driver* d, const std::string&) {
            return [d] {
                if (!GameConfigTree()) return false;
                d->Log("mute " + std::to_string(ReadTreeLong(GameConfigTree(), "sound/mute")));
                return true;
            };
        });
        steps->Add("x_gone", [](Driver* d, const std::string& how) {
            return [d, how] {
                std::string command;
                if (how == "windowclose") command = "xdotool windowclose " + std::to_string(d->XWindow());
                if (how == "xkill") command = "xkill -id " + std::to_string(d->XWindow()) + " >/dev/null";
                if (how == "server") {
                    const char* server = std::getenv("XVFB_SESSION_SERVER");
                    if (server && *server) command = std::string("kill -TERM ") + server;
                }
                if (command.empty()) {
                    d->Log("x_gone: no way \"" + how + "\"");
                    d->ok = false;
                    return true;
                }
                d->Log("x gone " + how);
                d->WriteFiles();  // the watch may end the process without returning
                d->LimitFramesFromNow(kTerminateFrames);
                Run(d, command);
                return true;
            };
        });
    }

private:
    // The frames a window manager gets to move the window.
    static constexpr int32_t kMoveFrames = 600;

    // Runs a command; false, the run failed, when it does not succeed.
    static bool Run(Driver* d, const std::string& command) {
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        d->Log(command + " failed");
        d->ok = false;
        return false;
    }
};

}  // namespace playercheck
