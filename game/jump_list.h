// The game's task list: entries that start the game with a command line of their own
// ("start_newgame", "load_abortdata", "load:" + tag + save path), kept in named
// categories ("タスク" for the fixed tasks, "最近のセーブ" for the saves written last).
// A second start of the program from one of them hands that text to the running game
// (game/program_entry.h), which acts on it in its frame step.
//
// The model is kept as built and Commit hands a copy to a backend: by default one that
// only records what was committed (the tests read it); the player gives it the desktop's
// (game/jump_list_freedesktop.h). The jump list also holds the reader of the command
// lines that the running game receives.
//
// The recent-saves part lists the user's normal saves, quick saves and autosaves and
// orders them from the newest file time to the oldest (equal times: the one found
// later first). Main thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_times.h"

class IQScPlayer;

// Category names.
inline constexpr const char* kJumpListTasks = "タスク";
inline constexpr const char* kJumpListRecentSaves = "最近のセーブ";
// AddItem flags.
inline constexpr uint32_t kJumpListKeepSameTitle = 2;     // an entry of the same title stays; nothing added
inline constexpr uint32_t kJumpListReplaceSameTitle = 4;  // entries of the same title leave first
inline constexpr uint32_t kJumpListAtFront = 0x1000;      // add at the front instead of the end

// The task texts and their command lines.
inline constexpr const char* kNewGameTaskTitle = "ゲームを最初から始める";
inline constexpr const char* kNewGameCommand = "start_newgame";
inline constexpr const char* kResumeTaskTitle = "中断したゲームを再開する(";
inline constexpr const char* kResumeCommand = "load_abortdata";

struct JumpListItem {
    std::string title;
    std::string arguments;
    int32_t icon = 0;
};

struct JumpListCategory {
    std::string name;
    std::vector<JumpListItem> items;
};

// Where a committed list goes.
class JumpListBackend {
public:
    virtual ~JumpListBackend() = default;
    virtual void Commit(const std::vector<JumpListCategory>& categories) = 0;
};

// Keeps the last committed list and counts the commits.
class RecordingJumpListBackend : public JumpListBackend {
public:
    void Commit(const std::vector<JumpListCategory>& categories) override {
        m_committed = categories;
        ++m_commits;
    }
    const std::vector<JumpListCategory>& GetCommitted() const { return m_committed; }
    int32_t GetCommitCount() const { return m_commits; }

private:
    std::vector<JumpListCategory> m_committed;
    int32_t m_commits = 0;
};

class AvgJumpList {
public:
    // The application's identity text (kept for a desktop integration).
    explicit AvgJumpList(const char* appUserModelId);
    AvgJumpList(const AvgJumpList&) = delete;
    AvgJumpList& operator=(const AvgJumpList&) = delete;

    // Prepares the list (nothing to prepare here). 0.
    int32_t Init() { return 0; }

    // The reader of received command lines: fills the text of the next waiting one and
    // answers true, or false when none waits. Without a reader nothing ever waits.
    using CommandReader = std::function<bool(std::string*)>;
    void SetCommandReader(CommandReader reader) { m_reader = std::move(reader); }
    // The next waiting command line (at most one per call); false when none waits.
    bool ReadCommandLine(std::string* text);

    void AddItem(const char* category, const char* title, const char* arguments, int32_t icon, uint32_t flags);
    // Removes every entry, of any category, whose command line is arguments.
    void RemoveItemByArgs(const char* arguments);
    void ClearCategory(const char* category);
    // Hands the list to the backend.
    void Commit();

    const std::vector<JumpListCategory>& GetCategories() const { return m_categories; }
    // The category's entries in order (empty for an unknown category).
    std::vector<JumpListItem> GetItems(const char* category) const;
    const std::string& GetAppUserModelId() const { return m_appId; }
    // The backend (the jump list keeps it); null restores a recording one.
    void SetBackend(std::unique_ptr<JumpListBackend> backend);
    JumpListBackend* GetBackend() { return m_backend.get(); }

private:
    JumpListCategory& Category(const char* name);

    std::string m_appId;
    CommandReader m_reader;
    std::vector<JumpListCategory> m_categories;
    std::unique_ptr<JumpListBackend> m_backend;
};

// The title of the resume task for an interrupted game saved at the local time given:
// "中断したゲームを再開する(" + "%d/%02d/%02d %2d:%02d" + ")".
std::string ResumeTaskTitle(const platform::CalendarTime& local);
// The same for an abort save made now, with plain numbers: "%d/%d/%d %d:%d".
std::string ResumeTaskTitleNow(const platform::CalendarTime& local);

// One save as the save lists report it.
struct SaveListEntry {
    std::string title;  // the save's name; empty when it has none
    uint16_t month = 0, day = 0, hour = 0, minute = 0;
    uint64_t fileTime = 0;  // the file's time, as stored (100 ns ticks since 1601)
    std::string path;       // full engine path of the file
    bool valid = true;      // quick saves: the slot holds a readable save
};

// The save lists of one user folder: normal saves of folder index 0-9, the quick-save
// slots (one entry per slot, valid or not) and the automatic saves of the kind
// "autosave".
class SaveLists {
public:
    virtual ~SaveLists() = default;
    virtual std::vector<SaveListEntry> NormalSaves(int32_t folderIndex) = 0;
    virtual std::vector<SaveListEntry> QuickSaves() = 0;
    virtual std::vector<SaveListEntry> AutoSaves() = 0;
    // Whether a read was given up before its end (its lists may lack saves).
    virtual bool Incomplete() const { return false; }
};

// Save lists read from the files under a user folder: the files named as saves
// ("save" + 15 characters + ".sav", as the load screen lists them) of "SAVEDATA01" to
// "SAVEDATA10" (indexes 0-9), the quick saves "QUICKSAVE\qsave01.sav".."qsave10.sav"
// and the automatic saves of the kind "autosave" that the player's own listing finds in
// its AUTOSAVE folder (never the interrupted game's "abort" save, which has a task of
// its own). Each is listed as the load screen shows it: a file the one judgement of a
// save file (JudgeSaveFile) finds loadable is usable (title: the save's "game/name",
// empty when its information tree is damaged; time: the file's, shown in local time);
// any other file (one the load screen shows as unreadable, a link) is not offered. Only
// the header, the information part and the thumbnail's length word of each are read.
class FileSaveLists : public SaveLists {
public:
    // stop (may be empty) is asked before each file: true gives the read up.
    FileSaveLists(IQScPlayer* player, std::string userFolder, std::function<bool()> stop = {});
    std::vector<SaveListEntry> NormalSaves(int32_t folderIndex) override;
    std::vector<SaveListEntry> QuickSaves() override;
    std::vector<SaveListEntry> AutoSaves() override;
    bool Incomplete() const override { return m_stopped; }

private:
    bool ReadEntry(const std::string& path, SaveListEntry* entry);
    // The entries of the usable saves among the files, in the order given.
    std::vector<SaveListEntry> ReadEntries(const std::vector<std::string>& paths);

    IQScPlayer* m_player;
    std::string m_userFolder;
    std::function<bool()> m_stop;
    std::atomic<bool> m_stopped{false};
};

// The entries of "最近のセーブ", newest first: normal saves ("%s %02d/%02d %02d:%02d",
// "load:n00" + path, icon 2), valid quick saves numbered from 1 ("%02d:%s ...",
// "load:q%2d" + path, icon 3) and automatic saves ("load:a00" + path, icon 4); %s is
// the title in 「」 or empty.
std::vector<JumpListItem> RecentSaveItems(SaveLists& lists);
// Clears "最近のセーブ" and fills it with RecentSaveItems (no commit); of the items that
// share a title only the first, the newest, is kept. Lists whose read was given up
// (SaveLists::Incomplete) leave it as it was; false then.
bool FillRecentSaves(AvgJumpList* list, SaveLists& lists);

// The engine path of the interrupted game's save: the first "abort" autosave the
// player's listing returns; empty when there is none (or no player).
std::string FirstAbortSavePath(IQScPlayer* player);
