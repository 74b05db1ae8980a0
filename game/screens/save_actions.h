// What the save and load screen does with one entry: save into it, confirm a load of
// it, and its right-click menu.
//
// SaveAction writes the running game's last checkpoint into a save file after a
// question ("上書きセーブしてもよろしいですか？" when the file exists, else
// "セーブしてもよろしいですか？"; none with "control/bypass_conf_save" set), and says
// how it went in a popup notice. The record is written at the answer, while the box
// still shows and fades (game::AskYesNoThen: a request to end that comes meanwhile ends
// the program once the save is written), and a failure has its system log line then.
// The record is written through a temporary file that replaces the old one only when it
// is complete, so a failed save leaves the old save as it was; "セーブしました。" appears only when the new file is written and reads
// back as a save of this game. A success remembers the folder in
// "system/save/lastsavefolder", steps two frames and tells the application that the
// saves changed (the jump list's recent saves follow). During a scene replay of the
// gallery nothing is written: the replay's state must not take a real save's place.
//
// LoadAction asks "ロードしてもよろしいですか？" (none with "control/bypass_conf_load")
// for a file that exists and hands its path out; the caller loads it. A file that will
// not load (game::OpenSaveToLoad: damaged, gone, in a folder that cannot be read any
// more) is told in a box instead, and nothing is handed out.
//
// The questions, the notices and the saves-changed call go through the services
// (game/game_services.h). ShowSaveContextMenu runs the right-click menu of an entry (or of empty space) at the
// pointer and answers the chosen command. Main thread only; all three wait by stepping
// the current application's frames.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AvgSaveMenuItem2;
namespace game {
struct GameServices;
}

// Commands of the right-click menu.
namespace SaveMenuCommand {
enum : int32_t { None = -1, Open = 0, Delete = 1, Rename = 2, Close = 4 };
}

// What the menu asks of an entry.
struct SaveEntryCaps {
    std::string kind;  // "folder" or "data"
    bool canOpen = false;
    bool canDelete = false;
    bool canRename = false;
};

// Texts of the actions.
extern const char* const kSaveQuestion;
extern const char* const kOverwriteQuestion;
extern const char* const kSavedNotice;
extern const char* const kSaveFailedNotice;
extern const char* const kLoadQuestion;
extern const char* const kNoSaveInReplayNotice;

// The folders "system/save/lastsavefolder" may name: 0-9, and in load mode also the
// quick saves (-10) and the automatic saves (-11).
bool IsScreenFolder(int32_t folder, int32_t mode);

// Engine path of a save file; folder: its folder number (stored when the save works).
// True when the save was written and checked. A new save (fresh: the entry for a new
// save chose path) never replaces a file: asked as a new save, it takes the first name
// of NewSaveNames (game/save_scan.h) that no file has when it is written, so a save
// another player made under that name meanwhile stays; *savedPath (may be null)
// receives the path the save went to when it succeeded (empty otherwise).
bool SaveAction(game::GameServices& services, const std::string& path, int32_t folder, bool fresh = false,
                std::string* savedPath = nullptr);
// True when the user confirmed loading path, which is then copied to *pathToLoad.
bool LoadAction(game::GameServices& services, std::string* pathToLoad, const std::string& path);

// The menu's rows (id, text) for an entry in a mode (1 load, else save); null: only
// the close row.
std::vector<std::pair<int32_t, std::string>> SaveContextMenuRows(int32_t mode, const SaveEntryCaps* entry);
// The chosen command, or SaveMenuCommand::None when the menu was left without one.
int32_t ShowSaveContextMenu(int32_t mode, const SaveEntryCaps* entry);
// The same for a list entry (null: empty space).
int32_t ShowSaveContextMenu(int32_t mode, AvgSaveMenuItem2* entry);
