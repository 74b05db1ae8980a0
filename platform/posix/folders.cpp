/*
 * Finds the user's folders from environment variables and the XDG user-dirs file, creates folder
 * chains and copies files. The folder lookups accept absolute paths only and return them with a
 * trailing slash, or an empty string when nothing usable is found, which callers must check before
 * they append a name. The file operations report failure by their result, and CreateFolders leaves
 * the reason in errno.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// $HOME when it is an absolute path. A relative one would put the user's files under
// whatever folder the program runs in (the game's): it is no home folder.
std::string Home() {
    const char* h = std::getenv("HOME");
    return h && h[0] == '/' ? std::string(h) : std::string();
}

// $name when it is an absolute path, else HOME + fallback, else empty.
std::string EnvFolder(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return WithSlash(v);
    std::string home = Home();
    // With HOME=/home/u and the fallback .config this gives /home/u/.config/.
    return home.empty() ? std::string() : WithSlash(home + "/" + fallback);
}

// XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs.
std::string UserDirsDocuments() {
    std::string config = EnvFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    std::ifstream in(config + "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        size_t at = line.find_first_not_of(" \t");
        // The key must be the first thing on the line after blanks, so lines commented out with #
        // are passed over. The first match decides.
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
        std::string v = line.substr(at + key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Papers" becomes
        // /home/u/Papers/. Anything still not absolute is rejected below, and DocumentsFolder
        // falls back to Documents in the home folder.
        if (v.rfind("$HOME", 0) == 0) {
            std::string home = Home();
            if (home.empty()) return {};
            v = home + v.substr(5);
        }
        if (v.empty() || v[0] != '/') return {};
        return WithSlash(v);
    }
    return {};
}

}  // namespace

std::string HomeFolder() { return WithSlash(Home()); }

// Returns a HOME that is set but relative, the value Home() turns away, so that a caller can tell
// it from a missing or empty one.
std::string IgnoredHome() {
    const char* h = std::getenv("HOME");
    return h && *h && h[0] != '/' ? std::string(h) : std::string();
}

std::string DocumentsFolder() {
    std::string d = UserDirsDocuments();
    if (!d.empty()) return d;
    std::string home = Home();
    return home.empty() ? std::string() : home + "/Documents/";
}

std::string SavedGamesFolder() { return EnvFolder("XDG_DATA_HOME", ".local/share"); }
std::string AppDataFolder() { return EnvFolder("XDG_CONFIG_HOME", ".config"); }

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Creates each prefix in turn: /a/b makes /a at i = 2 and /a/b at i = 4. Starting at 1 skips
    // the empty prefix before a leading slash.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    // Clears an EEXIST left by mkdir, so that a nonzero errno after the check comes from its stat.
    errno = 0;
    if (IsDirectory(p)) return true;
    if (errno == 0) errno = ENOTDIR;  // something else stands at the name
    return false;
}

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the check for an existing file and the creation one step. A failure here
    // returns without the unlink below, which would delete somebody else's file.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            // write may take less than it was given; the loop goes on from the first byte not yet
            // written.
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(out) != 0) ok = false;
    if (!ok) unlink(to.c_str());  // never leave a half copy
    return ok;
}

}  // namespace platform
