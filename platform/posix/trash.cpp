/*
 * Moves one regular file into a trash folder that keeps the files under "files" and a record of
 * each under "info". MoveToTrash calls MoveFileToTrash, which checks the file, makes the folders,
 * writes the record and only then moves the file to the same name. The record's exclusive creation
 * claims the name, so a move that fails takes its record away again. A failure leaves its reason
 * in errno, and a flag tells trouble with the trash from trouble with the file.
 */
#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// Joins a relative path to the working directory as it stands, without resolving "." or "..". An
// empty result means that getcwd failed, for instance on a directory too long for the buffer.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof(buffer))) return {};
    return std::string(buffer) + "/" + path;
}

bool MakePrivateFolder(const std::string& path) {
    if (IsDirectory(path)) return true;
    // The second look covers another process making the folder between the first check and mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || IsDirectory(path);
}

// The move of the file itself (tests may put another in place of the rename).
std::atomic<bool (*)(const std::string&, const std::string&)> g_move{nullptr};

bool MoveInto(const std::string& from, const std::string& to) {
    bool (*move)(const std::string&, const std::string&) = g_move.load();
    return move ? move(from, to) : RenameNoReplace(from, to);
}

// MoveToTrash; *inTrash is set when what failed is the trash's own.
bool MoveFileToTrash(const std::string& path, bool* inTrash) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (path.empty()) errno = ENOENT;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const std::string absolute = AbsolutePath(path);
    if (absolute.empty()) return false;
    *inTrash = true;
    const std::string trash = TrashFolder();
    if (trash.empty()) {
        errno = ENOENT;
        return false;
    }
    // TrashFolder ends in a slash, which is cut off here.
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
        // The first try keeps the file's own name; later ones give "a.txt.2", "a.txt.3" and so on
        // up to "a.txt.999".
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "info/" + name + ".trashinfo";
        std::FILE* file = CreateNewFile(info, 0600);
        if (!file) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Cleared so that a short write which sets no errno is told as EIO, not as some older
        // error.
        errno = 0;
        const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size() && SyncFile(file);
        int error = errno != 0 ? errno : EIO;
        std::fclose(file);
        if (written && MoveInto(path, trash + "files/" + name)) return true;
        if (written) {
            error = errno;
            *inTrash = false;
        }
        // Removing the record may change errno, which is why the error was saved before and is put
        // back below.
        RemoveFile(info);
        // A file can lie in the trash without a record, so a free record name does not prove the
        // file name free.
        if (written && error == EEXIST) {  // the name is taken among the files: the next one
            *inTrash = true;
            continue;
        }
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

std::string TrashFolder() {
    const std::string data = SavedGamesFolder();
    return data.empty() ? std::string() : data + "Trash/";
}

void SetTrashMoveForTests(bool (*move)(const std::string& from, const std::string& to)) { g_move.store(move); }

bool MoveToTrash(const std::string& path, bool* inTrash) {
    bool trashFailed = false;
    const bool moved = MoveFileToTrash(path, &trashFailed);
    if (inTrash) *inTrash = !moved && trashFailed;
    return moved;
}

}  // namespace platform
