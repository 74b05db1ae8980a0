// The user's trash: moving a file there instead of deleting it, as desktop file
// managers do (the freedesktop.org trash: $XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash, with the file under files/ and a .trashinfo record naming where
// it came from and when under info/). Paths are native (UTF-8 with '/').
#pragma once
#include <string>

namespace platform {

// Moves a plain file into the home trash. False, with the file left where it was, when
// it is missing, the trash cannot be made, or the move fails (a file on another file
// system than the trash is not copied).
bool MoveToTrash(const std::string& path);

// The trash folder MoveToTrash uses (with a trailing '/'), or empty without a home.
std::string TrashFolder();

}  // namespace platform
