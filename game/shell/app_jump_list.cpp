// The game's task list: the new-game and resume tasks and the recent saves.
#include "game/save_files.h"
#include "game/shell/app_class.h"

void AppClass::UpdateJumpListTasks() {
    if (!m_jumpList) return;
    // Built anew each time: the saves may have moved to another folder meanwhile.
    m_jumpList->ClearCategory(kJumpListTasks);
    m_jumpList->AddItem(kJumpListTasks, kNewGameTaskTitle, kNewGameCommand, 0, kJumpListReplaceSameTitle);
    if (m_player && QLibSucceeded(m_player->BeginFindAutoSave("abort"))) {
        QLibAutoSaveResult found{};
        if (m_player->FindNextAutoSave(&found)) {
            const uint64_t time = uint64_t(found.timeHigh) << 32 | found.timeLow;
            game::FileStamp stamp(time);
            stamp.ToLocal();
            m_jumpList->AddItem(kJumpListTasks, ResumeTaskTitle(stamp.calendar).c_str(), kResumeCommand, -1,
                                kJumpListReplaceSameTitle);
        }
    }
    if (m_player) m_player->EndFindAutoSave();
    UpdateJumpListRecentSaves();
    m_jumpList->Commit();
}

bool AppClass::UpdateJumpListRecentSaves() {
    // Once the program is asked to end, the desktop's list waits for the next start: a
    // folder of thousands of saves takes seconds to read.
    if (!m_jumpList || platform::TerminationWatch::Requested()) return false;
    const std::string root = m_specialFolder ? m_specialFolder->GetPath("") : std::string();
    FileSaveLists lists(m_player.Get(), root, &platform::TerminationWatch::Requested);
    return FillRecentSaves(m_jumpList.Get(), lists);
}
