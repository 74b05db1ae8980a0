/*
 * Keeps a second instance out by holding an exclusive flock on a file in a folder private to the
 * user. Acquire checks the name, the folder and the file before it locks. The open descriptor
 * carries the lock, so closing it in Release gives the lock up, while the file stays behind.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/message_channel.h"

namespace platform {

InstanceLockResult InstanceLock::Acquire(const std::string& folder, const std::string& name) {
    Release();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return InstanceLockResult::kFailed;
    switch (CheckChannelFolder(folder, true)) {
        case ChannelResult::kOk: break;
        case ChannelResult::kUnsafe: return InstanceLockResult::kUnsafe;
        default: return InstanceLockResult::kFailed;
    }
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    // No links followed and no blocking open of a FIFO someone left under the name.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return errno == ELOOP ? InstanceLockResult::kUnsafe : InstanceLockResult::kFailed;
    struct stat st;
    // Checks the opened descriptor and not the path, so the file examined is the very one locked.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return InstanceLockResult::kFailed;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return InstanceLockResult::kUnsafe;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close, which may change errno.
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kFailed;
    }
    m_fd = fd;
    return InstanceLockResult::kAcquired;
}

void InstanceLock::Release() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

}  // namespace platform
