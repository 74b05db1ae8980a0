#include "game/abort_save.h"

#include <string>

#include "core/result.h"
#include "game/game_services.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "scenario/scenario_player.h"
#include "storage/engine_path.h"

namespace game {

const char* const kAbortSaveFailed = "中断したゲームをセーブできませんでした。";
const char* const kLeaveUnsavedForTitle = "中断したゲームをセーブせずにタイトル画面へ戻ります。\nよろしいですか？";
const char* const kLeaveUnsavedForNewGame = "中断したゲームをセーブせずに新たにゲームを開始します。\nよろしいですか？";

namespace {

// The file the interrupted game would have been written to (its name stands for any):
// in the player's folder of automatic saves, else in "AUTOSAVE" of the user folder.
std::string AbortSavePlace(GameServices& services, IQScPlayer* player) {
    std::string folder;
    if (auto* scenario = dynamic_cast<QLibScenario*>(player)) folder = scenario->GetAutoSaveFolder();
    if (folder.empty()) folder = GetAutoSaveFolderPath(SaveStoreOf(services), false);
    if (folder.empty()) return {};
    AppendEngineSeparator(folder);
    return folder + "abort.sav";
}

}  // namespace

bool SaveAbortDataOrAsk(GameServices& services, IQScPlayer* player, AbortLeave leave) {
    if (!player || QLibSucceeded(player->SaveAbortData())) return true;
    // The file that was not written and why, when the save got that far.
    auto* scenario = dynamic_cast<QLibScenario*>(player);
    const QLibAutoSaveFailure* failure = scenario ? &scenario->Saves().GetAutoSaveFailure() : nullptr;
    const std::string text = failure && !failure->path.empty()
                                 ? SaveFailureText(kAbortSaveFailed, failure->path, &failure->cause)
                                 : SaveFolderFailureText(kAbortSaveFailed, AbortSavePlace(services, player));
    if (services.showMessage) services.showMessage(text.c_str());
    const char* question = leave == AbortLeave::NewGame ? kLeaveUnsavedForNewGame : kLeaveUnsavedForTitle;
    return services.askYesNo && services.askYesNo(question, 0);
}

}  // namespace game
