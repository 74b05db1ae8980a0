#include "game/save_scan.h"

#include <algorithm>
#include <cstdio>

#include "core/sjis.h"
#include "core/string_util.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/list_parts_workers.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/folder_list.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/special_folder.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"

namespace {

// The length of every ordinary save name: "save", fourteen digits, one digit, ".sav".
constexpr size_t kSaveNameLength = 23;
// The longest file name and extension the automatic scanner keeps of a path.
constexpr size_t kMaxNamePart = 260;
// A save record's header.
constexpr size_t kSaveHeaderSize = 620;

IQScPlayer* Player() { return GetScenarioPlayer(); }

bool IsFolder(const std::string& enginePath) {
    platform::FileInfo info;
    return platform::GetFileInfo(QLibHostPath(enginePath.c_str()), &info) && info.isFolder;
}

// Makes the folder when it is missing (one level; a failure leaves it missing).
void CreateIfMissing(const std::string& enginePath) {
    if (enginePath.empty() || IsFolder(enginePath)) return;
    platform::FileInfo info;
    if (platform::GetFileInfo(QLibHostPath(enginePath.c_str()), &info)) return;
    QLibSpecialFolder::CreateFolder(enginePath);
}

std::string SystemFolder(const SaveStore& store, const char* name, bool create) {
    std::string root = GetSaveRootPath(store);
    if (root.empty()) return {};
    const std::string path = root + name;
    if (create) CreateIfMissing(path);
    return path;
}

// A local stamp of a UTC file time cut to whole milliseconds.
game::FileStamp LocalStampOf(uint64_t utc) {
    utc -= utc % 10000;
    return game::FileStamp(platform::FileTimeToLocalFileTime(utc));
}

// "save" + 15 characters + ".sav", letters in any case.
bool IsSaveName(const std::string& name) {
    if (name.size() != kSaveNameLength) return false;
    return QLibEqualsNoCase(std::string_view(name).substr(0, 4), "save") &&
           QLibEqualsNoCase(std::string_view(name).substr(kSaveNameLength - 4), ".sav");
}

}  // namespace

bool IsSaveFolderIndex(int32_t index, bool withSystem) {
    if (index >= SaveFolder::First && index <= SaveFolder::Last) return true;
    return withSystem && (index == SaveFolder::Quick || index == SaveFolder::Auto);
}

SaveStore SaveStoreOf(const game::GameServices& services) {
    SaveStore store;
    store.userFolder = services.userFolder;
    return store;
}

std::string GetSaveRootPath(const SaveStore& store) {
    std::string root = store.userFolder ? store.userFolder() : std::string();
    if (!root.empty()) AppendEngineSeparator(root);
    return root;
}

std::string GetSaveFolderPath(const SaveStore& store, int32_t index, bool create) {
    if (index == SaveFolder::Quick) return GetQuickSaveFolderPath(store, create);
    if (index == SaveFolder::Auto) return GetAutoSaveFolderPath(store, create);
    // Only the ten numbered folders: a number from a stored file never names another.
    if (!IsSaveFolderIndex(index, false)) return {};
    char name[32];
    std::snprintf(name, sizeof(name), "SAVEDATA%02d", index + 1);
    return SystemFolder(store, name, create);
}

std::string GetAutoSaveFolderPath(const SaveStore& store, bool create) {
    return SystemFolder(store, "AUTOSAVE", create);
}
std::string GetQuickSaveFolderPath(const SaveStore& store, bool create) {
    return SystemFolder(store, "QUICKSAVE", create);
}

std::string SaveFileName(const platform::CalendarTime& t, int32_t digit) {
    digit = std::clamp(digit, 0, 9);
    char name[64];
    std::snprintf(name, sizeof(name), "save%04u%02u%02u%02u%02u%02u%d.sav", unsigned(t.year) % 10000u,
                  unsigned(t.month) % 100u, unsigned(t.day) % 100u, unsigned(t.hour) % 100u, unsigned(t.minute) % 100u,
                  unsigned(t.second) % 100u, digit);
    return name;
}

std::string QuickSaveFileName(int32_t slot) {
    slot = std::clamp(slot, 0, kQuickSaveSlotCount - 1);
    char name[32];
    std::snprintf(name, sizeof(name), "qsave%02d.sav", slot + 1);
    return name;
}

game::FileStamp LocalNow(const SaveStore& store) {
    const uint64_t utc = store.utcNow ? store.utcNow() : platform::FileTimeNow();
    return LocalStampOf(utc);
}

bool ReadLocalFileTime(const std::string& path, game::FileStamp* out) {
    if (path.empty()) return false;
    platform::FileInfo info;
    if (!platform::GetFileInfo(QLibHostPath(path.c_str()), &info) || info.isFolder) return false;
    if (out) *out = LocalStampOf(platform::ToFileTime(info.writeTime));
    return true;
}

std::string CutCp932(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = 0;
    while (end < text.size()) {
        const size_t step = (sjis::IsLeadByte(text[end]) && end + 1 < text.size()) ? 2 : 1;
        if (end + step > maxBytes) break;
        end += step;
    }
    return text.substr(0, end);
}

namespace {

// The next character of CP932 text as a code (ASCII letters folded) and its length.
uint32_t NextFolded(const std::string& s, size_t i, size_t* length) {
    const uint8_t b = uint8_t(s[i]);
    if (sjis::IsLeadByte(b) && i + 1 < s.size()) {
        *length = 2;
        return uint32_t(b) << 8 | uint8_t(s[i + 1]);
    }
    *length = 1;
    return uint8_t(sjis::FoldCase(char(b)));
}

}  // namespace

int CompareCp932NoCase(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = 0, lb = 0;
        const uint32_t ca = NextFolded(a, i, &la);
        const uint32_t cb = NextFolded(b, j, &lb);
        if (ca != cb) return ca < cb ? -1 : 1;
        i += la;
        j += lb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int CompareAsciiNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t ca = uint8_t(sjis::FoldCase(a[i]));
        const uint8_t cb = uint8_t(sjis::FoldCase(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

ref_ptr<QLibFileStream> OpenSaveForHeader(const std::string& path) {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (path.empty() || !file->Open(path.c_str(), "rb")) return {};
    file->ReadOnlyWhatIsAsked();
    return file;
}

namespace {

// The sizes of sections 2 to 5 of a record whose header was read (the file at the end of
// the header) against the bytes that follow: why they do not fit, or empty. Reads the
// thumbnail's and the trailer's length words only.
std::string SectionSizeProblem(IQStream* file, const saverecord::SaveRecordHeader& header) {
    // The information: only its size must fit (a tree that does not load only takes the
    // title away; the game state that follows it is whole).
    if (header.InfoSize() > saverecord::Remaining(file)) return "ファイルが壊れています。(セーブ情報)";
    file->Seek(file->Tell() + header.InfoSize());
    // The thumbnail: its length word and that many bytes (one larger than the game's
    // thumbnails is passed over, not refused).
    if (QLibFailed(saverecord::ReadSaveThumbnail(file, nullptr))) return "ファイルが壊れています。(サムネイル)";
    // The game state.
    const uint32_t stored = header.StoredBodySize();
    if (stored == 0 || header.BodySize() == 0 || stored > saverecord::Remaining(file))
        return "ファイルが壊れています。(ゲームの状態)";
    file->Seek(file->Tell() + stored);
    // The trailer of backlog snapshots, as a load reads it.
    uint32_t length = 0;
    std::string oversized;
    if (!saverecord::ReadTrailerLength(file, &length, &oversized))
        return oversized.empty() ? "ファイルが壊れています。(バックログの記録)" : oversized;
    return {};
}

}  // namespace

std::string ListedSaveProblem(IQStream* file, const saverecord::SaveRecordHeader& header) {
    // A section over its limit is named with its size; it is never read.
    if (std::string oversized = saverecord::OversizedSection(header); !oversized.empty()) return oversized;
    if (!file) return "ファイルを開けません。";
    const uint32_t start = file->Tell();
    std::string problem = SectionSizeProblem(file, header);
    file->Seek(start);
    return problem;
}

// ---------------------------------------------------------------------------------------

AVGSaveFileInfo::AVGSaveFileInfo(const SaveStore& store) : time(LocalNow(store)), m_store(store) {}

bool AVGSaveFileInfo::CheckFile(const std::string& path) {
    IQScPlayer* player = Player();
    if (!player || path.empty()) return false;
    ref_ptr<QLibFileStream> file = OpenSaveForHeader(path);
    return file && !QLibFailed(player->CheckSave(file.Get()));
}

bool AVGSaveFileInfo::ReadFileTime(const std::string& file) { return ReadLocalFileTime(file, &time); }

void AVGSaveFileInfo::ReadTitle(const std::string& file) {
    title.clear();
    IQScPlayer* player = Player();
    if (!player) return;
    uint8_t header[kSaveHeaderSize];
    IQCDBNode* info = nullptr;
    if (QLibFailed(player->ReadSaveInfoFile(file.c_str(), header, nullptr, &info))) {
        if (info) info->Release();
        return;
    }
    // A record with no information has no tree and so no title.
    if (!info) return;
    if (IQCDBDataString* item = GetCDBString(info, treepath::kGameName)) {
        const char* text = item->Get();
        title = text ? text : "";
    }
    info->Release();
}

// ---------------------------------------------------------------------------------------

struct AVGNormalSaveFileInfo::Listing {
    platform::FolderList list;
};

AVGNormalSaveFileInfo::AVGNormalSaveFileInfo(const SaveStore& store, int32_t folderIndex)
    : AVGSaveFileInfo(store), m_folder(GetSaveFolderPath(store, folderIndex, false)) {}

AVGNormalSaveFileInfo::AVGNormalSaveFileInfo(const SaveStore& store, const std::string& folder)
    : AVGSaveFileInfo(store), m_folder(folder) {}

AVGNormalSaveFileInfo::~AVGNormalSaveFileInfo() { delete m_listing; }

namespace {

// A file name that starts with "save" and ends in ".sav" (letters in any case), of any
// length: the shape of a save's name whatever its characters.
bool LooksLikeSaveName(const std::string& name) {
    return name.size() >= 8 && QLibEqualsNoCase(std::string_view(name).substr(0, 4), "save") &&
           QLibEqualsNoCase(std::string_view(name).substr(name.size() - 4), ".sav");
}

// The next regular file with a save name of an open listing; false at the end. A file
// shaped like a save whose name has no engine text (not UTF-8, or characters CP932
// lacks) goes to unnamed, when given, as the path shown to the player.
bool NextSaveFile(platform::FolderList& list, const std::string& base, const std::string& nativeBase,
                  SaveFileEntry* out, std::vector<std::string>* unnamed) {
    std::string native;
    while (list.Next(&native)) {
        const std::string name = platform::Utf8ToCp932(native);
        if (platform::Cp932ToUtf8(name) != native) {
            platform::FileInfo info;
            if (unnamed && LooksLikeSaveName(native) && platform::GetFileInfo(nativeBase + native, &info) &&
                info.isRegular)
                unnamed->push_back(platform::Utf8ToCp932(nativeBase + native));
            continue;
        }
        if (!IsSaveName(name)) continue;
        platform::FileInfo info;
        if (!platform::GetFileInfo(nativeBase + native, &info) || !info.isRegular) continue;
        out->time = LocalStampOf(platform::ToFileTime(info.writeTime));
        out->fileName = name;
        out->path = base + name;
        return true;
    }
    return false;
}

}  // namespace

std::vector<SaveFileEntry> ListSaveFiles(const std::string& folder, std::vector<std::string>* unnamed) {
    std::vector<SaveFileEntry> files;
    // Without a folder the listing would read the current folder.
    if (folder.empty()) return files;
    std::string base = folder;
    AppendEngineSeparator(base);
    const std::string nativeBase = QLibHostPath(base.c_str());
    platform::FolderList list;
    if (!list.Open(nativeBase)) return files;
    SaveFileEntry entry;
    while (NextSaveFile(list, base, nativeBase, &entry, unnamed)) files.push_back(entry);
    return files;
}

SaveFolderCount CountFolderSaves(const std::string& folder) {
    SaveFolderCount result;
    IQScPlayer* player = Player();
    if (!player) return result;
    // The game's name once, for every header (the workers touch nothing shared).
    const std::string appName = ReadCDBText(player->GetSystemCDB(), treepath::kAppName);
    const std::vector<SaveFileEntry> files = ListSaveFiles(folder);
    std::vector<uint8_t> isSave(files.size(), 0);
    const auto check = [&](size_t i) {
        ref_ptr<QLibFileStream> file = OpenSaveForHeader(files[i].path);
        saverecord::SaveRecordHeader header;
        isSave[i] = file && QLibSucceeded(saverecord::ReadSaveHeader(file.Get(), appName, header));
    };
    AvgListWorkers::ForEachOnce(files.size(), check);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!isSave[i]) continue;
        if (result.count == 0 || files[i].time.fileTime > result.newest.fileTime) result.newest = files[i].time;
        ++result.count;
    }
    return result;
}

bool AVGNormalSaveFileInfo::FindNext() {
    valid = false;
    path.clear();
    fileName.clear();
    title.clear();
    // Without a folder the listing would read the current folder.
    if (m_folder.empty()) return false;
    std::string base = m_folder;
    AppendEngineSeparator(base);
    const std::string nativeBase = QLibHostPath(base.c_str());
    if (!m_listing) {
        m_listing = new Listing;
        if (!m_listing->list.Open(nativeBase)) {
            delete m_listing;
            m_listing = nullptr;
            return false;
        }
    }
    SaveFileEntry entry;
    while (NextSaveFile(m_listing->list, base, nativeBase, &entry, nullptr)) {
        if (!CheckFile(entry.path)) continue;
        time = entry.time;
        fileName = entry.fileName;
        path = entry.path;
        valid = true;
        if (m_readTitles) ReadTitle(path);
        return true;
    }
    delete m_listing;
    m_listing = nullptr;
    return false;
}

// ---------------------------------------------------------------------------------------

bool AVGQuickSaveFileInfo::FindNext() {
    if (m_slotIndex >= kQuickSaveSlotCount) {
        valid = false;
        path.clear();
        fileName.clear();
        title.clear();
        return false;
    }
    fileName = QuickSaveFileName(m_slotIndex);
    std::string folder = GetQuickSaveFolderPath(m_store, false);
    if (folder.empty()) {
        path.clear();
    } else {
        AppendEngineSeparator(folder);
        path = folder + fileName;
    }
    valid = !path.empty() && CheckFile(path);
    if (valid) valid = ReadFileTime(path);
    if (valid && m_readTitles) ReadTitle(path);
    ++m_slotIndex;
    return true;
}

// ---------------------------------------------------------------------------------------

AVGAutoSaveFileInfo::AVGAutoSaveFileInfo(const SaveStore& store) : AVGSaveFileInfo(store) {
    IQScPlayer* player = Player();
    open = player && !QLibFailed(player->BeginFindAutoSave("autosave"));
    valid = false;
}

AVGAutoSaveFileInfo::~AVGAutoSaveFileInfo() {
    IQScPlayer* player = Player();
    if (open && player) player->EndFindAutoSave();
}

bool AVGAutoSaveFileInfo::FindNext() {
    if (!open) return false;
    IQScPlayer* player = Player();
    QLibAutoSaveResult found{};
    if (!player || !player->FindNextAutoSave(&found)) {
        path.clear();
        fileName.clear();
        open = false;
        if (player) player->EndFindAutoSave();
        valid = false;
        return false;
    }
    found.path[sizeof(found.path) - 1] = 0;
    path = found.path;
    // The file name and the extension, each cut to its limit at a character boundary.
    const int32_t slash = std::max(FindLastCharSJIS(path, '\\'), FindLastCharSJIS(path, '/'));
    std::string name = path.substr(size_t(slash + 1));
    const int32_t dot = FindLastCharSJIS(name, '.');
    std::string stem = dot < 0 ? name : name.substr(0, size_t(dot));
    std::string extension = dot < 0 ? std::string() : name.substr(size_t(dot));
    fileName = CutCp932(stem, kMaxNamePart) + CutCp932(extension, kMaxNamePart);
    valid = true;
    ReadFileTime(path);
    if (m_readTitles) ReadTitle(path);
    return true;
}
