// QLibSafeFileStream: writes a file the user owns (saves, settings, sealed files,
// screenshots) so that a crash or a failed write never leaves it half written. The
// bytes go to a temporary file in the same folder; Commit flushes it to the disk,
// renames it over the target and syncs the folder. Without a successful Commit the
// temporary file is removed and the old file stays as it was. A step that fails (the
// temporary file not made, a write cut short, the sync or the rename refused) is noted
// with its errno for the file (storage/write_problem.h), so that the cause is told; a
// write cut short is noted as it happens, for the writer that gives up on the file
// there. A new Open of the file and a Commit that succeeds forget what was noted.
#pragma once
#include <string>
#include <vector>

#include "platform/file_times.h"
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
    // Opens for writing with the temporary file named exactly path + temporarySuffix,
    // for writers whose temporary name others know; a file of that name left over from
    // an interrupted write is removed first.
    bool OpenWithTemporary(const char* path, const char* temporarySuffix);
    // Commit gives the written file these access and modification times before the
    // rename, so that the replaced file keeps the dates of the one it replaces.
    void KeepTimes(const platform::FileStamp& access, const platform::FileStamp& write);
    // For a file that must be new (a new save): Commit then gives it the first of names
    // (engine paths in the folder of the path it was opened with, tried in order) that no
    // file has at that moment, never replacing a file, even one made after the name was
    // chosen: a name taken meanwhile passes to the next. When every name is taken the
    // rename fails with EEXIST, noted for the path opened. Open forgets the names.
    void SetNewNames(std::vector<std::string> names);
    // The name of SetNewNames' that the last Commit gave the file (it has it also when only
    // the folder's sync failed afterwards); empty when it took none.
    const std::string& GetNewName() const { return m_newName; }
    // Discards what was written unless Commit ran.
    void Close() override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    // Whether a write to the open file fell short (Commit will fail).
    bool WriteFailed() const { return m_failed; }

    // Flushes, syncs and closes the temporary file, renames it over the target and
    // syncs the folder (platform/file_replace.h). False when any write fell short or a
    // step up to the rename failed; the target is then untouched. Once the rename is
    // done the file is written: a folder sync that fails after it still gives true,
    // with one line in the system log that the disk could not confirm the rename. The
    // stream is closed afterwards in every case.
    bool Commit();

private:
    void Discard();
    // Commit's steps up to the rename; false with the step that failed noted.
    bool FinishFile();
    bool OpenTemporary(const char* path, const std::string& host, const std::string& temp);
    // The rename of the synced temporary file: over the target, or to the first free of
    // the new names (m_hostPath then names it). False with errno when it fails.
    bool RenameTemporary();
    std::string m_tempPath;  // file-system path of the temporary file
    std::string m_hostPath;  // file-system path of the target
    bool m_failed = false;
    int m_writeError = 0;  // the errno of the first write that fell short
    bool m_keepTimes = false;
    std::vector<std::string> m_newNames;  // engine paths; empty: the target is replaced
    std::string m_newName;                // the one of them the file took
    platform::FileStamp m_accessTime, m_writeTime;
};
