/*
 * Fills a GameServices with the program's own dialogs, notice and user folder, and wraps the calls
 * to services that may be empty. MakeGameServices leaves the screens unset, to be assigned on the
 * object it returns. The functions that open a screen or pick a slot test its std::function first,
 * because calling an empty one throws std::bad_function_call; when it is empty they post a notice
 * and return without it.
 */
#include "game/game_services.h"

#include "core/app_base.h"
#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/popup_mng.h"
#include "shell/app.h"
#include "shell/special_folder.h"

namespace game {

namespace {

constexpr int32_t kMessagePriority = 300;
constexpr int32_t kMissingScreenMs = 3000;

// Says nothing when postNotice is empty as well; the callers go on to their fallback either way.
void MissingScreen(GameServices& services, const char* text) {
    if (services.postNotice) services.postNotice(text, kMissingScreenMs, kMessagePriority);
}

}  // namespace

GameServices MakeGameServices() {
    GameServices services;
    services.askYesNo = [](const char* question, int32_t defaultFocus) {
        return AskYesNo(question, defaultFocus, kQuestionPriority, nullptr);
    };
    services.askYesNoThen = [](const char* question, int32_t defaultFocus, const std::function<void()>& atYes) {
        return AskYesNo(question, defaultFocus, kQuestionPriority, nullptr, atYes);
    };
    services.showMessage = [](const char* text) { ShowMessageBox(text, 0, 0, kMessagePriority); };
    // The fallback box ignores displayMs and priority: it has no time-out (autoCloseMs 0), so a
    // 3000 ms notice becomes a modal box that holds the caller until it is answered.
    services.postNotice = [](const char* text, int32_t displayMs, int32_t priority) {
        // A notice needs the popup manager; without one the message box says it.
        if (GetPopupMng())
            PostPopup(text, displayMs, priority);
        else
            ShowMessageBox(text, 0, 0, kMessagePriority);
    };
    services.userFolder = [] {
        QLibApp* app = dynamic_cast<QLibApp*>(GetCurrentApp());
        // dynamic_cast gives null for a null application or one of another type, so both end in
        // the empty path.
        QLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
        return folders ? folders->GetPath("") : std::string();
    };
    return services;
}

bool AskYesNoThen(GameServices& services, const char* question, int32_t defaultFocus,
                  const std::function<void()>& atYes) {
    if (services.askYesNoThen) return services.askYesNoThen(question, defaultFocus, atYes);
    if (!services.askYesNo || !services.askYesNo(question, defaultFocus)) return false;
    if (atYes) atYes();
    return true;
}

bool OpenSaveLoadScreen(GameServices& services, int32_t mode, std::string* resultPath) {
    // Cleared first, so that without a screen the caller does not read a path left from an earlier
    // call.
    if (resultPath) resultPath->clear();
    if (!services.saveLoadScreen) {
        MissingScreen(services,
                      mode == SaveLoadMode::Load ? "ロード画面はまだありません。" : "セーブ画面はまだありません。");
        return true;
    }
    std::string path;
    const bool left = services.saveLoadScreen(mode, &path);
    // Copied whatever the screen answered, so a caller must look at the result, false for a
    // confirmed load, before using the path.
    if (resultPath) *resultPath = path;
    return left;
}

void OpenConfigDialog(GameServices& services, const std::string& page) {
    if (!services.configDialog) {
        MissingScreen(services, "設定画面はまだありません。");
        return;
    }
    services.configDialog(page);
}

int32_t SelectQuickSaveSlot(GameServices& services, int32_t mode) {
    if (!services.quickSaveSlot) {
        // Without a picker the quick save and load keep to the first slot.
        MissingScreen(services, mode == SaveLoadMode::Load
                                    ? "スロット選択がないため、クイックセーブデータ 1番を使います。"
                                    : "スロット選択がないため、クイックセーブデータ 1番に保存します。");
        return 1;
    }
    return services.quickSaveSlot(mode);
}

void OpenBacklog(GameServices& services) {
    if (!services.backlog) {
        MissingScreen(services, "バックログ画面はまだありません。");
        return;
    }
    services.backlog();
}

void NotifySavesChanged(GameServices& services) {
    if (services.savesChanged) services.savesChanged();
}

}  // namespace game
