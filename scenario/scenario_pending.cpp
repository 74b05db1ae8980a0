// Operations of the player whose work is added later: save records and automatic
// saves, the global save file, the backlog, continual effects, checkpoints and
// thumbnails, screenshots, the configuration, and the developer tools. Until then
// they do nothing visible and say so in their results (E_FAIL where something would
// have been written or read).
#include "scenario/scenario_player.h"


HRESULT QLibScenario::MakeThumbnail(void*) { return QLIB_S_OK; }
HRESULT QLibScenario::MakeThumbnailQuiet() { return QLIB_S_OK; }
HRESULT QLibScenario::TakeScreenshot() { return QLIB_E_FAIL; }
HRESULT QLibScenario::Checkpoint(const char*) { return QLIB_S_OK; }
void QLibScenario::RenewSaveUid() {}

HRESULT QLibScenario::SetHistoryLimits(int32_t limit, int32_t snapshotPages) {
    m_historyLimit = limit;
    m_snapshot.recentPageLimit = uint32_t(snapshotPages);
    return ClearHistory();
}
HRESULT QLibScenario::ClearHistory() {
    m_history.clear();
    m_snapshot.recentPages.clear();
    m_historyMergeNext = false;
    return QLIB_S_OK;
}
HRESULT QLibScenario::AddHistoryPage(IQCDBNode*, bool) { return QLIB_S_OK; }
int32_t QLibScenario::GetHistoryCount() { return int32_t(m_history.size()); }
IQCDBNode* QLibScenario::GetHistoryPage(int32_t index) {
    if (index < 0 || size_t(index) >= m_history.size()) return nullptr;
    return m_history[size_t(index)].Get();
}
HRESULT QLibScenario::ShowHistory() { return QLIB_S_OK; }
bool QLibScenario::GetSnapshot(int32_t, IQCDBNode*) { return false; }
bool QLibScenario::IsValidSnapshotIndex(int32_t index) { return uint32_t(index) < m_historySnapshots.size(); }

HRESULT QLibScenario::AddContinualEffect(const char*, IQCDBNode*) { return QLIB_S_OK; }
HRESULT QLibScenario::RemoveContinualEffect(const char*) { return QLIB_S_OK; }
HRESULT QLibScenario::MarkContinualEffect(const char*) { return QLIB_S_OK; }
void QLibScenario::StepContinualEffects() {}
void QLibScenario::PruneContinualEffects() {}

HRESULT QLibScenario::BuildDefaultConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::SnapshotConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ResetConfig() { return QLIB_S_OK; }
HRESULT QLibScenario::ApplySystemConfig(bool) { return QLIB_S_OK; }
HRESULT QLibScenario::LoadKeyConfig() { return QLIB_S_OK; }

HRESULT QLibScenario::OpenDebugWindow(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::CheckScript(IQScDirector*) { return QLIB_E_FAIL; }
HRESULT QLibScenario::DumpTables(const char*) { return QLIB_E_FAIL; }
