// The opening and the title screen of the application (game/screens).
#include "game/screens/opening.h"
#include "game/screens/title_screen.h"
#include "game/shell/app_class.h"
#include "game/shell/menubar.h"

void AppClass::Opening() { RunOpening(); }

int32_t AppClass::TitleScreen(int32_t previous) {
    // Once the title takes commands, the menu bar offers the title's items.
    return RunTitleScreen(previous, [] {
        if (AVGMenubar* menubar = GetGameMenubar()) menubar->Refresh();
    });
}
