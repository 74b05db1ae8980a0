/*
 * Joins and splits double-byte paths; the separator tests share one forward scan that steps over
 * whole characters.
 */
#include "storage/engine_path.h"

#include "core/sjis.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Offset just past the last separator character, or npos without one.
size_t PastLastSeparator(std::string_view path) {
    size_t past = std::string_view::npos;
    // Runs from the front, since a byte met from the back could be a trail byte.
    for (size_t i = 0; i < path.size(); ++i) {
        if (sjis::IsLeadByte(path[i]) && i + 1 < path.size()) {
            ++i;  // the trail byte may be 0x5C
            continue;
        }
        if (IsSeparator(path[i])) past = i + 1;
    }
    return past;
}

}  // namespace

bool EndsWithEngineSeparator(std::string_view path) { return !path.empty() && PastLastSeparator(path) == path.size(); }

void AppendEngineSeparator(std::string& path) {
    // An empty folder gains no separator, so joining it with "a.txt" gives "a.txt".
    if (!path.empty() && !EndsWithEngineSeparator(path)) path += '\\';
}

std::string JoinEnginePath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    AppendEngineSeparator(path);
    path += name;
    return path;
}

size_t EngineLastComponentOffset(std::string_view path) {
    const size_t past = PastLastSeparator(path);
    // Without a separator the whole path is the component; "a/" gives 2, its size, so the
    // component is empty.
    return past == std::string_view::npos ? 0 : past;
}

std::string_view EngineLastComponent(std::string_view path) { return path.substr(EngineLastComponentOffset(path)); }
