#include "platform/stale_files.h"

#include <dirent.h>
#include <fcntl.h>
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
constexpr size_t kMostMachineNameBytes = 64;

std::atomic<uint32_t> g_temporaryCounter{0};

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A byte a machine's name keeps in a writer's mark: one that no file system refuses
// and that no other part of the mark is made of.
bool MachineNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// This machine's name as a writer's mark carries it: the host name, every byte a mark
// cannot carry made '_', at most kMostMachineNameBytes of it. Empty when the host name
// cannot be had: the marks then carry none, as earlier builds' did.
const std::string& ThisMachine() {
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) return std::string();
        std::string made;
        for (const char* c = host; *c && made.size() < kMostMachineNameBytes; ++c)
            made += MachineNameByte(*c) ? *c : '_';
        return made;
    }();
    return name;
}

// "<target>.<pid>[@<machine>].<n>" + suffix, the target starting at targetFrom and not
// empty.
bool ParseNumbered(const std::string& name, size_t targetFrom, const char* suffix, WriterTemporary* found) {
    const size_t suffixSize = std::char_traits<char>::length(suffix);
    if (name.size() <= targetFrom + suffixSize || name.compare(name.size() - suffixSize, suffixSize, suffix) != 0)
        return false;
    const size_t countEnd = name.size() - suffixSize;
    const size_t countDot = name.rfind('.', countEnd - 1);
    if (countDot == std::string::npos || countDot <= targetFrom || !AllDigits(name, countDot + 1, countEnd))
        return false;
    const size_t pidDot = name.rfind('.', countDot - 1);
    if (pidDot == std::string::npos || pidDot <= targetFrom) return false;
    size_t pidEnd = countDot;
    std::string machine;
    if (const size_t at = name.find('@', pidDot + 1); at < countDot) {
        machine = name.substr(at + 1, countDot - at - 1);
        if (machine.empty() || machine.size() > kMostMachineNameBytes ||
            !std::all_of(machine.begin(), machine.end(), MachineNameByte))
            return false;
        pidEnd = at;
    }
    if (!AllDigits(name, pidDot + 1, pidEnd) || pidEnd - pidDot - 1 > kMostPidDigits) return false;
    found->target = name.substr(targetFrom, pidDot - targetFrom);
    found->pid = std::strtoul(name.c_str() + pidDot + 1, nullptr, 10);
    found->machine = std::move(machine);
    return true;
}

std::string MarkedPath(const std::string& target, const char* suffix) {
    const size_t slash = target.rfind('/');
    const size_t nameFrom = slash == std::string::npos ? 0 : slash + 1;
    const std::string& machine = ThisMachine();
    return target.substr(0, nameFrom) + "." + target.substr(nameFrom) + "." + std::to_string(::getpid()) +
           (machine.empty() ? "" : "@" + machine) + "." + std::to_string(g_temporaryCounter.fetch_add(1)) + suffix;
}

// Whether the process numbered pid may still be writing: this one, or one that runs
// (or has that number by chance).
bool WriterMayRun(unsigned long pid) {
    if (pid == 0 || pid > 0x7FFFFFFFul || pid_t(pid) == ::getpid()) return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Whether the writer of a file (st: the file's status) may still be writing it. This
// machine's (its name in the mark, or no name: an earlier build's) runs while its process
// does; another machine's processes cannot be seen from here, so its file is taken for a
// live writer's until it is older than any write takes.
bool WriterMayRun(const WriterTemporary& found, const struct stat& st) {
    if (found.machine.empty() || found.machine == ThisMachine()) return WriterMayRun(found.pid);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_mtim.tv_sec <= kOtherMachineWriterSeconds;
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
    } else if (ParseNumbered(name, 0, kEarlierSuffix, &parsed) && parsed.machine.empty()) {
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
        struct stat st {};
        if (::lstat((prefix + entry->d_name).c_str(), &st) != 0) continue;
        const bool running = WriterMayRun(found, st);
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

bool IsAsideName(const std::string& name, const std::string& of, const char* kind) {
    const std::string tail = std::string(".") + (kind && *kind ? kind : "damaged");
    if (name.size() <= of.size() + 1 + tail.size() || name.compare(0, of.size(), of) != 0 || name[of.size()] != '.' ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // "<date>-<time>", then "-<n>" for a name taken.
    const size_t from = of.size() + 1, to = name.size() - tail.size();
    const size_t dash = name.find('-', from);
    if (dash == std::string::npos || dash >= to || !AllDigits(name, from, dash)) return false;
    const size_t second = name.find('-', dash + 1);
    if (second == std::string::npos || second >= to) return AllDigits(name, dash + 1, to);
    return AllDigits(name, dash + 1, second) && AllDigits(name, second + 1, to);
}

std::vector<std::string> RemoveCutCopies(const std::string& folder, const std::string& of, const char* kind,
                                         size_t headBytes,
                                         const std::function<bool(uint64_t size, const std::string& head)>& cut) {
    std::vector<std::string> removed;
    DIR* dir = cut ? ::opendir(folder.c_str()) : nullptr;
    if (!dir) return removed;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> copies;
    while (const dirent* entry = ::readdir(dir))
        if (IsAsideName(entry->d_name, of, kind)) copies.push_back(prefix + entry->d_name);
    ::closedir(dir);
    for (const std::string& path : copies) {
        // The file at the name itself, never a link's; a pipe is not waited on.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        std::string head(headBytes, '\0');
        size_t got = 0;
        bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        while (read && got < headBytes) {
            const ssize_t n = ::pread(fd, head.data() + got, headBytes - got, off_t(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                read = n == 0;
                break;
            }
            got += size_t(n);
        }
        ::close(fd);
        head.resize(got);
        if (!read || (st.st_size == 0 && IsNameReservation(path)) || !cut(uint64_t(st.st_size), head)) continue;
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
            now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
            continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    return removed;
}

}  // namespace platform
