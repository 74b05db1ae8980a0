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
// so an existing file is never replaced. On failure from is left where it was.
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
// folder; the file itself stays. True when the copy is whole: *kept (may be null) is its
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
// sync of the folder after the rename (SyncFolderOf, file_replace.h).
enum class WriteStep { kWrite, kSync, kRename, kCreate, kStreamWrite, kFolderSync };
// Tests make those steps fail through this (null: none). Each step asks it first; a
// non-zero errno it gives fails the step with that errno, without doing it.
void SetWriteFaultForTests(int (*fault)(WriteStep step));
// What the test hook says of a step: the errno it fails with, 0 to do it.
int WriteFault(WriteStep step);

}  // namespace platform
