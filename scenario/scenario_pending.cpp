// Operations of the player whose work is added later: save records and automatic
// saves, the global save file, the backlog, continual effects, checkpoints and
// thumbnails, screenshots, the configuration, and the developer tools. Until then
// they do nothing visible and say so in their results (E_FAIL where something would
// have been written or read).
#include "scenario/scenario_player.h"


HRESULT QLibScenario::TakeScreenshot() { return QLIB_E_FAIL; }


HRESULT QLibScenario::BuildDefaultConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::SnapshotConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ResetConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ApplySystemConfig(bool) { return QLIB_S_OK; }
HRESULT QLibScenario::LoadKeyConfig() { return QLIB_S_OK; }

HRESULT QLibScenario::OpenDebugWindow(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::CheckScript(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::DumpTables(const char*) { return QLIB_E_FAIL; }
