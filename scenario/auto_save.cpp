// Automatic saves, their listing and the saves made on leaving or after a change.
//
// A call that saves nothing (no folder, a kind that keeps no records, ten records of
// the kind in the same second, no checkpoint yet) reports E_FAIL, so that nobody is
// told a save was made; a save that was to be written and was not (its file not made,
// a write, the sync or the rename refused) reports QLIB_E_NOT_WRITTEN with the file and
// the cause kept for its caller to tell. The save of the interrupted game fails with
// E_FAIL when a run could not be kept (its callers tell the player and let them stay in
// the game). Pruning runs only after a successful save and deletes only records in the
// folder whose header checked out.
#include "scenario/auto_save.h"

#include "scenario/saves.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "core/string_util.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/file_facts_cache.h"
#include "storage/host_path.h"
#include "storage/safe_file.h"
#include "storage/write_problem.h"

namespace autosave {
namespace {
uint64_t (*g_now)() = nullptr;

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr int64_t kEpochDelta = 11644473600ll;  // seconds from 1601 to 1970

bool EndsWithSav(const std::string& name) {
    return name.size() >= 4 && QLibEqualsNoCase(std::string_view(name).substr(name.size() - 4), ".sav");
}

// What the header of each file a listing has looked at says (a record of the game named
// appName, and its kind): a listing opens only the files that are new or have changed,
// so the menus and lists that look at a folder of many automatic saves again and again
// read each header once. Every file of a whole listing is looked at, so the files that
// have gone are forgotten then.
struct HeaderFacts {
    bool record = false;
    std::string kind;
};
FileFactsCache<HeaderFacts> g_known(200000);
}  // namespace

void SetClock(uint64_t (*now)()) { g_now = now; }
uint64_t Now() { return g_now ? g_now() : platform::FileTimeNow(); }

std::string FileName(const char* kind, uint64_t fileTime, int digit) {
    const char* prefix = "etc";
    if (kind && std::strcmp(kind, "autosave") == 0)
        prefix = "auto";
    else if (kind && std::strcmp(kind, "abort") == 0)
        prefix = "abort";
    const time_t t = time_t(int64_t(fileTime / kTicksPerSecond) - kEpochDelta);
    struct tm local {};
    localtime_r(&t, &local);
    return QLibFormatString("%s%04d%02d%02d%02d%02d%02d%d.sav", prefix, local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, digit);
}

}  // namespace autosave

HRESULT QLibScSaves::AutoSave(const char* kind) {
    m_autoSaveFailure = {};
    IQCDBNode* system = m_player.GetSystemCDB();
    // Without a folder nothing can be saved.
    if (m_autoSaveFolder.empty() || !kind) return QLIB_E_FAIL;
    // A kind that keeps no records saves none (and deletes none).
    int32_t keep = 0;
    if (system) keep = ReadOrCreateCDBLong(system, QLibFormatString("savedata/history/%s", kind).c_str());
    if (keep <= 0) return QLIB_E_FAIL;
    // The record takes the first digit of this second that no file has taken yet.
    const uint64_t now = autosave::Now();
    HRESULT result = QLIB_E_FAIL;
    std::string unwritten;  // the file that could not be made or written
    bool opened = false;
    for (int digit = 0; digit < 10 && !opened; ++digit) {
        const std::string path = m_autoSaveFolder + autosave::FileName(kind, now, digit);
        if (digit == 0) MakeFolderOf(path);
        if (platform::GetFileInfo(QLibHostPath(path.c_str()), nullptr)) continue;  // taken
        ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
        if (!file->Open(path.c_str(), "wb")) {
            // Only a name in use sends the record to the next digit; a file that cannot
            // be made (a read-only or full disk, a folder refused or gone) is a save not
            // made.
            if (errno == EEXIST) continue;
            unwritten = path;
            break;
        }
        opened = true;
        // The record takes this name, or a later digit's when another writer took it
        // meanwhile: it never replaces a file.
        std::vector<std::string> names;
        for (int later = digit; later < 10; ++later)
            names.push_back(m_autoSaveFolder + autosave::FileName(kind, now, later));
        file->SetNewNames(std::move(names));
        result = m_player.SaveGame(file.Get(), kind);
        // A record that could not be made (no checkpoint yet) is nothing written; a
        // write that fell short, or a sync or rename refused, is a save not made.
        if (file->WriteFailed() || (QLibSucceeded(result) && !file->Commit())) {
            result = QLIB_E_NOT_WRITTEN;
            unwritten = file->GetNewName().empty() ? path : file->GetNewName();
        }
        file->Close();  // a failed save leaves no file behind
    }
    if (!unwritten.empty()) {
        // Told by whoever asked for the save, with what its folder or its write said.
        m_autoSaveFailure = {unwritten, writeproblem::WhyNotWritten(unwritten)};
        return QLIB_E_NOT_WRITTEN;
    }
    // Every digit taken, or nothing to save: nothing is pruned.
    if (QLibFailed(result)) return QLIB_E_FAIL;
    // The oldest records of the kind are deleted down to the count it keeps.
    std::vector<std::string> paths;
    m_player.BeginFindAutoSave(kind);
    QLibAutoSaveResult found;
    while (m_player.FindNextAutoSave(&found)) paths.emplace_back(found.path);
    m_player.EndFindAutoSave();
    std::sort(paths.begin(), paths.end());
    for (size_t i = 0; paths.size() - i > size_t(keep); ++i) platform::RemoveFile(QLibHostPath(paths[i].c_str()));
    return result;
}

HRESULT QLibScSaves::BeginFindAutoSave(const char* kind) {
    if (m_autoSaveFolder.empty()) return QLIB_S_OK;
    // A new listing starts from the first file.
    EndFindAutoSave();
    m_autoSaveFind.folder = m_autoSaveFolder;
    m_autoSaveFind.kind = kind ? kind : "";
    autosave::g_known.NewPass();
    return QLIB_S_OK;
}

bool QLibScSaves::FindNextAutoSave(QLibAutoSaveResult* result) {
    if (!result || m_autoSaveFind.folder.empty()) return false;
    const std::string hostFolder = QLibHostPath(m_autoSaveFind.folder.c_str());
    if (!m_autoSaveFind.list.IsOpen() && !m_autoSaveFind.list.Open(hostFolder)) return false;
    const std::string appName = ReadCDBText(m_player.GetSystemCDB(), treepath::kAppName);
    std::string entry;
    while (m_autoSaveFind.list.Next(&entry)) {
        if (!autosave::EndsWithSav(entry)) continue;
        const std::string path = m_autoSaveFind.folder + platform::Utf8ToCp932(entry);
        // A path that does not fit the result is skipped, never cut.
        if (path.size() >= sizeof(result->path)) continue;
        const std::string host = QLibHostPath(path.c_str());
        platform::FileInfo info;
        if (!platform::GetFileInfo(host, &info) || !info.isRegular) continue;
        std::optional<autosave::HeaderFacts> facts = autosave::g_known.Find(host, info, appName);
        if (!facts) {
            ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
            // A file that does not open is looked at again next time.
            if (!file->Open(path.c_str(), "rb")) continue;
            // Only the header is read, not a buffer's worth of the save.
            file->ReadOnlyWhatIsAsked();
            saverecord::SaveRecordHeader header;
            facts.emplace();
            facts->record = QLibSucceeded(saverecord::ReadSaveHeader(file.Get(), appName, header));
            if (facts->record) facts->kind = header.Kind();
            autosave::g_known.Keep(host, info, appName, *facts);
        }
        if (!facts->record) continue;
        const std::string& kind = facts->kind;
        if (!m_autoSaveFind.kind.empty() && kind != m_autoSaveFind.kind) continue;
        std::memset(result->path, 0, sizeof(result->path));
        std::memcpy(result->path, path.data(), path.size());
        const uint64_t time = platform::ToFileTime(info.writeTime);
        result->timeLow = uint32_t(time);
        result->timeHigh = uint32_t(time >> 32);
        m_autoSaveFind.last = *result;
        return true;
    }
    // The whole folder was looked at: what is known of files that have gone is dropped.
    autosave::g_known.DropUnseen(QLibHostPath(m_autoSaveFind.folder.c_str()));
    return false;
}

HRESULT QLibScSaves::EndFindAutoSave() {
    m_autoSaveFind.list.Close();
    return QLIB_S_OK;
}

HRESULT QLibScSaves::SaveAbortData() {
    // Outside a run there is no game to keep; a game that keeps no interrupted games is
    // not failed by writing none. Both succeed with nothing written.
    if (m_player.GetRunDepth() <= 0) return QLIB_S_NOTHING_DONE;
    IQCDBNode* system = m_player.GetSystemCDB();
    if (!system || ReadOrCreateCDBLong(system, "savedata/history/abort") <= 0) return QLIB_S_NOTHING_DONE;
    return QLibSucceeded(m_player.AutoSave("abort")) ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibScSaves::AutoSaveIfChanged() {
    IQCDBNode* local = m_player.GetLocalCDB();
    IQCDBNode* system = m_player.GetSystemCDB();
    if (!local) return QLIB_E_FAIL;
    const std::string uid = ReadOrCreateCDBText(local, treepath::kGameSaveUid);
    const std::string loaded = ReadOrCreateCDBText(local, treepath::kAutosaveLastloadSaveuid);
    if (uid == loaded) return QLIB_E_FAIL;
    if (ReadOrCreateCDBLong(system, treepath::kAvgMemoryIsmemory) != 0) return QLIB_E_FAIL;
    const HRESULT result = m_player.AutoSave("autosave");
    if (QLibSucceeded(result)) return QLIB_S_OK;
    return result == QLIB_E_NOT_WRITTEN ? result : QLIB_E_FAIL;
}
