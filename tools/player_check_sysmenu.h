// Choosing a command of the game's system menu as a player does, for player_check's
// steps: a right click opens the menu at the pointer, the pointer rests on the command
// until the hover has focused it (logged "system menu: hovered <name>" and captured as
// sysmenu_<name>), and a click chooses it.
#pragma once
#include <string>

#include "game/common_menu.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"

namespace playercheck {

// Where one walk through the system menu stands.
struct SystemMenuWalk {
    int32_t phase = 0;
    int32_t hoverFrames = 0, focusFrames = 0;
};

// One frame of the walk; the right click goes to at. True once the command was clicked,
// or when the menu lacks it or the hover never focused it (then d->ok is false).
inline bool ChooseFromSystemMenu(Driver* d, SystemMenuWalk* w, POINT at, int32_t command, const char* name) {
    d->IgnoreWhileResting(RECT{});
    AvgCommonMenu* menu = FindJob<AvgCommonMenu>(d->Root());
    const bool shown = menu && menu->IsAttached() && menu->IsVisible() && !menu->IsEffectRunning();
    auto calm = [d](uint32_t ms) { return d->RestFor(ms) && !Fading(); };
    switch (w->phase) {
        case 0:
            d->RightClick(at.x, at.y);
            d->Log(std::string("system menu by a right click for ") + name);
            ++w->phase;
            return false;
        case 1: {
            if (!shown || !calm(200)) return false;
            for (const CommonMenuItem& item : menu->GetItems()) {
                if (item.id != command) continue;
                const POINT c = ScreenCentre(item.button.Get());
                d->MoveTo(c.x, c.y);
                ++w->phase;
                return false;
            }
            d->Log(std::string("system menu: no command ") + name);
            d->ok = false;
            return true;
        }
        case 2: {
            if (!shown) return false;
            if (menu->GetFocusedId() != command) {
                if (++w->hoverFrames > 300) {
                    d->Log(std::string("system menu: the pointer on ") + name + " did not focus it");
                    d->ok = false;
                    return true;
                }
                return false;
            }
            // The cursor on the command reaches the screen, and the screen rests again.
            if (++w->focusFrames < 5 || !calm(200)) return false;
            d->Log(std::string("system menu: hovered ") + name);
            d->Capture(std::string("sysmenu_") + name);
            for (const CommonMenuItem& item : menu->GetItems()) {
                if (item.id != command) continue;
                const POINT c = ScreenCentre(item.button.Get());
                d->Click(c.x, c.y);
            }
            ++w->phase;
            return true;
        }
        default: return true;
    }
}

}  // namespace playercheck
