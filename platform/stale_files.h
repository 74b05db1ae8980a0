// The temporary files this program's writers make beside the file they write (see
// file_replace.h and the safe file stream), and what writers killed in the middle of a
// write leave of them. Every such file is named by NewWriterTemporaryPath, with this
// program's own mark: ".<target>.<pid>.<n>.qlib-tmp" beside the target, hidden, and a
// name no file of the user's carries by chance. Paths are native (UTF-8 with '/').
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// A new name for a temporary file of target (a path): in target's folder, with this
// process's number and a number the process never gives twice.
std::string NewWriterTemporaryPath(const std::string& target);
// The same for the mark a writer leaves beside a name it reserved by an empty file (see
// RenameNoReplace, file_ops.h): ".<target>.<pid>.<n>.qlib-name".
std::string NewNameReservationPath(const std::string& target);
// Whether the file at path is a reservation of its name: an empty plain file with a
// writer's mark for that name beside it (of a writer that runs or of one killed before
// it removed both). A listing of the user's files passes over it: it is no file yet.
bool IsNameReservation(const std::string& path);

// What the name of a temporary file tells: the file name it was to replace and the
// process that wrote it. earlierBuild: a name of the form earlier builds gave,
// "<target>.<pid>.<n>.tmp", which carries no mark of this program. reservation: the
// mark of a name reserved by an empty file, not a temporary file.
struct WriterTemporary {
    std::string target;
    unsigned long pid = 0;
    bool earlierBuild = false;
    bool reservation = false;
};
bool ParseWriterTemporaryName(const std::string& name, WriterTemporary* found);

// Removes, in folder (not below it), the temporary files of writers whose process is
// gone, of the files this program writes there: writtenHere tells which target names
// those are. Only a plain file of the user's own goes, whose writer is not running (this
// process or another that may still be writing keeps its files), under this program's
// mark, or under an earlier build's form when its target is one of those names. A name
// of the user's own that looks like a temporary file ("budget.2019.5.tmp") is never
// touched. A dead writer's mark of a reservation goes with the reservation itself,
// whatever name it reserved (a file kept aside takes its new name so too): the target,
// when it is still an empty plain file of the user's own and no running writer marks it
// as reserved (a target that has bytes is a file that took its name: kept).
// Returns how many files were removed.
size_t RemoveStaleWriterFiles(const std::string& folder, const std::function<bool(const std::string&)>& writtenHere);

}  // namespace platform
