// The user's trash: moving a file there instead of deleting it, as desktop file
// managers do (the freedesktop.org trash: $XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash, with the file under files/ and a .trashinfo record naming where
// it came from and when under info/). Paths are native (UTF-8 with '/').
#pragma once
#include <string>

namespace platform {

// Moves a plain file into the home trash. False, with the file left where it was and
// errno saying why, when it is missing (ENOENT) or not a plain file, the trash cannot be
// made or take the record (there is no home: ENOENT), or the move fails: a file on
// another file system than the trash is not copied (EXDEV). *inTrash (may be null) then
// tells whether the trash failed (its folders or its record) rather than the file's move.
bool MoveToTrash(const std::string& path, bool* inTrash = nullptr);

// The trash folder MoveToTrash uses (with a trailing '/'), or empty without a home.
std::string TrashFolder();

// For tests: the move of a file into the trash goes through this in place of the rename
// (null: the rename), so that a trash on another file system can be played.
void SetTrashMoveForTests(bool (*move)(const std::string& from, const std::string& to));

}  // namespace platform
