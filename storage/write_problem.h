// Why a file the player writes (a save, the global save) could not be written, told in
// the player's words from what its folder says now, or else from what its writer saw
// when it failed (the step and its errno). The saves, the global save and the
// trash that takes deleted saves share these texts. Paths are engine paths (CP932, '\'
// or '/').
#pragma once
#include <string>

namespace writeproblem {

// The word for the folder in the causes: the save data's folder unless named otherwise.
inline constexpr const char kSaveFolder[] = "セーブデータのフォルダ";

// True when a folder exists but the user may not list it or reach the files in it.
bool FolderRefusesReading(const std::string& enginePath);

// Why a write of the file failed, as its folder tells it now: the user may not use or
// write the folder, a read-only file system, too little room left on the disk, a file
// where a folder should be, something other than a file at the file's name, or no such
// folder (a folder that is not there is judged where it would be made: by the nearest
// folder above it). When the folder tells nothing, the failure a writer noted for the
// file (NoteFailure below); empty when neither tells anything. folder names the folder
// in the causes that speak of it.
std::string WhyNotWritten(const std::string& enginePath, const char* folder = kSaveFolder);

// The step of a file's write that failed: making its temporary file, writing its bytes,
// syncing them to the disk, renaming it to the file's name, syncing the folder.
enum class Step { kCreate, kWrite, kSync, kRename, kFolderSync };
// The cause of a step that failed with the errno error: a full disk, a read-only file
// system and a refused right are told as such whatever the step, a new file's rename
// that found every name it may take in use (EEXIST) as that; any other errno is told
// with the step it broke.
std::string StepCause(Step step, int error, const char* folder = kSaveFolder);

// What the writers of the user's files (QLibSafeFileStream) saw: a write of the file at
// nativePath that failed notes its step and errno, one that succeeded forgets them, so
// that whoever tells the failure afterwards names what happened even where the folder
// looks well (a sync that failed, a rename refused). The last few dozen files are kept.
// Thread-safe; errno is kept as it was. A writer that begins a new write of the file
// forgets too (NoteWritten), so that what an earlier write saw is never told for it.
void NoteFailure(const std::string& nativePath, Step step, int error);
void NoteWritten(const std::string& nativePath);
// A file that was written and has its name, but whose folder could not be synced after
// the rename (errno error): one line in the system log with the cause and the file says
// that the disk could not confirm it is kept through a sudden power loss. The file is
// written: nothing is noted against it.
void LogUnconfirmed(const std::string& nativePath, int error);
// The cause of the failure noted for the file (engine path); empty when none is noted.
std::string NotedCause(const std::string& enginePath, const char* folder = kSaveFolder);

}  // namespace writeproblem
