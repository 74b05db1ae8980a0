// The configuration sheet "設定": five pages (表示, 操作, 入力, システム, サウンド) of
// controls that edit the scenario player's configuration tree, shown over the game
// while the game keeps stepping its frames. Each control is a wrapper
// (config_controls.h) whose events go to AVGConfigDlg::OnControl.
//
// A run: the configuration is snapshot; the sheet opens at its start page; the game's
// requests are held off while it is open; OK and Apply ask every shown page to apply
// (a page may refuse and keep the sheet open); closing with OK keeps the changes and
// saves the global data, Cancel (also Esc and the close box) puts the snapshot back.
// Cancel also puts back the save folder in use when the sheet opened, with its setting
// and the global save's name (a destination clicked, or applied, is undone; nothing is
// copied back and the desktop's entries stay as they were).
// Either way the configuration is applied again when the sheet closes. When OK or Apply
// confirms a change of the save folder, the new one gets a copy of each of the game's
// own save files it lacks, with their times (the old folder keeps its own; nothing is
// replaced; a global save of another application there is first set aside and told,
// and this game's own there joins the global data, its read and seen marks in force
// with the game's, the file set aside and told when a value of it is not taken);
// only then are the global data written into it and the settings made to name it, so
// that whatever ends the run they name a folder with every save. A copy that cannot be
// made keeps the sheet open (told why); Cancel copies nothing.
//
// Callers: RunConfigDialog (the title's button, the director's requests, the menu
// bar's commands). Main thread only; one sheet at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/shell/config_controls.h"
#include "game/shell/config_pages.h"
#include "platform/folder_facts.h"
#include "platform/ui_dialogs.h"

class IQCDBNode;
class IQScPlayer;
class QLibScVoiceMng;
class QLibSpecialFolder;
class ConfigInfo;
class SaveFolderProbe;
namespace game {
struct GameServices;
}

// Page keys, in tab order.
namespace ConfigPage {
enum : int32_t { View = 0, Control = 1, Input = 2, System = 3, Sound = 4, Count = 5 };
}

// The keyboard layouts that decide which punctuation keys the key lists offer.
enum class KeyboardLayout : uint8_t { Us, Japanese, Other };

struct KeyName {
    int32_t code = 0;  // virtual-key code, 0 = no key
    const char* name = "";
};

// The keys a key assignment may take, in the order the lists show them; F11 (the
// full-screen toggle), Shift, Alt, the arrows and the page keys are never offered.
std::vector<KeyName> BuildKeyNameList(KeyboardLayout layout);

// One page of the sheet: its key, its dialog (null until it opens) and the wrappers of
// its controls by id. Pages register themselves by key while they live.
class AVGConfigPropPage {
public:
    explicit AVGConfigPropPage(int32_t key);
    virtual ~AVGConfigPropPage();
    AVGConfigPropPage(const AVGConfigPropPage&) = delete;
    AVGConfigPropPage& operator=(const AVGConfigPropPage&) = delete;

    int32_t GetKey() const { return m_key; }
    CCDialog GetDialog() const { return m_dialog; }
    bool IsInitialised() const { return m_dialog != nullptr; }

    // Takes ownership; ignored for null or an id already registered.
    void AddControl(AVGCCBase* control);
    AVGCCBase* GetControl(uint32_t id) const;
    // False when the page has no wrapper under the id; with a null out, true; else
    // *out is the wrapper as an edit box (null for another kind) and the result says
    // whether it is one.
    bool GetEditBox(uint32_t id, AVGCCEditBox** out) const;
    const std::map<uint32_t, std::unique_ptr<AVGCCBase>>& Controls() const { return m_controls; }

    // The page's events, as the sheet delivers them.
    void OnInitDialog(CCDialog dialog);     // every wrapper: Init, ascending id
    void OnCommand(uint32_t id);            // the wrapper of id: Changed
    void OnTrack(uint32_t id, bool ended);  // Changed, and TrackEnded when let go
    void OnReset(uint32_t id);              // the wrapper of id: Reset
    bool OnApply();                         // every wrapper: Apply; false at the first refusal

    static AVGConfigPropPage* GetPage(int32_t key);

private:
    int32_t m_key;
    CCDialog m_dialog = nullptr;
    std::map<uint32_t, std::unique_ptr<AVGCCBase>> m_controls;
};

// What the sheet reaches around it. The defaults use the running application; tests
// give their own.
struct ConfigDialogEnv {
    IQScPlayer* player = nullptr;
    QLibSpecialFolder* specialFolder = nullptr;
    ConfigInfo* settings = nullptr;    // "config.cfg"
    std::string gameFolder;            // engine text; a save folder may not lie inside it
    SaveFolderProbe* probe = nullptr;  // the file-system questions (null: the real ones)
    KeyboardLayout layout = KeyboardLayout::Us;
    // Makes the sheet's dialog (default: platform::CreateDialog over the main window).
    std::function<std::unique_ptr<platform::Dialog>(const platform::DialogDesc&)> createDialog;
    // Shows an error through the error channel (default: QLibErrorChannel).
    std::function<void(const std::string& text)> showError;
    // Opens a folder in the file manager (default: xdg-open); the reason in a line when
    // it cannot, empty when the file manager was asked.
    std::function<std::string(const std::string& folder)> openFolder;
    // The reasons of openings that failed later, since the last call (default: the
    // openers that xdg-open ended with a failure). Asked at every step of the sheet.
    std::function<std::vector<std::string>()> failedOpenings;
    // Lets the user pick a folder, starting at initial; empty when cancelled
    // (default: the platform's folder picker, run while the game steps its frames).
    std::function<std::string(const std::string& initial)> pickFolder;
    // The speakers of the per-speaker volumes (default: the game's, LoadConfigSpeakers).
    std::function<std::vector<ConfigSpeaker>()> speakers;
    // Milliseconds for the choice of the test voice (default: the frame clock).
    std::function<uint32_t()> ticks;
    // The sound checks (default: the sound-effect and voice managers).
    std::function<void(const char* se)> playSe;
    std::function<void(const char* voice, const char* speaker)> playVoice;
    // The face names the font list offers (default: the font maker's "fontlist").
    std::function<std::vector<std::string>()> fontFaces;
    // Bytes of save data and screenshots (default: the save folders and screenshots).
    std::function<int64_t()> diskUsage;
    // Refreshes the text window after a font or opacity change (default: the director).
    std::function<void(bool fonts)> refreshTextWindow;
    // The display mode: full screen or windowed, and the switch (default: the display).
    std::function<bool()> isFullScreen;
    std::function<void(bool fullScreen)> setFullScreen;
    // Steps the program while step answers true (default: the application's frames).
    std::function<bool(const std::function<bool()>& step)> runWhile;
    // Tells the program that the saves now live in another folder: called when the sheet
    // closes after they were copied there (or after a cancel that could not put the old
    // folder back), once the player has applied the settings and
    // so looks for its automatic saves in the new folder (default: the application
    // rebuilds its task list and recent saves).
    std::function<void()> saveDestinationChanged;
    // Whether the program has been asked to end: a copy of saves to a new destination
    // asks it between its blocks and gives up (default: the termination watch's).
    std::function<bool()> terminationRequested;

    // The environment of the running application.
    static ConfigDialogEnv FromApp();
};

class AVGConfigDlg {
public:
    AVGConfigDlg();
    explicit AVGConfigDlg(ConfigDialogEnv env);
    virtual ~AVGConfigDlg();
    AVGConfigDlg(const AVGConfigDlg&) = delete;
    AVGConfigDlg& operator=(const AVGConfigDlg&) = delete;

    // Runs the sheet at a start page ("view", "control", "input", "system", "sound";
    // null or any other name: "view") until the user closes it, stepping the game's
    // frames meanwhile, then keeps or rolls back and applies the configuration.
    void DoModal(const char* startPage);

    // DoModal in steps (tests and callers that run their own loop): Open, then Step
    // once per frame while it answers true, then Close. A quit that leaves DoModal
    // through an exception, or a sheet destroyed while open, closes it as cancelled:
    // edits nobody confirmed are undone and not saved.
    bool Open(const char* startPage);
    bool Step();
    void Close();
    bool IsCancelled() const { return m_cancelled; }

    // The control handler every wrapper reports to.
    bool OnControl(CCDialog dialog, AVGCCBase* control, uint32_t code);
    // Appends every key of the key-name list (number values = key codes).
    void FillKeyCombo(AVGCCComboBox* combo);

    const std::vector<KeyName>& KeyNames() const { return m_keyNames; }
    platform::Dialog* GetSheet() const { return m_sheet.get(); }
    // Whether Apply has been made available (a change of the screen mode since the
    // sheet opened or the last Apply).
    bool IsChanged() const { return m_changed; }
    // The sheet's own events, as the dialog reports them (Step polls them).
    void OnDialogEvent(const platform::DialogEvent& event);
    // Posts a reset of a control, delivered at the next Step.
    void PostReset(uint32_t id);
    ConfigDialogEnv& Env() { return m_env; }

private:
    void BuildPages();
    void InitPage(int32_t key);
    AVGConfigPropPage* PageOfControl(uint32_t id) const;
    bool ApplyAll();
    // OnControl's steps: the page that holds a control, then a handler per kind of
    // control (config_handler.cpp).
    AVGConfigPropPage* PageHolding(CCDialog dialog, AVGCCBase* control) const;
    bool OnListControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root);
    void FillListControl(const ConfigControl& row, AVGCCComboBox* combo, IQCDBNode* root);
    void SwitchScreenMode(const std::string& mode);
    bool OnKeyControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root);
    bool OnCheckControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root);
    bool OnTrackControl(const ConfigControl& row, AVGCCBase* control, uint32_t code, IQCDBNode* root);
    void PlayTestSound(uint32_t id, const ConfigSpeaker* speaker);
    bool OnButtonControl(AVGConfigPropPage* page, AVGCCBase* control, uint32_t code);
    bool OnSaveDestination(AVGConfigPropPage* page, AVGCCBase* control, uint32_t code);
    void OnFolderText(AVGCCEditBox* edit);
    // Shows the folder in the file manager, or tells the player why it cannot.
    void OpenFolder(const std::string& folder);
    // Writes the destination a page applies ("config/savedest") when it is the folder in
    // force; another folder's waits for its saves (CarrySavesToNewRoot).
    void StoreSaveDestination(const char* value);
    // After the pages applied: carries the saves into the folder of a destination
    // waiting, and only then makes it the one in force. False when the change could not
    // be made (told) or a request to end the program cut it short: the folder in force
    // stays and the sheet stays open.
    bool CarrySavesToNewRoot();
    // The user folder in use is the one in force (its saves and settings agree).
    void NoteFolderInForce();
    // The user folder in use becomes the one in force again.
    void PutBackFolderInForce();
    // Cancel: the save folder, its setting and the global save's name as the sheet
    // found them.
    void RestoreSaveDestination();
    // A cancel whose settings cannot name the folder the sheet opened with again (why
    // says why): the folder they name, the one applied, stays in use, and the player is
    // told.
    void KeepAppliedDestination(const std::string& why);
    // The screen mode was changed: 適用 becomes available.
    void MarkChanged();
    IQCDBNode* ConfigRoot() const;

    ConfigDialogEnv m_env;
    std::unique_ptr<QLibScVoiceMng> m_voice;
    std::vector<KeyName> m_keyNames;
    ref_ptr<AVGCCCallback> m_callback;
    std::unique_ptr<AVGConfigPropPage> m_pages[ConfigPage::Count];
    std::unique_ptr<platform::Dialog> m_sheet;
    std::vector<uint32_t> m_posted;
    std::vector<ConfigSpeaker> m_speakers;
    std::string m_savesRoot;                    // the user folder in force: the one the settings name
    std::pair<int32_t, std::string> m_inForce;  // its mode and custom path
    // The "config/savedest" of an applied destination in another folder, written once
    // the saves are there.
    std::optional<std::string> m_pendingDestination;
    // What the folder field was last cut to (a path longer than it takes), empty when it
    // was not: a cut path names another folder, or none.
    std::string m_cutFolderText;
    // The save destination in use when the sheet opened, which Cancel puts back: a
    // destination clicked or applied and then cancelled would leave the saves in a
    // folder the next start does not look in.
    struct OpenedDestination {
        int32_t mode;  // emplace() value-initialises it to 0
        std::string customPath;
        std::string setting;     // "config/savedest"
        std::string globalName;  // the system tree's "global_savedata/filename"
    };
    std::optional<OpenedDestination> m_openedDestination;
    bool m_open = false;
    bool m_cancelled = false;
    bool m_changed = false;
    // The game saves in another folder than the one the desktop's entries name: saves
    // were carried to a new destination, or a cancel could not put the old folder back.
    bool m_destinationMoved = false;
};

// Stores code under name (relative to the "control" node) unless another of the twenty
// key assignments holds it (0, no key, is always taken); returns the code stored.
int32_t AssignKeyCode(int32_t code, IQCDBNode* control, const char* name);
// The line that tells the player why a folder was not shown in the file manager
// (result: what the opener answered; none: it failed after it had started); empty when
// it was shown.
std::string OpenFolderRefusal(std::optional<platform::OpenFolderResult> result, const std::string& folder);
// The disk-usage line for a byte count (KB below 1 MiB, MB below 1 GiB, else GB).
std::string DiskUsageText(int64_t bytes);
// The length of the longest start of text within limit bytes that splits no
// double-byte character.
size_t Cp932FitLength(const std::string& text, size_t limit);
// Whether a file of a save folder (folder and file name, any letter case) is one of the
// game's own: "save" + 15 characters + ".sav" in "SAVEDATA01" to "SAVEDATA10",
// "qsave01.sav" to "qsave10.sav" in "QUICKSAVE", the automatic saves ("auto", "abort"
// or "etc" + 15 characters + ".sav") in "AUTOSAVE".
bool IsCarriedSaveName(const std::string& folder, const std::string& name);
// Whether a file of a save folder (folder and file name) is one the game writes there:
// its "inf.dat" or a save IsCarriedSaveName accepts.
bool IsSaveFolderFile(const std::string& folder, const std::string& name);
// Removes from the save folders of the user folder root (engine path) what writers
// killed in the middle of a write left of the game's files there (temporary files of
// a process that is gone, platform::RemoveStaleWriterFiles); a file of the user's
// own, whatever its name, stays.
void RemoveStaleSaveFolderFiles(const std::string& root);
// What CarrySaveFiles did: the files (relative, engine text) that could not be copied
// with the errno of each, the errno when the folder they come from cannot be read at
// all, and whether a stop cut it short.
struct SaveCarry {
    std::vector<std::string> failed;
    std::vector<int> errors;
    int unreadable = 0;          // why a folder could not be read (errno)
    bool newUnreadable = false;  // the new folder, not the one the saves come from
    bool stopped = false;
};
// Copies the game's own save files of the user folder fromRoot into toRoot (engine
// paths): in each save folder its "inf.dat" and the saves IsCarriedSaveName accepts,
// regular files only, never through a link (a save folder or a file that is a link stays
// where it is). Each copy is made beside its target in bounded blocks
// (platform::CopyNewFile, whatever the file's size), has the file's access and
// modification times before it takes the name, and takes the name only when toRoot has
// no file of that name. stop is asked between blocks and files; true ends the carry at
// once (no temporary file left). The global save is not copied: the player writes it.
SaveCarry CarrySaveFiles(const std::string& fromRoot, const std::string& toRoot,
                         const std::function<bool()>& stop = {});
// The reason of a failed copy for the player (engine text; empty for 0).
const char* CarryFailureCause(int error);
// At a start, with the user folder in force set from the settings: a note
// ("config/savedest_from") that an earlier build left of a change of destination whose
// copy a run did not finish. The folder in use stays in force; the folder noted is
// never put in force, written or changed. When it is a folder the destination checks
// allow (short of their write test, which would write there) and holds saves of this
// game (save files in its save folders, or a global save whose "app/name" is appName),
// the error channel says once where they were left; otherwise system.log says why the
// note went. The note is emptied.
void ClearSaveCarryNote(const ConfigInfo& settings, QLibSpecialFolder& folders, const std::string& gameFolder,
                        const std::string& appName);
// At a start: a note ("config/savedest_copying") of a copy of saves into a new
// destination that a killed run left. What that change left in the folder noted (the
// temporary file of a copy, where the file system has no unnamed files, and that of the
// folder's global save "gsave.dat", whose write the change makes before it ends) is
// removed, as RemoveStaleSaveFolderFiles does, and the note is emptied.
void RemoveCutSaveCarryFiles(const ConfigInfo& settings);
// What the save-destination field keeps of a typed or pasted path.
constexpr size_t kFolderTextBytes = 260;

// The face names the font maker's "fontlist" offers, in the list's order.
std::vector<std::string> FontMakerFaces();
// Opens the sheet at a start page and returns once it has closed (what the requests
// "config", "volume" and "saveconfig" and the menu bar's commands call).
void RunConfigDialog(const char* startPage);
// Makes RunConfigDialog the services' configuration dialog (game::OpenConfigDialog).
void InstallConfigDialog(game::GameServices& services);
