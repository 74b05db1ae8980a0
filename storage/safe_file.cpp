#include "storage/safe_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/file_replace.h"
#include "storage/host_path.h"

QLibSafeFileStream::QLibSafeFileStream(const char* path, const char* mode) { Open(path, mode); }

QLibSafeFileStream::~QLibSafeFileStream() { Discard(); }

bool QLibSafeFileStream::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode || (mode[0] != 'w') || std::strchr(mode, '+')) return false;
    const std::string host = QLibHostPath(path);
    std::string temp;
    const int fd = platform::CreateReplacementFile(host, &temp);
    if (fd < 0) return false;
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
    if (!GetFile() || m_tempPath.empty()) return false;
    std::FILE* f = DetachFile();
    bool ok = !m_failed && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = platform::ReplaceWithFile(m_tempPath, m_hostPath);
    if (!ok) ::unlink(m_tempPath.c_str());  // gone already when only the folder sync failed
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    return ok;
}
