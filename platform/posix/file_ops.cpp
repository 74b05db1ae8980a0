#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {
std::atomic<int (*)(WriteStep)> g_writeFault{nullptr};

// A step the test hook fails: errno set, true.
bool Faulted(WriteStep step) {
    const int error = WriteFault(step);
    if (error != 0) errno = error;
    return error != 0;
}
}  // namespace

void SetWriteFaultForTests(int (*fault)(WriteStep step)) { g_writeFault = fault; }

int WriteFault(WriteStep step) {
    auto* fault = g_writeFault.load();
    return fault ? fault(step) : 0;
}

std::FILE* CreateNewFile(const std::string& path, int permissions) {
    if (Faulted(WriteStep::kCreate)) return nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (permissions >= 0) ::fchmod(fd, mode_t(permissions & 07777));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
    }
    return file;
}

size_t WriteToStream(std::FILE* file, const void* buffer, size_t count) {
    if (Faulted(WriteStep::kStreamWrite)) return 0;
    return std::fwrite(buffer, 1, count, file);
}

bool FlushFile(std::FILE* file) { return file && !Faulted(WriteStep::kWrite) && std::fflush(file) == 0; }

bool SyncFile(std::FILE* file) { return FlushFile(file) && !Faulted(WriteStep::kSync) && ::fsync(::fileno(file)) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing
    // name just as well; the old name goes only once the new one is in place.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        int saved = errno;
        ::unlink(to.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool KeepAside(const std::string& path, std::string* kept, const char* kind) {
    if (kept) kept->clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + "." + stamp;
        if (attempt > 0) name += "-" + std::to_string(attempt + 1);
        name += std::string(".") + (kind && *kind ? kind : "damaged");
        if (RenameNoReplace(path, name)) {
            if (kept) *kept = std::move(name);
            return true;
        }
        if (errno == ENOENT) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

uint32_t ProcessId() { return uint32_t(::getpid()); }

}  // namespace platform
