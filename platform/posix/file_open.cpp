#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Removes the name path of the multiply linked file opened (st) and creates a new file
// in its place; the descriptor, or -1 with errno EMLINK when the name cannot be taken
// over (a symbolic link leads to the file, the name changed meanwhile, the folder is
// closed for writing).
int ReplaceLinkedName(const std::string& path, const struct stat& st, int flags) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_ino != st.st_ino ||
        named.st_dev != st.st_dev || ::unlink(path.c_str()) != 0) {
        errno = EMLINK;
        return -1;
    }
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) errno = EMLINK;
    return fd;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, const char* mode, Links links) {
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode[0]) {
        case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    if (links == Links::kRefuse) flags |= O_NOFOLLOW;
    // A truncating open of something that is not a regular file would change it (a
    // terminal, a device): the kind is checked on a descriptor that truncates nothing.
    const int truncate = flags & O_TRUNC;
    int fd = ::open(path.c_str(), flags & ~O_TRUNC, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // A file with other names (hard links) is another file too: emptying and rewriting
    // it would change what is found under those names. Its name here is replaced by a
    // new file; the other names keep what they held.
    if (truncate && st.st_nlink > 1) {
        ::close(fd);
        fd = ReplaceLinkedName(path, st, flags);
        if (fd < 0) return nullptr;
    }
    // The file is known to be regular: blocking reads and writes from here on.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

void UseSmallReads(std::FILE* file) {
    if (!file) return;
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Advice only: a system that ignores it reads ahead as before.
    ::posix_fadvise(::fileno(file), 0, 0, POSIX_FADV_RANDOM);
}

}  // namespace platform
