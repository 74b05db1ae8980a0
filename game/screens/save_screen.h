// The save and load screen: one full-screen screen with two pages in a mode (0 save,
// 1 load).
//
// The folder page lists the save folders; opening one shows its save page: the saves
// of the folder (in save mode with an entry for a new save), three sort buttons
// (default = file name, update = date, name = title; pushing the current one again
// reverses it), the folder's name plate and the information panel. A click on an
// entry, the panel's buttons or the right-click menu save, load, rename and delete.
// Escape goes up one page (and closes the screen from the folder page); a right click
// on an entry selects it and opens its menu, on empty space it closes the screen. A
// confirmed load ends the screen and hands the save's path to the caller, which loads
// it; saves, renames and deletes leave the page open, and the folder page, shown again,
// counts what its page changed. The screen opens straight on the folder of the last save
// ("system/save/lastsavefolder", accepted only for 0-9 and, in load mode, the quick
// and automatic saves) and keeps the sort order in "system/save/sorttype" (two
// letters: d/u/n for the key, n/r for the direction). Pictures come from
// "parts/save2/". Main thread only; it steps the current application's frames.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "game/screens/save_list_menu.h"
#include "scenario/tree_paths.h"

class IQCDBNode;
namespace game {
struct GameServices;
}

namespace savescreen {
constexpr uint32_t kOpenFadeMs = 400;
constexpr uint32_t kCloseFadeMs = 800;
constexpr const char* kLastFolderKey = treepath::kSystemSaveLastsavefolder;
constexpr const char* kSortTypeKey = "system/save/sorttype";
}  // namespace savescreen

// The screen; true when it was left without a load, false when a load was confirmed
// (*path then holds the save's engine path). In save mode it is always true. The save
// actions ask and tell through services, renaming and deleting through dialogs; the
// folders and the clock are the store's.
bool OpenSaveLoadScreen(game::GameServices& services, const SaveStore& store, const SaveItemDialogs& dialogs,
                        std::string* path, int32_t mode);
// One save page; true to go back to the folder page, false to end the screen (*result
// is set false when a load was confirmed).
bool RunSavePage(game::GameServices& services, const SaveStore& store, const SaveItemDialogs& dialogs,
                 std::string* path, int32_t folder, int32_t mode, bool* result);

ref_ptr<AvgSaveFolderListMenu> MakeFolderListMenu(const SaveStore& store, int32_t mode);
ref_ptr<AvgSaveDataListMenu> MakeDataListMenu(const SaveStore& store, int32_t folder, int32_t mode, int32_t sortOrder);
// Sorts the list by a sort type's first letter and a direction, keeping the panel's
// entry in view. Nothing for a null list or an unknown letter.
void ApplySortType(AvgSaveDataListMenu* list, const std::string& sortType, bool normal);

// The folder the screen opens on: the stored last folder when it is one the mode can
// show, else -1.
int32_t ReadLastSaveFolder(IQCDBNode* global, int32_t mode);
// The stored sort type, "dn" when it is shorter than two letters.
std::string ReadSortType(IQCDBNode* global);

// Makes the game's save and load requests open this screen with these services, their
// user folder with the system clock, and the game's dialogs.
void InstallSaveLoadScreen(game::GameServices& services);
