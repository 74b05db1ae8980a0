#include "platform/stale_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

bool IsWriterTemporaryName(const std::string& name, unsigned long* pid) {
    constexpr size_t kSuffix = 4;  // ".tmp"
    if (name.size() <= kSuffix || name.compare(name.size() - kSuffix, kSuffix, ".tmp") != 0) return false;
    const size_t countEnd = name.size() - kSuffix;
    const size_t countDot = name.rfind('.', countEnd - 1);
    if (countDot == std::string::npos || countDot == 0 || !AllDigits(name, countDot + 1, countEnd)) return false;
    const size_t pidDot = name.rfind('.', countDot - 1);
    // A target name comes before the process number.
    if (pidDot == std::string::npos || pidDot == 0 || !AllDigits(name, pidDot + 1, countDot)) return false;
    if (countDot - pidDot - 1 > 10) return false;
    if (pid) *pid = std::strtoul(name.c_str() + pidDot + 1, nullptr, 10);
    return true;
}

size_t RemoveStaleWriterFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        unsigned long pid = 0;
        if (!IsWriterTemporaryName(name, &pid) || pid == 0 || pid > 0x7FFFFFFFul) continue;
        if (pid_t(pid) == ::getpid()) continue;
        // A process that still runs may be writing it (or has the number by chance): kept.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = prefix + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace platform
