/*
 * Builds the name and information line shown for a save folder. FolderInfoText first turns away a
 * folder that refuses reading, then takes the name from inf.dat through FolderNameInfo for a
 * normal folder or from the caller for the other kinds, finds the entry count and newest time, and
 * formats both against the store's current time. A FolderInfo also carries a pending rename: while
 * changed is set on a normal folder, destroying the record or assigning over it writes the name
 * file. Setting or clearing changed therefore decides whether disk is touched later.
 */
#include "game/screens/save_folder_info.h"

#include <memory>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "game/save_scan.h"
#include "platform/file_info.h"
#include "platform/text_encoding.h"
#include "shell/special_folder.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"
#include "storage/safe_file.h"
#include "storage/stream.h"
#include "storage/write_problem.h"

namespace {

// File times count in units of 100 nanoseconds, so dividing a difference by this gives whole
// seconds.
constexpr int64_t kTicksPerSecond = 10000000;

bool FileExists(const std::string& enginePath) {
    platform::FileInfo info;
    return platform::GetFileInfo(QLibHostPath(enginePath.c_str()), &info);
}

// Seconds since midnight, 0 to 86399, so that two clock times can be compared without their dates.
int32_t TimeOfDay(const platform::CalendarTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace

// Last chance for a name still pending. The result is dropped here, so the log line from
// WriteFolderName is the sole sign of a failure.
FolderInfo::~FolderInfo() {
    if (changed && kind == FolderKind::Normal) WriteFolderName(*this);
}

// The members start from their defaults, so changed is false and the assignment finds no old name
// to write.
FolderInfo::FolderInfo(FolderInfo&& other) noexcept { *this = std::move(other); }

FolderInfo& FolderInfo::operator=(FolderInfo&& other) noexcept {
    if (this == &other) return *this;
    // The record being replaced may hold its own unsaved name, which must go out before path and
    // name are overwritten.
    if (changed && kind == FolderKind::Normal) WriteFolderName(*this);
    path = std::move(other.path);
    name = std::move(other.name);
    information = std::move(other.information);
    informationForms = std::move(other.informationForms);
    kind = other.kind;
    nameFilePath = std::move(other.nameFilePath);
    changed = other.changed;
    // The duty to write moves along with the name; left set, the source's destructor would write
    // its moved-from name.
    other.changed = false;
    count = other.count;
    newest = other.newest;
    return *this;
}

// On every false return info.name is left as it was, so the caller can still choose a fallback. A
// string item with null text counts as found and gives an empty name.
bool ReadFolderName(FolderInfo& info) {
    if (info.nameFilePath.empty()) return false;
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(info.nameFilePath.c_str(), "rb")) return false;
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree || tree->Load(file.Get()) == 0) return false;
    IQCDBDataString* item = GetCDBString(tree.Get(), "folder/name");
    if (!item) return false;
    const char* text = item->Get();
    info.name = text ? text : "";
    return true;
}

bool WriteFolderName(FolderInfo& info) {
    if (info.nameFilePath.empty()) return false;
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree) return false;
    IQCDBDataString* item = tree->CreateString("folder/name");
    if (!item) return false;
    item->Set(info.name.c_str());
    ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
    // The steps run in order and stop at the first that fails, so Commit is reached only after the
    // whole tree was saved.
    if (!file->Open(info.nameFilePath.c_str(), "wb") || tree->Save(file.Get()) == 0 || !file->Commit()) {
        // Why, as a failed save says it (from the folder, else from the step that failed
        // and its errno), and the file named as the file system has it.
        file->Close();
        const std::string why = writeproblem::WhyNotWritten(info.nameFilePath);
        QLibSystemLog().Printf("フォルダの名前を保存できません。%s %s", why.c_str(),
                               platform::Utf8ToCp932(QLibHostPath(info.nameFilePath.c_str())).c_str());
        // changed keeps its value here, so a pending name is tried again when the record is
        // destroyed or assigned over.
        return false;
    }
    info.changed = false;
    return true;
}

bool WriteDefaultName(FolderInfo& info, const std::string& defaultName) {
    info.name = defaultName;
    info.changed = true;
    return WriteFolderName(info);
}

// Numbers shown start at 1: index 0 gives "フォルダ01". An index that IsSaveFolderIndex rejects gives
// "フォルダ00".
std::string DefaultFolderName(int32_t folderIndex) {
    return QLibFormatString("フォルダ%02d", IsSaveFolderIndex(folderIndex, false) ? folderIndex + 1 : 0);
}

namespace {

constexpr char kLastUse[] = "最終使用:";

// The last-use text; with figures, a year and a month are given as "%4d/%02d".
std::string LastUse(const game::FileStamp& newest, const game::FileStamp& now, bool figures) {
    // The casts to signed let a newest time ahead of now come out negative. Division drops the
    // fraction towards zero: 90 seconds ahead gives -1, shown as "1分後".
    const int64_t minutes = (int64_t(now.fileTime) - int64_t(newest.fileTime)) / kTicksPerSecond / 60;
    const platform::CalendarTime& n = newest.calendar;
    const platform::CalendarTime& c = now.calendar;
    const auto yearMonth = [&] {
        return QLibFormatString(figures ? "%s%4d/%02d" : "%s%4d年%2d月", kLastUse, n.year, n.month);
    };
    // A save can be dated after now, for instance when the clock was set back. Up to five whole
    // minutes ahead is told in minutes, anything later by its date, coarser the further off it is.
    if (now.fileTime < newest.fileTime) {
        if (minutes >= -5) return QLibFormatString("最終使用:%d分後", int(-minutes));
        if (n.year == c.year && n.month == c.month && n.day == c.day) return "最終使用:今日";
        if (n.year == c.year) return QLibFormatString("最終使用:%2d月%2d日", n.month, n.day);
        if (n.year < 2100) return yearMonth();
        return QLibFormatString("最終使用:%d年", n.year);
    }
    if (minutes < 60) return QLibFormatString("最終使用:%2d分前", int(minutes));
    if (minutes < 1440) return QLibFormatString("最終使用:%2d時間前", int(minutes / 60));
    if (minutes < 10080) {
        // Counts calendar days, not spans of 24 hours. From 20:00 on Monday to 08:00 on Wednesday
        // is 2160 minutes, so 1 by division; 08:00 is earlier in the day than 20:00, which makes
        // it 2.
        int64_t days = minutes / 1440;
        if (TimeOfDay(c) < TimeOfDay(n)) ++days;
        return QLibFormatString("最終使用:%2d日前", int(days));
    }
    if (n.year == c.year) return QLibFormatString("最終使用:%2d月%2d日", n.month, n.day);
    if (n.year >= 2000) return yearMonth();
    return QLibFormatString("最終使用:%d年", n.year);
}

}  // namespace

std::string LastUseText(const game::FileStamp& newest, const game::FileStamp& now) {
    return LastUse(newest, now, false);
}

std::string FolderInformationLine(int32_t count, const game::FileStamp& newest, const game::FileStamp& now) {
    if (count <= 0) return "[未使用]";
    return QLibFormatString("[%2d個]", count) + LastUseText(newest, now);
}

std::vector<std::string> FolderInformationForms(int32_t count, const game::FileStamp& newest,
                                                const game::FileStamp& now) {
    std::vector<std::string> forms{FolderInformationLine(count, newest, now)};
    if (count <= 0) return forms;
    const std::string counted = QLibFormatString("[%2d個]", count);
    const std::string figures = LastUse(newest, now, true);
    // Both texts agree unless LastUse went through yearMonth, so equality means there is no
    // shorter form to offer.
    if (counted + figures == forms.front()) return forms;
    forms.push_back(counted + figures);
    // sizeof counts the terminating zero, hence the minus 1: exactly the bytes of the leading word
    // are cut off.
    forms.push_back(counted + figures.substr(sizeof kLastUse - 1));
    return forms;
}

FolderInfo FolderNameInfo(const std::string& folderPath, const std::string& defaultName) {
    FolderInfo info;
    info.path = folderPath;
    info.kind = FolderKind::Normal;
    if (!folderPath.empty()) {
        info.nameFilePath = folderPath;
        AppendEngineSeparator(info.nameFilePath);
        info.nameFilePath += "inf.dat";
    }
    if (!ReadFolderName(info)) {
        // Only a missing file takes the default on disk: a file that exists but
        // cannot be read now (or lies in a folder the user may not read) may hold the
        // user's name, and is left alone.
        if (!info.nameFilePath.empty() && !FileExists(info.nameFilePath) && !game::FolderRefusesReading(folderPath)) {
            // With changed still set after a failed write, the destructor would try the default
            // again; clearing it leaves the name for display only.
            if (!WriteDefaultName(info, defaultName)) info.changed = false;
        } else {
            info.name = defaultName;
        }
    }
    return info;
}

FolderInfo FolderInfoText(const SaveStore& store, const std::string& folderPath, const std::string& defaultName,
                          int32_t kind) {
    FolderInfo info;
    if (game::FolderRefusesReading(folderPath)) {
        info.path = folderPath;
        info.kind = kind;
        info.name = defaultName;
        info.information = kFolderNotReadableLine;
        info.informationForms = {info.information};
        return info;
    }
    // The count and the newest time of the entries the folder's list shows (the saves
    // and the files with a save's name that cannot be loaded): no title is read.
    std::unique_ptr<AVGSaveFileInfo> scanner;
    // FolderNameInfo may create inf.dat in a normal folder; the other kinds never touch a name
    // file.
    if (kind == FolderKind::Normal) {
        info = FolderNameInfo(folderPath, defaultName);
        if (!folderPath.empty()) {
            const SaveFolderCount saves = CountFolderSaves(folderPath);
            info.count = saves.count;
            info.newest = saves.newest;
        }
    } else {
        info.path = folderPath;
        info.kind = kind;
        info.name = defaultName;
        if (kind == FolderKind::Auto) scanner = std::make_unique<AVGAutoSaveFileInfo>(store);
        if (kind == FolderKind::Quick) scanner = std::make_unique<AVGQuickSaveFileInfo>(store);
    }
    if (scanner) {
        scanner->SetReadTitles(false);
        while (scanner->FindNext()) {
            // Every entry the folder's list shows: a save, or a file that cannot be loaded.
            if (!scanner->valid && scanner->problem.empty()) continue;
            // The first entry sets newest whatever its time, since the default stamp means nothing
            // while count is 0.
            if (info.count == 0 || scanner->time.fileTime > info.newest.fileTime) info.newest = scanner->time;
            ++info.count;
        }
    }
    // Taken once, so the line and its forms are worked out against the same moment and the first
    // form equals information.
    const game::FileStamp now = LocalNow(store);
    info.information = FolderInformationLine(info.count, info.newest, now);
    info.informationForms = FolderInformationForms(info.count, info.newest, now);
    return info;
}
