// The file operations a writer needs to replace a file in one step: create a new file
// exclusively, push its bytes to the disk, rename it over the old one, remove what is
// left of a failed attempt. Paths are native (UTF-8 with '/'). On failure errno says why.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens a new file for writing in binary mode; fails when the path exists already.
// permissions < 0: the usual 0666 less the umask; otherwise exactly those bits.
std::FILE* CreateNewFile(const std::string& path, int permissions = -1);
// Writes what the stream holds back to the file (where a full disk is found).
bool FlushFile(std::FILE* file);
// Flushes the stream and syncs the file's data to the disk.
bool SyncFile(std::FILE* file);
// Removes a file; false when there was none or it could not be removed.
bool RemoveFile(const std::string& path);
// Renames from to to when nothing is at to yet; false (errno EEXIST) when to exists,
// so an existing file is never replaced. On failure from is left where it was. Where the
// file system has no rename that refuses to replace, a hard link takes the name; where it
// has no hard links either (shared folders of virtual machines, many FUSE file systems),
// the name is reserved by creating an empty file there exclusively, which from is then
// renamed over. While the reservation stands, a hidden mark beside it names it and this
// process (NewNameReservationPath, stale_files.h): the save listings pass over an empty
// file so marked (IsNameReservation), and a look at the folder after a killed run removes
// both (RemoveStaleWriterFiles). errno of a failure is the cause of the last way tried,
// never the "not supported here" of a way the file system lacks.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Moves a file that cannot be used (damaged, cut, not a regular file, not readable)
// beside itself as "<name>.<local time>.damaged" ("<name>.20261215-043000.damaged";
// "-2", "-3" ... after the time when that name is taken), never replacing a file, so
// that nothing the user had is lost and the name is free for a new file. True when
// nothing is left at path: *kept (may be null) is then the new name, or empty when
// there was nothing to move. False when it could not be moved (errno says why).
// kind names what the file is in place of "damaged" (a word for a file name).
bool KeepAside(const std::string& path, std::string* kept, const char* kind = "damaged");
// Keeps a copy of the file at path beside it under the same names as KeepAside does,
// made only where no file is (never replacing one) and synced to the disk with its
// folder; the file itself stays. The copy is written under a temporary name of path's
// (NewWriterTemporaryPath, stale_files.h) and takes its name only once it is whole, so a
// run killed meanwhile leaves only that temporary file, which the look at the folder
// after a killed run removes. True when the copy is whole: *kept (may be null) is its
// name, or empty when there was no file at path. False when no copy could be made (errno
// says why: EEXIST when every name was taken); nothing of a failed copy is left.
bool KeepCopyAside(const std::string& path, std::string* kept, const char* kind);
// The number of this process, to make temporary names that other processes do not take.
uint32_t ProcessId();

// Writes count bytes into the stream (fwrite); fewer when the stream could not write
// them to the file (errno says why).
size_t WriteToStream(std::FILE* file, const void* buffer, size_t count);

// The steps of writing a file through a stream that a full or failing disk makes fail:
// the bytes going to the file (FlushFile), the sync of its data (SyncFile), the rename
// that gives it its name (RenameOver and ReplaceWithFile, file_replace.h), making the
// new file (CreateNewFile), each write of bytes into the stream (WriteToStream) and the
// sync of the folder after the rename (SyncFolderOf, file_replace.h). The writer of bytes
// in memory (WriteFileReplacing, file_replace.h: the settings file) asks for steps of its
// own, so that a test fails it alone: the making of its temporary file (kReplaceCreate),
// its write (kReplaceWrite, failed part way: half the bytes are written first) and its
// sync (kReplaceSync); its rename and the folder's sync are kRename and kFolderSync. The
// ways RenameNoReplace takes a name are steps too, so that tests can take away what a file
// system lacks: the rename that refuses to replace, the hard link, the exclusive creates
// of the reservation and its mark, and the rename over the reservation.
enum class WriteStep {
    kWrite,
    kSync,
    kRename,
    kCreate,
    kStreamWrite,
    kFolderSync,
    kReplaceCreate,
    kReplaceWrite,
    kReplaceSync,
    kNoReplaceRename,
    kHardLink,
    kNameReservation,
    kReservedRename,
};
// Tests make those steps fail through this (null: none). Each step asks it first; a
// non-zero errno it gives fails the step with that errno, without doing it.
void SetWriteFaultForTests(int (*fault)(WriteStep step));
// What the test hook says of a step: the errno it fails with, 0 to do it.
int WriteFault(WriteStep step);

}  // namespace platform
