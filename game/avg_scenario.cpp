#include "game/avg_scenario.h"

#include "game/popup_mng.h"
#include "platform/clock.h"

HRESULT AvgScenario::SaveAbortData() {
    const uint64_t now = platform::FileTimeToLocalFileTime(platform::FileTimeNow());
    const HRESULT result = QLibScenario::SaveAbortData();
    // The resume task changes only once the interrupted game is on disk: a save that
    // failed, or none made (no run, none kept), leaves the task (and the desktop's list)
    // as it was.
    if (result != QLIB_S_OK || !m_jumpList) return result;
    m_jumpList->RemoveItemByArgs(kResumeCommand);
    m_jumpList->AddItem(kJumpListTasks, ResumeTaskTitleNow(platform::FileTimeToCalendar(now)).c_str(), kResumeCommand,
                        -1, kJumpListReplaceSameTitle);
    // Committed with the file there: the desktop lists the file itself.
    m_jumpList->Commit();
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
