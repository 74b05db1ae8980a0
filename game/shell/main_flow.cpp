// Placeholder of the main flow: start-up, then the title until it answers "exit".
#include "game/shell/app_class.h"

void AppClass::Main() {
    if (QLibFailed(InitGame())) return;
    Opening();
    int32_t code = 0;
    while ((code = TitleScreen(code)) != kTitleExit) {
        if (code == kTitleStart) RunGame(nullptr);
    }
}
