#include "game/system_requests.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/app_base.h"
#include "core/callback.h"
#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "core/string_util.h"
#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/popup_mng.h"
#include "game/save_files.h"
#include "game/screen_hooks.h"
#include "platform/file_info.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/special_folder.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"
#include "storage/stream_mng.h"

namespace game {

namespace {

using Handler = QLIB_SC_SEQ_RESULT (*)(const char*, const char*, IQScPlayer*);

struct NamedHandler {
    const char* name;
    Handler handler;
};

constexpr NamedHandler kHandlers[] = {
    {"return", &OnReturnRequest},       {"save", &OnSaveRequest},         {"load", &OnLoadRequest},
    {"config", &OnConfigRequest},       {"volume", &OnVolumeRequest},     {"saveconfig", &OnSaveConfigRequest},
    {"qsave", &OnQuickSaveRequest},     {"qload", &OnQuickLoadRequest},   {"qloadex", &OnQuickLoadFileRequest},
    {"loadabort", &OnLoadAbortRequest}, {"loadfile", &OnLoadFileRequest}, {"backlastauto", &OnBackLastAutoRequest},
};

constexpr int32_t kQuickSaveSlots = 10;
constexpr char kNewGameCode[] = "@@_Abort_for_Newgame_";
constexpr char kNoLoadInReplay[] = "回想中ですのでロードできません。";
constexpr char kDateLine[] = "\n　保存日時：%d/%02d/%02d %02d:%02d";

SystemRequestEnv& Env() {
    static SystemRequestEnv env;
    return env;
}

std::string UserFolder() {
    if (Env().userFolder) return Env().userFolder();
    QLibApp* app = dynamic_cast<QLibApp*>(GetCurrentApp());
    QLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    return folders ? folders->GetPath("") : std::string();
}

bool Ask(const std::string& question) {
    if (Env().askYesNo) return Env().askYesNo(question.c_str());
    return AskYesNo(question.c_str(), 0, 100000, nullptr);
}

void Message(const std::string& text) {
    if (Env().showMessage)
        Env().showMessage(text.c_str());
    else
        ShowMessageBox(text.c_str(), 0, 0, 300);
}

void Notice(const std::string& text) {
    if (Env().postPopup)
        Env().postPopup(text.c_str());
    else
        PostPopup(text.c_str(), 3000, 300);
}

int32_t ConfigLong(IQScPlayer* player, const char* path) {
    IQCDBDataLong* item = GetCDBLong(player->GetConfigCDB(), path);
    return item ? item->Get() : 0;
}

std::string TreeString(IQCDBNode* node, const char* path) {
    IQCDBDataString* item = node ? GetCDBString(node, path) : nullptr;
    const char* text = item ? item->Get() : nullptr;
    return text ? text : "";
}

bool InReplay(IQScPlayer* player) { return player->GetVariable("%memory%") != 0; }

QLIB_SC_SEQ_RESULT Done(IQScPlayer* player, bool loading) {
    player->ClearPendingRequest();
    return loading ? QLIB_SC_SEQ_EXIT : QLIB_SC_SEQ_CONTINUE;
}

// The slot a parameter names, read as atoi does; 0 asks the picker.
int32_t SlotOf(const char* param, int32_t mode) {
    const long number = std::strtol(param ? param : "", nullptr, 10);
    // A number past the slots stays past them (no wrap into 1-10).
    int32_t slot = number < 0 ? -1 : number > kQuickSaveSlots ? kQuickSaveSlots + 1 : int32_t(number);
    if (slot == 0) slot = SelectQuickSaveSlot(mode);
    return slot;
}

// The quick-save file of a "qsave" or "qload" and its slot; empty when there is none to
// use: without a user folder (the file would land in the current folder; the user is
// told), for a slot outside 1-10 or a cancelled picker (quietly).
std::string QuickSaveTarget(const char* param, int32_t mode, int32_t* slot) {
    const std::string folder = UserFolder();
    if (folder.empty()) {
        Message(mode == SaveLoadMode::Save ? "セーブフォルダがないため、クイックセーブできません。"
                                           : "セーブフォルダがないため、クイックロードできません。");
        return {};
    }
    *slot = SlotOf(param, mode);
    return QuickSavePath(folder, *slot);
}

std::string DateLine(uint64_t fileTime) {
    FileStamp stamp(fileTime);
    stamp.ToLocal();
    const platform::CalendarTime& t = stamp.calendar;
    return QLibFormatString(kDateLine, t.year, t.month, t.day, t.hour, t.minute);
}

// The last-write time of a file as a file time; 0 when the file cannot be found.
uint64_t WriteTime(const std::string& path) {
    platform::FileInfo info;
    if (!platform::GetFileInfo(QLibHostPath(path.c_str()), &info) || !info.isRegular) return 0;
    return platform::ToFileTime(info.writeTime);
}

// A save file a request names: opened only within the save folders and only when it
// is a save record this game reads.
ref_ptr<IQStream> OpenRequestedSave(IQScPlayer* player, const std::string& path) {
    if (!IsSaveFileRequestPath(UserFolder(), path)) {
        QLibSystemLog().Printf("セーブフォルダ外のファイルは開きません: %s", path.c_str());
        return {};
    }
    ref_ptr<IQStream> stream = OpenStream(path.c_str());
    if (!stream) return {};
    if (QLibFailed(player->CheckSave(stream.Get()))) {
        QLibSystemLog().Printf("セーブデータではありません: %s", path.c_str());
        return {};
    }
    stream->Seek(0);
    return stream;
}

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
        info->Reset(raw);
        raw->Release();
    }
    return true;
}

bool IsDigits(const std::string& s, size_t from, size_t count) {
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool EndsWithSav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".sav";
}

bool IsQuickSaveName(const std::string& name) {
    if (name.size() != 11 || name.compare(0, 5, "qsave") != 0 || name.compare(7, 4, ".sav") != 0) return false;
    if (!IsDigits(name, 5, 2)) return false;
    const int slot = (name[5] - '0') * 10 + (name[6] - '0');
    return slot >= 1 && slot <= kQuickSaveSlots;
}

bool IsAutoSaveName(const std::string& name) {
    for (const char* prefix : {"auto", "abort", "etc"}) {
        const size_t n = std::strlen(prefix);
        if (name.size() == n + 19 && name.compare(0, n, prefix) == 0 && IsDigits(name, n, 15) &&
            name.compare(n + 15, 4, ".sav") == 0)
            return true;
    }
    return false;
}

}  // namespace

void SetSystemRequestEnv(SystemRequestEnv env) { Env() = std::move(env); }

void RegisterSystemRequests(IQScPlayer* player) {
    if (!player) return;
    for (const NamedHandler& h : kHandlers) {
        ref_ptr<QLibScRequestHandler> proc(
            new QLibClassCallBackProc_gr3<QLIB_SC_SEQ_RESULT, const char*, const char*, IQScPlayer*>(h.handler));
        player->RegisterRequest(h.name, proc.Get());
    }
}

void UnregisterSystemRequests(IQScPlayer* player) {
    if (!player) return;
    for (const NamedHandler& h : kHandlers) player->RegisterRequest(h.name, nullptr);
}

std::string QuickSavePath(const std::string& userFolder, int32_t slot) {
    if (userFolder.empty() || slot < 1 || slot > kQuickSaveSlots) return {};
    return JoinEnginePath(userFolder, QLibFormatString("QUICKSAVE\\qsave%02d.sav", slot));
}

bool IsSaveFileRequestPath(const std::string& userFolder, const std::string& path) {
    if (userFolder.empty() || path.empty()) return false;
    std::string base = QLibHostPath(userFolder.c_str());
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string host = QLibHostPath(path.c_str());
    // Only absolute paths: a relative one would depend on the current folder.
    if (base.empty() || base[0] != '/' || host.size() <= base.size() + 1) return false;
    if (host.compare(0, base.size(), base) != 0 || host[base.size()] != '/') return false;
    // What follows is exactly "<save folder>/<file name>".
    const std::string rest = host.substr(base.size() + 1);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos) return false;
    const std::string folder = rest.substr(0, slash);
    const std::string name = rest.substr(slash + 1);
    if (folder == "QUICKSAVE") return IsQuickSaveName(name);
    if (folder == "AUTOSAVE") return IsAutoSaveName(name);
    for (const char* saveFolder : kSaveFolderNames)
        if (folder == saveFolder) {
            if (folder.compare(0, 8, "SAVEDATA") != 0) return false;
            const std::string cp932 = platform::Utf8ToCp932(name);
            return EndsWithSav(name) && name.size() > 4 && IsValidSaveName(cp932);
        }
    return false;
}

QLIB_SC_SEQ_RESULT OnReturnRequest(const char*, const char* param, IQScPlayer* player) {
    // Any other parameter: the poster asked and saved already.
    if (!param || std::strcmp(param, "newgame") != 0) return QLIB_SC_SEQ_EXIT;
    const bool bypass = ConfigLong(player, "control/bypass_conf_abort") != 0;
    if (InReplay(player)) {
        Message("回想中ですので新規ゲームを開始できません。");
        return QLIB_SC_SEQ_CONTINUE;
    }
    if (!bypass && !Ask("現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？"))
        return QLIB_SC_SEQ_CONTINUE;
    player->SaveAbortData();
    player->GetSystemCDB()->CreateString("exit/code")->Set(kNewGameCode);
    return QLIB_SC_SEQ_EXIT;
}

QLIB_SC_SEQ_RESULT OnSaveRequest(const char*, const char*, IQScPlayer* player) {
    std::string path;
    OpenSaveLoadScreen(SaveLoadMode::Save, &path);
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnLoadRequest(const char*, const char*, IQScPlayer* player) {
    std::string path;
    bool loading = false;
    if (!OpenSaveLoadScreen(SaveLoadMode::Load, &path) && !path.empty()) {
        // The run is left only for a load that is set: a file that will not open keeps
        // the game going rather than ending it without one.
        ref_ptr<IQStream> stream = OpenStream(path.c_str());
        loading = stream && SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnConfigRequest(const char*, const char*, IQScPlayer* player) {
    OpenConfigDialog("");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnVolumeRequest(const char*, const char*, IQScPlayer* player) {
    OpenConfigDialog("sound");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnSaveConfigRequest(const char*, const char*, IQScPlayer* player) {
    OpenConfigDialog("system");
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnQuickSaveRequest(const char*, const char* param, IQScPlayer* player) {
    if (player->GetVariable("%memory%") == 1) return QLIB_SC_SEQ_CONTINUE;
    int32_t slot = 0;
    const std::string path = QuickSaveTarget(param, SaveLoadMode::Save, &slot);
    if (path.empty()) return Done(player, false);
    if (platform::PathExists(QLibHostPath(path.c_str()))) {
        if (ConfigLong(player, "control/bypass_conf_save") == 0 &&
            !Ask(QLibFormatString("クイックセーブデータ%2d番に上書きセーブします。\nよろしいですか？", slot)))
            return QLIB_SC_SEQ_CONTINUE;
    }
    const std::string hostFolder = QLibHostPath(path.substr(0, path.size() - 12).c_str());
    if (!platform::CreateFolders(hostFolder) || QLibFailed(player->SaveGameFile(path.c_str(), nullptr))) {
        Message(QLibFormatString("クイックセーブデータ%2d番にセーブできませんでした。", slot));
        return Done(player, false);
    }
    player->GetSystemCDB()->CreateLong(QLibFormatString("savedata/quicksave/%d/exist", slot).c_str())->Set(1);
    Notice(QLibFormatString("クイックセーブデータ%2d番にセーブしました。", slot));
    NotifySavesChanged();
    return Done(player, false);
}

QLIB_SC_SEQ_RESULT OnQuickLoadRequest(const char*, const char* param, IQScPlayer* player) {
    if (player->GetVariable("%memory%") == 1) return QLIB_SC_SEQ_CONTINUE;
    const bool bypass = ConfigLong(player, "control/bypass_conf_load") != 0;
    int32_t slot = 0;
    const std::string path = QuickSaveTarget(param, SaveLoadMode::Load, &slot);
    if (path.empty()) return Done(player, false);
    bool loading = false;
    if (ref_ptr<IQStream> stream = OpenStream(path.c_str())) {
        if (bypass || Ask(QLibFormatString("クイックセーブデータ%2d番をロードします。\nよろしいですか？", slot)))
            loading = SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnQuickLoadFileRequest(const char*, const char* param, IQScPlayer* player) {
    // A load during a replay would end it, as with every other load.
    if (InReplay(player)) {
        Message(kNoLoadInReplay);
        return Done(player, false);
    }
    const bool bypass = ConfigLong(player, "control/bypass_conf_load") != 0;
    bool loading = false;
    if (ref_ptr<IQStream> stream = OpenRequestedSave(player, param ? param : "")) {
        if (bypass || Ask("クイックロードします。よろしいですか？")) loading = SetLoad(player, stream.Get());
    }
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnLoadAbortRequest(const char*, const char*, IQScPlayer* player) {
    if (InReplay(player)) {
        Message(kNoLoadInReplay);
        return Done(player, false);
    }
    bool loading = false;
    player->BeginFindAutoSave("abort");
    QLibAutoSaveResult found{};
    if (player->FindNextAutoSave(&found)) {
        // The listing gives only the first abort save.
        if (ref_ptr<IQStream> stream = OpenStream(found.path)) {
            const uint64_t time = (uint64_t(found.timeHigh) << 32) | found.timeLow;
            const std::string text = "中断されたゲームをロードします。\nよろしいですか？" + DateLine(time);
            if (ConfigLong(player, "control/bypass_conf_load") != 0 || Ask(text))
                loading = SetLoad(player, stream.Get());
        }
    }
    player->EndFindAutoSave();
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnLoadFileRequest(const char*, const char* param, IQScPlayer* player) {
    if (InReplay(player)) {
        Message(kNoLoadInReplay);
        return Done(player, false);
    }
    const std::string text = param ? param : "";
    const char kind = text.empty() ? '\0' : text[0];
    const std::string slot = text.size() >= 3 ? text.substr(1, 2) : std::string();
    const std::string path = text.size() > 3 ? text.substr(3) : std::string();
    ref_ptr<IQStream> stream = OpenRequestedSave(player, path);
    if (!stream) return Done(player, false);
    std::string question;
    if (kind == 'n')
        question = "セーブデータをロードします。よろしいですか？";
    else if (kind == 'q')
        question = "クイックセーブデータ" + slot + "番をロードします。よろしいですか？";
    else if (kind == 'a')
        question = "オートセーブデータをロードします。よろしいですか？";
    if (ref_ptr<IQCDBNode> info; ReadInfo(player, stream.Get(), &info)) {
        const std::string name = TreeString(info.Get(), "game/name");
        if (!name.empty()) question += "\n「" + name + "」";
        if (const uint64_t time = WriteTime(path)) question += DateLine(time);
    }
    bool loading = false;
    if (ConfigLong(player, "control/bypass_conf_load") != 0 || Ask(question)) loading = SetLoad(player, stream.Get());
    return Done(player, loading);
}

QLIB_SC_SEQ_RESULT OnBackLastAutoRequest(const char*, const char*, IQScPlayer* player) {
    if (InReplay(player)) {
        player->EndFindAutoSave();
        return Done(player, false);
    }
    const std::string gameUid = TreeString(player->GetLocalCDB(), "game/uid");
    const std::string saveUid = TreeString(player->GetLocalCDB(), "game/lastautosave/save_uid");
    bool loading = false;
    player->BeginFindAutoSave("autosave");
    QLibAutoSaveResult found{};
    while (player->FindNextAutoSave(&found)) {
        ref_ptr<IQStream> stream = OpenStream(found.path);
        if (!stream) continue;
        ref_ptr<IQCDBNode> info;
        if (!ReadInfo(player, stream.Get(), &info)) continue;
        if (TreeString(info.Get(), "game/uid") != gameUid || TreeString(info.Get(), "save/uid") != saveUid) continue;
        std::string question = "オートセーブデータをロードします。よろしいですか？";
        const std::string name = TreeString(info.Get(), "game/name");
        if (!name.empty()) question += "\n「" + name + "」";
        if (ConfigLong(player, "control/bypass_conf_load") != 0 || Ask(question))
            loading = SetLoad(player, stream.Get());
        break;
    }
    player->EndFindAutoSave();
    return Done(player, loading);
}

}  // namespace game
