#include "game/avg_scenario.h"

#include "game/popup_mng.h"
#include "game/save_files.h"
#include "platform/clock.h"

namespace {
// A failed automatic save's notice stays longer than the one of a save made: it has a
// cause to read.
constexpr int32_t kFailedNoticeMs = 6000;
}  // namespace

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
        m_autoSaveFailureTold = false;
        PostPopup(kAutoSavePopupText, 3000, 300);
        if (m_refreshRecentSaves) m_refreshRecentSaves();
        if (m_jumpList) m_jumpList->Commit();
    } else if (result == QLIB_E_NOT_WRITTEN) {
        TellAutoSaveFailure();
    }
    return result;
}

void AvgScenario::TellAutoSaveFailure() {
    const QLibAutoSaveFailure& failure = Saves().GetAutoSaveFailure();
    if (m_autoSaveFailureTold && failure.cause == m_autoSaveFailureCause) return;
    m_autoSaveFailureTold = true;
    m_autoSaveFailureCause = failure.cause;
    // One line in the system log with the cause and the file (FailureText writes it); the
    // notice, which the game does not wait for, gives the cause.
    game::FailureText(kAutoSaveFailedText, failure.cause, failure.path.empty() ? "" : game::ShownPath(failure.path));
    std::string notice = kAutoSaveFailedText;
    if (!failure.cause.empty()) notice += "\n" + failure.cause;
    PostPopup(notice.c_str(), kFailedNoticeMs, 300);
}
