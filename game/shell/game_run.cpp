// Placeholder of the game run and its ending counters.
#include "game/shell/app_class.h"

HRESULT AppClass::RunGame(const char*) { return QLIB_E_FAIL; }

int32_t AppClass::GetExitCount() { return 0; }

void AppClass::CountExit(const char*) {}

void CreateGameUid() {}
