// The names the player gives a save folder or a save, and renaming a save file.
//
// A name is CP932 text of at most 26 bytes (13 full-width characters): printable ASCII,
// half-width katakana and double-byte characters. FilterRenameText reduces typed or
// pasted text to that form character by character, so a cut never splits a double-byte
// character. RenameSaveFile renames one file inside a save folder and refuses a name
// that would leave the folder or take the place of another file.
#pragma once
#include <cstddef>
#include <string>

namespace game {

// Longest name in bytes, and the figure shown to the user in full-width characters.
constexpr size_t kRenameTextBytes = 26;
constexpr int kRenameTextWideChars = 13;

// The text with control characters, 0x7F and stray single bytes (0x80-0xA0, 0xE0-0xFF)
// removed, cut after the last whole character that fits in kRenameTextBytes.
std::string FilterRenameText(const std::string& cp932);

// True when name can name a file of a save folder: not empty, already in filtered form,
// no '/' or '\' separator and not "." or "..".
bool IsValidSaveName(const std::string& cp932);

enum class RenameResult {
    Renamed,    // the file now has the new name
    Unchanged,  // the new name is the old one; nothing was done
    BadName,    // either name is not a valid save name; nothing was done
    Missing,    // there is no file of the old name
    Exists,     // another file already has the new name; both files are untouched
    Failed,     // the file system refused; the file keeps its old name
};

// Renames folder/oldName to folder/newName (engine paths: CP932, '\' or '/').
RenameResult RenameSaveFile(const std::string& folder, const std::string& oldName, const std::string& newName);

}  // namespace game
