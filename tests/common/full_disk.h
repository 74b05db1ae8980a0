// A folder on a full disk for a check: in a forked child of its own mount namespace (and
// user namespace, where the test is not root's) a small tmpfs is mounted over the folder
// and filled to its last block, then check runs there. What the child ended with: the
// number check returned, 10 when there could be no such file system, 11 when it could
// not be filled, 100 + the signal that ended it (a child that hangs is ended after two
// minutes), -1 when there was no child. The folder outside the child stays as it was.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace qlibtest {

namespace fulldisk {
inline bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of the child's own, as root of a user namespace where not root.
inline bool OwnMounts() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Fills the file system of folder with one file until no block is left.
inline bool Fill(const std::string& folder) {
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    struct statvfs fs {};
    return full && ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}
}  // namespace fulldisk

inline int OnAFullDisk(const std::string& folder, const std::function<int()>& check) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);
        if (!fulldisk::OwnMounts() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(10);
        if (!fulldisk::Fill(folder)) _exit(11);
        _exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace qlibtest
