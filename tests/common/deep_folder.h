// A folder that exists at a path longer than the system takes (PATH_MAX): made one level
// at a time relative to the one above, since no call takes the whole path.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qlibtest {

// Makes folders of 200-character names below root until the path is at least length
// characters long and returns that path; empty when a level could not be made. The
// folders go with root (std::filesystem::remove_all reaches them relative to each other).
inline std::string MakeDeepFolder(const std::string& root, size_t length) {
    int at = ::open(root.c_str(), O_DIRECTORY | O_RDONLY);
    if (at < 0) return {};
    const std::string name(200, 'd');
    std::string path = root;
    while (path.size() < length) {
        if (::mkdirat(at, name.c_str(), 0755) != 0) break;
        const int next = ::openat(at, name.c_str(), O_DIRECTORY | O_RDONLY);
        ::close(at);
        at = next;
        if (at < 0) return {};
        path += "/" + name;
    }
    ::close(at);
    return path.size() < length ? std::string() : path;
}

}  // namespace qlibtest
