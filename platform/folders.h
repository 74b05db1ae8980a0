// The user's folders and the few file-system questions the application shell asks.
// Every path is native (UTF-8 with '/'); folders are answered with a trailing '/', or
// empty when they cannot be found (no HOME). Nothing here creates a folder except
// CreateFolders. Thread-safe (reads the environment only).
#pragma once
#include <string>

namespace platform {

// The user's home folder ($HOME). A HOME that is not an absolute path is ignored, as
// relative XDG variables are: there is then no home folder.
std::string HomeFolder();
// The value of HOME when it is set but ignored (not an absolute path), else empty.
std::string IgnoredHome();
// The documents folder: XDG_DOCUMENTS_DIR from the user-dirs file of the configuration
// folder (what xdg-user-dir DOCUMENTS answers), else $HOME/Documents.
std::string DocumentsFolder();
// Where saved games live: $XDG_DATA_HOME, else $HOME/.local/share.
std::string SavedGamesFolder();
// Per-user application data: $XDG_CONFIG_HOME, else $HOME/.config.
std::string AppDataFolder();

// Creates the folder and every missing folder above it (mode 0755 less the umask).
// True when the folder exists afterwards.
bool CreateFolders(const std::string& path);
bool IsDirectory(const std::string& path);
// True for an existing file or folder.
bool PathExists(const std::string& path);
// Copies a file; fails when the destination exists already (it is never replaced).
bool CopyFileNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
