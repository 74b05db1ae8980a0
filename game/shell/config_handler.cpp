// The configuration sheet's control handler: what every control does at each event.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/diagnostics.h"
#include "core/sjis.h"
#include "core/string_util.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_pages.h"
#include "game/shell/config_savedest.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/folder_list.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/app_settings.h"
#include "shell/special_folder.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

namespace {

bool IsStandardDest(const std::string& dest) { return dest == "<mygame>" || dest == "<savedgame>"; }

}  // namespace

int32_t AssignKeyCode(int32_t code, IQCDBNode* control, const char* name) {
    if (!control || !name) return 0;
    int32_t result = code;
    if (code != 0) {
        const int32_t old = ReadOrCreateCDBLong(control, name);
        for (const KeyAssignment& k : KeyAssignments()) {
            if (std::strcmp(k.key, name) == 0) continue;
            if (ReadOrCreateCDBLong(control, k.key) == code) {
                result = old;
                break;
            }
        }
    }
    WriteCDBLong(control, name, result);
    return result;
}

std::string DiskUsageText(int64_t bytes) {
    char text[160];
    const double b = double(bytes);
    constexpr double kStep = 1.0 / 1024.0;
    if (bytes < 1048576)
        std::snprintf(text, sizeof text, "セーブデータのディスク使用量：　　　　%.2f KB", b * kStep);
    else if (bytes < 1073741824)
        std::snprintf(text, sizeof text, "セーブデータのディスク使用量：　　　　%.1f MB", b * kStep * kStep);
    else
        std::snprintf(text, sizeof text, "セーブデータのディスク使用量：　　　　%.1f GB", b * kStep * kStep * kStep);
    return text;
}

size_t Cp932FitLength(const std::string& text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t width = sjis::IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
        if (at + width > limit) break;
        at += width;
    }
    return at;
}

void AVGConfigDlg::MarkChanged() {
    if (m_changed || !m_sheet) return;
    m_changed = true;
    m_sheet->Enable(kConfigApply, true);
}

IQCDBNode* AVGConfigDlg::ConfigRoot() const { return m_env.player ? m_env.player->GetConfigCDB() : nullptr; }

void AVGConfigDlg::FillKeyCombo(AVGCCComboBox* combo) {
    if (!combo) return;
    for (const KeyName& key : m_keyNames) combo->AddItem(key.name, key.code, -1);
}

AVGConfigPropPage* AVGConfigDlg::PageHolding(CCDialog dialog, AVGCCBase* control) const {
    const uint32_t id = control->GetItemId();
    for (int32_t key = 0; key < ConfigPage::Count; ++key) {
        AVGConfigPropPage* candidate = AVGConfigPropPage::GetPage(key);
        if (candidate && candidate->GetDialog() == dialog && candidate->GetControl(id) == control) return candidate;
    }
    return nullptr;
}

bool AVGConfigDlg::OnControl(CCDialog dialog, AVGCCBase* control, uint32_t code) {
    if (!control) return false;
    const uint32_t id = control->GetItemId();
    AVGConfigPropPage* page = PageHolding(dialog, control);
    if (!page) return false;
    if (code == CCEvent::Init) control->SetDialog(dialog);
    const ConfigControl* row = FindConfigControl(id);
    if (!row) return true;
    IQCDBNode* root = ConfigRoot();

    switch (row->kind) {
        case ConfigKind::StringCombo:
        case ConfigKind::NumberCombo:
        case ConfigKind::FontCombo: return OnListControl(*row, control, code, root);
        case ConfigKind::KeyCombo: return OnKeyControl(*row, control, code, root);
        case ConfigKind::StringCheck:
        case ConfigKind::LongCheck: return OnCheckControl(*row, control, code, root);
        case ConfigKind::Track: return OnTrackControl(*row, control, code, root);
        case ConfigKind::Button: return OnButtonControl(page, control, code);
        case ConfigKind::Static:
            if (auto* text = dynamic_cast<AVGCCStatic*>(control); text && code == CCEvent::Init)
                text->SetText(DiskUsageText(m_env.diskUsage ? m_env.diskUsage() : 0));
            return true;
        case ConfigKind::Radio:
        case ConfigKind::Edit: return OnSaveDestination(page, control, code);
    }
    return true;
}

void AVGConfigDlg::FillListControl(const ConfigControl& row, AVGCCComboBox* combo, IQCDBNode* root) {
    const bool number = row.kind == ConfigKind::NumberCombo;
    if (row.kind == ConfigKind::FontCombo) {
        std::vector<std::string> faces = m_env.fontFaces ? m_env.fontFaces() : std::vector<std::string>();
        // The face in use is offered even when the font list lacks it (a Windows face
        // name the fonts of this system stand in for), so that the field shows it.
        const std::string stored = ReadOrCreateCDBText(root, row.key);
        if (!stored.empty() && std::find(faces.begin(), faces.end(), stored) == faces.end()) faces.push_back(stored);
        std::sort(faces.begin(), faces.end());
        for (const std::string& face : faces) combo->AddItem(face.c_str(), face, -1);
    } else {
        for (const ConfigChoice& choice : row.choices) {
            if (number)
                combo->AddItem(choice.text, choice.number, -1);
            else
                combo->AddItem(choice.text, std::string(choice.value), -1);
        }
    }
    combo->SetCurSel(number ? combo->FindNumber(ReadOrCreateCDBLong(root, row.key))
                            : combo->FindString(ReadOrCreateCDBText(root, row.key)));
}

void AVGConfigDlg::SwitchScreenMode(const std::string& mode) {
    const bool full = m_env.isFullScreen && m_env.isFullScreen();
    if (m_env.setFullScreen) {
        if (mode == "window" && full) m_env.setFullScreen(false);
        if (mode == "full32" && !full) m_env.setFullScreen(true);
    }
}

// A list of choices, of numbers or of font faces: shows and stores its setting; the
// screen mode switches on Apply.
bool AVGConfigDlg::OnListControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root) {
    auto* combo = dynamic_cast<AVGCCComboBox*>(control);
    if (!combo) return true;
    if (code == CCEvent::Init) {
        FillListControl(row, combo, root);
    } else if (code == CCEvent::Changed) {
        const int32_t selected = combo->GetCurSel();
        if (selected < 0) return true;
        if (row.kind == ConfigKind::NumberCombo)
            WriteCDBLong(root, row.key, combo->GetItemNumber(selected));
        else
            WriteCDBText(root, row.key, combo->GetItemString(selected).c_str());
        if (row.id == ConfigIds::TextFont && m_env.refreshTextWindow) m_env.refreshTextWindow(true);
        // The screen mode is the one setting that waits for 適用 (every other one is
        // stored and felt at once): only its change makes the button available.
        if (row.id == ConfigIds::Screen) MarkChanged();
    } else if (code == CCEvent::Apply && row.id == ConfigIds::Screen) {
        SwitchScreenMode(ReadOrCreateCDBText(root, row.key));
    }
    return true;
}

// A key assignment: a key held by another assignment is refused; a reset restores the
// default whatever holds it.
bool AVGConfigDlg::OnKeyControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root) {
    auto* combo = dynamic_cast<AVGCCComboBox*>(control);
    const KeyAssignment* key = FindKeyAssignment(row.id);
    if (!combo || !key) return true;
    IQCDBNode* keys = root ? root->GetNode("control") : nullptr;
    if (code == CCEvent::Init) {
        FillKeyCombo(combo);
        combo->SetCurSel(combo->FindNumber(ReadOrCreateCDBLong(keys, key->key)));
    } else if (code == CCEvent::Changed) {
        const int32_t selected = combo->GetCurSel();
        if (selected < 0) return true;
        const int32_t stored = AssignKeyCode(combo->GetItemNumber(selected), keys, key->key);
        combo->SetCurSel(combo->FindNumber(stored));
    } else if (code == CCEvent::Reset) {
        combo->SetCurSel(key->defaultCode == 0 ? 0 : combo->FindNumber(key->defaultCode));
        WriteCDBLong(keys, key->key, key->defaultCode);
    }
    return true;
}

// A check box storing one of two texts or numbers.
bool AVGConfigDlg::OnCheckControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root) {
    auto* check = dynamic_cast<AVGCCCheckBox*>(control);
    if (!check) return true;
    const bool text = row.kind == ConfigKind::StringCheck;
    if (code == CCEvent::Init) {
        check->SetCheck(text ? ReadOrCreateCDBText(root, row.key) == row.checkedText
                             : ReadOrCreateCDBLong(root, row.key) == row.checkedNumber);
    } else if (code == CCEvent::Changed) {
        const bool on = check->GetCheck();
        if (text)
            WriteCDBText(root, row.key, on ? row.checkedText : row.uncheckedText);
        else
            WriteCDBLong(root, row.key, on ? row.checkedNumber : row.uncheckedNumber);
    }
    return true;
}

// A slider (a text window setting or a volume): shows and stores its setting, and a
// volume's plays its test sound when let go.
bool AVGConfigDlg::OnTrackControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root) {
    auto* track = dynamic_cast<AVGCCTrackBar*>(control);
    if (!track) return true;
    const uint32_t id = row.id;
    // A speaker's volume is "sound/name/<name>" of the speaker at its place.
    const ConfigSpeaker* speaker = nullptr;
    if (id >= ConfigIds::FirstSpeaker && id <= ConfigIds::LastSpeaker) {
        const size_t index = id - ConfigIds::FirstSpeaker;
        if (index >= m_speakers.size()) return true;
        speaker = &m_speakers[index];
    }
    const std::string key = speaker ? "sound/name/" + speaker->name : std::string(row.key);
    if (code == CCEvent::Init) {
        track->SetRange(row.minimum, row.maximum, row.step);
        if (row.tickAtZero) track->SetTic(0);
        track->SetPos(ReadOrCreateCDBLong(root, key.c_str()) / row.scale);
    } else if (code == CCEvent::Changed) {
        WriteCDBLong(root, key.c_str(), track->GetPos() * row.scale);
        if ((id == ConfigIds::TextAlpha || id == ConfigIds::TextSize) && m_env.refreshTextWindow)
            m_env.refreshTextWindow(id == ConfigIds::TextSize);
    } else if (code == CCEvent::TrackEnded) {
        PlayTestSound(id, speaker);
    }
    return true;
}

// The test sound of a volume slider let go: the chime for the sound effects, a
// speaker's voice for the voices.
void AVGConfigDlg::PlayTestSound(uint32_t id, const ConfigSpeaker* speaker) {
    if (id == ConfigIds::Se && m_env.playSe) m_env.playSe("se/chime_home");
    if (!m_env.playVoice) return;
    // The voice slider plays one speaker's voice, taken by the 57 ms slot of the clock;
    // a speaker's slider plays that speaker's.
    if (id == ConfigIds::Voice && !m_speakers.empty()) {
        const uint32_t ticks = m_env.ticks ? m_env.ticks() : 0;
        speaker = &m_speakers[(ticks / 57) % m_speakers.size()];
    }
    if (speaker && !speaker->voice.empty()) m_env.playVoice(speaker->voice.c_str(), speaker->name.c_str());
}

// A push button: the save destination's, the key defaults, the screenshot folder.
bool AVGConfigDlg::OnButtonControl(AVGConfigPropPage* page, AVGCCBase* control, uint32_t code) {
    if (!dynamic_cast<AVGCCButton*>(control)) return true;
    const uint32_t id = control->GetItemId();
    if (id == ConfigIds::DestBrowse || id == ConfigIds::DestOpen) return OnSaveDestination(page, control, code);
    if (code != CCEvent::Changed) return true;
    if (id == ConfigIds::KeyDefaults)
        for (uint32_t key = ConfigIds::FirstKey; key <= ConfigIds::LastKey; ++key) PostReset(key);
    if (id == ConfigIds::OpenScreenshots && m_env.openFolder && m_env.specialFolder) {
        // Asked to show it: the folder is made when it holds nothing yet.
        m_env.specialFolder->CreateScreenshotFolder();
        OpenFolder(m_env.specialFolder->GetScreenshotPath(""));
    }
    return true;
}

void AVGConfigDlg::OpenFolder(const std::string& folder) {
    if (!m_env.openFolder) return;
    const std::string why = m_env.openFolder(folder);
    if (!why.empty() && m_env.showError) m_env.showError(why);
}

void AVGConfigDlg::OnFolderText(AVGCCEditBox* edit) {
    const std::string text = edit->GetText();
    const size_t keep = Cp932FitLength(text, kFolderTextBytes);
    if (keep < text.size()) edit->SetText(text.substr(0, keep).c_str());
}

bool AVGConfigDlg::OnSaveDestination(AVGConfigPropPage* page, AVGCCBase* control, uint32_t code) {
    const uint32_t id = control->GetItemId();
    QLibSpecialFolder* folders = m_env.specialFolder;
    const std::string dest = m_env.settings ? m_env.settings->ReadProfileKey(treepath::kConfigSavedest) : std::string();
    AVGCCEditBox* edit = nullptr;
    page->GetEditBox(ConfigIds::DestPath, &edit);
    AVGCCBase* browse = page->GetControl(ConfigIds::DestBrowse);
    auto showRoot = [&] {
        if (edit && folders) edit->SetText(DisplayFolderText(folders->GetPath("")).c_str());
    };

    if (id == ConfigIds::DestPath) {
        auto* self = dynamic_cast<AVGCCEditBox*>(control);
        if (!self) return true;
        if (code == CCEvent::Init) {
            if (folders) self->SetText(DisplayFolderText(folders->GetPath("")).c_str());
            self->Enable(!IsStandardDest(dest));
        } else if (code == CCEvent::Changed) {
            OnFolderText(self);
        } else if (code == CCEvent::Apply && folders && m_env.player) {
            if (IQCDBNode* system = m_env.player->GetSystemCDB())
                WriteCDBText(system, treepath::kGlobalSavedataFilename, folders->GetPath("gsave.dat").c_str());
        }
        return true;
    }
    if (id == ConfigIds::DestBrowse) {
        if (!dynamic_cast<AVGCCButton*>(control)) return true;
        if (code == CCEvent::Init) control->Enable(!IsStandardDest(dest));
        if (code == CCEvent::Changed && edit && m_env.pickFolder) {
            const std::string chosen = m_env.pickFolder(edit->GetText());
            if (!chosen.empty()) {
                edit->SetText(chosen.c_str());
                OnFolderText(edit);
            }
        }
        return true;
    }
    if (id == ConfigIds::DestOpen) {
        if (code == CCEvent::Changed && edit) OpenFolder(edit->GetText());
        return true;
    }

    auto* radio = dynamic_cast<AVGCCCheckBox*>(control);
    if (!radio) return true;
    if (code == CCEvent::Init) {
        if (id == ConfigIds::DestMyGame) radio->SetCheck(dest == "<mygame>");
        if (id == ConfigIds::DestSavedGame) {
            radio->SetCheck(dest == "<savedgame>");
            radio->Enable(folders && folders->IsVistaOrLater());
        }
        if (id == ConfigIds::DestFolder) radio->SetCheck(!IsStandardDest(dest));
        return true;
    }
    if (code == CCEvent::Changed && radio->GetCheck()) {
        if (id == ConfigIds::DestFolder) {
            if (edit) {
                edit->Enable(true);
                edit->SetReadOnly(false);
            }
            if (browse) browse->Enable(true);
            if (folders) folders->SetMode(3, nullptr);
        } else {
            if (edit) edit->Enable(false);
            if (browse) browse->Enable(false);
            if (folders) folders->SetMode(id == ConfigIds::DestMyGame ? 1 : 2, nullptr);
        }
        showRoot();
        return true;
    }
    if (code != CCEvent::Apply || !radio->GetCheck() || !m_env.settings) return true;
    if (id == ConfigIds::DestMyGame || id == ConfigIds::DestSavedGame) {
        StoreSaveDestination(id == ConfigIds::DestMyGame ? "<mygame>" : "<savedgame>");
        return true;
    }
    if (!edit) return true;
    const std::string folder = edit->GetText();
    const FolderRefusal refusal = CheckSaveFolder(folder, m_env.gameFolder, *m_env.probe);
    if (refusal == FolderRefusal::None && folders && folders->SetMode(3, folder.c_str())) {
        StoreSaveDestination(folder.c_str());
        return true;
    }
    if (m_env.showError)
        m_env.showError(
            "セーブデータの保存先フォルダの指定が無効または存在しないフォルダです。有効なフォルダを指定してください。\n"
            "\t" +
            folder + (refusal != FolderRefusal::None ? std::string("\n") + FolderRefusalText(refusal) : std::string()));
    return false;
}

bool IsCarriedSaveName(const std::string& folder, const std::string& name) {
    auto endsWithSav = [&] {
        return name.size() > 4 && QLibEqualsNoCase(std::string_view(name).substr(name.size() - 4), ".sav");
    };
    if (QLibEqualsNoCase(folder, "QUICKSAVE")) {
        for (int32_t slot = 0; slot < kQuickSaveSlotCount; ++slot)
            if (QLibEqualsNoCase(name, QuickSaveFileName(slot))) return true;
        return false;
    }
    if (QLibEqualsNoCase(folder, "AUTOSAVE")) {
        // "<kind prefix>" + fourteen digits of the time + one digit + ".sav".
        for (const char* prefix : {"auto", "abort", "etc"}) {
            const size_t p = std::strlen(prefix);
            if (name.size() == p + 19 && QLibEqualsNoCase(std::string_view(name).substr(0, p), prefix) && endsWithSav())
                return true;
        }
        return false;
    }
    // The numbered folders: "save" + fifteen characters + ".sav".
    bool numbered = false;
    for (const char* saveFolder : game::kSaveFolderNames) numbered |= QLibEqualsNoCase(folder, saveFolder);
    return numbered && name.size() == 23 && QLibEqualsNoCase(std::string_view(name).substr(0, 4), "save") &&
           endsWithSav();
}

std::vector<std::string> CarrySaveFiles(const std::string& fromRoot, const std::string& toRoot) {
    std::vector<std::string> failed;
    if (fromRoot.empty() || toRoot.empty()) return failed;
    const std::string from = QLibHostPath(fromRoot.c_str()), to = QLibHostPath(toRoot.c_str());
    auto slash = [](std::string path) {
        if (!path.empty() && path.back() != '/') path += '/';
        return path;
    };
    // Copies one file (native names relative to the two roots) block by block, so that
    // no size of file in the folder can exhaust the memory; a name the new folder has
    // already keeps its file.
    auto carry = [&](const std::string& relative) {
        const std::string source = slash(from) + relative;
        const std::string target = slash(to) + relative;
        const size_t cut = target.rfind('/');
        platform::FileCopy made = platform::FileCopy::kFailed;
        if (platform::CreateFolders(target.substr(0, cut))) made = platform::CopyNewFile(source, target);
        if (made == platform::FileCopy::kMissing) return;
        if (made == platform::FileCopy::kFailed) failed.push_back(platform::Utf8ToCp932(relative));
        // The copy keeps the file's times, as the save lists show and sort them.
        platform::FileInfo info;
        if (made == platform::FileCopy::kCopied && platform::GetFileInfo(source, &info))
            platform::SetFileTimes(target, info.accessTime, info.writeTime);
    };
    carry("gsave.dat");
    platform::FileInfo info;
    for (const char* folder : game::kSaveFolderNames) {
        const std::string native = slash(from) + folder + "/";
        if (platform::GetFileInfo(native + "inf.dat", &info) && info.isRegular) carry(std::string(folder) + "/inf.dat");
        platform::FolderList list;
        if (!list.Open(native)) continue;
        std::string name;
        while (list.Next(&name)) {
            if (!IsCarriedSaveName(folder, name)) continue;
            if (platform::GetFileInfo(native + name, &info) && info.isRegular) carry(std::string(folder) + "/" + name);
        }
    }
    return failed;
}

namespace {

// Whether saves are to be copied between two user folders (engine paths): both resolve
// (links and "." or ".." followed) and they are two folders.
bool AreTwoFolders(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path x = fs::weakly_canonical(QLibHostPath(a.c_str()), ec);
    if (ec) return false;
    const fs::path y = fs::weakly_canonical(QLibHostPath(b.c_str()), ec);
    return !ec && x != y;
}

// What tells the player that some saves stayed in the old folder (engine texts).
std::string CarryFailureText(const std::string& oldRoot, const std::vector<std::string>& failed) {
    std::string text = "セーブデータの一部を新しい保存先にコピーできませんでした。元のフォルダに残っています。\n\t" +
                       DisplayFolderText(oldRoot);
    for (const std::string& file : failed) text += "\n\t" + file;
    return text;
}

}  // namespace

void AVGConfigDlg::StoreSaveDestination(const char* value) {
    // The saves reach the new folder only after the pages have applied
    // (CarrySavesToNewRoot). The folder they come from is noted before the new destination,
    // so that a run ended during the copy leaves the next start a copy to finish, never a
    // setting that names a folder without the saves.
    const std::string root = m_env.specialFolder ? m_env.specialFolder->GetPath("") : std::string();
    if (!m_savesRoot.empty() && root != m_savesRoot)
        m_env.settings->WriteProfileKey(treepath::kConfigSavedestFrom, DisplayFolderText(m_savesRoot).c_str());
    m_env.settings->WriteProfileKey(treepath::kConfigSavedest, value);
}

void AVGConfigDlg::ForgetSaveCarry() {
    if (m_env.settings && !m_env.settings->ReadProfileKey(treepath::kConfigSavedestFrom).empty())
        m_env.settings->WriteProfileKey(treepath::kConfigSavedestFrom, "");
}

void AVGConfigDlg::CarrySavesToNewRoot() {
    // A confirmed change of destination leaves the saves where they were; the new folder
    // gets a copy of each of the game's own save files it does not have yet, with its
    // times, so the user finds them there as they were. Nothing is moved or replaced: a
    // copy that fails loses nothing.
    if (!m_env.specialFolder || m_savesRoot.empty()) return;
    const std::string newRoot = m_env.specialFolder->GetPath("");
    if (newRoot.empty() || newRoot == m_savesRoot) return;
    const std::string oldRoot = m_savesRoot;
    m_savesRoot = newRoot;
    std::vector<std::string> failed;
    if (AreTwoFolders(oldRoot, newRoot)) {
        // A global save the new folder already holds is looked at as a load would: another
        // application's (or a damaged one) is set aside and told before this game's takes
        // the name, instead of being written over when the run ends.
        if (m_env.player) m_env.player->CheckGlobalFile();
        failed = CarrySaveFiles(oldRoot, newRoot);
        // The desktop's list is built anew when the sheet closes, once the player has taken
        // the new folders (its automatic saves' folder among them).
        m_destinationMoved = true;
    }
    // The copy is done (what failed is told now): no start has it to finish.
    ForgetSaveCarry();
    if (!failed.empty() && m_env.showError) m_env.showError(CarryFailureText(oldRoot, failed));
}

void FinishSaveCarry(const ConfigInfo& settings, const std::string& root) {
    const std::string from = settings.ReadProfileKey(treepath::kConfigSavedestFrom);
    if (from.empty()) return;
    // A run ended while it copied the saves to the destination the settings name now:
    // the copy goes on as it began, taking only what the folder in use still lacks.
    if (!root.empty() && AreTwoFolders(from, root)) {
        const std::vector<std::string> failed = CarrySaveFiles(from, root);
        if (failed.empty())
            QLibSystemLog().Printf("保存先の変更で中断されていたセーブデータのコピーを終えました：%s → %s",
                                   DisplayFolderText(from).c_str(), DisplayFolderText(root).c_str());
        else
            QLibErrorChannel().Printf("%s", CarryFailureText(from, failed).c_str());
    }
    settings.WriteProfileKey(treepath::kConfigSavedestFrom, "");
}

void AVGConfigDlg::RestoreSaveDestination() {
    QLibSpecialFolder* folders = m_env.specialFolder;
    if (!m_openedDestination || !folders) return;
    const OpenedDestination& opened = *m_openedDestination;
    m_destinationMoved = false;  // the desktop's entries name the folder put back
    ForgetSaveCarry();           // a destination applied but not confirmed copied nothing
    if (folders->GetMode() != opened.mode || folders->GetCustomPath() != opened.customPath) {
        if (!folders->SetMode(opened.mode, opened.customPath.c_str())) {
            // The old folder cannot be had any more: the game goes on saving in the one in
            // use, and the setting follows it, so that the next start finds those saves.
            // The desktop's entries still name the folder the sheet opened with: they are
            // built anew for the one in use when the sheet closes.
            m_destinationMoved = true;
            const int32_t mode = folders->GetMode();
            const std::string inUse = mode == 1 ? "<mygame>" : mode == 2 ? "<savedgame>" : folders->GetCustomPath();
            if (m_env.settings) m_env.settings->WriteProfileKey(treepath::kConfigSavedest, inUse.c_str());
            if (IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr)
                WriteCDBText(system, treepath::kGlobalSavedataFilename, folders->GetPath("gsave.dat").c_str());
            if (m_env.showError)
                m_env.showError("セーブデータの保存先を元に戻せませんでした。次のフォルダを引き続き使います。\n\t" +
                                DisplayFolderText(folders->GetPath("")));
            return;
        }
    }
    if (m_env.settings && m_env.settings->ReadProfileKey(treepath::kConfigSavedest) != opened.setting)
        m_env.settings->WriteProfileKey(treepath::kConfigSavedest, opened.setting.c_str());
    if (IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr)
        if (ReadCDBText(system, treepath::kGlobalSavedataFilename) != opened.globalName)
            WriteCDBText(system, treepath::kGlobalSavedataFilename, opened.globalName.c_str());
}
