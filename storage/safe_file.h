// QLibSafeFileStream: writes a file the user owns (saves, settings, sealed files,
// screenshots) so that a crash or a failed write never leaves it half written. The
// bytes go to a temporary file in the same folder; Commit flushes it to the disk,
// renames it over the target and syncs the folder. Without a successful Commit the
// temporary file is removed and the old file stays as it was.
#pragma once
#include <string>

#include "storage/stream.h"

class QLibSafeFileStream : public QLibFileStream {
public:
    QLibSafeFileStream() = default;
    // Constructs and opens; a failed open leaves a closed stream.
    QLibSafeFileStream(const char* path, const char* mode);
    ~QLibSafeFileStream() override;

    // Only write modes ("wb", "w"): creates the temporary file next to path.
    // GetPath returns path.
    bool Open(const char* path, const char* mode) override;
    // Discards what was written unless Commit ran.
    void Close() override;
    uint32_t Write(const void* buffer, uint32_t count) override;

    // Flushes, syncs and closes the temporary file, renames it over the target and
    // syncs the folder (platform/file_replace.h). False when any write fell short or a
    // step failed; the target is then untouched (unless only the folder sync failed).
    // The stream is closed afterwards in every case.
    bool Commit();

private:
    void Discard();
    std::string m_tempPath;  // file-system path of the temporary file
    std::string m_hostPath;  // file-system path of the target
    bool m_failed = false;
};
