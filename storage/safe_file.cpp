#include "storage/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/stale_files.h"
#include "storage/host_path.h"

QLibSafeFileStream::QLibSafeFileStream(const char* path, const char* mode) { Open(path, mode); }

QLibSafeFileStream::~QLibSafeFileStream() { Discard(); }

bool QLibSafeFileStream::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode || (mode[0] != 'w') || std::strchr(mode, '+')) return false;
    const std::string host = QLibHostPath(path);
    // The same folder as the target, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = platform::NewWriterTemporaryPath(host);
        if (OpenTemporary(path, host, temp)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool QLibSafeFileStream::OpenWithTemporary(const char* path, const char* temporarySuffix) {
    Close();
    if (!path || !*path || !temporarySuffix || !*temporarySuffix) return false;
    const std::string host = QLibHostPath(path);
    const std::string temp = host + temporarySuffix;
    platform::RemoveFile(temp);
    return OpenTemporary(path, host, temp);
}

bool QLibSafeFileStream::OpenTemporary(const char* path, const std::string& host, const std::string& temp) {
    // Keep the permissions of a file being replaced, except that what the user writes
    // is always theirs to read and write again: a file they had locked themselves out
    // of is not written back locked.
    platform::FileInfo target;
    const bool replaces = platform::GetFileInfo(host, &target) && target.isRegular;
    std::FILE* f = platform::CreateNewFile(temp, replaces ? int(target.permissions | 0600) : -1);
    if (!f) return false;
    AttachFile(f, path);
    m_tempPath = temp;
    m_hostPath = host;
    m_failed = false;
    m_keepTimes = false;
    return true;
}

void QLibSafeFileStream::KeepTimes(const platform::FileStamp& access, const platform::FileStamp& write) {
    m_keepTimes = true;
    m_accessTime = access;
    m_writeTime = write;
}

uint32_t QLibSafeFileStream::Write(const void* buffer, uint32_t count) {
    const uint32_t n = QLibFileStream::Write(buffer, count);
    if (n != count) m_failed = true;
    return n;
}

void QLibSafeFileStream::Discard() {
    QLibFileStream::Close();
    if (!m_tempPath.empty()) platform::RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    m_keepTimes = false;
}

void QLibSafeFileStream::Close() { Discard(); }

bool QLibSafeFileStream::Commit() {
    if (!GetFile() || m_tempPath.empty()) return false;
    std::FILE* f = DetachFile();
    bool ok = !m_failed && platform::SyncFile(f);
    ok = std::fclose(f) == 0 && ok;
    // A failure to set the times only loses the dates.
    if (ok && m_keepTimes) platform::SetFileTimes(m_tempPath, m_accessTime, m_writeTime);
    if (ok) ok = platform::ReplaceWithFile(m_tempPath, m_hostPath);
    if (!ok) platform::RemoveFile(m_tempPath);  // gone already when only the folder sync failed
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    m_keepTimes = false;
    return ok;
}
