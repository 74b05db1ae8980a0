// Where the saves live and how they are listed.
//
// Twelve folders below the user folder hold the saves: "SAVEDATA01" to "SAVEDATA10"
// (folder indexes 0 to 9) for the player's own saves, "QUICKSAVE" (-10) for the ten
// quick-save slots and "AUTOSAVE" (-11) for the automatic ones. A scanner walks one
// kind of folder and yields, entry by entry, a save's path, file name, last-write time
// (local), whether the scenario player accepts the file as a save, and its title.
//
// Paths are engine text (CP932, '\' or '/'). The user folder and the clock come from a
// SaveStore the caller hands over (the game's, or a test's own); the scenario player
// from the running game. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_ptr.h"
#include "game/save_files.h"
#include "platform/file_times.h"
#include "storage/stream.h"

namespace game {
struct GameServices;
}
namespace saverecord {
struct SaveRecordHeader;
}

namespace SaveFolder {
enum : int32_t { First = 0, Last = 9, Count = 10, Quick = -10, Auto = -11 };
}

constexpr int32_t kQuickSaveSlotCount = 10;

// True for 0 to 9, and for -10 and -11 when withSystem is set.
bool IsSaveFolderIndex(int32_t index, bool withSystem);

// Where the saves live and the clock they are dated by.
struct SaveStore {
    // The user folder (engine path with or without a trailing separator); empty when
    // there is none. An empty function: none.
    std::function<std::string()> userFolder;
    // The current time as a UTC file time. An empty function: the system clock.
    std::function<uint64_t()> utcNow;
    // The unreadable saves the player has been told of (file, time and cause), shared
    // by every copy of the store: the game run's services hold one for the run, so that
    // a folder opened again tells only of what is new.
    std::shared_ptr<std::set<std::string>> toldUnreadable = std::make_shared<std::set<std::string>>();
};
// The store of services: their user folder and the system clock.
SaveStore SaveStoreOf(const game::GameServices& services);

// The user folder with a trailing separator, or empty when there is none.
std::string GetSaveRootPath(const SaveStore& store);
// Full path of a save folder without a trailing separator; empty for an index that
// IsSaveFolderIndex(index, true) refuses or when there is no user folder. With create
// the folder is made when missing (one level; a failure leaves it missing).
std::string GetSaveFolderPath(const SaveStore& store, int32_t index, bool create);
std::string GetAutoSaveFolderPath(const SaveStore& store, bool create);
std::string GetQuickSaveFolderPath(const SaveStore& store, bool create);

// "save%04d%02d%02d%02d%02d%02d%d.sav" of the local time and the digit clamped to 0-9:
// always 23 characters.
std::string SaveFileName(const platform::CalendarTime& localTime, int32_t digit);
// The names a new save chosen as path (engine path) may take, in order: path itself,
// then, when its file name is SaveFileName's, the same name with each later digit of
// that second. A new save takes the first of them that no file has when it is written
// (never one another writer made meanwhile).
std::vector<std::string> NewSaveNames(const std::string& path);
// "qsave01.sav" to "qsave10.sav" for index 0 to 9 (clamped to that range).
std::string QuickSaveFileName(int32_t slot);

// The store's current time, local, as calendar fields and as a file time.
game::FileStamp LocalNow(const SaveStore& store);
// The last-write time of a file (engine path) in local time, cut to whole milliseconds;
// false when the file cannot be reached.
bool ReadLocalFileTime(const std::string& path, game::FileStamp* out);

// At most maxBytes bytes of CP932 text, never ending inside a double-byte character.
std::string CutCp932(const std::string& text, size_t maxBytes);
// Compares CP932 texts with ASCII letters (also the second byte of no double-byte
// character) folded to upper case; double-byte characters compare by their code. <0,
// 0 or >0. Broken double-byte sequences (a lead byte at the end) compare as single bytes.
int CompareCp932NoCase(const std::string& a, const std::string& b);
// Compares with ASCII letters folded, every other byte as it stands.
int CompareAsciiNoCase(std::string_view a, std::string_view b);

// A file with a save's name that is not a regular file of its own (a symbolic link, a
// folder, a pipe, a device) is refused with kNotRegularFileCause (storage/stream.h): it
// is never followed or read.

// A save file (engine path) opened for reading as it stands at its path: only a regular
// file opens, never through a symbolic link, and without waiting (a pipe fails at
// once). A read takes from the file only the bytes it asks for, so that a look at many
// saves reads their headers and not the saves. Null when the file does not open; cause
// (may be null) then says why in the player's words: not a regular file
// (kNotRegularFileCause), not the user's to read, not there, or another failure.
ref_ptr<QLibFileStream> OpenSaveFile(const std::string& path, std::string* cause = nullptr);
// The same without a cause (errno tells why).
ref_ptr<QLibFileStream> OpenSaveForHeader(const std::string& path);

// Why a save of this game, whose header was read from file (the file then at the end of
// the header), is unreadable, found from the sizes of its sections alone: a section
// declared larger than a save of the game holds (the limits of core/input_limits.h: the
// information, the game state), or sections whose sizes do not fit the file (cut
// short). The backlog trailer after the game state is optional and never makes a save
// unreadable (a load leaves out one it cannot read). Empty when every size fits. Only
// the thumbnail's length word is read after the header, and the file is left at the end
// of the header.
std::string ListedSaveProblem(IQStream* file, const saverecord::SaveRecordHeader& header);

// Why the record in file (read from its start) cannot be loaded, in the player's words:
// its header is cut short, is no save's, is damaged or is another game's (appName: the
// system item "app/name"), or ListedSaveProblem finds its sizes wrong. Empty when it
// passes. header (may be null) receives the header; the file is left after it. Any
// thread.
std::string JudgeSaveRecord(IQStream* file, const std::string& appName, saverecord::SaveRecordHeader* header);

// The one judgement of a file with a save's name in a save folder (engine path) that
// every list shows and a load starts from: empty when it is a loadable save of the game
// named appName, else why not (OpenSaveFile's causes, then JudgeSaveRecord's). What was
// found is kept while the file stays as it was (its size, times, inode, permissions), so
// a list looked at again reads only new or changed files. opened (may be null) receives a
// loadable save's file, at the end of its header, and header (may be null) the header,
// for a caller that reads on. Any thread.
std::string JudgeSaveFile(const std::string& path, const std::string& appName,
                          ref_ptr<QLibFileStream>* opened = nullptr, saverecord::SaveRecordHeader* header = nullptr);
// The same for the running game (main thread); "ファイルを開けません。" without one.
std::string JudgeSaveFile(const std::string& path);

// A file of a numbered save folder whose name is a save name, with its last-write time
// (local).
struct SaveFileEntry {
    std::string path;
    std::string fileName;
    game::FileStamp time;
};
// The files named like saves in a folder (engine path), in the order the folder lists
// them: every entry but a folder, symbolic links and other files that are not regular
// included (each is judged by JudgeSaveFile), with its own last-write time. Nothing is
// read from them. Empty when the folder is missing or cannot be listed. A file that
// starts with "save" and ends in ".sav" but whose name has no engine text (not UTF-8, or
// characters CP932 lacks) cannot be listed: its path as shown to the player goes to
// unnamed, when given. Without withPaths the entries' paths stay empty (a list of many
// saves that keeps their names needs no path a save meanwhile). stop (may be empty) is
// asked before each entry of the folder: true ends the listing there, with the files
// found so far (a folder of thousands of saves takes a second to list on a busy machine;
// the caller that gave stop asks it again to know whether the list is whole).
std::vector<SaveFileEntry> ListSaveFiles(const std::string& folder, std::vector<std::string>* unnamed = nullptr,
                                         bool withPaths = true, const std::function<bool()>& stop = {});

// The files of an automatic saves' folder (engine path) named as automatic saves ("auto"
// + 15 characters + ".sav") that the player's listing passes over because no header of
// the game named appName can be read from them (cut short, damaged, a link, another
// game's): listed holds the file names the listing gave, which are left out. Each is a
// file with a save's name that cannot be loaded (JudgeSaveFile says why).
std::vector<SaveFileEntry> PassedOverAutoSaves(const std::string& folder, std::vector<std::string> listed,
                                               const std::string& appName);

// How many files of a numbered save folder the load screen lists (ListSaveFiles: the
// loadable saves and those it shows as unreadable) and the newest one's last-write time
// (local). Nothing is read from the files.
struct SaveFolderCount {
    int32_t count = 0;
    game::FileStamp newest;
};
SaveFolderCount CountFolderSaves(const std::string& folder);

// A scanner: construct one, call FindNext until it answers false and read the fields
// after each true answer.
class AVGSaveFileInfo {
public:
    explicit AVGSaveFileInfo(const SaveStore& store);
    virtual ~AVGSaveFileInfo() = default;
    AVGSaveFileInfo(const AVGSaveFileInfo&) = delete;
    AVGSaveFileInfo& operator=(const AVGSaveFileInfo&) = delete;

    // Moves to the next entry; true when the fields describe a new one.
    virtual bool FindNext() = 0;
    virtual std::string TypeName() const { return {}; }

    // True when the file is a loadable save of the running game (JudgeSaveFile).
    static bool CheckFile(const std::string& path);
    // Fills time from the file (a link's own time); false (time unchanged) when there is
    // no such file.
    bool ReadFileTime(const std::string& path);
    // Fills title with the save's "game/name" (empty when it has none).
    void ReadTitle(const std::string& path);
    // Whether FindNext reads each save's title and judges each file (it does unless told
    // otherwise). A count of the entries a list shows needs neither: valid then tells only
    // that the entry's file is there.
    void SetReadTitles(bool read) { m_readTitles = read; }

    bool valid = false;
    // The current entry's file is there but is no loadable save: why (JudgeSaveFile),
    // with time its last-write time. Empty for a valid entry and an empty slot.
    std::string problem;
    game::FileStamp time;  // local
    std::string path;
    std::string fileName;
    std::string title;
    bool open = false;

protected:
    SaveStore m_store;
    bool m_readTitles = true;
};

// The valid saves named "save" + 15 characters + ".sav" of one folder, in the order the
// folder lists them. After the last one the next FindNext starts over.
class AVGNormalSaveFileInfo : public AVGSaveFileInfo {
public:
    AVGNormalSaveFileInfo(const SaveStore& store, int32_t folderIndex);
    AVGNormalSaveFileInfo(const SaveStore& store, const std::string& folder);
    ~AVGNormalSaveFileInfo() override;

    bool FindNext() override;
    std::string TypeName() const override { return "normal"; }
    const std::string& Folder() const { return m_folder; }

private:
    struct Listing;
    std::string m_folder;
    Listing* m_listing = nullptr;
};

// The ten quick-save slots in order, each reported (valid false for an empty slot and
// for a file that is no loadable save, which has a problem); then false for good.
class AVGQuickSaveFileInfo : public AVGSaveFileInfo {
public:
    explicit AVGQuickSaveFileInfo(const SaveStore& store) : AVGSaveFileInfo(store) {}
    bool FindNext() override;
    std::string TypeName() const override { return "quick"; }
    int32_t SlotIndex() const { return m_slotIndex; }

private:
    int32_t m_slotIndex = 0;
};

// The automatic saves of kind "autosave", through the scenario player's listing (one
// listing at a time in the whole process), each judged: valid, or with a problem.
// After them, the files of the store's AUTOSAVE folder named as automatic saves ("auto" +
// 15 characters + ".sav") that the listing passes over because no header of the game can
// be read from them (cut short, damaged, a link): valid false, with their problem.
class AVGAutoSaveFileInfo : public AVGSaveFileInfo {
public:
    explicit AVGAutoSaveFileInfo(const SaveStore& store);
    ~AVGAutoSaveFileInfo() override;
    bool FindNext() override;
    std::string TypeName() const override { return "auto"; }

private:
    // The next file named as an automatic save that the listing passed over; false at
    // the end.
    bool FindPassedOver();

    std::vector<std::string> m_listed;  // the file names the listing gave
    std::vector<SaveFileEntry> m_passedOver;
    size_t m_nextPassedOver = 0;
    bool m_listingEnded = false;
};
