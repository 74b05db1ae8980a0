// The opening and the title screen of the application (game/screens).
#include "game/screens/opening.h"
#include "game/screens/title_screen.h"
#include "game/shell/app_class.h"

void AppClass::Opening() { RunOpening(); }

int32_t AppClass::TitleScreen(int32_t previous) { return RunTitleScreen(previous); }
