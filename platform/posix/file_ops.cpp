#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/file_replace.h"

#include "platform/stale_files.h"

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

namespace {

// A way of taking a name that this file system does not have: the call is refused as
// such, not for a cause the user could mend.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A file system without hard links refuses them with EPERM (as well as the rest).
bool NoHardLinks(int error) { return Unsupported(error) || error == EPERM || error == EMLINK; }

// An exclusive create of an empty file at path; -1 with errno when it is not made.
int CreateExclusive(const std::string& path) {
    if (Faulted(WriteStep::kNameReservation)) return -1;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Removes path, keeping errno.
void RemoveKeepingErrno(const std::string& path) {
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
}

// The name to is taken by an empty file made there exclusively (failing when anything has
// it), then from renamed over that reservation. The mark beside it, made first, tells
// the listings and a later look at the folder what the empty file is; it goes last.
bool RenameOverReservation(const std::string& from, const std::string& to) {
    // The mark's name is this process's own; one a killed process of the same number
    // left is passed by.
    std::string mark;
    int markFd = -1;
    for (int attempt = 0; attempt < 100 && markFd < 0; ++attempt) {
        mark = NewNameReservationPath(to);
        markFd = CreateExclusive(mark);
        if (markFd < 0 && errno != EEXIST) return false;
    }
    if (markFd < 0) return false;
    ::close(markFd);
    const int fd = CreateExclusive(to);
    if (fd < 0) {
        RemoveKeepingErrno(mark);
        return false;
    }
    struct stat reserved {};
    const bool known = ::fstat(fd, &reserved) == 0;
    ::close(fd);
    if (Faulted(WriteStep::kReservedRename) || ::rename(from.c_str(), to.c_str()) != 0) {
        // The reservation goes again, when it is still the one made here.
        const int saved = errno;
        struct stat now {};
        if (known && ::lstat(to.c_str(), &now) == 0 && now.st_ino == reserved.st_ino && now.st_dev == reserved.st_dev &&
            now.st_size == 0)
            ::unlink(to.c_str());
        ::unlink(mark.c_str());
        errno = saved;
        return false;
    }
    ::unlink(mark.c_str());
    return true;
}

}  // namespace

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (!Faulted(WriteStep::kNoReplaceRename) &&
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (!Unsupported(errno)) return false;
    // No rename that refuses to replace: a hard link fails on an existing name just as
    // well; the old name goes only once the new one is in place.
    if (!Faulted(WriteStep::kHardLink) && ::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            RemoveKeepingErrno(to);
            return false;
        }
        return true;
    }
    if (!NoHardLinks(errno)) return false;
    // Neither: the name is reserved.
    return RenameOverReservation(from, to);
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
    // The copy is written under a temporary name of the file's own, which the look at the
    // folder after a killed run removes, and takes its name only once it is whole on the
    // disk: a file under the copy's name is never part of one.
    std::string temporary;
    std::FILE* to = nullptr;
    for (int attempt = 0; attempt < kAsideNames && !to; ++attempt) {
        temporary = NewWriterTemporaryPath(path);
        to = CreateNewFile(temporary);
        if (!to && errno != EEXIST) break;
    }
    if (!to) {
        const int error = errno;
        ::close(from);
        errno = error;
        return false;
    }
    // The bytes, then the copy's data on the disk.
    int error = 0;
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
    ::close(from);
    if (!error && !SyncFile(to)) error = errno ? errno : EIO;
    if (std::fclose(to) != 0 && !error) error = errno ? errno : EIO;
    // Its name, never one a file has, and that name on the disk.
    const std::string stamp = AsideStamp();
    for (int attempt = 0; !error && attempt < kAsideNames; ++attempt) {
        std::string name = AsideName(path, stamp, attempt, kind);
        if (RenameNoReplace(temporary, name)) {
            if (SyncFolderOf(name)) {
                if (kept) *kept = std::move(name);
                return true;
            }
            error = errno ? errno : EIO;
            ::unlink(name.c_str());
        } else if (errno != EEXIST) {
            error = errno ? errno : EIO;
        }
    }
    if (!error) error = EEXIST;  // every name was taken
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

uint32_t ProcessId() { return uint32_t(::getpid()); }

}  // namespace platform
