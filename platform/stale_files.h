// The temporary files this program's writers make beside the file they write (see
// file_replace.h and the safe file stream), and what writers killed in the middle of a
// write leave of them. Every such file is named by NewWriterTemporaryPath, with this
// program's own mark: ".<target>.<pid>@<machine>.<n>.qlib-tmp" beside the target, hidden,
// and a name no file of the user's carries by chance. The machine is the host name the
// writer runs on, so that a folder shared by two machines tells each one's files apart
// (two machines of one host name are taken for one). Paths are native (UTF-8 with '/').
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A file another machine's writer left is taken for a live writer's until it has gone
// unwritten this long (its last write's time, by this machine's clock): longer than any
// write of the program's takes, with room for the two clocks to differ.
inline constexpr int64_t kOtherMachineWriterSeconds = 24 * 60 * 60;

// A new name for a temporary file of target (a path): in target's folder, with this
// process's number, this machine's name (none when the host name cannot be had) and a
// number the process never gives twice.
std::string NewWriterTemporaryPath(const std::string& target);
// The same for the mark a writer leaves beside a name it reserved by an empty file (see
// RenameNoReplace, file_ops.h): ".<target>.<pid>@<machine>.<n>.qlib-name".
std::string NewNameReservationPath(const std::string& target);
// Whether the file at path is a reservation of its name: an empty plain file with a
// writer's mark for that name beside it (of a writer that runs or of one killed before
// it removed both). A listing of the user's files passes over it: it is no file yet.
bool IsNameReservation(const std::string& path);

// What the name of a temporary file tells: the file name it was to replace and the
// process that wrote it, with the machine it ran on (empty: a name without one, as
// earlier builds gave, taken for this machine's). earlierBuild: a name of the form
// earlier builds gave, "<target>.<pid>.<n>.tmp", which carries no mark of this program.
// reservation: the mark of a name reserved by an empty file, not a temporary file.
struct WriterTemporary {
    std::string target;
    unsigned long pid = 0;
    std::string machine;
    bool earlierBuild = false;
    bool reservation = false;
};
bool ParseWriterTemporaryName(const std::string& name, WriterTemporary* found);

// Removes, in folder (not below it), the temporary files of writers whose process is
// gone, of the files this program writes there: writtenHere tells which target names
// those are. Only a plain file of the user's own goes, whose writer is not running (this
// process or another that may still be writing keeps its files; another machine's writer
// is taken for running until its file is older than kOtherMachineWriterSeconds), under this program's
// mark, or under an earlier build's form when its target is one of those names. A name
// of the user's own that looks like a temporary file ("budget.2019.5.tmp") is never
// touched. A dead writer's mark of a reservation goes with the reservation itself,
// whatever name it reserved (a file kept aside takes its new name so too): the target,
// when it is still an empty plain file of the user's own and no running writer marks it
// as reserved (a target that has bytes is a file that took its name: kept).
// Returns how many files were removed.
size_t RemoveStaleWriterFiles(const std::string& folder, const std::function<bool(const std::string&)>& writtenHere);

// Whether name (a file name, no folder) is one KeepAside or KeepCopyAside (file_ops.h)
// gives a file named of beside itself for kind: "<of>.<local time>[-<n>].<kind>".
bool IsAsideName(const std::string& name, const std::string& of, const char* kind);

// Removes, in folder (not below it), the copies of the file named of kept aside for kind
// (named as KeepCopyAside names them, file_ops.h) that cut, given a copy's size and its
// first headBytes bytes (fewer when it is shorter), takes for cut short: what a run of an
// earlier build, which wrote a copy at its name, left when it was killed in the middle.
// Only a plain file of the user's own goes, never a name reserved (IsNameReservation) nor
// one that changed while it was looked at. Returns the paths removed.
std::vector<std::string> RemoveCutCopies(const std::string& folder, const std::string& of, const char* kind,
                                         size_t headBytes,
                                         const std::function<bool(uint64_t size, const std::string& head)>& cut);

}  // namespace platform
