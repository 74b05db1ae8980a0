#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/file_replace.h"

namespace platform {

namespace {
std::atomic<int (*)(WriteStep)> g_writeFault{nullptr};

// A step the test hook fails: errno set, true.
bool Faulted(WriteStep step) {
    const int error = WriteFault(step);
    if (error != 0) errno = error;
    return error != 0;
}

// The names a file kept aside may take: "<path>.<local time>.<kind>", then with "-2",
// "-3" ... after the time.
constexpr int kAsideNames = 100;

std::string AsideStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::string AsideName(const std::string& path, const std::string& stamp, int attempt, const char* kind) {
    std::string name = path + "." + stamp;
    if (attempt > 0) name += "-" + std::to_string(attempt + 1);
    return name + "." + (kind && *kind ? kind : "damaged");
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
    const std::string stamp = AsideStamp();
    for (int attempt = 0; attempt < kAsideNames; ++attempt) {
        std::string name = AsideName(path, stamp, attempt, kind);
        if (RenameNoReplace(path, name)) {
            if (kept) *kept = std::move(name);
            return true;
        }
        if (errno == ENOENT) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool KeepCopyAside(const std::string& path, std::string* kept, const char* kind) {
    if (kept) kept->clear();
    const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return errno == ENOENT;
    const std::string stamp = AsideStamp();
    int error = EEXIST;
    for (int attempt = 0; attempt < kAsideNames && error == EEXIST; ++attempt) {
        std::string name = AsideName(path, stamp, attempt, kind);
        std::FILE* to = CreateNewFile(name);
        if (!to) {
            error = errno;
            continue;
        }
        // The bytes, then the copy's data and its name on the disk.
        error = 0;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got < 0) error = errno;
                break;
            }
            if (WriteToStream(to, buffer, size_t(got)) != size_t(got)) {
                error = errno ? errno : EIO;
                break;
            }
        }
        if (!error && !SyncFile(to)) error = errno ? errno : EIO;
        if (std::fclose(to) != 0 && !error) error = errno ? errno : EIO;
        if (!error && !SyncFolderOf(name)) error = errno ? errno : EIO;
        if (error) {
            ::unlink(name.c_str());
            break;
        }
        ::close(from);
        if (kept) *kept = std::move(name);
        return true;
    }
    ::close(from);
    errno = error;
    return false;
}

uint32_t ProcessId() { return uint32_t(::getpid()); }

}  // namespace platform
