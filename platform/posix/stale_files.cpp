#include "platform/stale_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

namespace platform {
namespace {

constexpr char kMarkSuffix[] = ".qlib-tmp";       // this program's temporary files
constexpr char kEarlierSuffix[] = ".tmp";         // those of earlier builds
constexpr char kReservedSuffix[] = ".qlib-name";  // the marks of names reserved by empty files
constexpr size_t kMostPidDigits = 10;

std::atomic<uint32_t> g_temporaryCounter{0};

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "<target>.<pid>.<n>" + suffix, the target starting at targetFrom and not empty.
bool ParseNumbered(const std::string& name, size_t targetFrom, const char* suffix, WriterTemporary* found) {
    const size_t suffixSize = std::char_traits<char>::length(suffix);
    if (name.size() <= targetFrom + suffixSize || name.compare(name.size() - suffixSize, suffixSize, suffix) != 0)
        return false;
    const size_t countEnd = name.size() - suffixSize;
    const size_t countDot = name.rfind('.', countEnd - 1);
    if (countDot == std::string::npos || countDot <= targetFrom || !AllDigits(name, countDot + 1, countEnd))
        return false;
    const size_t pidDot = name.rfind('.', countDot - 1);
    if (pidDot == std::string::npos || pidDot <= targetFrom || !AllDigits(name, pidDot + 1, countDot)) return false;
    if (countDot - pidDot - 1 > kMostPidDigits) return false;
    found->target = name.substr(targetFrom, pidDot - targetFrom);
    found->pid = std::strtoul(name.c_str() + pidDot + 1, nullptr, 10);
    return true;
}

std::string MarkedPath(const std::string& target, const char* suffix) {
    const size_t slash = target.rfind('/');
    const size_t nameFrom = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameFrom) + "." + target.substr(nameFrom) + "." + std::to_string(::getpid()) + "." +
           std::to_string(g_temporaryCounter.fetch_add(1)) + suffix;
}

// Whether the process numbered pid may still be writing: this one, or one that runs
// (or has that number by chance).
bool WriterMayRun(unsigned long pid) {
    if (pid == 0 || pid > 0x7FFFFFFFul || pid_t(pid) == ::getpid()) return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// An empty plain file of the user's own.
bool IsEmptyOwnFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid();
}

}  // namespace

std::string NewWriterTemporaryPath(const std::string& target) { return MarkedPath(target, kMarkSuffix); }

std::string NewNameReservationPath(const std::string& target) { return MarkedPath(target, kReservedSuffix); }

namespace {

// The names reserved in the folder looked at last, while the folder stays as it was then
// (the same folder, its contents and its status not changed since; a time set back is a
// change of status): a listing that meets many empty files reads the folder once, not
// once a file. A mark made or removed changes the folder, which is then read again.
struct ReservedNames {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    struct timespec statusChanged {};
    std::set<std::string> names;
};
constexpr time_t kSettledSeconds = 2;
std::mutex g_reservedLock;
ReservedNames g_reserved;  // under g_reservedLock

bool SameFolderState(const ReservedNames& known, const std::string& folder, const struct stat& st) {
    return known.folder == folder && known.device == st.st_dev && known.inode == st.st_ino &&
           known.changed.tv_sec == st.st_mtim.tv_sec && known.changed.tv_nsec == st.st_mtim.tv_nsec &&
           known.statusChanged.tv_sec == st.st_ctim.tv_sec && known.statusChanged.tv_nsec == st.st_ctim.tv_nsec;
}

}  // namespace

bool IsNameReservation(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat folderState {};
    if (::stat(folder.c_str(), &folderState) != 0) return false;
    {
        std::lock_guard<std::mutex> hold(g_reservedLock);
        if (SameFolderState(g_reserved, folder, folderState)) return g_reserved.names.count(name) > 0;
    }
    ReservedNames read;
    read.folder = folder;
    read.device = folderState.st_dev;
    read.inode = folderState.st_ino;
    read.changed = folderState.st_mtim;
    read.statusChanged = folderState.st_ctim;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        WriterTemporary found;
        if (ParseWriterTemporaryName(entry->d_name, &found) && found.reservation) read.names.insert(found.target);
    }
    ::closedir(dir);
    const bool reserved = read.names.count(name) > 0;
    // Kept only when the folder did not change while it was read, and not in the seconds
    // right after a change: a file system that keeps coarse times may change the folder
    // again without a new time.
    struct stat after {};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (::stat(folder.c_str(), &after) == 0 && SameFolderState(read, folder, after) &&
        after.st_mtim.tv_sec + kSettledSeconds < now.tv_sec) {
        std::lock_guard<std::mutex> hold(g_reservedLock);
        g_reserved = std::move(read);
    }
    return reserved;
}

bool ParseWriterTemporaryName(const std::string& name, WriterTemporary* found) {
    WriterTemporary parsed;
    if (!name.empty() && name[0] == '.' && ParseNumbered(name, 1, kMarkSuffix, &parsed)) {
        parsed.earlierBuild = false;
    } else if (!name.empty() && name[0] == '.' && ParseNumbered(name, 1, kReservedSuffix, &parsed)) {
        parsed.reservation = true;
    } else if (ParseNumbered(name, 0, kEarlierSuffix, &parsed)) {
        parsed.earlierBuild = true;
    } else {
        return false;
    }
    if (found) *found = std::move(parsed);
    return true;
}

size_t RemoveStaleWriterFiles(const std::string& folder, const std::function<bool(const std::string&)>& writtenHere) {
    if (!writtenHere) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Every file of the program's here first: a reservation of a dead writer is judged
    // against the marks of the writers that run.
    struct Marked {
        std::string name;
        WriterTemporary found;
        bool running;
    };
    std::vector<Marked> marked;
    while (const dirent* entry = ::readdir(dir)) {
        WriterTemporary found;
        // The name of a file this program writes here, under its mark or an earlier build's
        // form: anything else is the user's. A reservation's mark is the program's whatever
        // the name it reserved (a file kept aside, too, takes its name by a reservation).
        if (!ParseWriterTemporaryName(entry->d_name, &found)) continue;
        if (!found.reservation && !writtenHere(found.target)) continue;
        const bool running = WriterMayRun(found.pid);
        marked.push_back({entry->d_name, std::move(found), running});
    }
    ::closedir(dir);
    const auto reservedByARunningWriter = [&](const std::string& target) {
        return std::any_of(marked.begin(), marked.end(), [&](const Marked& m) {
            return m.running && m.found.reservation && m.found.target == target;
        });
    };
    size_t removed = 0;
    for (const Marked& m : marked) {
        // A process that still runs may be writing it: kept.
        if (m.running) continue;
        const std::string path = prefix + m.name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (m.found.reservation) {
            const std::string target = prefix + m.found.target;
            if (IsEmptyOwnFile(target) && !reservedByARunningWriter(m.found.target) && ::unlink(target.c_str()) == 0)
                ++removed;
        }
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace platform
