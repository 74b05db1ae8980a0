#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/file_ops.h"
#include "platform/folders.h"

namespace platform {

namespace {

// Percent-encodes every byte outside the unreserved set and '/', as the trash record's
// Path key expects.
std::string EncodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof(buffer))) return {};
    return std::string(buffer) + "/" + path;
}

bool MakePrivateFolder(const std::string& path) {
    if (IsDirectory(path)) return true;
    return ::mkdir(path.c_str(), 0700) == 0 || IsDirectory(path);
}

}  // namespace

std::string TrashFolder() {
    const std::string data = SavedGamesFolder();
    return data.empty() ? std::string() : data + "Trash/";
}

bool MoveToTrash(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string absolute = AbsolutePath(path);
    const std::string trash = TrashFolder();
    if (absolute.empty() || trash.empty()) return false;
    if (!CreateFolders(trash.substr(0, trash.size() - 1))) return false;
    if (!MakePrivateFolder(trash + "files") || !MakePrivateFolder(trash + "info")) return false;

    const size_t slash = absolute.rfind('/');
    const std::string base = absolute.substr(slash + 1);
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record = "[Trash Info]\nPath=" + EncodePath(absolute) + "\nDeletionDate=" + when + "\n";

    // The record is made first and exclusively: it reserves the name in the trash.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "info/" + name + ".trashinfo";
        std::FILE* file = CreateNewFile(info, 0600);
        if (!file) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size() && SyncFile(file);
        std::fclose(file);
        if (written && RenameNoReplace(path, trash + "files/" + name)) return true;
        const bool taken = written && errno == EEXIST;
        RemoveFile(info);
        if (!taken) return false;
    }
    return false;
}

}  // namespace platform
