// The configuration sheet's control handler: what every control does at each event.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "scenario/saves.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/app_settings.h"
#include "shell/special_folder.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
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
    if (keep == text.size()) return;
    m_cutFolderText = text.substr(0, keep);
    edit->SetText(m_cutFolderText.c_str());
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
        } else if (code == CCEvent::Apply && folders && m_env.player && !m_pendingDestination) {
            // (A change to another folder names the global save there once its saves are.)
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
    // A path cut to fit the field is never taken for the folder it was cut from.
    const bool cut = !m_cutFolderText.empty() && folder == m_cutFolderText;
    const FolderRefusal refusal = cut ? FolderRefusal::None : CheckSaveFolder(folder, m_env.gameFolder, *m_env.probe);
    if (!cut && refusal == FolderRefusal::None && folders && folders->SetMode(3, folder.c_str())) {
        StoreSaveDestination(folder.c_str());
        return true;
    }
    std::string why = refusal != FolderRefusal::None ? FolderRefusalText(refusal) : "";
    if (cut)
        why = QLibFormatString(
            "指定されたフォルダのパスが長すぎます。この欄には%uバイトまでしか入らないため、パスが途中で切れています。",
            unsigned(kFolderTextBytes));
    if (m_env.showError)
        m_env.showError(
            "セーブデータの保存先フォルダの指定が無効または存在しないフォルダです。有効なフォルダを指定してください。\n"
            "\t" +
            folder + (why.empty() ? std::string() : "\n" + why));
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

bool IsSaveFolderFile(const std::string& folder, const std::string& name) {
    return QLibEqualsNoCase(name, "inf.dat") || IsCarriedSaveName(folder, name);
}

void RemoveStaleSaveFolderFiles(const std::string& root) {
    if (root.empty()) return;
    std::string host = QLibHostPath(root.c_str());
    if (host.empty()) return;
    if (host.back() != '/') host += '/';
    for (const char* folder : game::kSaveFolderNames)
        platform::RemoveStaleWriterFiles(host + folder,
                                         [folder](const std::string& name) { return IsSaveFolderFile(folder, name); });
}

const char* CarryFailureCause(int error) {
    switch (error) {
        case 0: return "";
        case ELOOP:
        case EINVAL:
        case ENXIO:
        case EISDIR: return kNotRegularFileCause;
        case EACCES:
        case EPERM: return "読み書きが許可されていません。";
        case EROFS: return "読み込み専用のファイルシステムです。";
        case ENOSPC:
        case EDQUOT: return "ディスクの空き容量が足りません。";
        case ENOENT: return "フォルダがありません。";
        case ENOTDIR: return "フォルダではありません。";
        case EIO: return "読み書きの途中でエラーが起きました。";
        default: return "コピーできませんでした。";
    }
}

namespace {

// The game's own files in the save folder named folder (native path hostFolder): the
// saves IsCarriedSaveName accepts, and its "inf.dat" with withInfo. False when the
// folder cannot be listed (errno says why).
bool ListCarriedFiles(const std::string& hostFolder, const char* folder, bool withInfo,
                      std::vector<std::string>* names) {
    platform::FolderList list;
    errno = 0;
    if (!list.Open(hostFolder + (hostFolder.empty() || hostFolder.back() == '/' ? "" : "/"))) return false;
    std::string name;
    while (list.Next(&name))
        if ((withInfo && QLibEqualsNoCase(name, "inf.dat")) || IsCarriedSaveName(folder, name)) names->push_back(name);
    return true;
}

// Whether the files at a and b (native paths) hold the same bytes, read a block at a
// time whatever their size. stop is asked before each block: true sets *stopped.
bool SameBytes(const std::string& a, const std::string& b, const std::function<bool()>& stop, bool* stopped) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(a, ec);
    if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(platform::kCopyBlockBytes), q(platform::kCopyBlockBytes);
    while (x && y) {
        if (stop && stop()) {
            *stopped = true;
            return false;
        }
        x.read(p.data(), std::streamsize(p.size()));
        y.read(q.data(), std::streamsize(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), size_t(x.gcount())) != 0) return false;
    }
    return x.eof() && y.eof() && !x.bad() && !y.bad();
}

// The game's own files of the user folder fromRoot (engine path) that toRoot has other
// files of the same names of, or anything else at their names (relative engine texts,
// "QUICKSAVE/qsave01.sav"): the copy would leave those saves behind, since it replaces
// nothing. A file there with the same bytes is one copied before, no other file. False
// when stop ended the look.
bool SavesNamedInOtherFolder(const std::string& fromRoot, const std::string& toRoot, const std::function<bool()>& stop,
                             std::vector<std::string>* kept) {
    namespace fs = std::filesystem;
    std::string from = QLibHostPath(fromRoot.c_str()), to = QLibHostPath(toRoot.c_str());
    if (from.empty() || to.empty()) return true;
    if (from.back() != '/') from += '/';
    if (to.back() != '/') to += '/';
    bool stopped = false;
    for (const char* folder : game::kSaveFolderNames) {
        // Only a save folder itself is looked into (what else is there, the copy tells).
        std::error_code ec;
        if (fs::symlink_status(from + folder, ec).type() != fs::file_type::directory) continue;
        std::vector<std::string> names;
        if (!ListCarriedFiles(from + folder, folder, true, &names)) continue;
        for (const std::string& name : names) {
            const std::string relative = std::string(folder) + "/" + name;
            if (fs::symlink_status(from + relative, ec).type() != fs::file_type::regular) continue;
            const fs::file_type there = fs::symlink_status(to + relative, ec).type();
            if (there == fs::file_type::not_found) continue;
            if (there == fs::file_type::regular && SameBytes(from + relative, to + relative, stop, &stopped)) continue;
            if (stopped) return false;
            kept->push_back(platform::Utf8ToCp932(relative));
        }
    }
    return true;
}

// What tells the player which saves of theirs stay in the old folder, since the new one
// has other files of their names (engine texts).
std::string SameNamesText(const std::string& oldRoot, const std::string& newRoot,
                          const std::vector<std::string>& kept) {
    std::string text =
        "新しい保存先に同じ名前の別のファイルがあるため、次のセーブデータはコピーせず、元のフォルダに残しています。"
        "新しい保存先のファイルは上書きしていません。元のフォルダのセーブデータを使うには、"
        "保存先を元のフォルダに戻してください。\n\t" +
        DisplayFolderText(oldRoot) + " → " + DisplayFolderText(newRoot);
    // A box of thousands of lines would hide its buttons: the first names, and how many more.
    constexpr size_t kShown = 20;
    for (size_t i = 0; i < kept.size() && i < kShown; ++i) text += "\n\t" + kept[i];
    if (kept.size() > kShown) text += "\n\tほか" + std::to_string(kept.size() - kShown) + "個のファイル";
    return text;
}

}  // namespace

SaveCarry CarrySaveFiles(const std::string& fromRoot, const std::string& toRoot, const std::function<bool()>& stop) {
    namespace fs = std::filesystem;
    SaveCarry carry;
    if (fromRoot.empty() || toRoot.empty()) return carry;
    const std::string from = QLibHostPath(fromRoot.c_str()), to = QLibHostPath(toRoot.c_str());
    auto slash = [](std::string path) {
        if (!path.empty() && path.back() != '/') path += '/';
        return path;
    };
    // The folder the saves come from must be readable as a whole: one that is gone, not
    // mounted or not readable stops the carry before anything is copied.
    {
        std::error_code ec;
        fs::directory_iterator listing(from, ec);
        if (ec) {
            carry.unreadable = ec.value() ? ec.value() : EIO;
            return carry;
        }
    }
    // Copies one file (native names relative to the two roots) block by block, so that
    // no size of file in the folder can exhaust the memory; a name the new folder has
    // already keeps its file.
    auto copy = [&](const std::string& relative) {
        if (carry.stopped) return;
        if (stop && stop()) {
            carry.stopped = true;
            return;
        }
        const std::string source = slash(from) + relative;
        const std::string target = slash(to) + relative;
        const size_t cut = target.rfind('/');
        platform::FileCopy made = platform::FileCopy::kFailed;
        int error = 0;
        if (platform::CreateFolders(target.substr(0, cut))) {
            made = platform::CopyNewFile(source, target, stop, &error);
        } else {
            error = errno;
        }
        if (made == platform::FileCopy::kStopped) carry.stopped = true;
        if (made != platform::FileCopy::kFailed) return;
        carry.failed.push_back(platform::Utf8ToCp932(relative));
        carry.errors.push_back(error);
    };
    for (const char* folder : game::kSaveFolderNames) {
        if (carry.stopped) break;
        const std::string native = slash(from) + folder;
        // Only the save folders themselves are looked into, never a link in their place.
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(native, ec);
        if (status.type() == fs::file_type::not_found) continue;
        if (ec || status.type() != fs::file_type::directory) {
            carry.failed.push_back(folder);
            carry.errors.push_back(ec ? ec.value() : ENOTDIR);
            continue;
        }
        std::vector<std::string> names;
        if (!ListCarriedFiles(native, folder, true, &names)) {
            carry.failed.push_back(folder);
            carry.errors.push_back(errno ? errno : EIO);
            continue;
        }
        // What a run killed in the middle of a copy left beside the names goes first.
        if (!names.empty())
            platform::RemoveStaleWriterFiles(
                slash(to) + folder, [folder](const std::string& name) { return IsSaveFolderFile(folder, name); });
        // The copy refuses anything but a regular file at the name (a link, a folder): such
        // a thing is told, never taken for a save.
        for (const std::string& file : names) copy(std::string(folder) + "/" + file);
    }
    return carry;
}

namespace {

// Whether two user folders (engine paths) are two folders: both resolve (links and "."
// or ".." followed) and differ. *error is why one of them cannot be resolved (a folder
// that is gone, not mounted or not readable), *firstFailed whether that is a; the answer
// is then false.
bool AreTwoFolders(const std::string& a, const std::string& b, int* error, bool* firstFailed = nullptr) {
    namespace fs = std::filesystem;
    std::error_code ec;
    *error = 0;
    const fs::path x = fs::canonical(QLibHostPath(a.c_str()), ec);
    if (firstFailed) *firstFailed = bool(ec);
    if (!ec) {
        const fs::path y = fs::canonical(QLibHostPath(b.c_str()), ec);
        if (!ec) return x != y;
    }
    *error = ec.value() ? ec.value() : EIO;
    return false;
}

// What tells the player that the saves could not be carried to the new folder, so the
// destination stays the folder they are in (engine texts).
std::string CarryFailureText(const std::string& oldRoot, const std::string& newRoot, const SaveCarry& carry) {
    std::string text = "セーブデータを新しい保存先にコピーできなかったため、保存先は変更していません。\n\t" +
                       DisplayFolderText(oldRoot) + " → " + DisplayFolderText(newRoot);
    if (carry.unreadable)
        text += std::string(carry.newUnreadable ? "\n新しいフォルダを読み込めません。"
                                                : "\n元のフォルダを読み込めません。") +
                CarryFailureCause(carry.unreadable);
    for (size_t i = 0; i < carry.failed.size(); ++i)
        text += "\n\t" + carry.failed[i] + "　" + CarryFailureCause(i < carry.errors.size() ? carry.errors[i] : 0);
    return text;
}

}  // namespace

void AVGConfigDlg::StoreSaveDestination(const char* value) {
    // A destination in another folder is written only once the saves are there
    // (CarrySavesToNewRoot, after the pages have applied): until then the settings name
    // the folder that holds them, whatever ends the run.
    const std::string root = m_env.specialFolder ? m_env.specialFolder->GetPath("") : std::string();
    if (!m_savesRoot.empty() && !root.empty() && root != m_savesRoot) {
        m_pendingDestination = value;
        return;
    }
    m_pendingDestination.reset();
    std::string why;
    if (!m_env.settings->WriteProfileKey(treepath::kConfigSavedest, value, &why) && m_env.settings->IsWritable() &&
        m_env.showError)
        m_env.showError("セーブデータの保存先を設定ファイルに保存できませんでした。" + why +
                        "\n次の起動では設定ファイルに書かれた保存先を使います。\n" +
                        platform::Utf8ToCp932(QLibHostPath(m_env.settings->GetPath().c_str())));
    NoteFolderInForce();
}

void AVGConfigDlg::NoteFolderInForce() {
    if (!m_env.specialFolder) return;
    m_savesRoot = m_env.specialFolder->GetPath("");
    m_inForce = {m_env.specialFolder->GetMode(), m_env.specialFolder->GetCustomPath()};
}

void AVGConfigDlg::PutBackFolderInForce() {
    if (!m_env.specialFolder) return;
    if (m_env.specialFolder->GetMode() != m_inForce.first || m_env.specialFolder->GetCustomPath() != m_inForce.second)
        m_env.specialFolder->SetMode(m_inForce.first, m_inForce.second.c_str());
}

bool AVGConfigDlg::CarrySavesToNewRoot() {
    // A confirmed change of destination leaves the saves where they were; the new folder
    // gets a copy of each of the game's own save files it does not have yet, with its
    // times, so the user finds them there as they were. Nothing is moved or replaced: a
    // save the new folder has another file of the name of stays in the old folder, and the
    // player is told so. The change takes effect only when every other save is there, and
    // after that word: then the global data is written into both folders (the one in
    // force first), the global save's name follows and the settings name the new folder
    // last. A copy that fails or is cut short by a request to end the program leaves the
    // settings and the global save's name as they were (the sheet stays open); a cut puts
    // the folder in force back in use at once.
    if (!m_pendingDestination) return true;
    const std::string value = *m_pendingDestination;
    m_pendingDestination.reset();
    QLibSpecialFolder* folders = m_env.specialFolder;
    if (!folders || !m_env.settings) return true;
    const std::string oldRoot = m_savesRoot, newRoot = folders->GetPath("");
    if (newRoot.empty() || oldRoot.empty()) return true;
    int error = 0;
    bool oldFailed = false;
    const bool two = AreTwoFolders(oldRoot, newRoot, &error, &oldFailed);
    SaveCarry carry;
    // The saves the copy will leave behind, looked for before it (a file copied before
    // has the save's bytes, and is no other file).
    std::vector<std::string> kept;
    if (two && !SavesNamedInOtherFolder(oldRoot, newRoot, m_env.terminationRequested, &kept)) {
        PutBackFolderInForce();
        return false;
    }
    // The note stays until the change is over, whichever way it ends: besides the copies,
    // the new folder's global save is written under a temporary name that a kill in the
    // middle of its write leaves behind, in a folder the settings do not name yet.
    struct NoteCleared {
        ConfigInfo* settings;
        bool noted = false;
        ~NoteCleared() {
            if (noted) settings->WriteProfileKey(treepath::kConfigSavedestCopying, "");
        }
    } note{m_env.settings};
    if (two) {
        // Where the new folder's file system has no unnamed files, a copy killed in the
        // middle leaves its temporary file there: the note names the folder to the next
        // start, which removes it. Settings that cannot take the note could not name the
        // new folder either.
        std::string why;
        note.noted = m_env.settings->WriteProfileKey(treepath::kConfigSavedestCopying, newRoot.c_str(), &why);
        if (!note.noted) {
            if (m_env.showError)
                m_env.showError(
                    "設定ファイルに書き込めないため、セーブデータの保存先を変更できませんでした。"
                    "保存先は元のフォルダのままです。" +
                    why + "\n\t" + DisplayFolderText(oldRoot));
            return false;
        }
        carry = CarrySaveFiles(oldRoot, newRoot, m_env.terminationRequested);
    } else if (error) {
        carry.unreadable = error;
        carry.newUnreadable = !oldFailed;
    }
    if (carry.stopped) {
        // The program is ending: it ends with the folder in force.
        PutBackFolderInForce();
        return false;
    }
    // A change that cannot be made leaves the folder chosen in use while the sheet stays
    // open, as a click does (OK tries again, キャンセル puts the folder in force back), and
    // the settings and the global save's name as they are.
    if (carry.unreadable || !carry.failed.empty()) {
        const std::string text = CarryFailureText(oldRoot, newRoot, carry);
        if (m_env.showError) m_env.showError(text);
        return false;
    }
    // Saves that stay behind are told as a failed copy is, before the change is made.
    if (!kept.empty() && m_env.showError) m_env.showError(SameNamesText(oldRoot, newRoot, kept));
    IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr;
    const std::string oldGlobal = system ? ReadCDBText(system, treepath::kGlobalSavedataFilename) : std::string();
    bool committed = true;
    std::string refused;  // why the new folder's global save cannot be taken
    if (system) {
        // The folder in force gets the global data as it is now, then the new one; a
        // global save the new folder already holds is looked at first, as a load would:
        // another application's (or a damaged one) is set aside and told before this
        // game's takes the name, and this game's own joins the global data (its marks in
        // force with the game's; a copy of the file kept and told when a value of it is
        // not taken) before the union is written there. A file that would need that copy
        // and cannot have it joins nothing, and the change is refused with its cause.
        if (!oldGlobal.empty()) m_env.player->SaveGlobalData();
        WriteCDBText(system, treepath::kGlobalSavedataFilename, folders->GetPath("gsave.dat").c_str());
        // (The look's own answer also says "no file there yet": the write's decides.)
        const bool joined = QLibSucceeded(m_env.player->MergeGlobalFile(&refused));
        committed = (joined || refused.empty()) && QLibSucceeded(m_env.player->SaveGlobalData());
    }
    // Once the settings file names the new folder (even when only its folder's sync failed
    // after the rename) the next start uses it: so does the run from here on.
    std::string why;
    committed = committed && m_env.settings->WriteProfileKey(treepath::kConfigSavedest, value.c_str(), &why);
    if (!committed) {
        const std::string& cause = refused.empty() ? why : refused;
        if (system) WriteCDBText(system, treepath::kGlobalSavedataFilename, oldGlobal.c_str());
        if (m_env.showError)
            m_env.showError("セーブデータの保存先を変更できませんでした。保存先は元のフォルダのままです。\n\t" +
                            DisplayFolderText(oldRoot) + (cause.empty() ? "" : "\n" + cause));
        return false;
    }
    NoteFolderInForce();
    // The desktop's list is built anew when the sheet closes, once the player has taken
    // the new folders (its automatic saves' folder among them).
    if (two) m_destinationMoved = true;
    return true;
}

void ClearSaveCarryNote(const ConfigInfo& settings, QLibSpecialFolder& folders, const std::string& gameFolder,
                        const std::string& appName) {
    bool cut = false;
    const std::string from = settings.ReadProfileKey(treepath::kConfigSavedestFrom, &cut);
    if (from.empty()) return;
    // Only earlier builds wrote this note: they named the new destination before they
    // copied the saves there, and noted the folder the saves came from. This build
    // never puts a folder in force from a note, since a note could name any folder
    // (nothing checked it): the folder the settings name, which the start has checked,
    // stays in use, and only the settings sheet, with its checks, changes it. Nothing is
    // written, moved or deleted in the folder noted; it is only looked at, and the
    // player learns once where saves of this game were left there.
    const std::string shown = DisplayFolderText(from);
    std::string told, logged;
    int error = 0;
    const bool two = AreTwoFolders(from, folders.GetPath(""), &error);
    FolderRefusal refusal = cut ? FolderRefusal::CutInSettings : FolderRefusal::None;
    if (refusal == FolderRefusal::None && (two || error)) {
        refusal = CheckFolderPlace(from, DefaultSaveFolderProbe());
        if (refusal == FolderRefusal::None) refusal = CheckFolderKind(from, gameFolder, DefaultSaveFolderProbe());
    }
    if (refusal != FolderRefusal::None) {
        logged = "以前のバージョンが記録したセーブデータの元の保存先は使えないフォルダのため、記録を消しました。" +
                 std::string(FolderRefusalText(refusal)) + "\n\t" + shown;
    } else if (two || error) {
        // The game's own saves in its save folders, or a global save of this game.
        const std::string host = QLibHostPath(from.c_str());
        const std::string root = host.empty() || host.back() == '/' ? host : host + "/";
        bool saves = false;
        for (const char* folder : game::kSaveFolderNames) {
            std::vector<std::string> names;
            if (ListCarriedFiles(root + folder, folder, false, &names)) saves |= !names.empty();
        }
        if (!saves) {
            ref_ptr<IQCDBNode> global = CreateCDBNode();
            saves = global && globalfile::Read(JoinEnginePath(from, "gsave.dat"), appName, global.Get()) ==
                                  globalfile::Found::kThisGame;
        }
        if (saves) {
            told =
                "以前のバージョンでのセーブデータの保存先の変更が途中で終わっていたため、"
                "次のフォルダにセーブデータが残っています。保存先は今のフォルダのままです。"
                "それらのセーブデータを使うには、今の保存先にコピーするか、"
                "設定画面で保存先をそのフォルダに変更してください。\n\t" +
                shown;
        } else {
            logged =
                "以前のバージョンが記録したセーブデータの元の保存先には"
                "このゲームのセーブデータがないため、記録を消しました。\n\t" +
                shown;
        }
    }
    if (!settings.WriteProfileKey(treepath::kConfigSavedestFrom, "")) {
        std::string& text = told.empty() ? logged : told;
        text += std::string(text.empty() ? "" : "\n") +
                "以前のバージョンが記録したセーブデータの元の保存先は、設定ファイルに書き込めないため"
                "次の起動でも確かめます。";
    }
    if (!told.empty()) QLibErrorChannel().Printf("%s", told.c_str());
    if (!logged.empty()) QLibSystemLog().Printf("%s", logged.c_str());
}

void RemoveCutSaveCarryFiles(const ConfigInfo& settings) {
    const std::string into = settings.ReadProfileKey(treepath::kConfigSavedestCopying);
    if (into.empty()) return;
    RemoveStaleSaveFolderFiles(into);
    if (const std::string host = QLibHostPath(into.c_str()); !host.empty()) {
        platform::RemoveStaleWriterFiles(host, [](const std::string& name) { return name == "gsave.dat"; });
        globalfile::RemoveCutCopies(host, "gsave.dat");
    }
    settings.WriteProfileKey(treepath::kConfigSavedestCopying, "");
}

void AVGConfigDlg::RestoreSaveDestination() {
    QLibSpecialFolder* folders = m_env.specialFolder;
    m_pendingDestination.reset();
    if (!m_openedDestination || !folders) return;
    const OpenedDestination& opened = *m_openedDestination;
    m_destinationMoved = false;  // the desktop's entries name the folder put back
    if (folders->GetMode() != opened.mode || folders->GetCustomPath() != opened.customPath) {
        if (!folders->SetMode(opened.mode, opened.customPath.c_str())) {
            // The old folder cannot be had any more: the game goes on saving in the one in
            // use, and the setting follows it, so that the next start finds those saves.
            // The desktop's entries still name the folder the sheet opened with: they are
            // built anew for the one in use when the sheet closes.
            m_destinationMoved = true;
            const int32_t mode = folders->GetMode();
            const std::string inUse = mode == 1 ? "<mygame>" : mode == 2 ? "<savedgame>" : folders->GetCustomPath();
            std::string why;
            const bool named = !m_env.settings ||
                               m_env.settings->WriteProfileKey(treepath::kConfigSavedest, inUse.c_str(), &why) ||
                               !m_env.settings->IsWritable();
            // A global save of this game there joins the global data, as at a change.
            if (IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr) {
                WriteCDBText(system, treepath::kGlobalSavedataFilename, folders->GetPath("gsave.dat").c_str());
                m_env.player->MergeGlobalFile(nullptr);
            }
            if (m_env.showError)
                m_env.showError("セーブデータの保存先を元に戻せませんでした。次のフォルダを引き続き使います。\n\t" +
                                DisplayFolderText(folders->GetPath("")) +
                                (named ? std::string()
                                       : "\nこのフォルダを設定ファイルに保存できませんでした。" + why +
                                             "\n次の起動では設定ファイルに書かれた保存先を使います。"));
            return;
        }
    }
    // A change applied with 適用 before the cancel left every save in the folder put
    // back, and the global data written there as in the new one. Settings that cannot
    // name it again still name the folder applied: the run goes back there, so that it
    // and the next start save into one folder.
    if (m_env.settings && m_env.settings->ReadProfileKey(treepath::kConfigSavedest) != opened.setting) {
        std::string why;
        if (!m_env.settings->WriteProfileKey(treepath::kConfigSavedest, opened.setting.c_str(), &why) &&
            m_env.settings->IsWritable()) {
            KeepAppliedDestination(why);
            return;
        }
    }
    if (IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr)
        if (ReadCDBText(system, treepath::kGlobalSavedataFilename) != opened.globalName)
            WriteCDBText(system, treepath::kGlobalSavedataFilename, opened.globalName.c_str());
}

void AVGConfigDlg::KeepAppliedDestination(const std::string& why) {
    QLibSpecialFolder* folders = m_env.specialFolder;
    const OpenedDestination& opened = *m_openedDestination;
    // The folder applied last is the one the settings name, and the global save's name
    // is still its own: a folder clicked since goes.
    PutBackFolderInForce();
    m_destinationMoved = folders->GetMode() != opened.mode || folders->GetCustomPath() != opened.customPath;
    const std::string inUse = folders->GetPath("");
    std::string text =
        "セーブデータの保存先を元に戻せませんでした。元の保存先を設定ファイルに保存できないため、"
        "次のフォルダを引き続き使います。" +
        why + "\n\t" + DisplayFolderText(inUse);
    // A folder applied that cannot be had any more leaves the run in the one clicked.
    if (inUse != m_savesRoot)
        text += "\n次の起動では設定ファイルに書かれた次のフォルダを使います。\n\t" + DisplayFolderText(m_savesRoot);
    text += "\n" + platform::Utf8ToCp932(QLibHostPath(m_env.settings->GetPath().c_str()));
    if (m_env.showError) m_env.showError(text);
}
