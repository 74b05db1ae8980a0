#include "platform/stale_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr char kMarkSuffix[] = ".qlib-tmp";  // this program's temporary files
constexpr char kEarlierSuffix[] = ".tmp";    // those of earlier builds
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

}  // namespace

std::string NewWriterTemporaryPath(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t nameFrom = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameFrom) + "." + target.substr(nameFrom) + "." + std::to_string(::getpid()) + "." +
           std::to_string(g_temporaryCounter.fetch_add(1)) + kMarkSuffix;
}

bool ParseWriterTemporaryName(const std::string& name, WriterTemporary* found) {
    WriterTemporary parsed;
    if (!name.empty() && name[0] == '.' && ParseNumbered(name, 1, kMarkSuffix, &parsed)) {
        parsed.earlierBuild = false;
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
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        WriterTemporary found;
        // The name of a file this program writes here, under its mark or an earlier build's
        // form: anything else is the user's.
        if (!ParseWriterTemporaryName(name, &found) || !writtenHere(found.target)) continue;
        if (found.pid == 0 || found.pid > 0x7FFFFFFFul || pid_t(found.pid) == ::getpid()) continue;
        // A process that still runs may be writing it (or has the number by chance): kept.
        if (::kill(pid_t(found.pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = prefix + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace platform
