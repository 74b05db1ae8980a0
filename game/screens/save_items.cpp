#include "game/screens/save_items.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/string_util.h"
#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/rename_dialog.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_folder_info.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/text_encoding.h"
#include "platform/trash.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/special_folder.h"
#include "shell/window.h"
#include "stage/text_markup.h"
#include "storage/cdb_access.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"
#include "storage/write_problem.h"

namespace {

constexpr char kNewSaveTitle[] = "新規ファイルへセーブ";
constexpr char kFullFolderTitle[] = "このフォルダはいっぱいです";
constexpr char kFullFolderCount[] = "%d個（上限%d個）";
constexpr char kFullFolderAdvice[] =
    "1つのフォルダにセーブできるのは%d個までです。新しくセーブするには、ほかのフォルダを選ぶか、"
    "このフォルダのセーブデータを削除してください。";

std::string& RenameTextStore() {
    static std::string text;
    return text;
}

ref_ptr<IQBg> Save2Picture(const char* name) { return LoadPartsPicture((std::string(kSave2Folder) + name).c_str()); }

// The new name through the rename text; the current name when it is cancelled.
std::string AskName(const SaveItemDialogs& dialogs, const std::string& current) {
    SetRenameText(current);
    if (dialogs.askName) SetRenameText(dialogs.askName(GetRenameText()));
    return GetRenameText();
}

bool AskYes(const SaveItemDialogs& dialogs, const std::string& question) {
    return dialogs.askYesNo && dialogs.askYesNo(question);
}

void TellError(const SaveItemDialogs& dialogs, const std::string& message) {
    if (dialogs.tellError) dialogs.tellError(message);
}

bool EngineFileExists(const std::string& path) {
    platform::FileInfo info;
    return platform::GetFileInfo(QLibHostPath(path.c_str()), &info);
}

bool EngineFolderExists(const std::string& path) {
    platform::FileInfo info;
    return !path.empty() && platform::GetFileInfo(QLibHostPath(path.c_str()), &info) && info.isFolder;
}

// What of a usable save could not be read, for the log only.
void LogUnreadParts(const std::string& note, const std::string& path) {
    if (!note.empty())
        QLibSystemLog().Printf("セーブデータの一部を読み込めません。%s %s", note.c_str(),
                               game::ShownPath(path).c_str());
}

// Closes a child sprite that is being replaced, so it never shows twice.
template <class T>
void Drop(ref_ptr<T>& sprite) {
    if (sprite) sprite->Close();
    sprite.Reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------

AvgSaveMenuItem2::AvgSaveMenuItem2(AvgUICallback callback) : AvgListParts(std::move(callback)) {}

AvgSaveMenuItem2::~AvgSaveMenuItem2() = default;

void AvgSaveMenuItem2::Fire(const char* name, std::vector<std::string> strings, std::vector<int32_t> values) {
    AvgUICallbackStatus status;
    status.name = name;
    status.strings = std::move(strings);
    status.values = std::move(values);
    status.index = GetListIndex();
    Notify(status);
}

void AvgSaveMenuItem2::Update() {
    AvgListParts::Update();
    if (IsLocked()) return;
    if (PopEvent() == PtEvent::DoubleClick) Fire("exec", {}, {m_itemNumber});
}

void AvgSaveMenuItem2::OnPress(bool byMouse) {
    AvgListParts::OnPress(byMouse);
    Fire(byMouse ? "select" : "exec", {}, {m_itemNumber});
}

void AvgSaveMenuItem2::RealizeNow() {
    RequestRealize();
    RealizeContent();
    OnRealized();
}

void SetRenameText(const std::string& text) { RenameTextStore() = text; }
const std::string& GetRenameText() { return RenameTextStore(); }

SaveItemDialogs GameSaveItemDialogs() {
    SaveItemDialogs dialogs;
    // The rename dialog over the game window; the current name when it is cancelled or
    // cannot open.
    dialogs.askName = [](const std::string& current) {
        IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
        return game::RunRenameDialog(window ? window->GetHWND() : nullptr, current);
    };
    dialogs.askYesNo = [](const std::string& question) { return AskYesNo(question.c_str(), 0, kQuestionPriority); };
    dialogs.tellError = [](const std::string& message) { ShowMessageBox(message.c_str(), 0, 0, kQuestionPriority); };
    return dialogs;
}

// ---------------------------------------------------------------------------------------

AvgSaveFolderItem2::AvgSaveFolderItem2(const SaveStore& store, int32_t folder, AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)),
      m_store(store),
      m_system(folder == SaveFolder::Quick || folder == SaveFolder::Auto) {
    m_itemNumber = folder;
}

AvgSaveFolderItem2::~AvgSaveFolderItem2() = default;

bool AvgSaveFolderItem2::CanOpen() {
    return EngineFolderExists(m_path.empty() ? GetSaveFolderPath(m_store, m_itemNumber, false) : m_path);
}

bool AvgSaveFolderItem2::CreatePreview(ref_ptr<QLibSprite>* out) {
    if (!out) return false;
    ref_ptr<IQBg> picture = Save2Picture(m_system ? "thumb_sysfolder.png" : "thumb_folder.png");
    out->Reset(new AvgSavePreviewThumb(picture.Get()));
    return true;
}

void AvgSaveFolderItem2::SetNameText(const std::string& text) {
    if (!m_nameText) return;
    m_nameText->Clear();
    m_nameText->AddText(text.c_str(), nullptr);
}

void AvgSaveFolderItem2::RequestRealize() {
    FolderInfo info;
    if (m_itemNumber == SaveFolder::Quick) {
        info = FolderInfoText(m_store, GetQuickSaveFolderPath(m_store, true), "クイックセーブ", FolderKind::Quick);
    } else if (m_itemNumber == SaveFolder::Auto) {
        info = FolderInfoText(m_store, GetAutoSaveFolderPath(m_store, true), "オートセーブ", FolderKind::Auto);
    } else if (IsSaveFolderIndex(m_itemNumber, false)) {
        info = FolderInfoText(m_store, GetSaveFolderPath(m_store, m_itemNumber, true), DefaultFolderName(m_itemNumber),
                              FolderKind::Normal);
    }
    m_path = info.path;
    m_name = info.name;
    m_information = info.information;
    m_informationForms =
        info.informationForms.empty() ? std::vector<std::string>{m_information} : std::move(info.informationForms);

    ref_ptr<IQBg> picture = Save2Picture(m_system ? "btn_sysfolder.png" : "btn_folder.png");
    SetParts(picture.Get(), "");
    RECT namePlace{}, infoPlace{};
    FindLayerRect(picture.Get(), "%inf", 0, &namePlace);
    FindLayerRect(picture.Get(), "%inf", 1, &infoPlace);
    const FontDesc font = SaveListFont();
    Drop(m_nameText);
    m_nameText = MakeSaveTextSprite(namePlace, font, this, 0);
    SetNameText(GetInfoText1());
    Drop(m_infoText);
    m_infoText = MakeSaveTextSprite(infoPlace, font, this, 0);
    // The whole line on one line of the row, in the first form that fits.
    ShowFirstFitting(m_infoText.Get(), GetInfoText2Forms());
    AvgSaveMenuItem2::RequestRealize();
}

bool AvgSaveFolderItem2::Rename(const SaveItemDialogs& dialogs) {
    if (!CanRename()) return false;
    if (m_path.empty()) m_path = GetSaveFolderPath(m_store, m_itemNumber, false);
    if (m_path.empty()) return false;
    const std::string name = AskName(dialogs, m_name);
    if (name == m_name) return false;
    // The new name goes to disk first; the entry shows it only once it is stored.
    FolderInfo info;
    info.path = m_path;
    info.kind = FolderKind::Normal;
    info.nameFilePath = m_path;
    AppendEngineSeparator(info.nameFilePath);
    info.nameFilePath += "inf.dat";
    info.name = name;
    if (!WriteFolderName(info)) {
        TellError(dialogs, "フォルダ名を保存できませんでした。");
        return false;
    }
    m_name = name;
    SetNameText(name);
    return true;
}

// ---------------------------------------------------------------------------------------

AvgSaveDataItem2::AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path,
                                   AvgUICallback callback, bool load)
    : AvgSaveMenuItem2(std::move(callback)),
      m_store(store),
      m_state(SaveItemState::Normal),
      m_load(load),
      m_time(LocalNow(store)) {
    m_itemNumber = itemNumber;
    LoadInfo(path);
}

AvgSaveDataItem2::AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path,
                                   const game::FileStamp& time, SaveRecordSummary summary, AvgUICallback callback,
                                   bool load)
    : AvgSaveMenuItem2(std::move(callback)),
      m_store(store),
      m_state(SaveItemState::Normal),
      m_load(load),
      m_valid(true),
      m_path(path),
      m_time(time) {
    m_itemNumber = itemNumber;
    ApplySummary(std::move(summary));
}

AvgSaveDataItem2::AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, int32_t targetFolder,
                                   AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)),
      m_store(store),
      m_state(SaveItemState::New),
      m_time(LocalNow(store)),
      m_targetFolder(targetFolder) {
    m_itemNumber = itemNumber;
}

AvgSaveDataItem2::AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path, bool load)
    : AvgSaveMenuItem2({}),
      m_store(store),
      m_state(SaveItemState::Disable),
      m_load(load),
      m_path(path),
      m_time(LocalNow(store)) {
    m_itemNumber = itemNumber;
    SetEnable(false);
}

AvgSaveDataItem2::AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, int32_t targetFolder,
                                   FullFolderCount count, AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)),
      m_store(store),
      m_state(SaveItemState::Full),
      m_time(LocalNow(store)),
      m_targetFolder(targetFolder),
      m_fullCount(count) {
    m_itemNumber = itemNumber;
}

AvgSaveDataItem2::~AvgSaveDataItem2() {
    // The worker reads and writes this entry's thumbnail members.
    JoinRealize();
}

std::string AvgSaveDataItem2::DateText(const game::FileStamp& time, const game::FileStamp& now) {
    const platform::CalendarTime& t = time.calendar;
    if (t.year == now.calendar.year)
        return QLibFormatString("%02d月%02d日%02d時%02d分", t.month, t.day, t.hour, t.minute);
    return QLibFormatString("%04d年%02d月%02d日%02d時%02d分", t.year, t.month, t.day, t.hour, t.minute);
}

void AvgSaveDataItem2::LoadInfo(const std::string& path) {
    m_path = path;
    m_valid = true;
    // The header and the information only: the thumbnail is a picture to decode, read
    // when the entry is realized (on the list's worker) or its preview is made. A file
    // without a time is not read (an empty summary makes the entry unusable).
    ApplySummary(ReadLocalFileTime(path, &m_time) ? ReadSaveSummary(path, SaveRecordAppName(), SaveThumbnailLimit())
                                                  : SaveRecordSummary());
}

void AvgSaveDataItem2::ApplySummary(SaveRecordSummary summary) {
    const std::string previousProblem = m_problem;
    m_workerThumbnail.Reset();
    m_workerShown.Reset();
    m_hasThumbnail = false;
    m_cgNumber = 0;
    m_title.clear();
    m_infoPending = false;
    m_problem.clear();
    // The entry that told of its file keeps that for as long as the file says the same.
    const bool toldBefore = m_toldNow && previousProblem == summary.problem;
    m_toldNow = false;
    if (!summary.readable) {
        m_valid = false;
        // The entry says why it cannot be loaded. The log names the file and why, once a
        // run; the list tells the player how many of its saves it has newly found
        // unreadable (TellUnreadableSaves).
        m_problem = summary.problem;
        if (!m_problem.empty() && FirstTellingOf(m_store, m_path, m_time, m_problem)) {
            m_toldNow = true;
            QLibSystemLog().Printf("セーブデータを読み込めません。%s %s", m_problem.c_str(),
                                   game::ShownPath(m_path).c_str());
        }
        m_toldNow = m_toldNow || (toldBefore && !m_problem.empty());
        return;
    }
    // What of a usable save could not be read goes to the log only.
    LogUnreadParts(summary.note, m_path);
    m_hasThumbnail = summary.hasThumbnail;
    m_thumbnailOffset = summary.thumbnailOffset;
    m_thumbnailBytes = summary.thumbnailBytes;
    m_infoPending = true;
    if (summary.infoRead) ApplyInfo(summary);
}

void AvgSaveDataItem2::ApplyInfo(const SaveRecordSummary& summary) {
    if (!m_infoPending) return;
    m_infoPending = false;
    LogUnreadParts(summary.infoNote, m_path);
    m_title = summary.title;
    m_cgNumber = summary.cgNumber;
}

void AvgSaveDataItem2::ReadInfo() {
    if (m_infoPending) ApplyInfo(ReadSaveSummary(m_path, SaveRecordAppName(), SaveThumbnailLimit()));
}

bool FirstTellingOf(const SaveStore& store, const std::string& path, const game::FileStamp& time,
                    const std::string& cause) {
    if (!store.toldUnreadable) return true;
    return store.toldUnreadable
        ->insert(QLibFormatString("%s\n%llu\n", path.c_str(), (unsigned long long)time.fileTime) + cause)
        .second;
}

void TellUnreadableSaves(int32_t count) {
    if (count <= 0) return;
    std::string text = QLibFormatString("読み込めないセーブデータが%d個あります。\n", int(count));
    const std::string log = QLibSystemLog().GetPath();
    if (log.empty())
        text += "ファイル名と理由はシステムログに書きました。";
    else
        text += "ファイル名と理由は次のログに記録しました。\n" + platform::Utf8ToCp932(log);
    QLibErrorChannel().Printf("%s", text.c_str());
}

std::string SaveRecordAppName() {
    IQScPlayer* player = GetScenarioPlayer();
    IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;
    return ReadCDBText(system, treepath::kAppName);
}

uint32_t SaveThumbnailLimit() { return saverecord::ThumbnailByteLimit(GetScenarioPlayer()); }

SaveRecordSummary ReadSaveSummary(const std::string& path, const std::string& appName, uint32_t thumbnailLimit,
                                  bool withInfo) {
    // The game's name was read beforehand on the main thread.
    SaveRecordSummary summary;
    if (path.empty()) return summary;
    // The one judgement every list and a load make of the file: a file with a save's
    // name that is no loadable save is listed as unreadable, with why.
    platform::FileInfo there;
    if (!platform::GetLinkInfo(QLibHostPath(path.c_str()), &there) || there.isFolder) return summary;
    summary.isSave = true;
    // Only the header and the lengths (and the information part when asked) are read.
    ref_ptr<QLibFileStream> file;
    saverecord::SaveRecordHeader header;
    summary.problem = JudgeSaveFile(path, appName, &file, &header);
    if (!summary.problem.empty()) return summary;
    if (!file) {
        summary.problem = "ファイルを開けません。";
        return summary;
    }
    const uint32_t infoSize = header.InfoSize();
    ref_ptr<IQCDBNode> info;
    if (withInfo) {
        std::string damage;
        if (QLibFailed(saverecord::ReadSaveInfoPart(file.Get(), header, false, &info, &damage))) {
            info.Reset();
            summary.infoNote = "セーブ情報が壊れています。";
            if (!damage.empty()) summary.infoNote += "(" + damage + ")";
        }
        summary.infoRead = true;
    }
    summary.readable = true;
    summary.info = info;
    // A record without an information part has no tree: no title, no CG.
    summary.title = ReadCDBText(info.Get(), treepath::kGameName);
    summary.pageText = ReadCDBText(info.Get(), "page/text/text");
    if (IQCDBNode* saved = info ? info->FindNode("namemod") : nullptr) {
        summary.names = CreateCDBNode();
        if (summary.names) summary.names->GetNode("namemod")->CopyFrom(saved);
    }
    summary.thumbnailOffset = saverecord::kHeaderSize + infoSize;
    if (header.ThumbnailWidth() != 0 && header.ThumbnailHeight() != 0) {
        // Only the thumbnail's length is read here; its bytes wait for the entry's picture.
        file->Seek(summary.thumbnailOffset);
        bool tooLarge = false;
        if (QLibSucceeded(saverecord::ReadSaveThumbnail(file.Get(), nullptr, thumbnailLimit, &tooLarge))) {
            const uint32_t length = file->Tell() - summary.thumbnailOffset - 4;
            if (tooLarge) {
                summary.note = QLibFormatString("サムネイルが大きすぎます。（%uバイト）", length);
            } else if (length > 0) {
                summary.hasThumbnail = true;
                summary.thumbnailBytes = length;
            }
        }
    }
    if (summary.hasThumbnail) summary.cgNumber = ReadCDBLong(info.Get(), "page/plane/cg/no");
    return summary;
}

namespace {

// The thumbnail of a record whose thumbnail section starts at offset, decoded; empty
// when there is none, it cannot be read or it is longer than limit bytes. Touches
// nothing shared but the decoder.
ref_ptr<IQBg> ReadThumbnailAt(const std::string& path, uint32_t offset, uint32_t limit) {
    saverecord::ThumbnailDecoder decode = saverecord::GetThumbnailDecoder();
    if (!decode) return {};
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path.c_str(), "rb") || file->GetSize() < offset) return {};
    file->Seek(offset);
    std::vector<uint8_t> jpeg;
    if (QLibFailed(saverecord::ReadSaveThumbnail(file.Get(), &jpeg, limit)) || jpeg.empty()) return {};
    ref_ptr<QLibMemStream> bytes = MakeRef<QLibMemStream>();
    bytes->Write(jpeg.data(), uint32_t(jpeg.size()));
    bytes->Seek(0);
    IQBg* picture = nullptr;
    if (!decode(bytes.Get(), &picture) || !picture) return {};
    ref_ptr<IQBg> held(picture);
    picture->Release();
    const SIZE size = PictureSize(held.Get());
    if (size.cx <= 0 || size.cy <= 0) return {};
    return held;
}

}  // namespace

ref_ptr<IQBg> AvgSaveDataItem2::GetThumbnail() {
    if (!m_hasThumbnail || !m_valid) return {};
    ref_ptr<IQBg> thumbnail = ReadThumbnailAt(m_path, m_thumbnailOffset, m_thumbnailBytes);
    if (!thumbnail) {
        // The realize reads the flag: it ends first.
        JoinRealize();
        m_hasThumbnail = false;
    }
    return thumbnail;
}

std::string AvgSaveDataItem2::GetInfoText1() {
    if (m_state == SaveItemState::Normal) {
        if (m_valid) return GetTitle();
        return m_problem.empty() ? std::string() : std::string(kUnreadableSaveTitle);
    }
    if (m_state == SaveItemState::New) return kNewSaveTitle;
    if (m_state == SaveItemState::Full) return kFullFolderTitle;
    return {};
}

std::string AvgSaveDataItem2::GetInfoText2() {
    if (m_state == SaveItemState::Normal && (m_valid || !m_problem.empty())) return DateText(m_time, LocalNow(m_store));
    if (m_state == SaveItemState::Full)
        return QLibFormatString(kFullFolderCount, int(m_fullCount.saves), int(m_fullCount.limit));
    return {};
}

std::string AvgSaveDataItem2::GetInfoText3() {
    if (m_state == SaveItemState::Full) return QLibFormatString(kFullFolderAdvice, int(m_fullCount.limit));
    if (m_state != SaveItemState::Normal) return {};
    // A save that cannot be read says why, as the box of its list named it.
    if (!m_valid) return m_problem;
    // Read now: an entry keeps only what its list shows.
    const SaveRecordSummary summary = ReadSaveSummary(m_path, SaveRecordAppName(), SaveThumbnailLimit());
    if (summary.pageText.empty()) return {};
    // The names the game used when it was saved, in a tree of their own (the expansion
    // adds the items it looks for).
    ref_ptr<IQCDBNode> names = CreateCDBNode();
    if (summary.names) names->CopyFrom(summary.names.Get());
    return ShownMarkupText(summary.pageText.c_str(), names.Get());
}

ref_ptr<IQCDBNode> AvgSaveDataItem2::GetInfoTree() {
    return m_valid ? ReadSaveSummary(m_path, SaveRecordAppName(), SaveThumbnailLimit()).info : ref_ptr<IQCDBNode>();
}

std::string AvgSaveDataItem2::GetTargetPath() {
    if (m_state == SaveItemState::Disable || m_state == SaveItemState::Full) return {};
    if (m_state != SaveItemState::New) return m_path;
    std::string result;
    // The folder is made by the save's write when it is missing.
    std::string folder = GetSaveFolderPath(m_store, m_targetFolder, false);
    if (IsSaveFolderIndex(m_targetFolder, false) && !folder.empty()) {
        AppendEngineSeparator(folder);
        const game::FileStamp now = LocalNow(m_store);
        for (int32_t digit = 0; digit <= 9 && result.empty(); ++digit) {
            const std::string candidate = folder + SaveFileName(now.calendar, digit);
            if (!EngineFileExists(candidate)) result = candidate;
        }
    }
    m_path = result;
    return result;
}

bool AvgSaveDataItem2::CreatePreview(ref_ptr<QLibSprite>* out) {
    if (!out) return false;
    const ref_ptr<IQBg> thumbnail = GetThumbnail();
    if (!thumbnail) return false;
    out->Reset(new AvgSavePreviewThumb(thumbnail.Get(), GetCgNumber()));
    return true;
}

bool AvgSaveDataItem2::CanRename() { return m_state == SaveItemState::Normal && m_valid; }
bool AvgSaveDataItem2::CanDelete() { return m_state == SaveItemState::Normal && m_valid; }

bool AvgSaveDataItem2::CanOpen() {
    if (m_state == SaveItemState::Disable || m_state == SaveItemState::Full) return false;
    return m_load ? m_valid : true;
}

void AvgSaveDataItem2::SetTitleText(const std::string& text) {
    if (!m_titleText) return;
    m_titleText->Clear();
    m_titleText->AddText(text.c_str(), nullptr);
}

bool AvgSaveDataItem2::Rename(const SaveItemDialogs& dialogs) {
    if (!CanRename()) return false;
    const std::string name = AskName(dialogs, GetTitle());
    if (name == m_title) return false;
    // The record's information with the new title; a record saved without any
    // information gets a tree of its own. The entry changes only once the file has.
    // The entry does not keep the tree (a folder of many saves would hold one per save):
    // it is read again, and a record that can no longer be read is not rewritten.
    const SaveRecordSummary current = ReadSaveSummary(m_path, SaveRecordAppName(), SaveThumbnailLimit());
    ref_ptr<IQCDBNode> info = current.readable ? CreateCDBNode() : ref_ptr<IQCDBNode>();
    if (info) {
        if (current.info) info->CopyFrom(current.info.Get());
        info->CreateString(treepath::kGameName)->Set(name.c_str());
    }
    IQScPlayer* player = GetScenarioPlayer();
    if (!info || !player || QLibFailed(player->RewriteSaveInfo(m_path.c_str(), info.Get()))) {
        TellError(dialogs, "セーブデータの名前を変更できませんでした。");
        return false;
    }
    m_title = name;
    SetTitleText(name);
    return true;
}

bool AvgSaveDataItem2::Delete(const SaveItemDialogs& dialogs) {
    const bool toTrash = ReadCDBLong(GameConfigTree(), treepath::kSystemSaveUseTrashbox) == 1;
    if (!CanDelete()) return false;
    // The save is named as the list shows it: by its title, and an untitled one by its date.
    std::string shown = GetTitle();
    if (shown.empty()) shown = GetInfoText2();
    if (!AskYes(dialogs, QLibFormatString("セーブデータ「%s」を\n削除してよろしいでしょうか。", shown.c_str())))
        return false;
    if (std::string why; !RemoveSaveFile(m_path, toTrash, &why)) {
        // Told with its cause and the file, and kept in the system log.
        TellError(dialogs, game::FailureText("セーブデータを削除できませんでした。", why, game::ShownPath(m_path)));
        return false;
    }
    return true;
}

void AvgSaveDataItem2::Update() {
    AvgListParts::Update();
    if (!IsLocked() && PopEvent() == PtEvent::DoubleClick) {
        const std::string target = GetTargetPath();
        // A new save asks even without a free name: the screen tells why it saves nothing.
        if (!target.empty() || m_state == SaveItemState::New) Fire("exec", {target, m_state}, {});
    }
    if (m_state != SaveItemState::Normal || !m_thumbFrame) return;
    const int32_t look = GetStateIndex(GetStateFlags());
    const bool on = (look & 1) != 0;
    if (look >= PtState::OffDisable) {
        m_thumbFrame->SetAlpha(127);
        m_thumbFrame->SetFrame(on ? 1 : 0);
    } else if (look >= PtState::OffFocus) {
        m_thumbFrame->SetAlpha(255);
        m_thumbFrame->SetFrame(on ? 3 : 2);
    } else {
        m_thumbFrame->SetAlpha(255);
        m_thumbFrame->SetFrame(on ? 1 : 0);
    }
}

void AvgSaveDataItem2::OnPress(bool byMouse) {
    if (m_state == SaveItemState::Disable) return;
    AvgListParts::OnPress(byMouse);
    const std::string target = GetTargetPath();
    if (target.empty() && m_state != SaveItemState::New) return;
    if (byMouse)
        Fire("select", {target}, {m_itemNumber});
    else
        Fire("exec", {target, m_state}, {});
}

void AvgSaveDataItem2::SetFullCount(FullFolderCount count) {
    m_fullCount = count;
    if (m_dateText) {
        m_dateText->Clear();
        m_dateText->AddText(GetInfoText2().c_str(), nullptr);
    }
}

void AvgSaveDataItem2::RealizeNow() {
    JoinRealize();
    // A full folder's entry has no file to read.
    if (m_state == SaveItemState::Full) {
        RequestRealize();
        return;
    }
    if (m_state == SaveItemState::New) m_state = SaveItemState::Normal;
    LoadInfo(m_path);
    if (m_toldNow) TellUnreadableSaves(1);
    RequestRealize();
    RealizeContent();
    OnRealized();
}

void AvgSaveDataItem2::RealizeSaved(const std::string& path) {
    JoinRealize();  // the worker reads the path
    m_path = path;
    RealizeNow();
}

void AvgSaveDataItem2::PrepareSize() {
    // The size of the entry's look without the look itself, which the prepare step makes:
    // a list of many saves sizes every entry and shows only a few.
    const RECT look =
        PatternRect(Save2Picture(m_state == SaveItemState::New ? "btn_newdata.png" : "btn_data.png").Get(), 0);
    SetSize(RectWidth(look), RectHeight(look));
}

void AvgSaveDataItem2::ReleaseContent() {
    Drop(m_titleText);
    Drop(m_dateText);
    Drop(m_thumbFrame);
    Drop(m_thumbSprite);
    m_workerThumbnail.Reset();
    m_workerShown.Reset();
}

void AvgSaveDataItem2::RequestRealize() {
    ref_ptr<IQBg> layout = Save2Picture("btn_data.png");
    Drop(m_titleText);
    Drop(m_dateText);
    Drop(m_thumbFrame);
    Drop(m_thumbSprite);
    if (m_state == SaveItemState::Normal) {
        SetParts(layout.Get(), "");
        const FontDesc font = SaveListFont();
        RECT titlePlace{}, datePlace{}, thumbPlace{}, framePlace{};
        FindLayerRect(layout.Get(), "%inf", 0, &titlePlace);
        FindLayerRect(layout.Get(), "%inf", 1, &datePlace);
        FindLayerRect(layout.Get(), "%thumb", 0, &thumbPlace);
        FindLayerRect(layout.Get(), "%thumbframe", 0, &framePlace);
        m_titleText = MakeSaveTextSprite(titlePlace, font, this, 0);
        m_dateText = MakeSaveTextSprite(datePlace, font, this, 0);
        m_thumbSprite = MakeRef<AvgSaveThumbSprite>(false);
        m_thumbSprite->SetPosition(thumbPlace.left, thumbPlace.top, 0);
        m_thumbSprite->SetThumbSize(RectWidth(thumbPlace), RectHeight(thumbPlace));
        m_thumbArea = SIZE{RectWidth(thumbPlace), RectHeight(thumbPlace)};
        m_unconcealed = AvgSaveThumbSprite::ShowsUnconcealed(GetCgNumber());
        // A save that cannot be read says so on its entry (its panel says why).
        if (m_valid || !m_problem.empty()) {
            SetTitleText(GetInfoText1());
            m_dateText->Clear();
            m_dateText->AddText(GetInfoText2().c_str(), nullptr);
        }
        ref_ptr<IQBg> frame = Save2Picture("btn_thumbframe.png");
        m_thumbFrame = NewPictureSprite();
        m_thumbFrame->SetBg(frame.Get());
        m_thumbFrame->SetPosition(framePlace.left, framePlace.top, 0);
        AddChild(m_thumbFrame.Get(), 2);
    } else if (m_state == SaveItemState::New) {
        ref_ptr<IQBg> picture = Save2Picture("btn_newdata.png");
        SetParts(picture.Get(), "");
    } else if (m_state == SaveItemState::Full) {
        // The entry of a save's look says it on its lines: that the folder is full, on
        // the width of both lines (no thumbnail beside it), then the count.
        SetParts(layout.Get(), "");
        const FontDesc font = SaveListFont();
        RECT titlePlace{}, countPlace{};
        FindLayerRect(layout.Get(), "%inf", 0, &titlePlace);
        FindLayerRect(layout.Get(), "%inf", 1, &countPlace);
        titlePlace.left = std::min(titlePlace.left, countPlace.left);
        titlePlace.right = std::max(titlePlace.right, countPlace.right);
        m_titleText = MakeSaveTextSprite(titlePlace, font, this, 0);
        m_dateText = MakeSaveTextSprite(countPlace, font, this, 0);
        SetTitleText(GetInfoText1());
        m_dateText->AddText(GetInfoText2().c_str(), nullptr);
    } else {
        SetParts(layout.Get(), "");
    }
    AvgSaveMenuItem2::RequestRealize();
}

void AvgSaveDataItem2::RealizeContent() {
    if (m_state != SaveItemState::Normal || !m_valid || !m_hasThumbnail) return;
    ref_ptr<IQBg> thumbnail = ReadThumbnailAt(m_path, m_thumbnailOffset, m_thumbnailBytes);
    if (!thumbnail) return;
    // The list's picture is made here, unless a conceal picture goes over it (that
    // picture comes through the image manager, on the main thread, from the whole
    // thumbnail).
    if (m_unconcealed)
        m_workerShown = AvgSaveThumbSprite::Resized(thumbnail.Get(), m_thumbArea.cx, m_thumbArea.cy);
    else
        m_workerThumbnail = thumbnail;
}

void AvgSaveDataItem2::OnRealized() {
    // The whole thumbnail is not kept: a list of many saves would hold one per entry.
    const ref_ptr<IQBg> thumbnail = std::move(m_workerThumbnail);
    const ref_ptr<IQBg> shown = std::move(m_workerShown);
    if (m_state != SaveItemState::Normal || !m_valid || !m_thumbSprite) return;
    if (shown)
        m_thumbSprite->SetResizedThumbnail(nullptr, shown.Get());
    else if (thumbnail)
        m_thumbSprite->SetThumbnail(thumbnail.Get(), m_cgNumber);
    else
        return;
    if (!m_thumbSprite->GetParent()) AddChild(m_thumbSprite.Get(), 1);
}

namespace {

// Why a save file (engine path) was not removed, from what the removal said (the errno,
// and for the trash whether the trash itself failed) and what the folders say now.
std::string WhyNotRemoved(const std::string& path, bool toTrash, bool inTrash, int error) {
    platform::FileInfo info;
    if (!platform::GetFileInfo(QLibHostPath(path.c_str()), &info)) return game::SaveOpenProblem(path);
    if (!info.isRegular) return "セーブデータのファイルではないものがあります。";
    // The trash is named too where it is the cause.
    const std::string trash = platform::Utf8ToCp932(platform::TrashFolder());
    const std::string trashLine = "\nごみ箱: " + (trash.empty() ? std::string("(ホームフォルダがありません)") : trash);
    if (toTrash && error == EXDEV)
        return "セーブデータがごみ箱とは別のファイルシステムにあるため、ごみ箱へ移動できません。" + trashLine;
    const std::string inTheTrash = trash.empty() ? std::string() : trash + "info/" + "x.trashinfo";
    if (toTrash && inTrash) {
        std::string why =
            inTheTrash.empty() ? std::string() : writeproblem::WhyNotWritten(inTheTrash, "ごみ箱のフォルダ");
        if (why.empty()) why = QLibFormatString("ごみ箱へ移動できませんでした。（エラー番号%d）", error);
        return why + trashLine;
    }
    // Removing a file from its folder takes the same right as making one there.
    if (std::string why = game::SaveFolderProblem(path); !why.empty()) return why;
    if (toTrash) {
        if (std::string why = writeproblem::WhyNotWritten(inTheTrash, "ごみ箱のフォルダ"); !why.empty())
            return why + trashLine;
        return QLibFormatString("ごみ箱へ移動できませんでした。（エラー番号%d）", error) + trashLine;
    }
    return QLibFormatString("ファイルを削除できませんでした。（エラー番号%d）", error);
}

}  // namespace

bool RemoveSaveFile(const std::string& path, bool toTrash, std::string* why) {
    if (path.empty()) {
        if (why) *why = game::SaveOpenProblem(path);
        return false;
    }
    const std::string host = QLibHostPath(path.c_str());
    platform::FileInfo info;
    bool inTrash = false;
    errno = 0;
    bool removed = platform::GetFileInfo(host, &info) && info.isRegular;
    if (removed) removed = toTrash ? platform::MoveToTrash(host, &inTrash) : platform::RemoveFile(host);
    if (!removed && why) *why = WhyNotRemoved(path, toTrash, inTrash, errno);
    return removed;
}
