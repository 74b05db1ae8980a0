// Conversion between the engine's CP932 (Shift-JIS) bytes and UTF-8, used only at the
// edges where text leaves for the terminal, the file system or a window.
// Bytes that cannot be converted become '?'; conversion never fails and is thread-safe.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Converts the whole text or nothing: false (out untouched) when any byte is not CP932.
// For file names, where a '?' in place of a byte would name another file.
bool Cp932ToUtf8Exact(std::string_view cp932, std::string* out);

}  // namespace platform
