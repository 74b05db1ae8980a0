/*
 * Writes and checks small signature records for files on disk. Creating one looks up the target's
 * size and times first, runs its whole content through a CRC, then writes the record and stamps
 * the signature file with the target's own times. Checking reads the record, cuts the suffix off
 * the path to find the target, and compares time, size and CRC. Both directions share the two
 * local helpers and leave their failure text in m_error, which each call clears at the start.
 */
#include "storage/signature_file.h"

#include <cerrno>
#include <cstring>

#include "core/string_util.h"
#include "platform/file_info.h"
#include "storage/crc32.h"
#include "storage/host_path.h"
#include "storage/le_bytes.h"
#include "storage/safe_file.h"
#include "storage/stream.h"

namespace {

struct FileInfo {
    uint64_t size = 0;
    uint64_t writeTime = 0;  // file time
    platform::FileStamp access;
    platform::FileStamp modify;
};

// Looks a regular file up; errno tells why when it fails.
bool LookUp(const std::string& enginePath, FileInfo& info) {
    platform::FileInfo found;
    if (!platform::GetFileInfo(QLibHostPath(enginePath.c_str()), &found)) return false;
    if (!found.isRegular) {
        // The lookup itself succeeded, so errno would hold something unrelated; setting it gives
        // CreateSignatureFile a real cause to print.
        errno = EISDIR;
        return false;
    }
    info.size = found.size;
    info.access = found.accessTime;
    info.modify = found.writeTime;
    info.writeTime = platform::ToFileTime(found.writeTime);
    return true;
}

// Step's result is added to the running total, and a result of 0 ends the loop. progress may be
// null.
uint32_t Crc(QLibFileStream* stream, uint32_t sizeLow, QLibSignatureFile::Progress* progress) {
    StreamCrc32 crc(stream, 0, StreamCrc32::kDefaultBlockSize);
    uint32_t done = 0;
    while (uint32_t n = crc.Step()) {
        done += n;
        if (progress) progress->Invoke(done, sizeLow);
    }
    return crc.Finish();
}

}  // namespace

bool QLibSignatureFile::CreateSignatureFile(const std::string& target, Progress* progress) {
    m_error.clear();
    FileInfo info;
    if (!LookUp(target, info)) {
        m_error = QLibFormatString("Get file information failed. (FindFirstFile) : 0x%X", static_cast<unsigned>(errno));
        return false;
    }
    // Both tests must hold, so an ordinary 20-byte file without the suffix in its path can still
    // be signed.
    if (info.size == kRecordSize && target.find(kSuffix) != std::string::npos) {
        m_error = "target file is sigunature file.";
        return false;
    }
    ref_ptr<QLibFileStream> stream = MakeRef<QLibFileStream>();
    if (!stream->Open(target.c_str(), "rb")) {
        m_error = "Target file Open error. ( FileStream )";
        return false;
    }
    const uint32_t crc = Crc(stream.Get(), static_cast<uint32_t>(info.size), progress);
    stream->Close();

    const std::string sigPath = target + kSuffix;
    uint8_t record[kRecordSize];
    le_bytes::Store32(record, static_cast<uint32_t>(info.writeTime));
    le_bytes::Store32(record + 4, static_cast<uint32_t>(info.writeTime >> 32));
    // Each 64-bit value goes out low word first: a size of 0x100000005 is stored as 5 at offset 8
    // and 1 at offset 12.
    le_bytes::Store32(record + 8, static_cast<uint32_t>(info.size));
    le_bytes::Store32(record + 12, static_cast<uint32_t>(info.size >> 32));
    le_bytes::Store32(record + 16, crc);
    // The signature carries the target's times (a creation time cannot be set here).
    QLibSafeFileStream out;
    // The times are set only on an open stream; a failed open is reported by the IsOpen test
    // below. VerifySignatureFile depends on these times.
    if (out.Open(sigPath.c_str(), "wb")) out.KeepTimes(info.access, info.modify);
    if (!out.IsOpen() || out.Write(record, kRecordSize) != kRecordSize || !out.Commit()) {
        m_error = "Signature file Open error. (CreateFile)";
        return false;
    }
    return true;
}

bool QLibSignatureFile::VerifySignatureFile(const std::string& signaturePath, Progress* progress) {
    m_error.clear();
    const size_t suffixLength = std::strlen(kSuffix);
    FileInfo sigInfo;
    uint8_t record[kRecordSize];
    {
        QLibFileStream sig;
        if (!sig.Open(signaturePath.c_str(), "rb") || !LookUp(signaturePath, sigInfo)) {
            m_error = "Signature file Open error. (CreateFile)";
            return false;
        }
        // Checked before the read, so a longer file is refused too and not just cut to its first
        // 20 bytes.
        if (sigInfo.size != kRecordSize) {
            m_error = "Invalid Signature file size.";
            return false;
        }
        if (sig.Read(record, kRecordSize) != kRecordSize) {
            m_error = "Signature file Read error. (ReadFile)";
            return false;
        }
    }
    // A path too short to carry the suffix names no target.
    FileInfo targetInfo;
    // The suffix has 6 characters: "a.dat.sig.$" gives "a.dat".
    const std::string target =
        signaturePath.size() >= suffixLength ? signaturePath.substr(0, signaturePath.size() - suffixLength) : "";
    if (target.empty() || !LookUp(target, targetInfo)) {
        m_error = "Target file Opn error. (FindFirstFile)";
        return false;
    }
    // Equality holds only while both files keep their times; a signature copied without its time
    // fails here even when the content is intact.
    const bool timeMatches = targetInfo.writeTime == sigInfo.writeTime;
    const bool sizeMatches = static_cast<uint32_t>(targetInfo.size) == le_bytes::Load32(record + 8) &&
                             static_cast<uint32_t>(targetInfo.size >> 32) == le_bytes::Load32(record + 12);
    if (!sizeMatches) m_error = "file size not match.";
    ref_ptr<QLibFileStream> stream = MakeRef<QLibFileStream>();
    if (!stream->Open(target.c_str(), "rb")) {
        m_error = "Target file Open error.(FileStream)";
        return false;
    }
    // With differing sizes the content is not read at all, and progress is not called.
    const bool crcMatches = sizeMatches && Crc(stream.Get(), static_cast<uint32_t>(targetInfo.size), progress) ==
                                               le_bytes::Load32(record + 16);
    if (sizeMatches && crcMatches) {
        if (timeMatches) return true;
        m_error = "file time not match.";
        return false;
    }
    m_error = timeMatches ? "CRC not match." : "CRC not match. file time notmatch.";
    return false;
}
