/*
 * Answers the scenario player's named requests: leaving a game, saving, loading and opening the
 * settings. RegisterSystemRequests binds each row of the table at the end to its handler, which
 * gets the services, the request's text parameter and the player. A load handler finds its file,
 * has OpenSaveToLoad check it, asks the user unless a setting bypasses the question, and hands the
 * stream to the player as a pending load. Only then does it return the result that ends the run; a
 * load that is refused, declined or fails lets the game go on. Questions, messages and notices go
 * through GameServices.
 */
#include "game/system_requests.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/callback.h"
#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "core/string_util.h"
#include "game/abort_save.h"
#include "game/game_services.h"
#include "game/program_entry.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "platform/file_info.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"
#include "storage/stream_mng.h"

namespace game {

namespace {

// Slots count from 1, since 0 stands for "ask the picker". The file name holds the slot as two
// digits, and IsQuickSaveName reads exactly two, so this cannot grow past 99 without changing
// both.
constexpr int32_t kQuickSaveSlots = 10;
constexpr char kNewGameCode[] = "@@_Abort_for_Newgame_";
constexpr char kNoLoadInReplay[] = "回想中ですのでロードできません。";
// Begins with a line break because it is appended to a question. The five numbers go in as year,
// month, day, hour, minute: 5 March 2024, 7:04 gives "2024/03/05 07:04".
constexpr char kDateLine[] = "\n　保存日時：%d/%02d/%02d %02d:%02d";

constexpr int32_t kNoticeMs = 3000, kNoticePriority = 300;

bool Ask(GameServices& services, const std::string& question) { return services.askYesNo(question.c_str(), 0); }
void Message(GameServices& services, const std::string& text) { services.showMessage(text.c_str()); }
void Notice(GameServices& services, const std::string& text) {
    services.postNotice(text.c_str(), kNoticeMs, kNoticePriority);
}

// A missing setting reads as 0, so the bypass switches are off by default and the user is asked.
int32_t ConfigLong(IQScPlayer* player, const char* path) {
    IQCDBDataLong* item = GetCDBLong(player->GetConfigCDB(), path);
    return item ? item->Get() : 0;
}

// Any value but 0 counts as a replay, both 1 and 2.
bool InReplay(IQScPlayer* player) { return player->GetVariable("%memory%") != 0; }

// The usual end of a handler: drops the pending request and turns "a load is set" into the result
// that leaves the run. Pass true only after SetLoad has succeeded, or the run would end with
// nothing to load.
QLIB_SC_SEQ_RESULT Done(IQScPlayer* player, bool loading) {
    player->ClearPendingRequest();
    return loading ? QLIB_SC_SEQ_EXIT : QLIB_SC_SEQ_CONTINUE;
}

// The slot a parameter names, read as atoi does; 0 asks the picker.
int32_t SlotOf(GameServices& services, const char* param, int32_t mode) {
    // A null, empty or non-numeric parameter gives 0, and reading stops at the first character
    // that is no digit, so "3abc" is slot 3. The range is cut while the number is still a long:
    // with a 64-bit long, 4294967299 becomes 11, where a plain narrowing to 32 bits would give 3.
    const long number = std::strtol(param ? param : "", nullptr, 10);
    // A number past the slots stays past them (no wrap into 1-10).
    int32_t slot = number < 0 ? -1 : number > kQuickSaveSlots ? kQuickSaveSlots + 1 : int32_t(number);
    // Only an exact 0 opens the picker. The marks for out of range, -1 and 11, pass through and
    // are turned into an empty path by QuickSavePath.
    if (slot == 0) slot = SelectQuickSaveSlot(services, mode);
    return slot;
}

// The quick-save file of a "qsave" or "qload" and its slot; empty when there is none to
// use: without a user folder (the file would land in the current folder; the user is
// told), for a slot outside 1-10 or a cancelled picker (quietly).
std::string QuickSaveTarget(GameServices& services, const char* param, int32_t mode, int32_t* slot) {
    const std::string folder = services.userFolder();
    // Checked before the slot is read, so the picker does not open when there is nowhere to save
    // to or load from.
    if (folder.empty()) {
        Message(services, mode == SaveLoadMode::Save ? "セーブフォルダがないため、クイックセーブできません。"
                                                     : "セーブフォルダがないため、クイックロードできません。");
        return {};
    }
    *slot = SlotOf(services, param, mode);
    return QuickSavePath(folder, *slot);
}

std::string DateLine(uint64_t fileTime) {
    FileStamp stamp(fileTime);
    // Must come before the calendar fields are formatted, so that the question shows the time on
    // the user's own clock.
    stamp.ToLocal();
    const platform::CalendarTime& t = stamp.calendar;
    return QLibFormatString(kDateLine, t.year, t.month, t.day, t.hour, t.minute);
}

// The last-write time of a file as a file time; 0 when the file cannot be found.
uint64_t WriteTime(const std::string& path) {
    platform::FileInfo info;
    // A folder or other special file counts as not found too. The caller takes 0 as "no date to
    // show".
    if (!platform::GetFileInfo(QLibHostPath(path.c_str()), &info) || !info.isRegular) return 0;
    return platform::ToFileTime(info.writeTime);
}

// A save file a request names: opened only within the save folders and only when it
// loads, as OpenSaveToLoad checks it; the player is told of a file it refuses.
ref_ptr<IQStream> OpenRequestedSave(GameServices& services, IQScPlayer* player, const std::string& path) {
    if (path.empty()) return {};  // a request that names no file
    // Decided from the path's text alone, before the file is touched.
    if (!IsSaveFileRequestPath(services.userFolder(), path)) {
        Message(services, LoadRefusalText(LoadRefusal::OutsideSaveFolders, path, services.userFolder()));
        return {};
    }
    return OpenSaveToLoad(services, player, path);
}

// Rewinds first because ReadInfo may have moved the stream. False means that the player did not
// take the load, and the caller must then keep the game running.
bool SetLoad(IQScPlayer* player, IQStream* stream) {
    stream->Seek(0);
    return QLibSucceeded(player->SetPendingLoad(stream));
}

// The information tree of a record (none when the record has no information
// section); false when the record cannot be read.
bool ReadInfo(IQScPlayer* player, IQStream* stream, ref_ptr<IQCDBNode>* info) {
    IQCDBNode* raw = nullptr;
    stream->Seek(0);
    if (QLibFailed(player->ReadSaveInfo(stream, nullptr, nullptr, &raw))) return false;
    if (raw) {
        // Reset takes a reference of its own, so the one ReadSaveInfo handed out is released here;
        // without that the tree would leak. When the record has no information section, info stays
        // as the caller passed it while the result is still true.
        info->Reset(raw);
        raw->Release();
    }
    return true;
}

bool IsDigits(const std::string& s, size_t from, size_t count) {
    // The length is checked first so that the loop cannot read past the end of a short name.
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Ignores the case of ASCII letters, so "DATA.SAV" passes. The quick-save and autosave names below
// are compared exactly instead.
bool EndsWithSav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".sav";
}

bool IsQuickSaveName(const std::string& name) {
    // 11 characters are "qsave" (5), two digits and ".sav" (4), the form QuickSavePath writes.
    // "qsave07.sav" gives slot 7 and passes; "qsave00.sav" and "qsave11.sav" have the right form
    // but name no slot.
    if (name.size() != 11 || name.compare(0, 5, "qsave") != 0 || name.compare(7, 4, ".sav") != 0) return false;
    if (!IsDigits(name, 5, 2)) return false;
    const int slot = (name[5] - '0') * 10 + (name[6] - '0');
    return slot >= 1 && slot <= kQuickSaveSlots;
}

bool IsAutoSaveName(const std::string& name) {
    for (const char* prefix : {"auto", "abort", "etc"}) {
        const size_t n = std::strlen(prefix);
        // The 19 characters after the prefix are 15 digits and ".sav", so an "abort" save has a
        // name of 5 + 19 = 24 characters. Only the digits' number is checked, not whether they
        // form a real date.
        if (name.size() == n + 19 && name.compare(0, n, prefix) == 0 && IsDigits(name, n, 15) &&
            name.compare(n + 15, 4, ".sav") == 0)
            return true;
    }
    return false;
}

}  // namespace

// The callbacks hold services by reference, so it must outlive them: call UnregisterSystemRequests
// before it is destroyed. The handler pointer is copied into each callback.
void RegisterSystemRequests(IQScPlayer* player, GameServices& services) {
    if (!player) return;
    for (const SystemRequest& request : kSystemRequests) {
        ref_ptr<QLibScRequestHandler> proc =
            MakeFunctionCallback<QLIB_SC_SEQ_RESULT(const char*, const char*, IQScPlayer*)>(
                [&services, handler = request.handler](const char*, const char* param, IQScPlayer* p) {
                    return handler(services, param, p);
                });
        player->RegisterRequest(request.name, proc.Get());
    }
}

// Puts null in place of the handler under each name that RegisterSystemRequests used, and needs
// the same player.
void UnregisterSystemRequests(IQScPlayer* player) {
    if (!player) return;
    for (const SystemRequest& request : kSystemRequests) player->RegisterRequest(request.name, nullptr);
}

// Slot 7 gives "QUICKSAVE\qsave07.sav" under the user folder. The backslash is the engine's
// separator, so the path goes through QLibHostPath before a platform call. An empty result is the
// callers' sign that there is no slot to use.
std::string QuickSavePath(const std::string& userFolder, int32_t slot) {
    if (userFolder.empty() || slot < 1 || slot > kQuickSaveSlots) return {};
    return JoinEnginePath(userFolder, QLibFormatString("QUICKSAVE\\qsave%02d.sav", slot));
}

// Accepts a path only when it has the exact shape of a save's path. With the user folder
// "/u/save/", the request "/u/save/QUICKSAVE/qsave07.sav" leaves the base "/u/save" and the rest
// "QUICKSAVE/qsave07.sav", which splits into a known folder and a valid quick-save name.
bool IsSaveFileRequestPath(const std::string& userFolder, const std::string& path) {
    if (userFolder.empty() || path.empty()) return false;
    std::string base = QLibHostPath(userFolder.c_str());
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Both paths are converted the same way, so that the comparison below sees one kind of
    // separator.
    const std::string host = QLibHostPath(path.c_str());
    // Only absolute paths: a relative one would depend on the current folder.
    if (base.empty() || base[0] != '/' || host.size() <= base.size() + 1) return false;
    // The separator after the base matters: with the base "/u/save", the path "/u/save2/..."
    // begins with the same text but lies in another folder. The length check above keeps this
    // index inside the string.
    if (host.compare(0, base.size(), base) != 0 || host[base.size()] != '/') return false;
    // What follows is exactly "<save folder>/<file name>".
    const std::string rest = host.substr(base.size() + 1);
    const size_t slash = rest.find('/');
    // Exactly one separator may remain, so neither a deeper folder nor a detour such as
    // "QUICKSAVE/../x" gets through.
    if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos) return false;
    const std::string folder = rest.substr(0, slash);
    const std::string name = rest.substr(slash + 1);
    if (folder == "QUICKSAVE") return IsQuickSaveName(name);
    if (folder == "AUTOSAVE") return IsAutoSaveName(name);
    for (const char* saveFolder : kSaveFolderNames)
        if (folder == saveFolder) {
            // The list of save folders may hold other names; only those beginning with "SAVEDATA"
            // follow the free naming checked here.
            if (folder.compare(0, 8, "SAVEDATA") != 0) return false;
            // The name rule is applied to the CP932 form, while the extension is tested on the
            // UTF-8 name. The length test refuses a bare ".sav".
            const std::string cp932 = platform::Utf8ToCp932(name);
            return EndsWithSav(name) && name.size() > 4 && IsValidSaveName(cp932);
        }
    return false;
}

// Returns a stream at its start whose record has passed SaveRecordProblem, or null. The user has
// then already been told why, so callers add no message of their own. The one quiet null is a file
// that is not there when the caller passed PassOver.
ref_ptr<IQStream> OpenSaveToLoad(GameServices& services, IQScPlayer* player, const std::string& path,
                                 MissingSave missing) {
    std::string problem, cause;
    // Opened as the lists judge it: a regular file at its own path, never a link's target.
    ref_ptr<IQStream> stream;
    if (ref_ptr<QLibFileStream> file = OpenSaveFile(path, &cause)) stream = ref_ptr<IQStream>(file.Get());
    if (!stream) {
        // Keeps the text up to and including the last separator of either kind. Without a
        // separator find_last_of gives npos, npos + 1 wraps to 0, and the folder is empty.
        const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
        // The order counts: a folder that cannot be read makes its files look missing, so it is
        // tested first and told even with PassOver. Next, something that does exist at the path, a
        // link included, is told with the cause OpenSaveFile gave. Only what remains is a missing
        // file.
        if (FolderRefusesReading(folder))
            problem = "フォルダを読む権限がありません。";
        else if (!path.empty() && platform::GetLinkInfo(QLibHostPath(path.c_str()), nullptr))
            problem = cause;
        else if (missing == MissingSave::PassOver)
            return {};
        else
            problem = "ファイルが見つかりません。";
    } else {
        problem = SaveRecordProblem(player, stream.Get());
        // The check has read from the stream, and callers expect it at the start.
        stream->Seek(0);
    }
    if (problem.empty()) return stream;
    QLibSystemLog().Printf("セーブデータを読み込めません。%s %s", problem.c_str(), ShownPath(path).c_str());
    Message(services, "セーブデータを読み込めません。" + problem + "\n" + ShownPath(path));
    return {};
}

namespace {

// OutsideSaveFolders has no case of its own and takes the default text, as would any value added
// to the enum without a case here.
const char* LoadRefusalReason(LoadRefusal refusal) {
    switch (refusal) {
        case LoadRefusal::FolderNotReadable: return "セーブデータのフォルダを読む権限がありません。";
        case LoadRefusal::Missing: return "ファイルが見つかりません。";
        case LoadRefusal::UnusableName: return "ファイル名にゲームで使えない文字があります。";
        default: return kLoadOutsideSaveFolders;
    }
}

}  // namespace

// Writes the refusal to the system log and returns the text without showing it. The caller shows
// it, and should call this once for each refusal, since each call logs a line.
std::string LoadRefusalText(LoadRefusal refusal, const std::string& path, const std::string& userFolder) {
    const char* reason = LoadRefusalReason(refusal);
    const std::string shown = ShownPath(path);
    QLibSystemLog().Printf("ロードを受け付けませんでした。%s %s", reason, shown.c_str());
    std::string text = "ロードできません。\n" + std::string(reason) + "\n" + shown;
    // Names the current save folder as well, so that the user can see that the refused file lies
    // somewhere else.
    if (refusal == LoadRefusal::OutsideSaveFolders && !userFolder.empty())
        text += "\n今のセーブデータのフォルダ：" + ShownPath(userFolder);
    return text;
}

namespace {

QLIB_SC_SEQ_RESULT OnReturnRequest(GameServices& services, const char* param, IQScPlayer* player) {
    // Any other parameter: the poster asked and saved already.
    if (!param || std::strcmp(param, "newgame") != 0) return QLIB_SC_SEQ_EXIT;
    // The setting skips only this question. The abort save is still written, and
    // SaveAbortDataOrAsk can still ask when that fails.
    const bool bypass = ConfigLong(player, treepath::kControlBypassConfAbort) != 0;
    if (InReplay(player)) {
        Message(services, "回想中ですので新規ゲームを開始できません。");
        return QLIB_SC_SEQ_CONTINUE;
    }
    if (!bypass && !Ask(services, "現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？"))
        return QLIB_SC_SEQ_CONTINUE;
    // A game that could not be kept is left only when the player says so.
    if (!SaveAbortDataOrAsk(services, player, AbortLeave::NewGame)) return QLIB_SC_SEQ_CONTINUE;
    // Set last, once nothing can keep the game going any more. Set earlier, a declined question
    // would leave the code in the system tree while the old game runs on.
    player->GetSystemCDB()->CreateString(treepath::kExitCode)->Set(kNewGameCode);
    return QLIB_SC_SEQ_EXIT;
}

QLIB_SC_SEQ_RESULT OnSaveRequest(GameServices& services, const char*, IQScPlayer* player) {
    std::string path;
    // The result and the path are not used: whatever happened in the screen, the game goes on.
    OpenSaveLoadScreen(services, SaveLoadMode::Save, &path);
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnLoadRequest(GameServices& services, const char*, IQScPlayer* player) {
    std::string path;
    bool loading = false;
    // A load follows only when the screen returns false and has filled in a path; with an empty
    // path the game simply continues.
    if (!OpenSaveLoadScreen(services, SaveLoadMode::Load, &path) && !path.empty()) {
        // The run is left only for a load that is set: a file that will not load keeps
        // the game going rather than ending it without one.
        ref_ptr<IQStream> stream = OpenSaveToLoad(services, player, path);
        loading = stream && SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

// The three settings requests differ only in the text handed to the dialog: empty here, "sound"
// and "system" in the next two. None of them ends the run.
QLIB_SC_SEQ_RESULT OnConfigRequest(GameServices& services, const char*, IQScPlayer* player) {
    OpenConfigDialog(services, "");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnVolumeRequest(GameServices& services, const char*, IQScPlayer* player) {
    OpenConfigDialog(services, "sound");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnSaveConfigRequest(GameServices& services, const char*, IQScPlayer* player) {
    OpenConfigDialog(services, "system");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnQuickSaveRequest(GameServices& services, const char* param, IQScPlayer* player) {
    if (player->GetVariable("%memory%") == 1) return QLIB_SC_SEQ_CONTINUE;
    int32_t slot = 0;
    const std::string path = QuickSaveTarget(services, param, SaveLoadMode::Save, &slot);
    if (path.empty()) return Done(player, false);
    // Filled in by the save lambda, which captures it by reference, and read right after the
    // question. The write must therefore have run by the time AskYesNoThen returns yes.
    bool written = false;
    // The save's write makes the quick-save folder when it is missing.
    const auto save = [&] { written = !QLibFailed(player->SaveGameFile(path.c_str(), nullptr)); };
    // An overwrite the player confirmed is written at the yes, while the question still
    // leaves the screen: a request to end that comes meanwhile ends the game after it.
    if (platform::PathExists(QLibHostPath(path.c_str())) && ConfigLong(player, treepath::kControlBypassConfSave) == 0) {
        // Reached only when the slot's file exists and the bypass setting is off. A free slot, or
        // a set bypass, is written at once without a question.
        if (!AskYesNoThen(
                services,
                QLibFormatString("クイックセーブデータ%2d番に上書きセーブします。\nよろしいですか？", slot).c_str(), 0,
                save))
            return QLIB_SC_SEQ_CONTINUE;
    } else {
        save();
    }
    if (!written) {
        // Told as the save screen tells a failed save: the cause and the folder (the
        // system log's line names the file).
        Message(services,
                SaveFailureText(QLibFormatString("クイックセーブデータ%2d番にセーブできませんでした。", slot), path));
        return Done(player, false);
    }
    // Marks the slot as used in the system tree, for slot 7 under "savedata/quicksave/7/exist". It
    // comes after the check of the write, so a failed save does not mark a slot.
    player->GetSystemCDB()->CreateLong(QLibFormatString("savedata/quicksave/%d/exist", slot).c_str())->Set(1);
    Notice(services, QLibFormatString("クイックセーブデータ%2d番にセーブしました。", slot));
    // Comes after the file and the mark are in place, so that whatever refreshes on it finds both.
    NotifySavesChanged(services);
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnQuickLoadRequest(GameServices& services, const char* param, IQScPlayer* player) {
    if (player->GetVariable("%memory%") == 1) return QLIB_SC_SEQ_CONTINUE;
    const bool bypass = ConfigLong(player, treepath::kControlBypassConfLoad) != 0;
    int32_t slot = 0;
    const std::string path = QuickSaveTarget(services, param, SaveLoadMode::Load, &slot);
    if (path.empty()) return Done(player, false);
    bool loading = false;
    // The file is opened and checked before the question, so the user is not asked about a save
    // that cannot load. PassOver makes an empty slot do nothing, without a message.
    if (ref_ptr<IQStream> stream = OpenSaveToLoad(services, player, path, MissingSave::PassOver)) {
        if (bypass ||
            Ask(services, QLibFormatString("クイックセーブデータ%2d番をロードします。\nよろしいですか？", slot)))
            loading = SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnQuickLoadFileRequest(GameServices& services, const char* param, IQScPlayer* player) {
    // A load during a replay would end it, as with every other load.
    if (InReplay(player)) {
        Message(services, kNoLoadInReplay);
        return Done(player, false);
    }
    const bool bypass = ConfigLong(player, treepath::kControlBypassConfLoad) != 0;
    bool loading = false;
    // The whole parameter is the path here, with no kind or slot in front as in OnLoadFileRequest.
    // A null one becomes empty and is dropped quietly.
    if (ref_ptr<IQStream> stream = OpenRequestedSave(services, player, param ? param : "")) {
        if (bypass || Ask(services, "クイックロードします。よろしいですか？")) loading = SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnLoadAbortRequest(GameServices& services, const char*, IQScPlayer* player) {
    if (InReplay(player)) {
        Message(services, kNoLoadInReplay);
        return Done(player, false);
    }
    bool loading = false;
    // Opens a search that EndFindAutoSave below must close. The code between has no early return,
    // so a refused file or a declined question gets there too.
    player->BeginFindAutoSave("abort");
    QLibAutoSaveResult found{};
    if (player->FindNextAutoSave(&found)) {
        // The listing gives only the first abort save.
        if (ref_ptr<IQStream> stream = OpenSaveToLoad(services, player, found.path)) {
            // Joins the two 32-bit halves of the file time: high 1 and low 5 give 4294967301. The
            // cast must come before the shift, which would not fit in 32 bits.
            const uint64_t time = (uint64_t(found.timeHigh) << 32) | found.timeLow;
            const std::string text = "中断されたゲームをロードします。\nよろしいですか？" + DateLine(time);
            if (ConfigLong(player, treepath::kControlBypassConfLoad) != 0 || Ask(services, text))
                loading = SetLoad(player, stream.Get());
        }
    }
    player->EndFindAutoSave();
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnLoadFileRequest(GameServices& services, const char* param, IQScPlayer* player) {
    if (InReplay(player)) {
        Message(services, kNoLoadInReplay);
        return Done(player, false);
    }
    // The parameter is one letter for the kind, two characters for the slot, then the path:
    // "q07/u/save/QUICKSAVE/qsave07.sav" gives 'q', "07" and "/u/save/QUICKSAVE/qsave07.sav". With
    // three characters or fewer the path is empty and nothing is loaded.
    const std::string text = param ? param : "";
    const char kind = text.empty() ? '\0' : text[0];
    const std::string slot = text.size() >= 3 ? text.substr(1, 2) : std::string();
    const std::string path = text.size() > 3 ? text.substr(3) : std::string();
    ref_ptr<IQStream> stream = OpenRequestedSave(services, player, path);
    if (!stream) return Done(player, false);
    std::string question;
    if (kind == 'n')
        question = "セーブデータをロードします。よろしいですか？";
    else if (kind == 'q')
        question = "クイックセーブデータ" + slot + "番をロードします。よろしいですか？";
    else if (kind == 'a')
        question = "オートセーブデータをロードします。よろしいですか？";
    // The name and date only add to the question. When the information cannot be read they are
    // left out and the load is still offered.
    if (ref_ptr<IQCDBNode> info; ReadInfo(player, stream.Get(), &info)) {
        const std::string name = ReadCDBText(info.Get(), treepath::kGameName);
        if (!name.empty()) question += "\n「" + name + "」";
        // The date is the file's own last-write time, not one from the record, and is left out
        // when it reads as 0.
        if (const uint64_t time = WriteTime(path)) question += DateLine(time);
    }
    bool loading = false;
    if (ConfigLong(player, treepath::kControlBypassConfLoad) != 0 || Ask(services, question))
        loading = SetLoad(player, stream.Get());
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnBackLastAutoRequest(GameServices& services, const char*, IQScPlayer* player) {
    if (InReplay(player)) {
        player->EndFindAutoSave();
        return Done(player, false);
    }
    // The running game's id and the id of its last autosave together pick one file out of the
    // list, which may also hold autosaves of other games or older ones of this game.
    const std::string gameUid = ReadCDBText(player->GetLocalCDB(), treepath::kGameUid);
    const std::string saveUid = ReadCDBText(player->GetLocalCDB(), treepath::kGameLastautosaveSaveUid);
    bool loading = false;
    player->BeginFindAutoSave("autosave");
    QLibAutoSaveResult found{};
    while (player->FindNextAutoSave(&found)) {
        // Opened without the messages of OpenSaveToLoad, because a file that cannot be read here
        // cannot be matched to this game and is skipped quietly.
        ref_ptr<IQStream> stream = OpenStream(found.path);
        if (!stream) continue;
        ref_ptr<IQCDBNode> info;
        if (!ReadInfo(player, stream.Get(), &info)) continue;
        if (ReadCDBText(info.Get(), treepath::kGameUid) != gameUid ||
            ReadCDBText(info.Get(), treepath::kSaveUid) != saveUid)
            continue;
        // The game's last autosave: one that will not load is told, not passed over.
        if (!OpenSaveToLoad(services, player, found.path)) break;
        std::string question = "オートセーブデータをロードします。よろしいですか？";
        const std::string name = ReadCDBText(info.Get(), treepath::kGameName);
        if (!name.empty()) question += "\n「" + name + "」";
        // Loads the stream opened for the comparison; the one OpenSaveToLoad returned served only
        // as the check. SetLoad rewinds it after ReadInfo.
        if (ConfigLong(player, treepath::kControlBypassConfLoad) != 0 || Ask(services, question))
            loading = SetLoad(player, stream.Get());
        // The search ends at the match whatever the answer was, so a "no" does not lead on to
        // another autosave.
        break;
    }
    player->EndFindAutoSave();
    return Done(player, loading);
}

}  // namespace

// The registering loops run over all 12 rows, so a new request needs its row here and the larger
// size here and in the declaration. Raising the size without adding a row would leave one with a
// null name and handler.
const SystemRequest kSystemRequests[12] = {
    {request::kReturn, &OnReturnRequest},
    {request::kSave, &OnSaveRequest},
    {request::kLoad, &OnLoadRequest},
    {request::kConfig, &OnConfigRequest},
    {request::kVolume, &OnVolumeRequest},
    {request::kSaveConfig, &OnSaveConfigRequest},
    {request::kQuickSave, &OnQuickSaveRequest},
    {request::kQuickLoad, &OnQuickLoadRequest},
    {request::kQuickLoadFile, &OnQuickLoadFileRequest},
    {request::kLoadAbort, &OnLoadAbortRequest},
    {request::kLoadFile, &OnLoadFileRequest},
    {request::kBackLastAuto, &OnBackLastAutoRequest},
};

}  // namespace game
