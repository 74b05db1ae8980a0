// Where the save data lives: the checks a folder the user names must pass before the
// game keeps its saves there, the folder picker's lighter check, and the first-run
// choice between the standard folder and a folder of the user's own.
//
// The standard folder is the documents folder's "My Games/<maker>/<product>/" (the
// "<mygame>" setting). A folder of the user's own must be an absolute path on a local,
// fixed file system; it must exist (the first-run choice offers to create it), be a
// folder the user may write to, lie outside the operating system's folders and the
// game's own folder, and take a new file and a new folder (a write test that leaves
// nothing behind).
//
// File-system questions go through a SaveFolderProbe, so that tests can answer what a
// root user cannot see (permission refusals). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/folder_facts.h"
#include "platform/ui_dialogs.h"

class QLibSpecialFolder;

class SaveFolderProbe {
public:
    virtual ~SaveFolderProbe() = default;
    // Paths are native (UTF-8 with '/').
    virtual platform::FolderFacts Inspect(const std::string& path);
    // Creates the folder and every missing one above it; *denied when a permission
    // refusal stopped it.
    virtual bool MakeFolders(const std::string& path, bool* denied);
    virtual bool Exists(const std::string& path);
    // Creates a new empty file (never an existing one) and closes it.
    virtual bool CreateFile(const std::string& path);
    virtual bool RemoveFile(const std::string& path);
    virtual bool CreateFolder(const std::string& path);
    virtual bool RemoveFolder(const std::string& path);
    // The canonical absolute path; empty when it does not exist.
    virtual std::string Canonical(const std::string& path);
};
SaveFolderProbe& DefaultSaveFolderProbe();

enum class FolderRefusal : uint8_t {
    None,
    NotFullPath,    // not an absolute path
    NotFixed,       // on removable media or a network file system
    AccessDenied,   // the path cannot be examined
    TooLong,        // the path is longer than the system takes: whatever is there cannot be reached
    CutInSettings,  // the settings file's path is longer than its reader takes: what is left names another
    Missing,
    NotFolder,
    System,
    OtherUser,   // a folder of another user
    Unreadable,  // its contents cannot be listed or reached
    ReadOnly,
    InsideGame,       // inside the game's own folder
    CannotWriteFile,  // the write test could not make a file
    CannotMakeFolder  // the write test could not make a folder
};

// The message of a refusal (CP932): the dialog's message for the place refusals, the
// reason after "指定されたフォルダは保存先として使用できません：\n" for the others.
const char* FolderRefusalText(FolderRefusal refusal);
// Whether the refusal is about the place (shown alone) or a reason of use.
bool IsPlaceRefusal(FolderRefusal refusal);

// The form and the place of a folder given as engine text: absolute, local and fixed,
// existing (Missing when it does not exist; TooLong when its path is too long to tell).
FolderRefusal CheckFolderPlace(const std::string& folder, SaveFolderProbe& probe);
// What an existing folder is, looked at without writing anything there: a folder, not
// a system folder, the user's own, one the user may open and write to, outside
// gameFolder (engine text; empty: the current folder). The first cause that applies, in
// that order: a system folder is named as one even where it also cannot be written.
FolderRefusal CheckFolderKind(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe);
// What an existing folder allows: CheckFolderKind, then the write test.
FolderRefusal CheckFolderUse(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe);
// Both, as the configuration sheet's apply makes them (no folder is created).
FolderRefusal CheckSaveFolder(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe);
// The folder the settings file's "config/savedest" names (engine text), given the
// same checks as a folder chosen at the first run (it is never created). None when it
// can be used; otherwise the caller falls back to the standard folder and shows
// StoredSaveFolderMessage.
FolderRefusal CheckStoredSaveFolder(const std::string& folder, const std::string& gameFolder, SaveFolderProbe& probe);
std::string StoredSaveFolderMessage(const std::string& folder, FolderRefusal refusal);
// The folder picker's check of a selection (native path): an existing, writable,
// local folder of the user's own that the user may open, outside the system's folders.
bool IsSelectableSaveFolder(const std::string& path, SaveFolderProbe& probe);

// A folder as the dialogs show it: '/' between the names, no separator at the end.
std::string DisplayFolderText(const std::string& engine);

// The standard folder as the first run shows it (engine text with a trailing
// separator), empty when there is none.
std::string StandardSaveFolder(QLibSpecialFolder* folders);
bool IsStandardSaveFolderAvailable(QLibSpecialFolder* folders);

// Message-box answers.
constexpr int32_t kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7;
enum class MessageKind : uint8_t { Error, Warning, Question, OkCancelError };

// What the first-run choice reaches around it; the defaults use the running
// application and the platform's dialogs.
struct SaveFolderChoiceEnv {
    QLibSpecialFolder* folders = nullptr;
    std::string gameFolder;  // engine text
    SaveFolderProbe* probe = nullptr;
    std::string userName;
    // The screen size the choice dialog centres on.
    int32_t screenWidth = 800, screenHeight = 600;
    std::function<std::unique_ptr<platform::Dialog>(const platform::DialogDesc&)> createDialog;
    // A message box until answered: kAnswerOk/kAnswerCancel, or kAnswerYes/kAnswerNo for
    // a question. An Error or Warning box tells a refusal that is in the system log
    // already.
    std::function<int32_t(const char* caption, const char* text, MessageKind kind)> messageBox;
    // The folder picker (engine text); empty when cancelled.
    std::function<std::string(const std::string& initial)> pickFolder;
    // Shows an error through the error channel.
    std::function<void(const char* text)> showError;
    // Steps the program while step answers true; false when nothing can be stepped.
    std::function<bool(const std::function<bool()>& step)> runWhile;

    static SaveFolderChoiceEnv FromApp();
};

// Ids of the two first-run dialogs.
namespace SaveFolderIds {
enum : int32_t {
    NoticeText = 1021,
    StartNow = 1019,
    Customise = 1020,
    Standard = 1014,
    StandardText = 1018,
    Own = 1017,
    Browse = 1016,
    Folder = 1015,
};
}
constexpr const char* kExitGame = "<exitgame>";

// The first-run choice as steps: Start, then Step once per frame while it answers
// true; Result is then "" (the standard folder), an accepted folder (engine text) or
// "<exitgame>".
class SaveFolderChoice {
public:
    explicit SaveFolderChoice(SaveFolderChoiceEnv env);
    void Start();
    bool Step();
    const std::string& Result() const { return m_result; }
    platform::Dialog* Current() const { return m_dialog.get(); }
    bool IsNoticeShown() const { return m_state == State::Notice; }
    bool IsChoiceShown() const { return m_state == State::Choice; }

    // What the choice dialog does for its events.
    void OnChoiceEvent(const platform::DialogEvent& event);
    void OnNoticeEvent(const platform::DialogEvent& event);

private:
    enum class State : uint8_t { Notice, Choice, Done };
    void ShowNotice();
    void ShowChoice();
    void NoFolderMessage();
    void OnOk();
    void Finish(std::string result);

    SaveFolderChoiceEnv m_env;
    std::unique_ptr<platform::Dialog> m_dialog;
    State m_state = State::Done;
    std::string m_result;
    std::string m_chosen;
};

// Runs the first-run choice to its end (Start and Step while stepping the program's
// frames). Without a dialog layer: "" (the standard folder).
std::string SaveFolderChoiceDialog();
std::string SaveFolderChoiceDialog(SaveFolderChoiceEnv env);
