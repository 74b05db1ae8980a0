#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::FILE* CreateNewFile(const std::string& path, int permissions) {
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

bool SyncFile(std::FILE* file) { return file && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

uint32_t ProcessId() { return uint32_t(::getpid()); }

}  // namespace platform
