/*
 * Keeps the application's callbacks in one function-local static and routes the game's requests
 * through them. The setters move a callback in; the callers test it first, because calling an
 * empty std::function throws std::bad_function_call. A missing screen is reported through Notice
 * before the caller returns its fallback answer, while a missing saves-changed callback is passed
 * over silently.
 */
#include "game/screen_hooks.h"

#include <utility>

#include "game/common_msg_box.h"
#include "game/popup_mng.h"

namespace game {

namespace {

struct Hooks {
    SaveLoadScreenHook saveLoad;
    ConfigDialogHook config;
    QuickSaveSlotHook quickSlot;
    BacklogHook backlog;
    SavesChangedHook savesChanged;
    HookNotice notice;
};

// Built on first use, so a setter that runs during another file's static initialisation still
// finds a live object.
Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

void Notice(const char* text) {
    if (TheHooks().notice) {
        TheHooks().notice(text);
        return;
    }
    // A notice needs the popup manager; without one the message box says it.
    if (GetPopupMng())
        PostPopup(text, 3000, 300);
    else
        ShowMessageBox(text, 0, 0, 300);
}

}  // namespace

void SetSaveLoadScreenHook(SaveLoadScreenHook hook) { TheHooks().saveLoad = std::move(hook); }
void SetConfigDialogHook(ConfigDialogHook hook) { TheHooks().config = std::move(hook); }
void SetQuickSaveSlotHook(QuickSaveSlotHook hook) { TheHooks().quickSlot = std::move(hook); }
void SetBacklogHook(BacklogHook hook) { TheHooks().backlog = std::move(hook); }
void SetSavesChangedHook(SavesChangedHook hook) { TheHooks().savesChanged = std::move(hook); }
void SetHookNotice(HookNotice notice) { TheHooks().notice = std::move(notice); }

void ResetScreenHooks() {
    // Assigning a fresh Hooks would empty the notice too, so it is moved out and put back: a
    // replaced notice outlives the reset.
    HookNotice notice = std::move(TheHooks().notice);
    TheHooks() = Hooks{};
    TheHooks().notice = std::move(notice);
}

bool OpenSaveLoadScreen(int32_t mode, std::string* resultPath) {
    // Cleared before the hook test, so a caller that reuses its string finds no old path after the
    // fallback answer.
    if (resultPath) resultPath->clear();
    if (!TheHooks().saveLoad) {
        Notice(mode == SaveLoadMode::Load ? "ロード画面はまだありません。" : "セーブ画面はまだありません。");
        return true;
    }
    // The hook writes to a local string, so it gets a valid pointer even when the caller passed
    // null.
    std::string path;
    const bool left = TheHooks().saveLoad(mode, &path);
    if (resultPath) *resultPath = path;
    return left;
}

void OpenConfigDialog(const std::string& page) {
    if (!TheHooks().config) {
        Notice("設定画面はまだありません。");
        return;
    }
    TheHooks().config(page);
}

int32_t SelectQuickSaveSlot(int32_t mode) {
    if (!TheHooks().quickSlot) {
        // Without a picker the quick save and load keep to the first slot.
        Notice(mode == SaveLoadMode::Load ? "スロット選択がないため、クイックセーブデータ 1番を使います。"
                                          : "スロット選択がないため、クイックセーブデータ 1番に保存します。");
        return 1;
    }
    return TheHooks().quickSlot(mode);
}

void OpenBacklog() {
    if (!TheHooks().backlog) {
        Notice("バックログ画面はまだありません。");
        return;
    }
    TheHooks().backlog();
}

void NotifySavesChanged() {
    if (TheHooks().savesChanged) TheHooks().savesChanged();
}

}  // namespace game
