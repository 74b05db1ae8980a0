// IQStreamMng / QLibStreamMng: every loader opens its files by path through the
// stream manager. A path names a file on disk, an entry inside an archive reached
// through the archive's file name as if it were a folder (data.qac/bg/sky.png), or a
// file below a virtual folder: a name mounted onto targets (folders or archive
// paths) that are tried in order.
//
// Paths are CP932 with '\' or '/' separators. On disk each component is looked up as
// written and, when that fails, case-insensitively (game data written on Windows
// mixes case). Names inside archives are case-insensitive anyway.
//
// Paths may come from game data, so a path with a ".." component, a leading "//" (a
// network path) or a drive letter is refused: data can name files below the folders
// it is given, never above them or on another machine. Only mount targets, which the
// program sets, may hold "..". Callers that build a path from a name found in data
// check the name with IsConfinedDataName first (a '|' in it would drop what comes
// before, a leading separator would make it absolute).
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/guid.h"
#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/archive.h"
#include "storage/object_cache.h"
#include "storage/stream.h"

// Results of Open and Probe (bit 2 set exactly when a stream was opened).
constexpr uint32_t kStreamOpenNothing = 0;  // not opened
constexpr uint32_t kStreamOpenFolder = 1;   // the walk ended without reaching a file
constexpr uint32_t kStreamOpenFile = 2;     // a file on disk
constexpr uint32_t kStreamOpenArchive = 6;  // an entry inside an archive

class IQStreamMng : public IUnknown {
public:
    static constexpr GUID IID = IID_IQStreamMng;

    // Open(path, out, true): 0 when a stream was opened, else 0x80004005.
    virtual HRESULT OpenStream(const char* path, IQStream** out) = 0;
    // Open(path, null, true): the raw result.
    virtual uint32_t Probe(const char* path) = 0;
    // Makes target the folder's only target; returns 0.
    virtual HRESULT SetMount(const char* folder, const char* target) = 0;
    // Opens the path and a new archive reader on it (no cache); 0 or 0x80004005.
    virtual HRESULT OpenArchive(const char* path, IQArchive** out) = 0;
    // Does nothing; returns 0.
    virtual HRESULT Reserved() = 0;
    // Appends a target to the folder's list (creating the folder); returns 0.
    virtual HRESULT AddMount(const char* folder, const char* target) = 0;
    // The walk: kStreamOpen* result; *out receives the stream (one reference) only
    // when one was opened and out is not null. useMounts false ignores the mounts.
    virtual uint32_t Open(const char* path, IQStream** out, bool useMounts) = 0;
};

class QLibStreamMng : public QLibUnknown<IQStreamMng> {
public:
    static constexpr GUID CLSID = MakeGUID("{5125d981-20c2-4829-bd37-a2caad185a35}");
    // Archives kept open at once (archives held elsewhere do not count).
    static constexpr uint32_t kArchiveCacheLimit = 20;

    QLibStreamMng() = default;
    HRESULT OpenStream(const char* path, IQStream** out) override;
    uint32_t Probe(const char* path) override;
    HRESULT SetMount(const char* folder, const char* target) override;
    HRESULT OpenArchive(const char* path, IQArchive** out) override;
    HRESULT Reserved() override { return QLIB_S_OK; }
    HRESULT AddMount(const char* folder, const char* target) override;
    uint32_t Open(const char* path, IQStream** out, bool useMounts) override;

    // Where a path is read from, to name it in a message about what it holds: "ゲーム
    // データ(ARCHIVE)のENTRY" for an entry of an archive (the archive's file as found on
    // disk), the file's path for a file on disk; empty when the path reaches no file.
    std::string DescribeSource(const char* path);

    // The targets of a folder (normalised, each ending in '/').
    std::vector<std::string> GetMounts(const char* folder);
    // The archive cache (created on first use).
    IQIfCash1* GetArchiveCache();

private:
    // Open, which also describes in *where (when not null) the last file it reached.
    uint32_t OpenFrom(const char* path, IQStream** out, bool useMounts, std::string* where);
    uint32_t Walk(std::string rest, IQStream** out, bool useMounts, std::string* where);
    // Tries the targets when folder is mounted (true, result in *result).
    bool WalkMount(const std::string& folder, const std::string& rest, IQStream** out, uint32_t* result,
                   std::string* where);
    // Notes in the system log, once per archive file and name, that an entry the archive
    // lists could not be opened (its data cut off or not inflating); a name the archive
    // does not hold is simply not there.
    void ReportDamagedEntry(IQArchive* archive, const std::string& file, const std::string& name);

    std::mutex m_lock;  // guards the mounts, the cache reference and the damaged entries told
    std::map<std::string, std::vector<std::string>> m_mounts;
    ref_ptr<IQIfCash1> m_cache;
    std::set<std::string> m_damagedReported;  // archive file + '|' + entry name
};

// In place: '\' becomes '/', runs of separators become one '/' except a leading
// "//"; double-byte characters are copied whole (a lead byte at the very end is kept,
// reported by a trace line, and ends the path).
void NormalizePath(std::string& path);
// Moves the first component of rest, with its separator, into head. False when rest
// is empty.
bool SplitPathHead(std::string& rest, std::string& head);

// Finds a file or folder on disk for an engine path (CP932, '/' separators), each
// component as written or else case-insensitively. On success *actual receives the
// engine path as it exists on disk and *isFolder what it is.
bool FindDiskPath(const std::string& enginePath, std::string* actual, bool* isFolder);

// True for a name taken from game data (a scenario file named in a project's tables,
// say) that may be appended to a folder path: not empty, not absolute, no drive
// letter, no "." or ".." component and no '|' (double-byte characters are skipped
// whole, so their trail bytes are never taken for '|' or a separator).
bool IsConfinedDataName(const std::string& name);
// folder + "/" + name for a name from game data that passes IsConfinedDataName; empty
// for any other name. Every path built from such a name is made here.
std::string ConfinedDataPath(const char* folder, const std::string& name);

// Opens a path through the process-wide stream manager (created and registered on
// first use); empty when nothing opened.
ref_ptr<IQStream> OpenStream(const char* path);
// For a message about a file's contents: a line break and where the path is read from
// (QLibStreamMng::DescribeSource), or nothing when that is not known.
std::string StreamSourceLine(const char* path);

// Adds the object caches, the archive reader, the archive creators and the stream
// manager to the engine's factory table (call before the interface manager starts).
void RegisterArchiveFactoryRows();
