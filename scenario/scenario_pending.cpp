// Operations of the player that the layers above it provide and this library does
// not have yet: the developer tools (debug window, script check, table dump).
// They do nothing visible and say so in their results: E_FAIL where something would
// have been written or shown.
#include "scenario/scenario_player.h"

HRESULT QLibScenario::OpenDebugWindow(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::CheckScript(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::DumpTables(const char*) { return QLIB_E_FAIL; }
