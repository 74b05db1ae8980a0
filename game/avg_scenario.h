// The game's scenario player: the engine's interpreter with the game's additions. An
// abort save (the interrupted game) that was written renews the task that resumes it,
// dated with the time of the call; one that failed, or a call outside a run, leaves the
// task as it was. An automatic save that was written announces itself with a popup
// notice and refreshes the recent saves of the task list. One that could not be written
// is told once (a popup notice with the cause, and one line in the system log with the
// cause and the file) and the game goes on: the next ones that fail for the same cause
// are not told again until an automatic save has been written, or the cause changes.
// Main thread only.
#pragma once
#include <functional>

#include "game/jump_list.h"
#include "scenario/scenario_player.h"

inline constexpr const char* kAutoSavePopupText = "オートセーブしました。";
inline constexpr const char* kAutoSaveFailedText = "オートセーブできませんでした。";

class AvgScenario : public QLibScenario {
public:
    AvgScenario() = default;
    ~AvgScenario() override = default;

    // Writes the abort save; once it is written, renews the resume task of the task list
    // (when there is one) and commits the list. The base result (a failure when the
    // game of a run could not be kept).
    HRESULT SaveAbortData() override;
    // The base operation unchanged.
    void SetVariable(const char* name, int32_t value) override;
    // The base automatic save; when it wrote a save: the popup notice, the recent saves
    // refreshed and the task list committed; when it could not write one
    // (QLIB_E_NOT_WRITTEN): told as the class says. The base result.
    HRESULT AutoSaveIfChanged() override;

    // The task list the player keeps up to date (not held; null: none).
    void SetJumpList(AvgJumpList* list) { m_jumpList = list; }
    AvgJumpList* GetJumpList() const { return m_jumpList; }
    // What refreshes the recent saves of the task list (the application sets it).
    void SetRecentSavesRefresh(std::function<void()> refresh) { m_refreshRecentSaves = std::move(refresh); }

private:
    void TellAutoSaveFailure();

    AvgJumpList* m_jumpList = nullptr;
    // The cause of the failed automatic save last told, while none has been written since.
    bool m_autoSaveFailureTold = false;
    std::string m_autoSaveFailureCause;
    std::function<void()> m_refreshRecentSaves;
};
