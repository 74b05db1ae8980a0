// Settings files in the private-profile layout: "[section]" lines followed by
// "key=value" lines, each ending in CR LF, LF or CR alone (all read alike, even mixed in
// one file). Section and key names compare without regard to ASCII case; a value is
// read with its surrounding blanks (and one pair of surrounding quotes) removed and is
// cut to kProfileValueMax bytes. Writing replaces the value of the first matching key,
// or appends the key to its section, or appends a new section at the end; every other
// line of the file stays as it was. Line ends stay the file's: a replaced line keeps its
// own, a new line gets that of the file's first line (but where that is a CR alone and
// the line after the new one starts with LF, which the CR would join into one CR LF,
// the new line ends as the line before it). Values are bytes (CP932 in this
// engine); paths are native (UTF-8, '/'). Files are replaced through file_replace.h
// (temporary file, sync, rename, folder sync).
//
// A file is read once: its text is kept and serves every key while the file stays the
// one read (the same file, size and modification time) or last written here. A file
// beyond kProfileFileMax is not read at all. Thread-safe (the kept texts are shared
// under a lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_replace.h"

namespace platform {

constexpr size_t kProfileValueMax = 1023;
// The largest settings file read: far beyond any real one, which holds a few kilobytes.
constexpr uint64_t kProfileFileMax = uint64_t(4) << 20;

// The value of section/key in the text of a file, or def when there is none. *cut (may
// be null) tells whether the value was longer than kProfileValueMax and was cut.
std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key, std::string_view def,
                          bool* cut = nullptr);
// The text of a file after writing section/key = value (a new line ends as the text's
// first line does, CR LF in a text without a line end; a CR alone that would join the LF
// starting the next line takes the line end of the line before it instead).
std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);
// False for a text that holds lines but no setting the lookup finds: no "key=value" line
// inside a section, while some line is neither blank, a comment (';' or '#') nor a
// section's name (text of another kind, or keys outside any section).
bool ProfileReadsAsSettings(std::string_view text);

// The text of the file at path: kMissing when there is none; kFailed when it is there
// but cannot be read whole (not a regular file, no permission, larger than
// kProfileFileMax: *tooLarge, may be null, then tells that last case). A symbolic link
// at path is never followed: it is no settings file (kFailed, errno ELOOP), whatever it
// leads to, so that it is neither read through nor replaced by a write.
FileRead ReadProfileText(const std::string& path, std::string* text, bool* tooLarge = nullptr);
// Tests watch the reads from the disk through this (null: none): called with the
// path each time a file's bytes are read.
void SetProfileReadObserver(void (*observer)(const std::string& path));

// The same on a file: a file that cannot be read reads as empty.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view def, bool* cut = nullptr);
// False when the file exists but cannot be read whole (it is then left as it was),
// or when the new file cannot be written or renamed into place. A missing file is
// created with the one key. Once the new file has its name the write is done: true,
// also when only the folder's sync after the rename failed. *outcome (may be null)
// says which step failed and why (kRead: the file there could not be read).
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
                        WriteOutcome* outcome = nullptr);

}  // namespace platform
