#include "game/avg_scenario.h"

#include "game/popup_mng.h"
#include "platform/clock.h"

HRESULT AvgScenario::SaveAbortData() {
    if (m_jumpList) {
        m_jumpList->RemoveItemByArgs(kResumeCommand);
        const uint64_t now = platform::FileTimeToLocalFileTime(platform::FileTimeNow());
        m_jumpList->AddItem(kJumpListTasks, ResumeTaskTitleNow(platform::FileTimeToCalendar(now)).c_str(),
                            kResumeCommand, -1, kJumpListReplaceSameTitle);
    }
    const HRESULT result = QLibScenario::SaveAbortData();
    // Committed once the save is on disk: the desktop lists the file itself.
    if (m_jumpList) m_jumpList->Commit();
    return result;
}

void AvgScenario::SetVariable(const char* name, int32_t value) { QLibScenario::SetVariable(name, value); }

HRESULT AvgScenario::AutoSaveIfChanged() {
    const HRESULT result = QLibScenario::AutoSaveIfChanged();
    if (result == QLIB_S_OK) {
        PostPopup(kAutoSavePopupText, 3000, 300);
        if (m_refreshRecentSaves) m_refreshRecentSaves();
        if (m_jumpList) m_jumpList->Commit();
    }
    return result;
}
