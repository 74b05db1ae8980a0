#include "storage/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/host_path.h"

namespace {
std::atomic<uint32_t> g_tempCounter{0};
}

QLibSafeFileStream::QLibSafeFileStream(const char* path, const char* mode) { Open(path, mode); }

QLibSafeFileStream::~QLibSafeFileStream() { Discard(); }

bool QLibSafeFileStream::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode || (mode[0] != 'w') || std::strchr(mode, '+')) return false;
    const std::string host = QLibHostPath(path);
    // The same folder as the target, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = host + "." + std::to_string(getpid()) + "." +
                                 std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Keep the permissions of a file being replaced.
        struct stat st;
        if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        AttachFile(f, path);
        m_tempPath = temp;
        m_hostPath = host;
        m_failed = false;
        return true;
    }
    return false;
}

uint32_t QLibSafeFileStream::Write(const void* buffer, uint32_t count) {
    const uint32_t n = QLibFileStream::Write(buffer, count);
    if (n != count) m_failed = true;
    return n;
}

void QLibSafeFileStream::Discard() {
    QLibFileStream::Close();
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
}

void QLibSafeFileStream::Close() { Discard(); }

bool QLibSafeFileStream::Commit() {
    std::FILE* f = GetFile();
    if (!f || m_tempPath.empty()) return false;
    bool ok = !m_failed && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    QLibFileStream::Close();  // fclose; its result is checked through the flush above
    if (ok) ok = ::rename(m_tempPath.c_str(), m_hostPath.c_str()) == 0;
    if (!ok) ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    return ok;
}
