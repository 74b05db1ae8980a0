/*
 * Runs the configuration sheet from opening to close. Open records the state to return to, builds
 * pages and controls from the control table and creates the dialog; Step then delivers posted
 * resets and dialog events until the sheet is gone; Close applies or undoes the edits. Control
 * events come back through one callback, OnControl. A page is filled when it is first needed, and
 * unfilled pages are skipped on apply. A null m_sheet ends the run, and m_cancelled tells Close
 * which way to go. The outside world is reached through ConfigDialogEnv.
 */
#include "game/shell/config_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/rename_dialog.h"
#include "game/save_files.h"
#include "game/shell/app_class.h"
#include "game/shell/config_pages.h"
#include "game/shell/config_savedest.h"
#include "game/shell/menubar.h"
#include "game/text_window.h"
#include "platform/clock.h"
#include "platform/folder_facts.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "shell/display.h"
#include "shell/special_folder.h"
#include "sound/sc_voice_mng.h"
#include "sound/se_mng.h"
#include "sprite/font_maker.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

namespace {

// Pages by key, while they live (not owned).
std::map<int32_t, AVGConfigPropPage*>& PageRegistry() {
    // A local static is made at first use, so the registry exists before the first page registers
    // itself.
    static std::map<int32_t, AVGConfigPropPage*> registry;
    return registry;
}

// The layout as the menu bar names its keys by it.
KeyboardLayout CurrentKeyboardLayout() {
    // A keyboard that is neither Japanese nor US becomes Other, for which BuildKeyNameList adds no
    // punctuation keys.
    switch (menubar::DetectKeyboardType()) {
        case menubar::kKeyboardJapanese: return KeyboardLayout::Japanese;
        case menubar::kKeyboardUs: return KeyboardLayout::Us;
        default: return KeyboardLayout::Other;
    }
}

}  // namespace

std::vector<std::string> FontMakerFaces() {
    std::vector<std::string> faces;
    IQFontMaker* maker = QLibIfSingleton<IQFontMaker>::Get(IID_IQFontMaker);
    IQCDBNode* config = maker ? maker->GetConfigNode() : nullptr;
    // A missing font maker, configuration node or list ends in an empty result, not an error.
    IQCDBNode* list = config ? config->FindNode("fontlist") : nullptr;
    if (!list) return faces;
    // BeginChild and EndChild bracket the walk; the names are copied into strings before the
    // enumeration is closed.
    QLibCDBEnum* e = list->BeginChild();
    while (IQCDBNode* child = list->NextChild(e)) faces.emplace_back(child->GetName());
    list->EndChild(e);
    return faces;
}

std::vector<KeyName> BuildKeyNameList(KeyboardLayout layout) {
    // The numbers are Windows virtual-key codes. The list keeps the order of insertion, not the
    // order of the codes.
    std::vector<KeyName> keys = {{0, ""},          {8, "BackSpace"},    {27, "ESC"},  {9, "TAB"},  {13, "Enter"},
                                 {32, "スペース"}, {17, "Ctrl"},        {36, "Home"}, {35, "End"}, {45, "Insert"},
                                 {46, "Delete"},   {44, "PrintScreen"}, {19, "Pause"}};
    static const char* const kFunctionNames[24] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                   "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                   "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 24; ++i)
        if (i != 10) keys.push_back({112 + i, kFunctionNames[i]});  // F11 toggles full screen
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int d = 1; d <= 9; ++d) keys.push_back({48 + d, kDigits[d]});
    // The 0 follows the 9, as on the keyboard's digit row: codes 49 to 57, then 48.
    keys.push_back({48, kDigits[0]});
    static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                             "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int l = 0; l < 26; ++l) keys.push_back({65 + l, kLetters[l]});
    // The same code names different characters by layout: 192 is the backquote on a US keyboard
    // and @ on a Japanese one, 186 is ; or :. That is why the two blocks cannot be merged.
    if (layout == KeyboardLayout::Us)
        keys.insert(keys.end(), {{192, "`"},
                                 {189, "-"},
                                 {187, "="},
                                 {219, "["},
                                 {221, "]"},
                                 {220, "\\"},
                                 {186, ";"},
                                 {222, "'"},
                                 {188, ","},
                                 {190, "."},
                                 {191, "/"}});
    if (layout == KeyboardLayout::Japanese)
        keys.insert(keys.end(), {{189, "-"},
                                 {222, "^"},
                                 {220, "\\"},
                                 {192, "@"},
                                 {219, "["},
                                 {187, ";"},
                                 {186, ":"},
                                 {221, "]"},
                                 {188, ","},
                                 {190, "."},
                                 {191, "/"},
                                 {223, "_"}});
    static const char* const kPad[10] = {"num 0", "num 1", "num 2", "num 3", "num 4",
                                         "num 5", "num 6", "num 7", "num 8", "num 9"};
    for (int n = 0; n < 10; ++n) keys.push_back({96 + n, kPad[n]});
    keys.insert(keys.end(), {{111, "num /"},
                             {106, "num *"},
                             {109, "num -"},
                             {107, "num +"},
                             {110, "num ."},
                             {108, "num ,"},
                             {146, "num ="}});
    return keys;
}

// ---- Pages ----

AVGConfigPropPage::AVGConfigPropPage(int32_t key) : m_key(key) { PageRegistry()[key] = this; }

AVGConfigPropPage::~AVGConfigPropPage() {
    auto it = PageRegistry().find(m_key);
    // A newer page of the same key may have taken the entry. When a page is replaced by assigning
    // a new one, the new one registers first and the old one is destroyed after it; without the
    // comparison the old page would erase its successor's entry.
    if (it != PageRegistry().end() && it->second == this) PageRegistry().erase(it);
    m_controls.clear();
}

void AVGConfigPropPage::AddControl(AVGCCBase* control) {
    if (!control) return;
    // The first control of an id stays. A second is destroyed at once, so the caller must not use
    // its pointer after this call.
    if (m_controls.count(control->GetItemId())) {
        delete control;  // the page owns what it is given
        return;
    }
    m_controls[control->GetItemId()].reset(control);
}

AVGCCBase* AVGConfigPropPage::GetControl(uint32_t id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.get();
}

bool AVGConfigPropPage::GetEditBox(uint32_t id, AVGCCEditBox** out) const {
    AVGCCBase* control = GetControl(id);
    if (!control) return false;
    // With a null out the call merely asks whether the id exists, whatever the control's kind.
    // Otherwise a control of another kind sets *out to null and gives false.
    if (!out) return true;
    *out = dynamic_cast<AVGCCEditBox*>(control);
    return *out != nullptr;
}

void AVGConfigPropPage::OnInitDialog(CCDialog dialog) {
    // Kept for later: commands, track events, resets and apply all pass this dialog on to the
    // controls.
    m_dialog = dialog;
    for (auto& [id, control] : m_controls) control->Notify(dialog, CCEvent::Init);
}

void AVGConfigPropPage::OnCommand(uint32_t id) {
    if (AVGCCBase* control = GetControl(id)) control->Notify(m_dialog, CCEvent::Changed);
}

void AVGConfigPropPage::OnTrack(uint32_t id, bool ended) {
    AVGCCBase* control = GetControl(id);
    if (!control) return;
    // One event gives one code: a moving bar reports Changed, and letting go reports TrackEnded
    // without another Changed.
    if (!ended) control->Notify(m_dialog, CCEvent::Changed);
    if (ended) control->Notify(m_dialog, CCEvent::TrackEnded);
}

void AVGConfigPropPage::OnReset(uint32_t id) {
    if (AVGCCBase* control = GetControl(id)) control->Notify(m_dialog, CCEvent::Reset);
}

bool AVGConfigPropPage::OnApply() {
    // The first refusal stops the loop. Controls notified before it have already handled their
    // Apply, and nothing here takes that back.
    for (auto& [id, control] : m_controls)
        if (!control->Notify(m_dialog, CCEvent::Apply)) return false;
    return true;
}

AVGConfigPropPage* AVGConfigPropPage::GetPage(int32_t key) {
    auto it = PageRegistry().find(key);
    return it == PageRegistry().end() ? nullptr : it->second;
}

// ---- The environment ----

ConfigDialogEnv ConfigDialogEnv::FromApp() {
    ConfigDialogEnv env;
    AppClass* app = GetAppClass();
    // Without an application the dialog has no owner window, and the folder and settings members
    // keep their defaults.
    HWND owner = app ? app->GetWindowHandle() : nullptr;
    env.player = GetScenarioPlayer();
    if (app) {
        env.specialFolder = app->GetSpecialFolder();
        env.settings = &app->GetConfig();
        env.gameFolder = app->GetGameFolder();
    }
    env.layout = CurrentKeyboardLayout();
    env.createDialog = [owner](const platform::DialogDesc& desc) { return platform::CreateDialog(owner, desc); };
    // A folder that does not open is told through the error channel, which keeps the
    // text in the system log: one line for one failure.
    env.showError = [](const std::string& text) { QLibErrorChannel().Printf("%s", text.c_str()); };
    env.openFolder = [](const std::string& folder) {
        return OpenFolderRefusal(platform::OpenInFileManager(QLibHostPath(folder.c_str())), folder);
    };
    // These openings were started earlier and failed afterwards, so no result code is left; the
    // empty optional selects the text for a failed xdg-open. Host paths are UTF-8 and become CP932
    // before they join the message.
    env.failedOpenings = [] {
        std::vector<std::string> reasons;
        for (const std::string& host : platform::TakeFailedOpenings())
            reasons.push_back(OpenFolderRefusal(std::nullopt, platform::Utf8ToCp932(host)));
        return reasons;
    };
    env.pickFolder = SaveFolderChoiceEnv::FromApp().pickFolder;
    // Cut to 32 bits, the count wraps after about 49.7 days, so the time between two readings must
    // be taken as an unsigned difference.
    env.ticks = [] { return uint32_t(platform::MilliSeconds()); };
    env.playSe = [](const char* se) {
        if (IQSeMng* mng = QLibIfSingleton<IQSeMng>::Get(IID_IQSeMng)) mng->PlayByName(se, false, nullptr);
    };
    env.fontFaces = FontMakerFaces;
    env.speakers = LoadConfigSpeakers;
    // Copied to locals so that the lambdas below capture the pointers themselves. Capturing env by
    // reference would leave them pointing at a local once it is returned.
    QLibSpecialFolder* folders = env.specialFolder;
    IQScPlayer* player = env.player;
    env.diskUsage = [folders, player] {
        return int64_t(game::SaveDataDiskUsage(folders, player) + game::ScreenshotDiskUsage(folders));
    };
    env.refreshTextWindow = [player](bool fonts) {
        IQScDirector* director = player ? player->GetDirector() : nullptr;
        if (!director) return;
        auto* window = dynamic_cast<AVG_TextWindow*>(director->GetTextWindow());
        if (!window) return;
        // The director sets up its fonts before the window applies the settings. When the fonts
        // are unchanged, the window step alone is enough.
        if (fonts) director->SetupFonts();
        window->ApplyFontSettings();
    };
    env.isFullScreen = [] {
        IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
        int32_t w = 0, h = 0, bits = 32;
        // Starts at 0, so a missing display answers as windowed.
        uint8_t full = 0;
        if (display) display->GetMode(&w, &h, &bits, &full);
        return full != 0;
    };
    env.setFullScreen = [](bool full) {
        IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
        if (!display) return;
        int32_t w = 0, h = 0, bits = 32;
        uint8_t current = 0;
        // The current mode is read first so that width and height go back unchanged; just the
        // depth and the full-screen flag differ.
        display->GetMode(&w, &h, &bits, &current);
        display->SetMode(w, h, full ? 32 : 0, full ? 1 : 0);
    };
    env.runWhile = [](const std::function<bool()>& step) { return game::StepFramesWhile(step); };
    env.terminationRequested = platform::TerminationWatch::Requested;
    env.saveDestinationChanged = [] {
        // The application is looked up at the time of the call, not captured, so nothing happens
        // if there is none by then.
        if (AppClass* running = GetAppClass()) running->UpdateJumpListTasks();
    };
    return env;
}

// ---- The sheet ----

AVGConfigDlg::AVGConfigDlg() : AVGConfigDlg(ConfigDialogEnv::FromApp()) {}

AVGConfigDlg::AVGConfigDlg(ConfigDialogEnv env) : m_env(std::move(env)) {
    // The voice manager needs a player. Without one m_voice stays null, and the default playVoice
    // below does nothing.
    if (m_env.player) m_voice = std::make_unique<QLibScVoiceMng>(m_env.player);
    if (!m_env.playVoice) {
        // The lambda holds a plain pointer; m_voice owns the object, so the function must not be
        // used after this dialog is gone.
        QLibScVoiceMng* voice = m_voice.get();
        m_env.playVoice = [voice](const char* name, const char* speaker) {
            if (!voice) return;
            voice->Load(name, speaker, 0);
            voice->Play();
        };
    }
    if (!m_env.probe) m_env.probe = &DefaultSaveFolderProbe();
    // Reads the layout from m_env, because the parameter has already been moved from.
    m_keyNames = BuildKeyNameList(m_env.layout);
}

AVGConfigDlg::~AVGConfigDlg() {
    if (m_open) {
        // Still open: the program is leaving (a quit while the sheet was up). Nobody
        // confirmed the edits, so they are undone and nothing is saved.
        m_cancelled = true;
        // An exception that left a destructor would end in std::terminate, and Close calls into
        // the player and the environment's functions.
        try {
            Close();
        } catch (...) {
            // Leaving through an exception (the program quits): the sheet is gone either way.
        }
    }
}

void AVGConfigDlg::BuildPages() {
    // Made before the controls, since each of them is given it at construction. It is bound to
    // this dialog object.
    m_callback.Reset(new QLibClassCallBackProc_mr3<AVGConfigDlg, bool, CCDialog, AVGCCBase*, uint32_t>(
        this, &AVGConfigDlg::OnControl));
    for (int32_t key = 0; key < ConfigPage::Count; ++key) m_pages[key] = std::make_unique<AVGConfigPropPage>(key);
    for (const ConfigControl& c : ConfigControls()) {
        // Stays null for a kind the switch does not list, and AddControl ignores null.
        AVGCCBase* control = nullptr;
        switch (c.kind) {
            case ConfigKind::StringCombo:
            case ConfigKind::NumberCombo:
            case ConfigKind::KeyCombo:
            // Four combo kinds share one wrapper, as the two check kinds and the radio button do.
            // What sets them apart is the kind in the table row, not the class.
            case ConfigKind::FontCombo: control = new AVGCCComboBox(c.id, m_callback.Get()); break;
            case ConfigKind::StringCheck:
            case ConfigKind::LongCheck:
            case ConfigKind::Radio: control = new AVGCCCheckBox(c.id, m_callback.Get()); break;
            case ConfigKind::Track: control = new AVGCCTrackBar(c.id, m_callback.Get()); break;
            case ConfigKind::Button: control = new AVGCCButton(c.id, m_callback.Get()); break;
            case ConfigKind::Static: control = new AVGCCStatic(c.id, m_callback.Get()); break;
            case ConfigKind::Edit: control = new AVGCCEditBox(c.id, m_callback.Get()); break;
        }
        m_pages[c.page]->AddControl(control);
    }
}

void AVGConfigDlg::InitPage(int32_t key) {
    // The key can come straight from a dialog event, so its range is tested before it is used as
    // an index. The test for an initialised page keeps a return to a page from filling its
    // controls again over edits not yet applied.
    if (key < 0 || key >= ConfigPage::Count || !m_pages[key] || m_pages[key]->IsInitialised() || !m_sheet) return;
    m_pages[key]->OnInitDialog(m_sheet.get());
}

bool AVGConfigDlg::Open(const char* startPage) {
    m_cancelled = false;
    m_changed = false;
    m_posted.clear();
    // Taken before the pages are built, so the snapshot holds no edit of this run.
    if (m_env.player) m_env.player->SnapshotConfig();
    m_savesRoot.clear();
    m_pendingDestination.reset();
    NoteFolderInForce();
    // The save destination as it stands before the user can change it: mode, custom path, stored
    // setting and global file name. Without a special folder the record stays empty.
    m_openedDestination.reset();
    if (m_env.specialFolder) {
        OpenedDestination& opened = m_openedDestination.emplace();
        opened.mode = m_env.specialFolder->GetMode();
        opened.customPath = m_env.specialFolder->GetCustomPath();
        if (m_env.settings) opened.setting = m_env.settings->ReadProfileKey(treepath::kConfigSavedest);
        if (IQCDBNode* system = m_env.player ? m_env.player->GetSystemCDB() : nullptr)
            opened.globalName = ReadCDBText(system, treepath::kGlobalSavedataFilename);
    }
    BuildPages();
    int32_t start = ConfigPage::View;
    if (startPage) {
        // The order must match the page keys, because the position found becomes the key: "system"
        // gives 3. A null or unknown name leaves the view page.
        static const char* const kNames[ConfigPage::Count] = {"view", "control", "input", "system", "sound"};
        for (int32_t i = 0; i < ConfigPage::Count; ++i)
            if (std::strcmp(startPage, kNames[i]) == 0) start = i;
    }
    // The speakers must be settled and cut to the limit before the next step, because the sheet's
    // description is built from them.
    m_speakers = m_env.speakers ? m_env.speakers() : DefaultConfigSpeakers();
    if (m_speakers.size() > kMaxConfigSpeakers) m_speakers.resize(kMaxConfigSpeakers);
    m_sheet = m_env.createDialog ? m_env.createDialog(BuildConfigSheetDesc(m_speakers)) : nullptr;
    // Set even when no dialog could be made. Open then returns false, but Close still has work to
    // do: it must turn the player's requests back on.
    m_open = true;
    if (m_env.player) m_env.player->EnableRequests(false);
    if (!m_sheet) return false;
    m_sheet->Enable(kConfigApply, false);
    // The view page is filled whatever the start page is, so it takes part in every apply. When it
    // is also the start page, the second InitPage returns at once.
    InitPage(ConfigPage::View);
    m_sheet->SetPage(start);
    InitPage(start);
    return true;
}

// Queued, not run: Step delivers it on its next pass, after the event that asked for it has been
// handled.
void AVGConfigDlg::PostReset(uint32_t id) { m_posted.push_back(id); }

bool AVGConfigDlg::ApplyAll() {
    for (int32_t key = 0; key < ConfigPage::Count; ++key) {
        AVGConfigPropPage* page = m_pages[key].get();
        // The controls of a page not yet filled show no settings, so applying them would store
        // values the user never saw.
        if (!page || !page->IsInitialised()) continue;
        if (!page->OnApply()) {
            // Brings the page that refused to the front. Pages with lower keys have already
            // applied their values.
            if (m_sheet) m_sheet->SetPage(key);
            return false;
        }
    }
    return true;
}

AVGConfigPropPage* AVGConfigDlg::PageOfControl(uint32_t id) const {
    // Pages are null before Open and after Close, hence the test.
    for (const auto& page : m_pages)
        if (page && page->GetControl(id)) return page.get();
    return nullptr;
}

void AVGConfigDlg::OnDialogEvent(const platform::DialogEvent& event) {
    using Code = platform::DialogEvent::Code;
    if (!m_sheet) return;
    if (event.code == Code::PageChanged) {
        // For this event the id is a page key, not a control id, so it must not reach the control
        // lookup below.
        InitPage(event.id);
        return;
    }
    if (event.code == Code::Clicked) {
        if (event.id == platform::kDialogOk) {
            // The order matters: the saves are carried over only after the pages have applied, and
            // a refusal by either leaves the sheet open. Dropping the sheet is what ends the run.
            if (ApplyAll() && CarrySavesToNewRoot()) m_sheet.reset();
            return;
        }
        if (event.id == platform::kDialogCancel) {
            // Nothing is undone here. The flag makes Close restore the state once the sheet is
            // gone.
            m_cancelled = true;
            m_sheet.reset();
            return;
        }
        if (event.id == kConfigApply) {
            // Takes the same two steps as OK but keeps the sheet, and turns the Apply button off
            // again.
            if (ApplyAll() && CarrySavesToNewRoot()) {
                m_changed = false;
                m_sheet->Enable(kConfigApply, false);
            }
            return;
        }
    }
    AVGConfigPropPage* page = PageOfControl(uint32_t(event.id));
    // Events for a page that has not been filled are dropped, as its controls do not yet know
    // their dialog.
    if (!page || !page->IsInitialised()) return;
    const ConfigControl* row = FindConfigControl(uint32_t(event.id));
    // Track bars leave here with a return, or a Changed would reach the control a second time
    // through OnCommand.
    if (row && row->kind == ConfigKind::Track) {
        if (event.code == Code::Changed) page->OnTrack(uint32_t(event.id), false);
        if (event.code == Code::TrackEnded) page->OnTrack(uint32_t(event.id), true);
        return;
    }
    if (event.code == Code::Clicked || event.code == Code::Changed) page->OnCommand(uint32_t(event.id));
}

std::string OpenFolderRefusal(std::optional<platform::OpenFolderResult> result, const std::string& folder) {
    const char* why = nullptr;
    // An empty optional means the opener was started and failed later. A result without a text of
    // its own gives an empty string, which means there is nothing to report.
    if (!result)
        why = "フォルダを開けませんでした（xdg-open が失敗しました）：";
    else if (*result == platform::OpenFolderResult::NotAFolder)
        why = "フォルダを開けませんでした（フォルダがありません）：";
    else if (*result == platform::OpenFolderResult::NoOpener)
        why = "フォルダを開けませんでした（xdg-open が見つかりません）：";
    return why ? why + DisplayFolderText(folder) : std::string();
}

bool AVGConfigDlg::Step() {
    if (!m_sheet) return false;
    // A file manager's failure can show up after the call that started it has returned, so each
    // step collects what has come in since.
    if (m_env.failedOpenings && m_env.showError)
        for (const std::string& why : m_env.failedOpenings()) m_env.showError(why);
    // Resets asked for while handling the last events arrive now, in the order asked.
    std::vector<uint32_t> posted;
    // The swap leaves m_posted empty. A reset that asks for another one adds to that list and
    // waits for the next Step, so the loop's own vector does not change under it.
    posted.swap(m_posted);
    for (uint32_t id : posted)
        if (AVGConfigPropPage* page = PageOfControl(id)) page->OnReset(id);
    // The sheet is tested again before each poll, because handling OK or Cancel destroys it in the
    // middle of the loop.
    platform::DialogEvent event;
    while (m_sheet && m_sheet->PollEvent(&event)) OnDialogEvent(event);
    return m_sheet != nullptr;
}

void AVGConfigDlg::Close() {
    if (!m_open) return;
    // Cleared before the work starts, so Close runs once: if a later step throws, the destructor
    // finds the dialog closed and does not try again.
    m_open = false;
    m_sheet.reset();
    if (m_env.player) {
        m_env.player->EnableRequests(true);
        // A request left over from the time of the sheet is dropped, so it does not take effect
        // after closing.
        m_env.player->ClearPendingRequest();
    }
    // The folder is back before the player applies the configuration, which points its
    // automatic saves into the user folder.
    if (m_cancelled) RestoreSaveDestination();
    if (m_env.player) m_env.player->ApplySystemConfig(m_cancelled);
    // Comes after the restore and the apply, so the listener sees the folder that is finally in
    // force.
    if (m_destinationMoved && m_env.saveDestinationChanged) m_env.saveDestinationChanged();
    m_destinationMoved = false;
    // Destroying the pages also takes them out of the registry, so GetPage gives null for them
    // from here on.
    for (auto& page : m_pages) page.reset();
    m_callback.Reset();
}

void AVGConfigDlg::DoModal(const char* startPage) {
    try {
        // When Open fails no step is run, but the Close at the end still undoes what Open did to
        // the player.
        if (Open(startPage) && m_env.runWhile) m_env.runWhile([this] { return Step(); });
    } catch (...) {
        // A quit while the sheet is open (it ends the frames by an exception): the sheet
        // is cancelled first, its edits undone, then the quit goes on.
        m_cancelled = true;
        Close();
        throw;
    }
    Close();
}

void RunConfigDialog(const char* startPage) {
    // A new dialog for each run, so its environment is read from the application as it is now.
    AVGConfigDlg dialog;
    dialog.DoModal(startPage);
}

void InstallConfigDialog(game::GameServices& services) {
    // An empty name becomes null, which Open treats as the view page.
    services.configDialog = [](const std::string& page) { RunConfigDialog(page.empty() ? nullptr : page.c_str()); };
}
