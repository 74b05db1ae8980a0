// Screens and dialogs that live above the game library (the save/load screen, the
// configuration dialog, the quick-save slot picker, the backlog) and the jump list's
// recent saves, reached from the game library through hooks the application installs
// at start-up. Each hook is set on its own (an empty function removes it), so a screen
// can be added when it exists.
//
// The callers below run the hook when it is installed. When it is not, they tell the
// user that the screen is not available with a popup notice and touch no data: the
// save/load screen answers "nothing chosen", the configuration dialog and the backlog
// do nothing. Choosing a quick save's number is the one exception: without a chooser
// the quick save and the quick load use number 1 (the popup says so). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace game {

namespace SaveLoadMode {
enum : int32_t { Save = 0, Load = 1 };
}

// The save/load screen in a mode. It returns false when the user chose a save to load
// and confirmed it there, leaving the file's engine path in *resultPath; true when the
// user left the screen otherwise.
using SaveLoadScreenHook = std::function<bool(int32_t mode, std::string* resultPath)>;
// The configuration dialog at a start page: "" (its first page, "view"), "sound" or
// "system". It applies its own changes.
using ConfigDialogHook = std::function<void(const std::string& page)>;
// Lets the user choose a quick save's number in a mode (SaveLoadMode): 1-10, or -1
// when the user cancelled.
using QuickSaveSlotHook = std::function<int32_t(int32_t mode)>;
// The backlog screen.
using BacklogHook = std::function<void()>;
// A save file was written by the game (the recent saves of the jump list follow).
using SavesChangedHook = std::function<void()>;

void SetSaveLoadScreenHook(SaveLoadScreenHook hook);
void SetConfigDialogHook(ConfigDialogHook hook);
void SetQuickSaveSlotHook(QuickSaveSlotHook hook);
void SetBacklogHook(BacklogHook hook);
void SetSavesChangedHook(SavesChangedHook hook);
// Removes every hook (teardown and tests).
void ResetScreenHooks();

// The notice a caller shows when a hook is missing (popup notice through the popup
// manager when one is registered, else a message box). Tests may replace it; an empty
// function restores the default.
using HookNotice = std::function<void(const char* text)>;
void SetHookNotice(HookNotice notice);

// The callers.
bool OpenSaveLoadScreen(int32_t mode, std::string* resultPath);
void OpenConfigDialog(const std::string& page);
int32_t SelectQuickSaveSlot(int32_t mode);
void OpenBacklog();
void NotifySavesChanged();

}  // namespace game
