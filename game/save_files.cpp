/*
 * Filters and checks the names of saves, renames and lists save files, adds up their sizes and
 * words the messages about saves that cannot be read or written. Paths travel as CP932 engine
 * paths and are turned into host paths just before the file system is asked; names read from a
 * folder go the other way. The listing functions feed TotalFileBytes, which yields the disk-usage
 * figures. The failure functions find a cause, write one log line and return the text for the
 * player, leaving its display to the caller.
 */
#include "game/save_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/sjis.h"
#include "game/save_scan.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/folder_list.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/special_folder.h"
#include "storage/cdb_access.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"
#include "storage/stream.h"
#include "storage/write_problem.h"

namespace game {

namespace {

// The second-byte ranges of CP932, with 0x7F left out. They include 0x5C, the code of the
// backslash, which is why text here is walked by characters.
bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool HasExtension(const std::string& name, const char* extension) {
    const size_t dot = name.rfind('.');
    // A name that only starts with a dot, such as ".sav", has no extension; for "a.b.sav" the last
    // dot counts.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = name.substr(dot + 1);
    size_t i = 0;
    for (; i < ext.size() && extension[i]; ++i)
        if (sjis::FoldCase(ext[i]) != sjis::FoldCase(extension[i])) return false;
    // Both texts must end together: "sav" against "save" stops at i = 3 with an "e" left over and
    // does not match.
    return i == ext.size() && !extension[i];
}

// Appends folder + name (engine paths) of every plain file of folder with the extension
// that accept takes. A missing folder lists nothing.
void CollectFiles(const std::string& folder, const char* extension, const SaveFileCheck& accept,
                  std::vector<std::string>* out) {
    if (folder.empty()) return;
    std::string base = folder;
    AppendEngineSeparator(base);
    const std::string native = QLibHostPath(base.c_str());
    platform::FolderList list;
    if (!list.Open(native)) return;
    std::string name;
    platform::FileInfo info;
    while (list.Next(&name)) {
        if (!HasExtension(name, extension)) continue;
        // The host name is joined as it was listed, relying on the separator at the end of base. A
        // folder called "x.sav" drops out here, as does an entry whose information cannot be read.
        if (!platform::GetFileInfo(native + name, &info) || !info.isRegular) continue;
        const std::string path = base + platform::Utf8ToCp932(name);
        // An empty accept takes every file that got this far.
        if (!accept || accept(path)) out->push_back(path);
    }
}

}  // namespace

FileStamp::FileStamp(uint64_t time) : calendar(platform::FileTimeToCalendar(time)), fileTime(time) {}

FileStamp& FileStamp::ToLocal() {
    // Starts from the calendar fields, then rebuilds them from the shifted ticks so that both
    // describe one moment. Nothing records the shift, so a second call would shift again. In a
    // zone nine hours ahead, 20:00 becomes 05:00 of the next day.
    fileTime = platform::FileTimeToLocalFileTime(platform::CalendarToFileTime(calendar));
    calendar = platform::FileTimeToCalendar(fileTime);
    return *this;
}

// CreateSaveFolders picks from this table by position: 0 and 1 are the automatic and quick saves,
// the numbered folders start at 2. A change of order must be matched there.
const char* const kSaveFolderNames[12] = {"AUTOSAVE",   "QUICKSAVE",  "SAVEDATA01", "SAVEDATA02",
                                          "SAVEDATA03", "SAVEDATA04", "SAVEDATA05", "SAVEDATA06",
                                          "SAVEDATA07", "SAVEDATA08", "SAVEDATA09", "SAVEDATA10"};

bool CreateSaveFolders(const std::string& userFolder) {
    if (userFolder.empty()) return false;
    std::string base = userFolder;
    AppendEngineSeparator(base);
    bool ok = true;
    // The call stands left of "&& ok" so that one failure does not keep the remaining folders from
    // being made. Indices 2 to 9 give SAVEDATA01 to SAVEDATA08; the last two names of the table
    // are listed by CollectSaveDataFiles but not created here.
    for (int32_t i = 0; i < 8; ++i) ok = QLibSpecialFolder::CreateFolder(base + kSaveFolderNames[2 + i]) && ok;
    ok = QLibSpecialFolder::CreateFolder(base + kSaveFolderNames[0]) && ok;
    ok = QLibSpecialFolder::CreateFolder(base + kSaveFolderNames[1]) && ok;
    return ok;
}

std::vector<std::string> CollectSaveDataFiles(const std::string& userFolder, const SaveFileCheck& check) {
    std::vector<std::string> files;
    // Without a user folder the listings would search the top of the file system.
    if (userFolder.empty()) return files;
    std::string base = userFolder;
    AppendEngineSeparator(base);
    files.push_back(base + "gsave.dat");
    platform::FileInfo info;
    for (const char* folderName : kSaveFolderNames) {
        const std::string folder = base + folderName;
        // The test is needed because CollectFiles reads an empty check as "accept everything",
        // whereas here no check must mean no saves.
        if (check) CollectFiles(folder, "sav", check, &files);
        const std::string inf = folder + "\\inf.dat";
        if (platform::GetFileInfo(QLibHostPath(inf.c_str()), &info) && !info.isFolder) files.push_back(inf);
    }
    return files;
}

std::vector<std::string> CollectFolderFiles(const std::string& folder, const char* extension) {
    std::vector<std::string> files;
    CollectFiles(folder, extension, {}, &files);
    return files;
}

std::vector<std::string> CollectScreenshotFiles(const std::string& screenshotFolder) {
    return CollectFolderFiles(screenshotFolder, "jpg");
}

// Sums in 64 bits. A path listed twice is counted twice, and one that is missing, such as a
// "gsave.dat" not yet written, is passed over.
uint64_t TotalFileBytes(const std::vector<std::string>& paths) {
    uint64_t total = 0;
    platform::FileInfo info;
    for (const std::string& path : paths)
        if (platform::GetFileInfo(QLibHostPath(path.c_str()), &info) && info.isRegular) total += info.size;
    return total;
}

uint64_t SaveDataDiskUsage(QLibSpecialFolder* folders, IQScPlayer* player) {
    if (!folders) return 0;
    SaveFileCheck check;
    // The lambda holds the bare player pointer, which is enough because the check is used only
    // within this call. Without a player the check stays empty, and "gsave.dat" and the "inf.dat"
    // files are still counted.
    if (player) check = [player](const std::string& path) { return player->CheckSaveFile(path.c_str()) >= 0; };
    return TotalFileBytes(CollectSaveDataFiles(folders->GetPath(""), check));
}

uint64_t ScreenshotDiskUsage(QLibSpecialFolder* folders) {
    if (!folders) return 0;
    return TotalFileBytes(CollectScreenshotFiles(folders->GetScreenshotPath("")));
}

std::string FilterRenameText(const std::string& cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size();) {
        const uint8_t b = uint8_t(cp932[i]);
        if (sjis::IsLeadByte(b) && i + 1 < cp932.size() && IsTrailByte(uint8_t(cp932[i + 1]))) {
            // Ends the text instead of looking for a shorter character further on: with 25 bytes
            // kept, a double-byte character would make 27, so the result stays at 25.
            if (out.size() + 2 > kRenameTextBytes) break;
            out.append(cp932, i, 2);
            i += 2;
            continue;
        }
        // Only one byte is consumed, so the byte after a broken lead byte is judged by itself:
        // 0x81 0x20 loses the 0x81 and keeps the space.
        ++i;
        // A lead byte without a valid second byte is dropped with the other stray bytes.
        const bool keep = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
        if (!keep) continue;
        if (out.size() + 1 > kRenameTextBytes) break;
        out.push_back(char(b));
    }
    return out;
}

bool IsValidSaveName(const std::string& cp932) {
    if (cp932.empty() || cp932 == "." || cp932 == "..") return false;
    // Must come before the loop below: text equal to its filtered form has a second byte after
    // each lead byte, so the step of two cannot run past the end.
    if (FilterRenameText(cp932) != cp932) return false;
    for (size_t i = 0; i < cp932.size();) {
        if (sjis::IsLeadByte(cp932[i])) {
            i += 2;  // a second byte of 0x5C is part of the character, not a separator
            continue;
        }
        if (cp932[i] == '/' || cp932[i] == '\\') return false;
        ++i;
    }
    return true;
}

RenameResult RenameSaveFile(const std::string& folder, const std::string& oldName, const std::string& newName) {
    // Both names are judged before any path is built, so a separator or ".." cannot lead out of
    // the folder.
    if (!IsValidSaveName(oldName) || !IsValidSaveName(newName)) return RenameResult::BadName;
    if (oldName == newName) return RenameResult::Unchanged;
    const std::string from = QLibHostPath(JoinEnginePath(folder, oldName).c_str());
    const std::string to = QLibHostPath(JoinEnginePath(folder, newName).c_str());
    platform::FileInfo info;
    if (!platform::GetFileInfo(from, &info) || !info.isRegular) return RenameResult::Missing;
    // Anything at the new name counts, a folder as well as a file.
    if (platform::GetFileInfo(to, &info)) return RenameResult::Exists;
    if (platform::RenameNoReplace(from, to)) return RenameResult::Renamed;
    // The new name may have been taken after the check above, so a refused rename looks again:
    // something there now means Exists, otherwise Failed.
    return platform::GetFileInfo(to, &info) ? RenameResult::Exists : RenameResult::Failed;
}

std::string ShownPath(const std::string& enginePath) { return platform::Utf8ToCp932(QLibHostPath(enginePath.c_str())); }

std::string SaveOpenProblem(const std::string& enginePath) {
    std::string cause;
    // The file is opened only as a trial; the cause is handed back when that gives nothing.
    return OpenSaveFile(enginePath, &cause) ? std::string() : cause;
}

std::string SaveRecordProblem(IQScPlayer* player, IQStream* stream) {
    if (!stream) return "ファイルを開けません。";
    // The judgement every list shows: the header and the sizes of the sections.
    saverecord::SaveRecordHeader header;
    const std::string appName = ReadCDBText(player ? player->GetSystemCDB() : nullptr, treepath::kAppName);
    // Fills header, which the later reads need. The parts are read from the stream in file order,
    // so these steps cannot be swapped or left out.
    if (std::string problem = JudgeSaveRecord(stream, appName, &header); !problem.empty()) return problem;
    // The information is skipped by a load, as here: only its size must fit.
    if (QLibFailed(saverecord::ReadSaveInfoPart(stream, header, true, nullptr)))
        return "ファイルが壊れています。（セーブ情報）";
    if (QLibFailed(saverecord::ReadSaveThumbnail(stream, nullptr))) return "ファイルが壊れています。（サムネイル）";
    // The game state is read through; the backlog trailer after it never refuses a load.
    std::string oversized;
    if (!saverecord::ReadSaveBody(player, stream, header, 0, nullptr, &oversized))
        return oversized.empty() ? "ファイルが壊れています。（ゲームの状態）" : oversized;
    return {};
}

std::string LoadFailureText(const std::string& cause, const std::string& enginePath) {
    // An empty cause is what SaveRecordProblem returns for a record that reads through, which
    // leaves the place in the story as the reason.
    const std::string why = cause.empty() ? "セーブした場面がシナリオに見つかりません。" : cause;
    const std::string shown = enginePath.empty() ? std::string() : ShownPath(enginePath);
    QLibSystemLog().Printf("ロードに失敗しました。%s %s", why.c_str(), shown.c_str());
    std::string text = "ロードに失敗しました。\n" + why;
    if (!shown.empty()) text += "\n" + shown;
    return text;
}

bool FolderRefusesReading(const std::string& enginePath) { return writeproblem::FolderRefusesReading(enginePath); }

std::string SaveFolderProblem(const std::string& enginePath) { return writeproblem::WhyNotWritten(enginePath); }

namespace {

// The system log's line of a failure: the headline, the cause and the path.
void LogFailure(const std::string& headline, const std::string& why, const std::string& shown) {
    std::string line = headline;
    // The cause follows the headline without a separator, so the headline has to bring its own
    // closing punctuation.
    if (!why.empty()) line += why;
    if (!shown.empty()) line += " " + shown;
    // Passed as an argument, not as the format, so a percent sign in a path is printed as it is.
    QLibSystemLog().Printf("%s", line.c_str());
}

// The player's text of a failure: the headline, the cause and the path on lines of their own.
std::string FailureBox(const std::string& headline, const std::string& why, const std::string& shown) {
    std::string text = headline;
    // An empty part takes its line break with it, so the text has no blank line in place of a
    // missing cause or path.
    if (!why.empty()) text += "\n" + why;
    if (!shown.empty()) text += "\n" + shown;
    return text;
}

// The folder of a file (engine path) as ShownPath gives it; empty without one.
std::string ShownFolderOf(const std::string& enginePath) {
    const size_t cut = enginePath.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : ShownPath(enginePath.substr(0, cut));
}

}  // namespace

std::string FailureText(const std::string& headline, const std::string& why, const std::string& shown) {
    LogFailure(headline, why, shown);
    return FailureBox(headline, why, shown);
}

std::string SaveFailureText(const std::string& headline, const std::string& enginePath, const std::string* given) {
    // A null given asks for the cause now; a pointer to an empty string means it was already
    // looked for and none was found, so the folder is not examined again.
    const std::string why = given ? *given : SaveFolderProblem(enginePath);
    LogFailure(headline, why, enginePath.empty() ? std::string() : ShownPath(enginePath));
    return FailureBox(headline, why, ShownFolderOf(enginePath));
}

std::string SaveFolderFailureText(const std::string& headline, const std::string& placeInFolder) {
    // The file part of placeInFolder serves only to find the cause; the log line and the player's
    // text both show the folder.
    return FailureText(headline, SaveFolderProblem(placeInFolder), ShownFolderOf(placeInFolder));
}

}  // namespace game
