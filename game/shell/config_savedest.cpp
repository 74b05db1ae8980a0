/*
 * Decides whether a folder can hold save data and runs the first-run dialogs in which the player
 * picks one. The checks go from the place of a path, through the kind of folder, to a real write
 * test, and reach the disk through a probe object. SaveFolderChoice is a small state machine:
 * Start opens the first dialog, and repeated Step calls feed it events until it is done. Windows,
 * message boxes and frame stepping come from an environment of callbacks, some of which may be
 * absent. The outcome is one string: empty for the standard folder, kExitGame to quit, or the
 * chosen folder.
 */
#include "game/shell/config_savedest.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include "core/diagnostics.h"
#include "core/sjis.h"
#include "game/game_env.h"
#include "game/rename_dialog.h"
#include "game/shell/app_class.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "shell/special_folder.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"

namespace {

const char kFolderError[] = "フォルダ指定のエラー";
const char kFolderError2[] = "フォルダ指定エラー";
const char kChoiceCaption[] = "セーブデータ保存フォルダー選択";
const char kBrowseTitle[] = "セーブデータを保存するフォルダを指定してください。";

// The checks take paths in the engine's form, while the probe works on native ones, so each check
// converts at its start.
std::string Native(const std::string& engine) { return QLibHostPath(engine.c_str()); }

// The nearest existing folder at or above a native path (for the questions about the
// file system a missing folder would be made on); empty when not even the root is
// there. Every turn makes the path shorter, so the walk ends.
std::string ExistingAncestor(std::string path, SaveFolderProbe& probe) {
    // For "/a/b/c" where only "/a" exists, the path becomes "/a/b" and then "/a", which is
    // returned.
    while (!path.empty() && !probe.Exists(path)) {
        // Without this exit a missing root would be cut to "/" again and again.
        if (path == "/") return {};
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        // A slash at position 0 means the parent is the root; substr(0, 0) would give an empty
        // path instead.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

// Compares text only, so both paths should be canonical. The folder itself counts as inside. The
// character after the prefix must be a slash, so "/game2" is not inside "/game". An empty
// argument, which is what Canonical gives on failure, counts as not inside.
bool IsInside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    // The root needs its own case because it already ends in the slash that the test below looks
    // for after the prefix.
    if (folder == "/") return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Adds a slash only when the folder does not end in one, so the root gives "/name" and not
// "//name".
std::string JoinNative(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// Turns an engine path into the form shown to the player: forward slashes and no trailing one,
// except for a lone "/". The result is still Shift-JIS text.
std::string DisplayFolderText(const std::string& engine) {
    std::string out;
    for (size_t i = 0; i < engine.size(); ++i) {
        // The second byte of a Shift-JIS character can be 0x5C, the code of a backslash, as in 表
        // (0x95 0x5C). Copying both bytes together keeps such a character from being split. A lead
        // byte at the very end has no partner and is copied alone.
        if (sjis::IsLeadByte(engine[i]) && i + 1 < engine.size()) {
            out += engine[i];
            out += engine[++i];
            continue;
        }
        out += engine[i] == '\\' ? '/' : engine[i];
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// ---- The probe ----

platform::FolderFacts SaveFolderProbe::Inspect(const std::string& path) { return platform::InspectFolder(path); }

bool SaveFolderProbe::MakeFolders(const std::string& path, bool* denied) {
    // Cleared first so that an old error code cannot be taken for the reason of this failure.
    errno = 0;
    const bool made = platform::CreateFolders(path);
    // The caller may pass null when the reason does not matter. After a success the flag is false
    // whatever errno holds.
    if (denied) *denied = !made && (errno == EACCES || errno == EPERM);
    return made;
}

bool SaveFolderProbe::Exists(const std::string& path) { return platform::PathExists(path); }

// Leaves an empty, closed file behind; removing it is up to the caller.
bool SaveFolderProbe::CreateFile(const std::string& path) {
    std::FILE* file = platform::CreateNewFile(path);
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool SaveFolderProbe::RemoveFile(const std::string& path) { return platform::RemoveFile(path); }
bool SaveFolderProbe::CreateFolder(const std::string& path) { return platform::CreateOneFolder(path); }
bool SaveFolderProbe::RemoveFolder(const std::string& path) { return platform::RemoveEmptyFolder(path); }

// Reports failure as an empty string, so callers need no separate flag.
std::string SaveFolderProbe::Canonical(const std::string& path) {
    std::string out;
    return platform::CanonicalPath(path, &out) ? out : std::string();
}

// One shared instance that lives until the program ends, so its address can be kept in an
// environment.
SaveFolderProbe& DefaultSaveFolderProbe() {
    static SaveFolderProbe probe;
    return probe;
}

// ---- The checks ----

const char* FolderRefusalText(FolderRefusal refusal) {
    // The returned texts are literals, so callers may keep the pointer. A value outside the
    // enumeration falls through to the empty text at the end.
    switch (refusal) {
        case FolderRefusal::None: return "";
        case FolderRefusal::NotFullPath: return "フォルダはフルパスで指定してください。";
        case FolderRefusal::NotFixed: return "指定されたドライブが有効な固定ドライブではありません。";
        case FolderRefusal::AccessDenied:
            return "指定されたフォルダへのアクセスが拒否されました。フォルダ指定をご確認ください。";
        case FolderRefusal::TooLong:
            return "指定されたフォルダのパスが長すぎます。フォルダがあっても、このパスでは開けません"
                   "（パス全体は4095バイト、フォルダ名はそれぞれ255バイトまで）。";
        case FolderRefusal::CutInSettings:
            return "設定ファイルに書かれたフォルダのパスが長すぎます。1023バイトまでしか読めないため、"
                   "パスが途中で切れています。";
        case FolderRefusal::Missing: return "指定されたフォルダは存在しません。";
        case FolderRefusal::NotFolder: return "フォルダではないファイルパスが指定されています。";
        case FolderRefusal::System: return "指定されたフォルダはシステムフォルダです。";
        case FolderRefusal::OtherUser: return "指定されたフォルダはほかのユーザーのフォルダです。";
        case FolderRefusal::Unreadable: return "指定されたフォルダは開けません。読み込みの権限がありません。";
        case FolderRefusal::ReadOnly: return "指定されたフォルダは読み込み専用です。";
        case FolderRefusal::InsideGame: return "指定されたフォルダはゲームのフォルダの中にあります。";
        case FolderRefusal::CannotWriteFile: return "指定されたフォルダに書き込みできません。[ファイル作成失敗]";
        case FolderRefusal::CannotMakeFolder: return "指定されたフォルダに書き込みできません。[フォルダ作成失敗]";
    }
    return "";
}

// True for the refusals CheckFolderPlace can give, plus CutInSettings, which concerns the stored
// path itself and not the folder.
bool IsPlaceRefusal(FolderRefusal refusal) {
    return refusal == FolderRefusal::NotFullPath || refusal == FolderRefusal::NotFixed ||
           refusal == FolderRefusal::AccessDenied || refusal == FolderRefusal::TooLong ||
           refusal == FolderRefusal::CutInSettings || refusal == FolderRefusal::Missing;
}

namespace {

// Why a path that could not be examined is refused.
FolderRefusal Unexamined(const platform::FolderFacts& facts) {
    // Length is tested before access, so a path with both marks is reported as too long.
    if (facts.tooLong) return FolderRefusal::TooLong;
    return facts.accessDenied ? FolderRefusal::AccessDenied : FolderRefusal::Missing;
}

}  // namespace

// Judges the location without needing the folder to exist; Missing is therefore an answer the
// caller can act on, for instance by offering to create the folder.
FolderRefusal CheckFolderPlace(const std::string& folder, SaveFolderProbe& probe) {
    const std::string path = Native(folder);
    if (path.empty() || path[0] != '/') return FolderRefusal::NotFullPath;
    // The drive is judged by the nearest existing folder, so a missing folder on a removable drive
    // is refused as NotFixed before anyone is asked to create it. When no ancestor is found, this
    // test is skipped.
    const std::string existing = ExistingAncestor(path, probe);
    if (!existing.empty()) {
        const platform::FolderFacts place = probe.Inspect(existing);
        if (place.removable || place.network) return FolderRefusal::NotFixed;
    }
    const platform::FolderFacts facts = probe.Inspect(path);
    return facts.exists ? FolderRefusal::None : Unexamined(facts);
}

// Looks at properties only and writes nothing. The first matching reason wins, so the order of the
// tests decides which message the player sees.
FolderRefusal CheckFolderKind(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe) {
    const std::string path = Native(folder);
    const platform::FolderFacts facts = probe.Inspect(path);
    // Existence is tested again here because this check can be called without CheckFolderPlace
    // before it.
    if (!facts.exists) return Unexamined(facts);
    if (!facts.isFolder) return FolderRefusal::NotFolder;
    if (facts.system) return FolderRefusal::System;
    if (facts.otherOwner) return FolderRefusal::OtherUser;
    if (facts.unreadable) return FolderRefusal::Unreadable;
    if (facts.readOnly) return FolderRefusal::ReadOnly;
    // Both sides are made canonical so that links or ".." cannot hide that the folder lies in the
    // game's own. An empty game folder stands for the current directory.
    const std::string canonical = probe.Canonical(path);
    const std::string game = probe.Canonical(gameFolder.empty() ? std::string(".") : Native(gameFolder));
    if (IsInside(canonical, game)) return FolderRefusal::InsideGame;
    return FolderRefusal::None;
}

// Calling this touches the disk: once the property checks pass, it briefly creates a file and a
// folder inside the candidate.
FolderRefusal CheckFolderUse(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe) {
    const FolderRefusal kind = CheckFolderKind(folder, gameFolder, probe);
    if (kind != FolderRefusal::None) return kind;
    const std::string path = Native(folder);

    // The write test: a file and a folder under a name nothing has yet, both removed.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Static so that it is seeded once and later calls continue the same sequence instead of
    // starting over.
    static std::mt19937 random{std::random_device{}()};
    std::string probeName;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name;
        // 62 is the number of letters and digits in kLetters (26 + 26 + 10); the two must change
        // together.
        for (int i = 0; i < 16; ++i) name += kLetters[random() % 62];
        probeName = JoinNative(path, name);
        // The name has to be unused, because whatever bears it is removed after the test.
        if (!probe.Exists(probeName)) break;
    }
    if (!probe.CreateFile(probeName)) return FolderRefusal::CannotWriteFile;
    // The file must go before the folder is tried, since both use the same name.
    probe.RemoveFile(probeName);
    if (!probe.CreateFolder(probeName)) return FolderRefusal::CannotMakeFolder;
    probe.RemoveFolder(probeName);
    return FolderRefusal::None;
}

// Place comes first, so the write test never runs for a path that is missing or on a refused
// drive.
FolderRefusal CheckSaveFolder(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe) {
    const FolderRefusal place = CheckFolderPlace(folder, probe);
    return place != FolderRefusal::None ? place : CheckFolderUse(folder, gameFolder, probe);
}

// A folder from the settings gets the full set of checks, including the write test, so this also
// creates and removes entries in it.
FolderRefusal CheckStoredSaveFolder(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe) {
    return CheckSaveFolder(folder, gameFolder, probe);
}

// Only builds the text, which tells the player that the standard folder will be used; making that
// switch is left to the caller.
std::string StoredSaveFolderMessage(const std::string& folder, FolderRefusal refusal) {
    return "設定ファイルで指定されたセーブデータの保存先は使用できません：\n" + DisplayFolderText(folder) + "\n" +
           FolderRefusalText(refusal) + "\n標準の保存先を使用します。";
}

// A quick filter for the folder picker. It has no write test and does not look at the game folder,
// so a folder accepted here can still be refused when the choice is confirmed.
bool IsSelectableSaveFolder(const std::string& path, SaveFolderProbe& probe) {
    const platform::FolderFacts facts = probe.Inspect(Native(path));
    return facts.exists && facts.isFolder && !facts.system && !facts.otherOwner && !facts.unreadable &&
           !facts.readOnly && !facts.removable && !facts.network;
}

// Returns an engine path with a closing backslash: documents folder, "My Games", company, product.
// With company A and product B it ends in "My Games\A\B\". An empty result means that there is no
// standard folder.
std::string StandardSaveFolder(QLibSpecialFolder* folders) {
    if (!folders || !folders->IsModeAvailable(1)) return {};
    std::string documents;
    if (!folders->GetDocumentsFolder(documents)) return {};
    AppendEngineSeparator(documents);
    return documents + "My Games\\" + folders->GetCompany() + "\\" + folders->GetProduct() + "\\";
}

// Asks about the mode only and builds no path, so StandardSaveFolder can still come back empty if
// the documents folder cannot be read.
bool IsStandardSaveFolderAvailable(QLibSpecialFolder* folders) { return folders && folders->IsModeAvailable(1); }

// ---- The first-run choice ----

SaveFolderChoiceEnv SaveFolderChoiceEnv::FromApp() {
    // Works without an application object too: the owner window is then null and the folder source
    // and game folder keep their defaults.
    SaveFolderChoiceEnv env;
    AppClass* app = GetAppClass();
    HWND owner = app ? app->GetWindowHandle() : nullptr;
    if (app) {
        env.folders = app->GetSpecialFolder();
        env.gameFolder = app->GetGameFolder();
    }
    env.probe = &DefaultSaveFolderProbe();
    env.userName = platform::Utf8ToCp932(platform::UserLoginName());
    const SIZE screen = GetGameScreenSize();
    // A size that is not positive is ignored, which leaves the environment's own default in place.
    if (screen.cx > 0 && screen.cy > 0) {
        env.screenWidth = screen.cx;
        env.screenHeight = screen.cy;
    }
    env.runWhile = [](const std::function<bool()>& step) { return game::StepFramesWhile(step); };
    env.createDialog = [owner](const platform::DialogDesc& desc) { return platform::CreateDialog(owner, desc); };
    // The callbacks below capture this copy by value. They outlive the function, so a reference to
    // the local env would dangle.
    auto runWhile = env.runWhile;
    env.messageBox = [owner, runWhile](const char* caption, const char* text, MessageKind kind) -> int32_t {
        std::vector<platform::MessageBoxButton> buttons;
        // The answer used when the box ends without a click: OK for one button, No for a question,
        // Cancel for the OK and Cancel pair.
        int32_t cancel = kAnswerOk;
        if (kind == MessageKind::Question) {
            buttons = {{kAnswerYes, "はい"}, {kAnswerNo, "いいえ"}};
            cancel = kAnswerNo;
        } else if (kind == MessageKind::OkCancelError) {
            buttons = {{kAnswerOk, "OK"}, {kAnswerCancel, "キャンセル"}};
            cancel = kAnswerCancel;
        } else {
            buttons = {{kAnswerOk, "OK"}};
        }
        std::unique_ptr<platform::Dialog> box =
            platform::CreateMessageBox(owner, caption, text, buttons, buttons.front().id, cancel);
        if (!box) {
            // Without the dialog layer the box goes the way of every box, which keeps it in
            // the system log: a refusal is there already.
            if (kind == MessageKind::Error || kind == MessageKind::Warning)
                QLibMessageBoxChannel(caption).ShowLogged(text);
            else
                platform::ShowMessageBox(caption, text, owner);
            // No box could be shown, so nobody answered; a question therefore counts as No and
            // nothing is created on its strength.
            return cancel;
        }
        // Zero means "not answered yet", so every button id must differ from zero.
        int32_t answer = 0;
        runWhile([&] {
            platform::DialogEvent event;
            while (box->PollEvent(&event))
                if (event.code == platform::DialogEvent::Code::Clicked) answer = event.id;
            return answer == 0;
        });
        // The frame loop can also stop without a click, and then the cancel answer stands in.
        return answer ? answer : cancel;
    };
    env.pickFolder = [owner, runWhile](const std::string& initial) -> std::string {
        // The filter runs for folders inside the picker, so it uses the shared probe and not one
        // that the environment may be given later.
        std::unique_ptr<platform::Dialog> picker = platform::CreateFolderPicker(
            owner, kBrowseTitle, initial.c_str(),
            [](const std::string& folder) { return IsSelectableSaveFolder(folder, DefaultSaveFolderProbe()); });
        if (!picker) return {};
        int32_t answer = 0;
        // Clicks on other controls of the picker are passed over; only its OK or Cancel ends the
        // wait.
        runWhile([&] {
            platform::DialogEvent event;
            while (picker->PollEvent(&event))
                if (event.code == platform::DialogEvent::Code::Clicked &&
                    (event.id == platform::kDialogOk || event.id == platform::kDialogCancel))
                    answer = event.id;
            return answer == 0;
        });
        // The path is read while the picker still exists. An empty string means that nothing was
        // picked.
        return answer == platform::kDialogOk ? picker->GetText(platform::kFolderPickerPath) : std::string();
    };
    // The "%s" keeps percent signs in the message from being read as format codes.
    env.showError = [](const char* text) { QLibErrorChannel().Printf("%s", text); };
    return env;
}

SaveFolderChoice::SaveFolderChoice(SaveFolderChoiceEnv env) : m_env(std::move(env)) {
    // OnOk dereferences the probe without a test, so a missing one is replaced here.
    if (!m_env.probe) m_env.probe = &DefaultSaveFolderProbe();
}

// Call once before Step. It may already finish the choice, for example when no dialog can be
// created or the message is cancelled.
void SaveFolderChoice::Start() {
    if (IsStandardSaveFolderAvailable(m_env.folders))
        ShowNotice();
    else
        NoFolderMessage();
}

void SaveFolderChoice::ShowNotice() {
    platform::DialogDesc desc;
    desc.title = kChoiceCaption;
    desc.modal = true;
    platform::DialogPage page;
    platform::ControlDesc text;
    text.id = SaveFolderIds::NoticeText;
    if (m_env.userName.empty())
        text.text =
            "ゲーム中のセーブデータは、現在プログラムを実行しているユーザーの\n個人データフォルダーに保存されます。\n\n"
            "特別の理由がない限りは「今すぐゲームを起動」ボタンを押してゲームを起動してください。";
    else
        text.text = "ゲーム中のセーブデータは、現在プログラムを実行しているユーザー (\"" + m_env.userName +
                    "\")\nの個人データフォルダーに保存されます。\n\n"
                    "特別の理由がない限りは「今すぐゲームを起動」ボタンを押してゲームを起動してください。";
    page.controls.push_back(text);
    desc.pages.push_back(page);
    // Only its two buttons leave it.
    game::SetButtonRow(
        desc,
        {{SaveFolderIds::StartNow, "今すぐゲーム起動"}, {SaveFolderIds::Customise, "セーブ先フォルダーのカスタマイズ"}},
        SaveFolderIds::StartNow, 0);
    // Assigning the new dialog destroys the previous one, as happens when the player comes back
    // here from the choice.
    m_dialog = m_env.createDialog ? m_env.createDialog(desc) : nullptr;
    // The state is set before the test below because Finish must have the last word; the other way
    // round would undo Done.
    m_state = State::Notice;
    if (!m_dialog) Finish("");
}

void SaveFolderChoice::ShowChoice() {
    // Decides the whole opening state: with a standard folder that option is selected, without one
    // only an own folder can be given.
    const bool standard = IsStandardSaveFolderAvailable(m_env.folders);
    platform::DialogDesc desc;
    desc.title = kChoiceCaption;
    desc.modal = true;
    desc.width = 600;
    platform::DialogPage page;
    // The returned reference points into the vector and is valid until the next add, so it is used
    // at once, in the same statement.
    auto add = [&](platform::ControlKind kind, int32_t id, std::string text) -> platform::ControlDesc& {
        platform::ControlDesc c;
        c.kind = kind;
        c.id = id;
        c.text = std::move(text);
        page.controls.push_back(c);
        return page.controls.back();
    };
    add(platform::ControlKind::Label, 0,
        "セーブデータを保存するコンピューター上のフォルダーを指定してください。\n"
        "以降、このフォルダーにゲーム中のデータが保存されます。");
    add(platform::ControlKind::RadioButton, SaveFolderIds::Standard, "標準の設定を使用　（推奨）").groupStart = true;
    add(platform::ControlKind::Label, SaveFolderIds::StandardText,
        m_env.userName.empty() ? std::string("プログラムを実行しているユーザーの個人フォルダーにデータを保存します。")
                               : "プログラムを実行しているユーザー (\"" + m_env.userName +
                                     "\") の個人データフォルダーにデータを保存します");
    add(platform::ControlKind::RadioButton, SaveFolderIds::Own, "任意のフォルダを指定");
    add(platform::ControlKind::Label, 0,
        "指定されたフォルダーにデータを保存します。空のフォルダーを指定してください。");
    add(platform::ControlKind::Button, SaveFolderIds::Browse, "フォルダーを参照...");
    add(platform::ControlKind::Label, 0, "指定されたフォルダー：");
    add(platform::ControlKind::Edit, SaveFolderIds::Folder, "").width = 560;
    desc.pages.push_back(page);
    // The row has no cancel button; kDialogCancel is the id that OnChoiceEvent answers by going
    // back a step.
    game::SetButtonRow(desc, {{platform::kDialogOk, "決定してゲーム起動"}}, platform::kDialogOk,
                       platform::kDialogCancel);
    m_dialog = m_env.createDialog ? m_env.createDialog(desc) : nullptr;
    m_state = State::Choice;
    if (!m_dialog) {
        // With no dialog to ask in, the standard folder is taken if there is one; otherwise there
        // is nowhere to save and the game is to exit.
        Finish(standard ? "" : kExitGame);
        return;
    }
    m_dialog->SetReadOnly(SaveFolderIds::Folder, true);
    m_dialog->LimitText(SaveFolderIds::Folder, 259);
    if (standard) {
        m_dialog->SetCheck(SaveFolderIds::Standard, platform::kChecked);
        // The path is shown for information. Confirming this option gives an empty result and not
        // this text.
        m_dialog->SetText(SaveFolderIds::Folder, DisplayFolderText(StandardSaveFolder(m_env.folders)).c_str());
        m_dialog->Enable(SaveFolderIds::Browse, false);
    } else {
        m_dialog->Enable(SaveFolderIds::Standard, false);
        m_dialog->SetCheck(SaveFolderIds::Own, platform::kChecked);
        m_dialog->Enable(SaveFolderIds::StandardText, false);
        m_dialog->SetText(SaveFolderIds::Folder, "");
        // The field starts empty here, so OK stays off until a folder is typed or picked.
        m_dialog->Enable(platform::kDialogOk, false);
    }
}

void SaveFolderChoice::NoFolderMessage() {
    // The old dialog is closed first, because the message box below may run frames while it waits.
    m_dialog.reset();
    // Without a way to show the box the answer is Cancel, which ends in kExitGame instead of
    // looping back to this message.
    const int32_t answer =
        m_env.messageBox
            ? m_env.messageBox("セーブデータの初期保存先を設定できませんでした",
                               "お使いのコンピューター上に、\"マイ ドキュメント\"および\"保存したゲーム\"フォルダが存在"
                               "しません。\nこのため、セーブデータの保存先の設定ができませんでした。\nOKを押して次の"
                               "ダイアログでセーブデータを保存するフォルダを指定してください。",
                               MessageKind::OkCancelError)
            : kAnswerCancel;
    if (answer != kAnswerOk) {
        if (m_env.showError) m_env.showError("セーブデータの保存先設定をキャンセルしました。");
        Finish(kExitGame);
        return;
    }
    ShowChoice();
}

// The one place that sets Done. It destroys the dialog, so callers must not touch pointers to it
// afterwards.
void SaveFolderChoice::Finish(std::string result) {
    m_dialog.reset();
    m_result = std::move(result);
    m_state = State::Done;
}

bool SaveFolderChoice::Step() {
    platform::DialogEvent event;
    // Handlers can replace or destroy the dialog and change the state, so all of it is tested
    // again before each event. An event goes to the handler of the state that holds when it is
    // polled.
    while (m_state != State::Done && m_dialog && m_dialog->PollEvent(&event)) {
        if (m_state == State::Notice)
            OnNoticeEvent(event);
        else
            OnChoiceEvent(event);
    }
    // True asks for another call. After Done it returns false at once, so an extra call does no
    // harm.
    return m_state != State::Done;
}

void SaveFolderChoice::OnNoticeEvent(const platform::DialogEvent& event) {
    if (event.code != platform::DialogEvent::Code::Clicked) return;
    // Finish destroys the dialog, but the event belongs to Step, so the next test may still read
    // it.
    if (event.id == SaveFolderIds::StartNow) Finish("");
    if (event.id == SaveFolderIds::Customise) ShowChoice();
}

void SaveFolderChoice::OnChoiceEvent(const platform::DialogEvent& event) {
    platform::Dialog* d = m_dialog.get();
    if (!d) return;
    // Keeps OK available only while the field has text, which spares OnOk an empty folder from
    // typing.
    if (event.code == platform::DialogEvent::Code::Changed && event.id == SaveFolderIds::Folder) {
        d->Enable(platform::kDialogOk, !d->GetText(SaveFolderIds::Folder).empty());
        return;
    }
    if (event.code != platform::DialogEvent::Code::Clicked) return;
    switch (event.id) {
        case SaveFolderIds::Standard:
            d->SetReadOnly(SaveFolderIds::Folder, true);
            d->SetText(SaveFolderIds::Folder, DisplayFolderText(StandardSaveFolder(m_env.folders)).c_str());
            // The handler clears the other radio button itself, here and in the Own case, so
            // exactly one is checked when OnOk reads Standard.
            d->SetCheck(SaveFolderIds::Own, platform::kUnchecked);
            d->Enable(SaveFolderIds::Browse, false);
            d->Enable(platform::kDialogOk, true);
            break;
        // The standard path is left in the field as a starting point for editing, and OK keeps its
        // current state.
        case SaveFolderIds::Own:
            d->SetReadOnly(SaveFolderIds::Folder, false);
            d->SetCheck(SaveFolderIds::Standard, platform::kUnchecked);
            d->Enable(SaveFolderIds::Browse, true);
            break;
        case SaveFolderIds::Browse:
            if (m_env.pickFolder) {
                const std::string chosen = m_env.pickFolder(d->GetText(SaveFolderIds::Folder));
                // An empty answer means the picker was cancelled; the text typed so far is then
                // kept.
                if (!chosen.empty()) {
                    d->SetText(SaveFolderIds::Folder, chosen.c_str());
                    d->Enable(platform::kDialogOk, true);
                }
            }
            break;
        case platform::kDialogOk: OnOk(); break;
        case platform::kDialogCancel:
            // Both branches destroy or replace the dialog that d points to, so nothing may use d
            // after this.
            if (IsStandardSaveFolderAvailable(m_env.folders))
                ShowNotice();
            else
                NoFolderMessage();
            break;
        default: break;
    }
}

// Validates in the order place, creation, use. Each refusal returns without Finish, which leaves
// the dialog open for another try.
void SaveFolderChoice::OnOk() {
    platform::Dialog* d = m_dialog.get();
    if (d->GetCheck(SaveFolderIds::Standard) == platform::kChecked) {
        m_chosen.clear();
        Finish("");
        return;
    }
    const std::string folder = d->GetText(SaveFolderIds::Folder);
    auto box = [&](const char* caption, const char* text, MessageKind kind) {
        // With no message box the answer is No, so a missing folder is not created without
        // consent.
        return m_env.messageBox ? m_env.messageBox(caption, text, kind) : kAnswerNo;
    };
    // A refusal names the folder as it was typed and leaves one line in the system log
    // (on standard error while the log has no folder yet), in the form of every box kept
    // there: the caption in brackets, then the text (its lines joined by the log).
    auto refuse = [&](const char* caption, const std::string& why, MessageKind kind = MessageKind::Error) {
        const std::string text = why + "\n" + folder;
        QLibSystemLog().Printf("[%s] %s", caption, text.c_str());
        box(caption, text.c_str(), kind);
    };
    SaveFolderProbe& probe = *m_env.probe;
    FolderRefusal refusal = CheckFolderPlace(folder, probe);
    if (refusal == FolderRefusal::NotFullPath || refusal == FolderRefusal::NotFixed) {
        refuse(kFolderError, FolderRefusalText(refusal));
        return;
    }
    if (refusal == FolderRefusal::AccessDenied || refusal == FolderRefusal::TooLong) {
        refuse(kFolderError2, FolderRefusalText(refusal));
        return;
    }
    if (refusal == FolderRefusal::Missing) {
        // Missing is the one refusal the player can repair on the spot, and the drive has already
        // been judged by its existing ancestor.
        const std::string question = "指定されたフォルダは存在しません。作成しますか？\n " + folder;
        if (box("フォルダ作成確認", question.c_str(), MessageKind::Question) != kAnswerYes) return;
        bool denied = false;
        // The return value is not used: denied access has its own message, and any other failure
        // shows in the Inspect call that follows.
        probe.MakeFolders(Native(folder), &denied);
        if (denied) {
            refuse(kFolderError2, FolderRefusalText(FolderRefusal::AccessDenied));
            return;
        }
        if (!probe.Inspect(Native(folder)).exists) {
            refuse("フォルダ作成エラー", "フォルダが作成できませんでした。フォルダ指定をご確認ください。");
            return;
        }
    }
    // Recorded before the last check, so m_chosen keeps the folder even if it is then refused as
    // unusable.
    m_chosen = folder;
    // Only the use is checked, as the place was settled above; for a folder just created this is
    // its first property and write test.
    refusal = CheckFolderUse(folder, m_env.gameFolder, probe);
    if (refusal != FolderRefusal::None) {
        refuse(kFolderError2,
               std::string("指定されたフォルダは保存先として使用できません：\n") + FolderRefusalText(refusal),
               MessageKind::Warning);
        return;
    }
    // The result is the text from the field and not the native path, so whoever receives it
    // converts it again.
    Finish(folder);
}

std::string SaveFolderChoiceDialog(SaveFolderChoiceEnv env) {
    // Copied out before env is moved into the choice, which would leave the original callback
    // empty.
    auto runWhile = env.runWhile;
    SaveFolderChoice choice(std::move(env));
    choice.Start();
    // The first Step covers a choice that ended in Start, so no frame is run for it. If frames
    // cannot be run, or the loop stops before the choice is done, the result is empty, the same as
    // for the standard folder.
    if (choice.Step() && (!runWhile || !runWhile([&] { return choice.Step(); }))) return "";
    return choice.Result();
}

std::string SaveFolderChoiceDialog() { return SaveFolderChoiceDialog(SaveFolderChoiceEnv::FromApp()); }
