// What a program needs to know before it keeps files in a folder the user named, and
// the desktop's way to show a folder. Paths are native (UTF-8 with '/').
//
// Thread-safe except OpenInFileManager, which the main thread calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FolderFacts {
    bool exists = false;
    bool accessDenied = false;  // the path could not be examined: permission refused
    bool tooLong = false;       // the path could not be examined: longer than the system takes
    bool isFolder = false;
    bool unreadable = false;  // no right to list it or reach what is inside (mode 000, say)
    bool otherOwner = false;  // it belongs to another user than the one running the program
    bool readOnly = false;    // a read-only file system, or no write permission for this user
    bool system = false;      // a folder of the operating system (/proc, /usr, /etc, ...)
    bool removable = false;   // on removable media (mounted under /media or /run/media)
    bool network = false;     // on a network file system (NFS, SMB, FUSE mounts such as sshfs)
};

// Follows symbolic links.
FolderFacts InspectFolder(const std::string& path);

// The absolute path with ".", ".." and symbolic links resolved; false when it does not
// exist.
bool CanonicalPath(const std::string& path, std::string* out);

// The bytes this user may still write on the file system that holds path (which must
// exist); false when it cannot be asked.
bool AvailableBytes(const std::string& path, uint64_t* bytes);

// Creates one folder (the one above must exist); false with errno when it could not.
bool CreateOneFolder(const std::string& path);
// Removes an empty folder.
bool RemoveEmptyFolder(const std::string& path);

// The login name of the user running the program (empty when unknown).
std::string UserLoginName();

// Shows a folder in the desktop's file manager: runs "xdg-open" with the folder's
// canonical path as its only argument (no shell, so nothing in the name is read as a
// command or an option). Only existing folders are opened. The opener runs on its own;
// nothing waits for it, and one that ends with a failure (an exit status other than 0,
// or a signal) is reported later by TakeFailedOpenings.
enum class OpenFolderResult : uint8_t {
    Started,     // the opener runs
    NotAFolder,  // no folder of that name
    NoOpener,    // "xdg-open" could not be started (not installed)
};
OpenFolderResult OpenInFileManager(const std::string& folder);
// The folders (as given) whose opener has ended with a failure since the last call.
std::vector<std::string> TakeFailedOpenings();
// Waits until every opener started so far has ended (for tests).
void WaitForOpeners();

}  // namespace platform
