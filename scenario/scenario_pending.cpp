// Operations of the player that the layers above it provide and this library does
// not have yet: screenshots, the configuration screens' snapshot and reset, the key
// configuration, and the developer tools (debug window, script check, table dump).
// They do nothing visible and say so in their results: E_FAIL where something would
// have been written or shown, S_OK where doing nothing is the right answer.
#include "scenario/scenario_player.h"

HRESULT QLibScenario::TakeScreenshot() { return QLIB_E_FAIL; }

HRESULT QLibScenario::BuildDefaultConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::SnapshotConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ResetConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ApplySystemConfig(bool) { return QLIB_S_OK; }
HRESULT QLibScenario::LoadKeyConfig() { return QLIB_S_OK; }

