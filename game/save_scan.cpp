#include "game/save_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/sjis.h"
#include "core/string_util.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_open.h"
#include "platform/folder_list.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/special_folder.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/file_facts_cache.h"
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

// An empty file that a writer put at a new save's name to reserve it, and will rename
// the save over (or a killed writer left, for the next start to remove): no save yet.
bool IsReservedName(const std::string& native, const platform::FileInfo& info) {
    return info.isRegular && info.size == 0 && platform::IsNameReservation(native);
}

bool IsReservedName(const std::string& enginePath) {
    const std::string native = QLibHostPath(enginePath.c_str());
    platform::FileInfo info;
    return platform::GetLinkInfo(native, &info) && IsReservedName(native, info);
}

}  // namespace

bool IsSaveFolderIndex(int32_t index, bool withSystem) {
    if (index >= SaveFolder::First && index <= SaveFolder::Last) return true;
    return withSystem && (index == SaveFolder::Quick || index == SaveFolder::Auto);
}

SaveStore SaveStoreOf(const game::GameServices& services) {
    SaveStore store;
    store.userFolder = services.userFolder;
    if (services.toldUnreadableSaves) store.toldUnreadable = services.toldUnreadableSaves;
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

std::vector<std::string> NewSaveNames(const std::string& path) {
    std::vector<std::string> names{path};
    // The file name is the last kSaveNameLength bytes after a separator: "save", fourteen
    // digits of the time, the digit, ".sav".
    if (path.size() < kSaveNameLength) return names;
    const size_t start = path.size() - kSaveNameLength;
    if (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/') return names;
    constexpr size_t kDigitAt = kSaveNameLength - 5;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string_view stamp = std::string_view(path).substr(start + 4, kDigitAt - 3);  // time and digit
    if (!IsSaveName(path.substr(start)) || !std::all_of(stamp.begin(), stamp.end(), isDigit)) return names;
    for (char digit = char(path[start + kDigitAt] + 1); digit <= '9'; ++digit) {
        std::string next = path;
        next[start + kDigitAt] = digit;
        names.push_back(std::move(next));
    }
    return names;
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
    // A link's own time: a save that is a link is listed as one, never followed.
    platform::FileInfo info;
    if (!platform::GetLinkInfo(QLibHostPath(path.c_str()), &info) || info.isFolder) return false;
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

int CompareAsciiNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t ca = uint8_t(sjis::FoldCase(a[i]));
        const uint8_t cb = uint8_t(sjis::FoldCase(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// A file stream opened on a regular file at its own path, never through a link.
class SaveFileStream : public QLibFileStream {
public:
    bool OpenAsItStands(const std::string& path) {
        std::FILE* file = platform::OpenRegularFile(QLibHostPath(path.c_str()), "rb", platform::Links::kRefuse);
        if (!file) return false;
        AttachFile(file, path.c_str());
        return true;
    }
};

std::string OpenCause(int error) {
    switch (error) {
        case ELOOP:
        case EINVAL:
        case ENXIO:
        case EISDIR: return kNotRegularFileCause;
        case EACCES:
        case EPERM: return "ファイルを読む権限がありません。";
        case ENOENT:
        case ENOTDIR: return "ファイルが見つかりません。";
        default: return "ファイルを開けません。";
    }
}

}  // namespace

ref_ptr<QLibFileStream> OpenSaveFile(const std::string& path, std::string* cause) {
    ref_ptr<SaveFileStream> file = MakeRef<SaveFileStream>();
    errno = 0;
    if (path.empty()) errno = ENOENT;
    if (path.empty() || !file->OpenAsItStands(path)) {
        const int error = errno;
        if (cause) *cause = OpenCause(error);
        errno = error;
        return {};
    }
    file->ReadOnlyWhatIsAsked();
    return ref_ptr<QLibFileStream>(file.Get());
}

ref_ptr<QLibFileStream> OpenSaveForHeader(const std::string& path) { return OpenSaveFile(path, nullptr); }

namespace {

// The sizes of sections 2 to 4 of a record whose header was read (the file at the end of
// the header) against the bytes that follow: why they do not fit, or empty. Reads the
// thumbnail's length word only. What follows the game state is the optional trailer,
// which a load leaves out when it cannot read it.
std::string SectionSizeProblem(IQStream* file, const saverecord::SaveRecordHeader& header) {
    // The information: only its size must fit (a tree that does not load only takes the
    // title away; the game state that follows it is whole).
    if (header.InfoSize() > saverecord::Remaining(file)) return "ファイルが壊れています。（セーブ情報）";
    file->Seek(file->Tell() + header.InfoSize());
    // The thumbnail: its length word and that many bytes (one larger than the game's
    // thumbnails is passed over, not refused).
    if (QLibFailed(saverecord::ReadSaveThumbnail(file, nullptr))) return "ファイルが壊れています。（サムネイル）";
    // The game state.
    const uint32_t stored = header.StoredBodySize();
    if (stored == 0 || header.BodySize() == 0 || stored > saverecord::Remaining(file))
        return "ファイルが壊れています。（ゲームの状態）";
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

std::string JudgeSaveRecord(IQStream* file, const std::string& appName, saverecord::SaveRecordHeader* out) {
    if (!file) return "ファイルを開けません。";
    file->Seek(0);
    saverecord::SaveRecordHeader header;
    if (file->GetSize() < saverecord::kHeaderSize ||
        !saverecord::ReadExact(file, header.bytes, saverecord::kHeaderSize))
        return "ファイルが壊れています。（ヘッダーが途中で切れています）";
    if (QLibFailed(saverecord::CheckSaveHeader(header, appName))) {
        if (std::memcmp(header.bytes, saverecord::kMagic, saverecord::kMagicSize) != 0)
            return "セーブデータではありません。";
        if (saverecord::HeaderChecksum(header.bytes) != header.U32(saverecord::kChecksumOffset))
            return "ファイルが壊れています。（ヘッダー）";
        return "このゲームのセーブデータではありません。";
    }
    if (out) *out = header;
    return ListedSaveProblem(file, header);
}

namespace {

// What each file judged was found to be, while it stays as it was (keyed by the game's
// name): lists looked at again after every save read only new or changed files.
FileFactsCache<std::string> g_verdicts(200000);

}  // namespace

std::string JudgeSaveFile(const std::string& path, const std::string& appName, ref_ptr<QLibFileStream>* opened,
                          saverecord::SaveRecordHeader* header) {
    if (opened) opened->Reset();
    if (path.empty()) return "ファイルが見つかりません。";
    const std::string host = QLibHostPath(path.c_str());
    platform::FileInfo info;
    errno = 0;
    if (!platform::GetLinkInfo(host, &info)) return OpenCause(errno);
    // A link, a folder or a pipe is judged by what it is, never opened.
    if (!info.isRegular) return kNotRegularFileCause;
    std::string cause;
    ref_ptr<QLibFileStream> file;
    saverecord::SaveRecordHeader read;
    if (std::optional<std::string> known = g_verdicts.Find(host, info, appName)) {
        cause = std::move(*known);
        // A loadable save handed on is opened past its header.
        if (!cause.empty() || !opened) return cause;
        file = OpenSaveFile(path, &cause);
        if (file && QLibFailed(saverecord::ReadSaveHeader(file.Get(), appName, read)))
            cause = JudgeSaveRecord(file.Get(), appName, &read);  // changed meanwhile
    } else {
        file = OpenSaveFile(path, &cause);
        if (file) cause = JudgeSaveRecord(file.Get(), appName, &read);
        // A file that did not open may open next time (it was being replaced): not kept.
        if (file) g_verdicts.Keep(host, info, appName, cause);
    }
    if (cause.empty() && file && opened) {
        *opened = file;
        if (header) *header = read;
    }
    return cause;
}

std::string JudgeSaveFile(const std::string& path) {
    IQScPlayer* player = Player();
    if (!player) return "ファイルを開けません。";
    return JudgeSaveFile(path, ReadCDBText(player->GetSystemCDB(), treepath::kAppName));
}

// ---------------------------------------------------------------------------------------

AVGSaveFileInfo::AVGSaveFileInfo(const SaveStore& store) : time(LocalNow(store)), m_store(store) {}

bool AVGSaveFileInfo::CheckFile(const std::string& path) { return Player() && JudgeSaveFile(path).empty(); }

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
// lacks) goes to unnamed, when given, as the path shown to the player. Without withPath
// the entry's path is left empty. stop (may be empty) is asked before each entry: true
// ends the listing (false).
bool NextSaveFile(platform::FolderList& list, const std::string& base, const std::string& nativeBase,
                  SaveFileEntry* out, std::vector<std::string>* unnamed, bool withPath = true,
                  const std::function<bool()>& stop = {}) {
    std::string native;
    while (!(stop && stop()) && list.Next(&native)) {
        const std::string name = platform::Utf8ToCp932(native);
        if (platform::Cp932ToUtf8(name) != native) {
            platform::FileInfo info;
            if (unnamed && LooksLikeSaveName(native) && platform::GetLinkInfo(nativeBase + native, &info) &&
                !info.isFolder)
                unnamed->push_back(platform::Utf8ToCp932(nativeBase + native));
            continue;
        }
        if (!IsSaveName(name)) continue;
        // Every file but a folder: a link or a pipe with a save's name is listed (and
        // judged unreadable), never followed.
        platform::FileInfo info;
        if (!platform::GetLinkInfo(nativeBase + native, &info) || info.isFolder) continue;
        if (IsReservedName(nativeBase + native, info)) continue;
        out->time = LocalStampOf(platform::ToFileTime(info.writeTime));
        out->fileName = name;
        if (withPath)
            out->path = base + name;
        else
            out->path.clear();
        return true;
    }
    return false;
}

}  // namespace

std::vector<SaveFileEntry> ListSaveFiles(const std::string& folder, std::vector<std::string>* unnamed, bool withPaths,
                                         const std::function<bool()>& stop) {
    std::vector<SaveFileEntry> files;
    // Without a folder the listing would read the current folder.
    if (folder.empty()) return files;
    std::string base = folder;
    AppendEngineSeparator(base);
    const std::string nativeBase = QLibHostPath(base.c_str());
    platform::FolderList list;
    if (!list.Open(nativeBase)) return files;
    SaveFileEntry entry;
    while (NextSaveFile(list, base, nativeBase, &entry, unnamed, withPaths, stop)) files.push_back(std::move(entry));
    return files;
}

SaveFolderCount CountFolderSaves(const std::string& folder) {
    SaveFolderCount result;
    // Every file the list shows, loadable or not: the row counts the list's entries.
    for (const SaveFileEntry& file : ListSaveFiles(folder, nullptr, false)) {
        if (result.count == 0 || file.time.fileTime > result.newest.fileTime) result.newest = file.time;
        ++result.count;
    }
    return result;
}

bool AVGNormalSaveFileInfo::FindNext() {
    valid = false;
    problem.clear();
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
        problem.clear();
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
    // A slot whose file is there is judged: a loadable save, or why not.
    problem.clear();
    valid = false;
    if (ReadFileTime(path) && !IsReservedName(path)) {
        problem = m_readTitles ? JudgeSaveFile(path) : std::string();
        valid = problem.empty();
    }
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
    if (open && !m_listingEnded && player) player->EndFindAutoSave();
}

namespace {

// "auto" + 15 characters + ".sav", letters in any case: an automatic save's name.
bool IsAutoSaveName(const std::string& name) {
    return name.size() == kSaveNameLength && QLibEqualsNoCase(std::string_view(name).substr(0, 4), "auto") &&
           QLibEqualsNoCase(std::string_view(name).substr(kSaveNameLength - 4), ".sav");
}

// The file name and the extension of a path, each cut to its limit at a character
// boundary.
std::string NameOfPath(const std::string& path) {
    const int32_t slash = std::max(FindLastCharSJIS(path, '\\'), FindLastCharSJIS(path, '/'));
    std::string name = path.substr(size_t(slash + 1));
    const int32_t dot = FindLastCharSJIS(name, '.');
    std::string stem = dot < 0 ? name : name.substr(0, size_t(dot));
    std::string extension = dot < 0 ? std::string() : name.substr(size_t(dot));
    return CutCp932(stem, kMaxNamePart) + CutCp932(extension, kMaxNamePart);
}

}  // namespace

bool AVGAutoSaveFileInfo::FindNext() {
    if (!open) return false;
    IQScPlayer* player = Player();
    QLibAutoSaveResult found{};
    if (!m_listingEnded && player && player->FindNextAutoSave(&found)) {
        found.path[sizeof(found.path) - 1] = 0;
        path = found.path;
        fileName = NameOfPath(path);
        m_listed.push_back(fileName);
        ReadFileTime(path);
        problem = m_readTitles ? JudgeSaveFile(path) : std::string();
        valid = problem.empty();
        if (valid && m_readTitles) ReadTitle(path);
        return true;
    }
    if (!m_listingEnded) {
        m_listingEnded = true;
        if (player) player->EndFindAutoSave();
    }
    if (player && FindPassedOver()) return true;
    path.clear();
    fileName.clear();
    problem.clear();
    open = false;
    valid = false;
    return false;
}

std::vector<SaveFileEntry> PassedOverAutoSaves(const std::string& folder, std::vector<std::string> listed,
                                               const std::string& appName) {
    std::vector<SaveFileEntry> passedOver;
    if (folder.empty()) return passedOver;
    std::sort(listed.begin(), listed.end());
    std::string base = folder;
    AppendEngineSeparator(base);
    platform::FolderList list;
    std::string native;
    if (!list.Open(QLibHostPath(base.c_str()))) return passedOver;
    while (list.Next(&native)) {
        const std::string name = platform::Utf8ToCp932(native);
        if (platform::Cp932ToUtf8(name) != native || !IsAutoSaveName(name)) continue;
        if (std::binary_search(listed.begin(), listed.end(), name)) continue;
        SaveFileEntry entry;
        entry.path = base + name;
        entry.fileName = name;
        if (!ReadLocalFileTime(entry.path, &entry.time) || IsReservedName(entry.path)) continue;
        // One whose header is the game's was listed or is of another kind.
        saverecord::SaveRecordHeader header;
        ref_ptr<QLibFileStream> file = OpenSaveFile(entry.path);
        if (file && QLibSucceeded(saverecord::ReadSaveHeader(file.Get(), appName, header))) continue;
        passedOver.push_back(std::move(entry));
    }
    return passedOver;
}

bool AVGAutoSaveFileInfo::FindPassedOver() {
    if (m_nextPassedOver == 0 && m_passedOver.empty())
        m_passedOver = PassedOverAutoSaves(GetAutoSaveFolderPath(m_store, false), m_listed,
                                           ReadCDBText(Player()->GetSystemCDB(), treepath::kAppName));
    if (m_nextPassedOver >= m_passedOver.size()) return false;
    const SaveFileEntry& entry = m_passedOver[m_nextPassedOver++];
    path = entry.path;
    fileName = entry.fileName;
    time = entry.time;
    problem = m_readTitles ? JudgeSaveFile(path) : std::string();
    valid = !m_readTitles;
    title.clear();
    return true;
}
