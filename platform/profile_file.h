// Settings files in the private-profile layout: "[section]" lines followed by
// "key=value" lines. Section and key names compare without regard to ASCII case; a
// value is read with its surrounding blanks (and one pair of surrounding quotes)
// removed and is cut to kProfileValueMax bytes. Writing replaces the value of the first
// matching key, or appends the key to its section, or appends a new section at the end;
// every other line of the file stays as it was. Values are bytes (CP932 in this engine);
// paths are native (UTF-8, '/'). Files are replaced through file_replace.h (temporary
// file, sync, rename, folder sync). Thread-compatible (no shared state).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr size_t kProfileValueMax = 1023;

// The value of section/key in the text of a file, or def when there is none.
std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key, std::string_view def);
// The text of a file after writing section/key = value (line ends follow the text's
// first line end; CR LF for an empty text).
std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

// The same on a file: a file that cannot be read reads as empty.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view def);
// False when the file exists but cannot be read whole (it is then left as it was),
// or when the new file cannot be written or renamed into place. A missing file is
// created with the one key.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace platform
