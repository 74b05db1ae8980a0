// Operations of the player whose work is added later: save records and automatic
// saves, the global save file, the backlog, continual effects, checkpoints and
// thumbnails, screenshots, the configuration, and the developer tools. Until then
// they do nothing visible and say so in their results (E_FAIL where something would
// have been written or read).
#include "scenario/scenario_player.h"

HRESULT QLibScenario::LoadGame(IQStream*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::SaveGameFile(const char*, const char*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::SaveGame(IQStream*, const char*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::AutoSave(const char*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::BeginFindAutoSave(const char*) { return QLIB_S_OK; }
bool QLibScenario::FindNextAutoSave(QLibAutoSaveResult*) { return false; }
HRESULT QLibScenario::EndFindAutoSave() { return QLIB_S_OK; }
HRESULT QLibScenario::CheckSave(IQStream*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::CheckSaveFile(const char*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::ReadSaveInfo(IQStream*, void*, IQBg**, IQCDBNode**) { return QLIB_E_FAIL; }
HRESULT QLibScenario::ReadSaveInfoFile(const char*, void*, IQBg**, IQCDBNode**) { return QLIB_E_FAIL; }
HRESULT QLibScenario::ReadSave(IQStream*, void*, IQCDBNode**) { return QLIB_E_FAIL; }
HRESULT QLibScenario::ReadSaveFile(const char*, void*, IQCDBNode**) { return QLIB_E_FAIL; }
HRESULT QLibScenario::SaveAbortData() { return QLIB_E_FAIL; }
HRESULT QLibScenario::RewriteSaveInfo(const char*, IQCDBNode*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::AutoSaveIfChanged() { return QLIB_E_FAIL; }
HRESULT QLibScenario::SaveGlobalData() { return QLIB_E_FAIL; }
HRESULT QLibScenario::LoadGlobalData() { return QLIB_E_FAIL; }

HRESULT QLibScenario::TakeScreenshot() { return QLIB_E_FAIL; }


HRESULT QLibScenario::BuildDefaultConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::SnapshotConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ResetConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ApplySystemConfig(bool) { return QLIB_S_OK; }
HRESULT QLibScenario::LoadKeyConfig() { return QLIB_S_OK; }

HRESULT QLibScenario::OpenDebugWindow(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::CheckScript(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::DumpTables(const char*) { return QLIB_E_FAIL; }
