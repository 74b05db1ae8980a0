// The names the player gives a save folder or a save, and renaming a save file.
//
// A name is CP932 text of at most 26 bytes (13 full-width characters): printable ASCII,
// half-width katakana and double-byte characters. FilterRenameText reduces typed or
// pasted text to that form character by character, so a cut never splits a double-byte
// character. The disk-usage figures add up the bytes of the save data and of the
// screenshots for the configuration dialog. RenameSaveFile renames one file inside a save folder and refuses a name
// that would leave the folder or take the place of another file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_times.h"

class QLibSpecialFolder;
class IQScPlayer;
class IQStream;

namespace game {

// Longest name in bytes, and the figure shown to the user in full-width characters.
constexpr size_t kRenameTextBytes = 26;
constexpr int kRenameTextWideChars = 13;

// The text with control characters, 0x7F and stray single bytes (0x80-0xA0, 0xE0-0xFF)
// removed, cut after the last whole character that fits in kRenameTextBytes.
std::string FilterRenameText(const std::string& cp932);

// True when name can name a file of a save folder: not empty, already in filtered form,
// no '/' or '\' separator and not "." or "..".
bool IsValidSaveName(const std::string& cp932);

enum class RenameResult {
    Renamed,    // the file now has the new name
    Unchanged,  // the new name is the old one; nothing was done
    BadName,    // either name is not a valid save name; nothing was done
    Missing,    // there is no file of the old name
    Exists,     // another file already has the new name; both files are untouched
    Failed,     // the file system refused; the file keeps its old name
};

// Renames folder/oldName to folder/newName (engine paths: CP932, '\' or '/').
RenameResult RenameSaveFile(const std::string& folder, const std::string& oldName, const std::string& newName);

// One moment both as calendar fields and as a file time (100 ns ticks since 1601);
// the two always describe the same moment. Save lists and load confirmations show
// the times of save files with it.
struct FileStamp {
    explicit FileStamp(uint64_t fileTime = 0);
    // Reads the moment as UTC and moves both fields to local time.
    FileStamp& ToLocal();

    platform::CalendarTime calendar;
    uint64_t fileTime = 0;
};

// The save folders under the user folder, in the order they are listed.
extern const char* const kSaveFolderNames[12];

// Creates the save folders a new user folder gets: "SAVEDATA01" to "SAVEDATA08", then
// "AUTOSAVE" and "QUICKSAVE", under userFolder (engine path). False when the user
// folder is empty or a folder could not be made.
bool CreateSaveFolders(const std::string& userFolder);

// Decides whether a file (engine path) is a save this game can read.
using SaveFileCheck = std::function<bool(const std::string& path)>;

// The files that make up the save data under userFolder (engine path; empty when no
// user folder is set, which gives no files): "gsave.dat", whether it exists or not;
// every "*.sav" of the save folders that check accepts (none without a check); each
// save folder's "inf.dat" when it is a file. Extensions match in any letter case.
std::vector<std::string> CollectSaveDataFiles(const std::string& userFolder, const SaveFileCheck& check);
// Every plain file of the folder (engine path; empty gives no files) whose extension is
// the one given, in any letter case, as engine paths in the order the folder lists them.
std::vector<std::string> CollectFolderFiles(const std::string& folder, const char* extension);
// Every "*.jpg" file of the screenshot folder (engine path; empty gives no files).
std::vector<std::string> CollectScreenshotFiles(const std::string& screenshotFolder);
// The sum of the sizes of the files; a path that is not a file adds 0.
uint64_t TotalFileBytes(const std::vector<std::string>& paths);

// The figures the configuration dialog shows; 0 without a special-folder service. A
// null player counts no ".sav" file (it cannot tell a save from a damaged file).
uint64_t SaveDataDiskUsage(QLibSpecialFolder* folders, IQScPlayer* player);
uint64_t ScreenshotDiskUsage(QLibSpecialFolder* folders);

// Telling the player about a save that cannot be used. The causes are sentences for a
// message ("ファイルが壊れています。(...)"); the file goes on its own line with the path the
// file system has (ShownPath), as every save message names it.
std::string ShownPath(const std::string& enginePath);
// Why a save file (engine path) cannot be opened for reading: not a regular file (a
// link is never followed), missing, not the user's to read, or another failure.
std::string SaveOpenProblem(const std::string& enginePath);
// Why a save record that opened cannot be loaded: the judgement of its header and the
// sizes of its sections that every list shows (JudgeSaveRecord), then the first of its
// parts that does not read (information, thumbnail, game state); empty when they all
// read, which leaves the saved place in the story as the cause. The backlog trailer
// never refuses a load. The stream is read from its start.
std::string SaveRecordProblem(IQScPlayer* player, IQStream* stream);
// The load of a save failed: one line in the system log with the cause and the file,
// and the text for the player ("ロードに失敗しました。", the cause, the file when known).
std::string LoadFailureText(const std::string& cause, const std::string& enginePath);
// True when a folder (engine path) exists but the user may not list it or reach the
// files in it.
bool FolderRefusesReading(const std::string& enginePath);

// Telling the player about a save that could not be written. SaveFolderProblem says why
// a save into the folder of a file (engine path) failed, as the folder tells it now: the
// user may not use or write it, a read-only file system, too little room left on the
// disk, something other than a file at the file's name, or no such folder (a folder that
// is not there is judged where it would be made: by the nearest folder above it); else
// what the write of that file saw when it failed (a write cut short, the sync or the
// rename refused, with the errno); empty when neither tells anything. The global save
// and the trash are judged the same way (storage/write_problem.h).
std::string SaveFolderProblem(const std::string& enginePath);
// A save into the file (engine path) failed: one line in the system log with the
// headline, the cause and the file, and the text for the player (the headline, the
// cause when SaveFolderProblem finds one, the folder on its own line). why, when given,
// is the cause SaveFolderProblem gave already.
std::string SaveFailureText(const std::string& headline, const std::string& enginePath,
                            const std::string* why = nullptr);
// The same for a save into a folder that failed before it had a file: placeInFolder
// stands for any file of the folder (engine path), which both the line and the text
// name.
std::string SaveFolderFailureText(const std::string& headline, const std::string& placeInFolder);
// The shape every failure with a save file is told in: one line in the system log with
// the headline, the cause (may be empty) and the path (as ShownPath gives it; may be
// empty), and the text for the player (the headline, the cause on a line of its own, the
// path on the last line).
std::string FailureText(const std::string& headline, const std::string& why, const std::string& shown);

}  // namespace game
