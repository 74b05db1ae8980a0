// Replacing a file the user owns (saves, the global save, settings, screenshots) so
// that neither a failed write nor a crash can lose it: the new bytes go to a temporary
// file created exclusively beside the target (same folder, so the rename stays on one
// file system, with the target's permissions), are flushed to the disk, and the
// temporary file is renamed over the target; then the folder itself is synced, so
// that the rename is on the disk too and a crash right after cannot bring the old
// file back. Paths are native (UTF-8, '/'). Thread-safe (no shared state but atomics:
// the counter of temporary names, the test switches).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Renames tempPath over target and syncs the target's folder. False when the rename
// fails (tempPath is then left for the caller to remove) or the folder cannot be
// synced although the file system supports it.
bool ReplaceWithFile(const std::string& tempPath, const std::string& target);
// The rename alone: tempPath over target, the folder not synced. False (errno says why)
// when it fails; tempPath is then where it was.
bool RenameOver(const std::string& tempPath, const std::string& target);
// The rename of a new file: tempPath takes the name target only when no file has it
// (RenameNoReplace, file_ops.h, in whichever way the file system allows), the folder not
// synced. False (errno EEXIST when a file has the name) when it fails; tempPath is then
// where it was. The test hook fails it as it fails RenameOver.
bool RenameAsNew(const std::string& tempPath, const std::string& target);

// Syncs the folder that holds path (a file system without folder sync counts as done).
bool SyncFolderOf(const std::string& path);
// Tests watch the folder syncs through this (null: none); called with the folder's
// path after each sync.
void SetFolderSyncObserver(void (*observer)(const std::string& folder));

// The whole safe path for bytes in memory: temporary file, every write checked,
// fsync, checked close, rename, folder sync. False when any step fails: target is
// then untouched and no temporary file is left behind, except when only the last
// step (the folder sync) failed, where the new file is in place.
bool WriteFileReplacing(const std::string& target, std::string_view bytes);

// How a write of a file came out: the step that failed (kNone: none) and its errno. The
// file has its name (is written) when no step failed or only the folder's sync after
// the rename did. kRead is a file found at the name that could not be read whole (or is
// no regular file: ELOOP for a link), which a writer that keeps the rest of the file's
// content never replaces.
struct WriteOutcome {
    enum class Step { kNone, kRead, kCreate, kWrite, kSync, kRename, kFolderSync };
    Step step = Step::kNone;
    int error = 0;
    bool Named() const { return step == Step::kNone || step == Step::kFolderSync; }
};
// WriteFileReplacing, telling the step that failed: true when the file has its name
// (*outcome then says whether the folder's sync failed after the rename).
bool WriteFileReplacing(const std::string& target, std::string_view bytes, WriteOutcome* outcome);

// Whether WriteFileReplacing could replace target now: a temporary file can be made
// beside it (it is removed again at once). False with errno saying why (EACCES for a
// folder the user may not write, EROFS for a read-only file system).
bool CanReplaceFile(const std::string& target);

// Writing a file that must not exist yet: the bytes go to a temporary file beside
// target (synced), which is then given the target's name only when no file has it
// (never replacing one, even one made meanwhile), and the folder is synced. kExists
// when target exists (nothing written, no temporary file left), kFailed when a step
// failed (no temporary file left; target untouched, except when only the folder sync
// failed, where the new file is in place).
enum class NewFile { kWritten, kExists, kFailed };
NewFile WriteNewFile(const std::string& target, std::string_view bytes);

// Copying a file to a name that must not exist yet, as WriteNewFile does with bytes in
// memory: the source is read in blocks of kCopyBlockBytes (never whole, whatever its
// size), the holes of a sparse file stay holes, and the copy is synced and takes the
// name only when no file has it. The copy gets the source's access and modification
// times before it takes the name, so a file found at the name always has its own times.
// The source is opened without following a link at its name and must be a regular
// file (a link, a folder, a device: kFailed). stop (when given) is asked before each
// block: true abandons the copy (kStopped). kMissing when source does not exist. No
// temporary file is left behind. Where the file system makes unnamed files (O_TMPFILE)
// the copy has no name at all until it is whole, so that not even a killed run leaves
// anything; elsewhere it is written under a temporary name with this program's mark
// (stale_files.h), which a killed run leaves for RemoveStaleWriterFiles to find.
// *error (when given) receives the errno of a kFailed.
enum class FileCopy { kCopied, kMissing, kExists, kFailed, kStopped };
inline constexpr size_t kCopyBlockBytes = size_t(1) << 20;
// The bytes written between two syncs of a copy: the last sync before the rename never
// has more than this to write, so a request to end the program meets no long wait.
inline constexpr size_t kCopySyncBytes = size_t(32) << 20;
FileCopy CopyNewFile(const std::string& source, const std::string& target, const std::function<bool()>& stop = {},
                     int* error = nullptr);
// Tests take the way of a file system without unnamed files through this: false makes
// every copy under a temporary name (true, the default: unnamed where possible).
void SetUnnamedCopies(bool allowed);

// Reading a file whole: kMissing only for "no such file"; every other failure
// (permissions, a folder, an I/O error, a short read) is kFailed, so that a caller
// about to rewrite the file can tell a new file from one it could not read.
enum class FileRead { kRead, kMissing, kFailed };
FileRead ReadWholeFile(const std::string& path, std::string* out);

}  // namespace platform
