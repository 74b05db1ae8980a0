#include "storage/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/stale_files.h"
#include "storage/host_path.h"
#include "storage/write_problem.h"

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
        if (errno != EEXIST) break;
    }
    writeproblem::NoteFailure(host, writeproblem::Step::kCreate, errno);
    return false;
}

bool QLibSafeFileStream::OpenWithTemporary(const char* path, const char* temporarySuffix) {
    Close();
    if (!path || !*path || !temporarySuffix || !*temporarySuffix) return false;
    const std::string host = QLibHostPath(path);
    const std::string temp = host + temporarySuffix;
    platform::RemoveFile(temp);
    if (OpenTemporary(path, host, temp)) return true;
    writeproblem::NoteFailure(host, writeproblem::Step::kCreate, errno);
    return false;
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
    // A new write of the file: what an earlier one saw is not the cause of this one.
    writeproblem::NoteWritten(host);
    m_tempPath = temp;
    m_hostPath = host;
    m_failed = false;
    m_writeError = 0;
    m_keepTimes = false;
    m_newNames.clear();
    m_newName.clear();
    return true;
}

void QLibSafeFileStream::SetNewNames(std::vector<std::string> names) { m_newNames = std::move(names); }

bool QLibSafeFileStream::RenameTemporary() {
    if (m_newNames.empty()) return platform::RenameOver(m_tempPath, m_hostPath);
    for (const std::string& name : m_newNames) {
        const std::string host = QLibHostPath(name.c_str());
        if (platform::RenameAsNew(m_tempPath, host)) {
            m_hostPath = host;
            m_newName = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;  // every name taken: errno is EEXIST
}

void QLibSafeFileStream::KeepTimes(const platform::FileStamp& access, const platform::FileStamp& write) {
    m_keepTimes = true;
    m_accessTime = access;
    m_writeTime = write;
}

uint32_t QLibSafeFileStream::Write(const void* buffer, uint32_t count) {
    errno = 0;
    const uint32_t n = QLibFileStream::Write(buffer, count);
    if (n != count && !m_failed) {
        // Noted at once: a writer that gives up on the file at a short write never
        // commits it, and its failure is told with this cause.
        m_failed = true;
        m_writeError = errno;
        writeproblem::NoteFailure(m_hostPath, writeproblem::Step::kWrite, m_writeError);
    }
    return n;
}

void QLibSafeFileStream::Discard() {
    QLibFileStream::Close();
    if (!m_tempPath.empty()) platform::RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    m_writeError = 0;
    m_keepTimes = false;
    m_newNames.clear();
}

void QLibSafeFileStream::Close() { Discard(); }

bool QLibSafeFileStream::FinishFile() {
    using writeproblem::Step;
    // The first step that fails is the one noted, with the errno it left.
    bool ok = true;
    const auto failed = [&](Step step, int error) {
        if (ok) writeproblem::NoteFailure(m_hostPath, step, error);
        ok = false;
    };
    std::FILE* f = DetachFile();
    if (m_failed) failed(Step::kWrite, m_writeError);
    if (ok && !platform::FlushFile(f)) failed(Step::kWrite, errno);
    if (ok && !platform::SyncFile(f)) failed(Step::kSync, errno);
    if (std::fclose(f) != 0) failed(Step::kWrite, errno);
    if (!ok) return false;
    // A failure to set the times only loses the dates.
    if (m_keepTimes) platform::SetFileTimes(m_tempPath, m_accessTime, m_writeTime);
    if (!RenameTemporary()) failed(Step::kRename, errno);
    return ok;
}

bool QLibSafeFileStream::Commit() {
    if (!GetFile() || m_tempPath.empty()) return false;
    const bool ok = FinishFile();
    if (!ok) {
        platform::RemoveFile(m_tempPath);
    } else {
        // The new file has its name: it is written. A folder that cannot be synced only
        // leaves the rename unconfirmed (a sudden power loss may undo it), which the
        // system log tells.
        writeproblem::NoteWritten(m_hostPath);
        if (!platform::SyncFolderOf(m_hostPath)) writeproblem::LogUnconfirmed(m_hostPath, errno);
    }
    m_tempPath.clear();
    m_hostPath.clear();
    m_failed = false;
    m_writeError = 0;
    m_keepTimes = false;
    return ok;
}
