// Joining and splitting engine paths (CP932 bytes, '\' or '/' as separators). A
// double-byte character may end in the byte 0x5C (表, ソ, 能, ...): these helpers walk
// the text character by character, so that such a trail byte is never taken for a
// separator. Every place that appends a separator, joins a folder and a name or takes
// the last component of an engine path goes through them.
#pragma once
#include <string>
#include <string_view>

// Whether the last character of path is a separator ('\' or '/').
bool EndsWithEngineSeparator(std::string_view path);
// Appends '\' unless path is empty or already ends with a separator.
void AppendEngineSeparator(std::string& path);
// folder, a '\' unless folder is empty or already ends with a separator, and name.
std::string JoinEnginePath(std::string_view folder, std::string_view name);
// Offset of the last component: the byte after the last separator, 0 without one.
size_t EngineLastComponentOffset(std::string_view path);
// The last component (all of path without a separator; empty after a trailing one).
std::string_view EngineLastComponent(std::string_view path);
