// Names that game data (tables, pages, font descriptions) may hold and that must never
// become a path outside the folder they are joined to: a '|' (the stream manager keeps
// what follows it), an absolute path, a drive letter, "." and ".." components. Every
// place that turns such a name into a path is tested with all of them.
#pragma once
#include <string>
#include <vector>

namespace qlibtest {

inline const std::vector<std::string>& UnconfinedDataNames() {
    static const std::vector<std::string> names = {
        "x|/etc/passwd", "|/etc/passwd", "../x.png", "a/../../x.png", "a\\..\\x.png", "/etc/passwd",
        "\\x.png",       "C:x.png",      "c:/x.png", "./x.png",       "a/./x.png",    "..",
    };
    return names;
}

}  // namespace qlibtest
