// Placeholder of the opening and the title screen.
#include "game/shell/app_class.h"

void AppClass::Opening() {}

int32_t AppClass::TitleScreen(int32_t) { return kTitleExit; }
