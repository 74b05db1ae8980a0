// What the file system knows of one path: its kind, size, permissions, times and which
// file it is. Paths are native (UTF-8 with '/'); symbolic links are followed.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file_times.h"

namespace platform {

struct FileInfo {
    bool isFolder = false;
    bool isRegular = false;    // a plain file (not a folder, device or socket)
    uint64_t size = 0;         // bytes, for a plain file
    uint32_t permissions = 0;  // the permission bits of the mode (07777)
    FileStamp accessTime;
    FileStamp writeTime;
    // Which file this is (device and inode number) and when its inode last changed: no
    // program can set these back, so a file replaced by another or written again never
    // keeps them, whatever times it is given afterwards.
    uint64_t device = 0;
    uint64_t inode = 0;
    FileStamp changeTime;
};

// False when the path does not exist or cannot be reached; errno then says why.
bool GetFileInfo(const std::string& path, FileInfo* info);
// The same for the path itself: a symbolic link is not followed but described (neither
// a folder nor a regular file, its own times and inode).
bool GetLinkInfo(const std::string& path, FileInfo* info);

}  // namespace platform
