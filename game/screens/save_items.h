// The entries of the save and load screen's two lists: save folders and the saves of
// one folder. The lists, the information panel and the screen work on entries only
// through the operations of AvgSaveMenuItem2.
//
// Events an entry fires through its list callback:
//   folder entry: "select" (values {folder}) on a mouse press, "exec" (values {folder})
//     on the decide key or a double click;
//   save entry: "select" (strings {target path}, values {item number}) on a mouse
//     press, "exec" (strings {target path, state}) on the decide key or a double click.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/list_parts.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_sprites.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_node.h"

// What renaming and deleting ask of the user. The save screen hands the game's
// (GameSaveItemDialogs) to the entry it renames or deletes; tests hand their own. An
// empty function cancels the rename, answers no, tells nothing.
struct SaveItemDialogs {
    // The new name for a current one (the current one when cancelled).
    std::function<std::string(const std::string& current)> askName;
    std::function<bool(const std::string& question)> askYesNo;
    std::function<void(const std::string& message)> tellError;
};
// The game's: the rename dialog over the game window, the yes/no box and a message box
// (both at the question priority).
SaveItemDialogs GameSaveItemDialogs();

class AvgSaveMenuItem2 : public AvgListParts {
public:
    explicit AvgSaveMenuItem2(AvgUICallback callback);
    ~AvgSaveMenuItem2() override;

    virtual std::string GetKind() = 0;
    virtual std::string GetInfoText1() = 0;
    virtual std::string GetInfoText2() = 0;
    virtual std::string GetInfoText3() = 0;
    // GetInfoText2 in the forms a row or the panel may show it, the fullest first (see
    // ShowFirstFitting).
    virtual std::vector<std::string> GetInfoText2Forms() { return {GetInfoText2()}; }
    virtual std::string GetTargetPath() = 0;
    // A new preview sprite for the information panel (one reference for the caller).
    virtual bool CreatePreview(ref_ptr<QLibSprite>* out) = 0;
    virtual bool CanRename() = 0;
    virtual bool CanDelete() = 0;
    virtual bool CanOpen() = 0;
    // Asks for a new name through dialogs and stores it; true only when the new name
    // was stored.
    virtual bool Rename(const SaveItemDialogs& dialogs) = 0;
    // Asks through dialogs, then deletes; true only when the save is gone.
    virtual bool Delete(const SaveItemDialogs& dialogs) = 0;
    virtual std::string GetState() = 0;

    void Update() override;
    void OnPress(bool byMouse) override;
    // Builds the entry again at once on the calling thread.
    void RealizeNow() override;

    int32_t GetItemNumber() const { return m_itemNumber; }
    void SetItemNumber(int32_t number) { m_itemNumber = number; }

protected:
    void Fire(const char* name, std::vector<std::string> strings, std::vector<int32_t> values);

    int32_t m_itemNumber = -1;
};

// The rename dialog's text, shared by every entry.
void SetRenameText(const std::string& text);
const std::string& GetRenameText();

class AvgSaveFolderItem2 : public AvgSaveMenuItem2 {
public:
    AvgSaveFolderItem2(const SaveStore& store, int32_t folder, AvgUICallback callback);
    ~AvgSaveFolderItem2() override;

    std::string GetKind() override { return "folder"; }
    std::string GetInfoText1() override { return m_name; }
    std::string GetInfoText2() override { return m_information; }
    std::string GetInfoText3() override { return {}; }
    std::vector<std::string> GetInfoText2Forms() override { return m_informationForms; }
    std::string GetTargetPath() override { return m_path; }
    bool CreatePreview(ref_ptr<QLibSprite>* out) override;
    bool CanRename() override { return !m_system; }
    bool CanDelete() override { return false; }
    bool CanOpen() override;
    bool Rename(const SaveItemDialogs& dialogs) override;
    bool Delete(const SaveItemDialogs&) override { return false; }
    std::string GetState() override { return m_system ? "system" : "normal"; }

    void RequestRealize() override;
    void SetNameText(const std::string& text);

    bool IsSystem() const { return m_system; }
    QLibTextSprite* GetNameSprite() { return m_nameText.Get(); }
    QLibTextSprite* GetInformationSprite() { return m_infoText.Get(); }

private:
    ref_ptr<QLibTextSprite> m_nameText;
    ref_ptr<QLibTextSprite> m_infoText;
    SaveStore m_store;
    bool m_system = false;
    std::string m_path;
    std::string m_name;
    std::string m_information;
    std::vector<std::string> m_informationForms;
};

// What a save entry shows of a record, read from its header and information part. Read
// on any thread (ReadSaveSummary touches nothing shared but the verdicts JudgeSaveFile
// keeps), applied on the main thread.
struct SaveRecordSummary {
    // There is a file (not a folder) at the path: a list shows it, as a save or as one
    // that cannot be read (every file with a save's name is listed).
    bool isSave = false;
    // The file is a loadable save and its header and information part read (an entry of
    // a save that cannot be read shows why).
    bool readable = false;
    // Why the file is no loadable save, for the player (JudgeSaveFile): empty when it
    // is one, or when there is no file.
    std::string problem;
    // What of a readable save could not be read, for the system log: empty when all of
    // it read. infoNote: a damaged information tree, which leaves the save without a
    // title; note: a thumbnail larger than the game's thumbnails can be.
    std::string note;
    std::string infoNote;
    // The information part was read (the fields below it come from it); false when it
    // was left for later.
    bool infoRead = false;
    ref_ptr<IQCDBNode> info;
    std::string title;
    // The saved page's text ("page/text/text") and the names it was saved with (the
    // tree's "namemod", or null).
    std::string pageText;
    ref_ptr<IQCDBNode> names;
    int32_t cgNumber = 0;
    bool hasThumbnail = false;
    uint32_t thumbnailOffset = 0;
    // The length of the thumbnail's JPEG bytes (within the limit ReadSaveSummary got).
    uint32_t thumbnailBytes = 0;
};
// Whether the player is yet to be told that the file at path (last written at time)
// cannot be loaded for cause: true the first time in the store's run, after which it counts as
// told. A folder opened again tells only of what is new; its entries keep saying why.
// Main thread.
bool FirstTellingOf(const SaveStore& store, const std::string& path, const game::FileStamp& time,
                    const std::string& cause);
// Tells the player in one box that count saves of the list could not be read and that
// the system log names each file with its cause; nothing for 0.
void TellUnreadableSaves(int32_t count);
// The game's name that the records' headers carry (main thread).
std::string SaveRecordAppName();
// The most bytes the thumbnail of a record may take: one of the game's thumbnail size
// (main thread).
uint32_t SaveThumbnailLimit();
// Reads the header and the information part of a record (engine path), and the length
// of its thumbnail. appName comes from SaveRecordAppName, thumbnailLimit from
// SaveThumbnailLimit: a thumbnail above it is never read. A save whose information tree
// does not load is readable, with no title and no information. Without withInfo the
// information part is only measured against the file, not read (a list of many saves
// reads it for the entries it shows).
SaveRecordSummary ReadSaveSummary(const std::string& path, const std::string& appName, uint32_t thumbnailLimit,
                                  bool withInfo = true);

namespace SaveItemState {
constexpr const char* Normal = "normal";
constexpr const char* New = "new";
constexpr const char* Disable = "disable";
// In place of the entry for a new save, in a folder that holds as many saves as a
// folder takes: it says so, and saves nothing.
constexpr const char* Full = "full";
}  // namespace SaveItemState

// What the entry of a full folder tells: the saves the folder holds, and the most the
// save screen lets a folder hold.
struct FullFolderCount {
    int32_t saves = 0;
    int32_t limit = 0;
};

// The title an entry of a save that cannot be read shows in place of the save's.
inline constexpr char kUnreadableSaveTitle[] = "読み込めません";

class AvgSaveDataItem2 : public AvgSaveMenuItem2 {
public:
    // An existing save (state "normal"): reads the file's time and information.
    // The store gives the entry its folders and its clock.
    AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path, AvgUICallback callback,
                     bool load);
    // An existing save whose time and summary were read already (a list reads them for
    // every file at once).
    AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path, const game::FileStamp& time,
                     SaveRecordSummary summary, AvgUICallback callback, bool load);
    // The entry for a new save file in a folder (state "new").
    AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, int32_t targetFolder, AvgUICallback callback);
    // An empty quick-save slot of the load screen (state "disable", no events).
    AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, const std::string& path, bool load);
    // The entry of a full folder (state "full"), where the entry for a new save would be.
    AvgSaveDataItem2(const SaveStore& store, int32_t itemNumber, int32_t targetFolder, FullFolderCount count,
                     AvgUICallback callback);
    ~AvgSaveDataItem2() override;

    std::string GetKind() override { return "data"; }
    // The save's title; for a save that cannot be read kUnreadableSaveTitle; for a full
    // folder that it is full.
    std::string GetInfoText1() override;
    // The file's date (DateText), for a save that cannot be read too; for a full folder
    // the count of its saves and the most it takes.
    std::string GetInfoText2() override;
    // The page text of the save as the text window showed it (names put in with the
    // names the game used, no ruby, no markup); for a save that cannot be read, why
    // (GetProblem); for a full folder where to save instead.
    std::string GetInfoText3() override;
    // "new": a file name not yet taken in the target folder, empty when the ten names of
    // this second are all taken (the entry's events then carry the empty name, and the
    // screen tells that no name is left); "full" and "disable": empty.
    std::string GetTargetPath() override;
    bool CreatePreview(ref_ptr<QLibSprite>* out) override;
    bool CanRename() override;
    bool CanDelete() override;
    bool CanOpen() override;
    bool Rename(const SaveItemDialogs& dialogs) override;
    bool Delete(const SaveItemDialogs& dialogs) override;
    std::string GetState() override { return m_state; }

    void Update() override;
    void OnPress(bool byMouse) override;
    // After a save into the entry's file: "new" becomes "normal", the file is read again
    // and the entry rebuilt.
    void RealizeNow() override;
    // The same after a save into the entry went to path, the file the entry stands for
    // from now on (a new save whose name was taken meanwhile went to the next free one).
    void RealizeSaved(const std::string& path);
    void RequestRealize() override;
    // Reads and resizes the thumbnail (on the list's worker thread).
    void RealizeContent() override;
    void OnRealized() override;
    // Drops the texts, the thumbnail and its frame; the entry keeps its look and size.
    void ReleaseContent() override;

    // Reads the file's time, title and information; the thumbnail is read when the entry
    // is realized or a preview is made.
    void LoadInfo(const std::string& path);
    // A summary read without its information part leaves the title and CG number to be
    // read when first asked for (or handed over through ApplyInfo).
    void ApplySummary(SaveRecordSummary summary);
    // Whether the title and CG number are still to be read, and their reading handed
    // over (a list reads them for many entries at once).
    bool NeedsInfo() const { return m_infoPending; }
    void ApplyInfo(const SaveRecordSummary& summary);
    void SetTitleText(const std::string& text);

    bool IsValid() const { return m_valid; }
    // Why the entry's save could not be read (empty when it was, or is no save).
    const std::string& GetProblem() const { return m_problem; }
    // The entry's save cannot be read and the log has just been told so for the first
    // time in the run (FirstTellingOf).
    bool WasToldNow() const { return m_toldNow; }
    bool IsLoad() const { return m_load; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetTitle() {
        ReadInfo();
        return m_title;
    }
    const game::FileStamp& GetFileTime() const { return m_time; }
    int32_t GetCgNumber() {
        ReadInfo();
        return m_cgNumber;
    }
    int32_t GetTargetFolder() const { return m_targetFolder; }
    // A full folder's entry: the count it tells, and a new one (its texts at once when
    // it shows them).
    const FullFolderCount& GetFullCount() const { return m_fullCount; }
    void SetFullCount(FullFolderCount count);
    // The record's thumbnail, read now (the entry keeps only the picture its list shows),
    // or null.
    ref_ptr<IQBg> GetThumbnail();
    // The record's information part, read now (the entry keeps only the texts it shows),
    // or null.
    ref_ptr<IQCDBNode> GetInfoTree();
    AvgSaveThumbSprite* GetThumbSprite() { return m_thumbSprite.Get(); }
    QLibSpriteBg* GetThumbFrame() { return m_thumbFrame.Get(); }
    QLibTextSprite* GetTitleSprite() { return m_titleText.Get(); }
    QLibTextSprite* GetDateSprite() { return m_dateText.Get(); }

    // The date text of a local time: "%02d月%02d日%02d時%02d分" in the year of now, else
    // with "%04d年" first.
    static std::string DateText(const game::FileStamp& time, const game::FileStamp& now);

protected:
    // The entry's look (its button picture), which gives it its size.
    void PrepareSize() override;

private:
    // Reads the title and CG number when they are still to be read (main thread).
    void ReadInfo();

    SaveStore m_store;
    std::string m_state;
    bool m_load = false;
    int32_t m_cgNumber = 0;
    ref_ptr<AvgSaveThumbSprite> m_thumbSprite;
    ref_ptr<QLibTextSprite> m_titleText;
    ref_ptr<QLibTextSprite> m_dateText;
    ref_ptr<QLibSpriteBg> m_thumbFrame;
    bool m_valid = false;
    std::string m_path;
    std::string m_title;
    std::string m_problem;
    bool m_toldNow = false;
    game::FileStamp m_time;
    bool m_infoPending = false;
    int32_t m_targetFolder = 0;
    FullFolderCount m_fullCount;
    // The thumbnail as the record announces it, and what the worker made of it: the
    // picture to show, or the whole thumbnail when a conceal picture is to go over it
    // (on the main thread); both go once the thumbnail sprite has its picture.
    bool m_hasThumbnail = false;
    uint32_t m_thumbnailOffset = 0;
    uint32_t m_thumbnailBytes = 0;
    SIZE m_thumbArea{};
    bool m_unconcealed = true;
    ref_ptr<IQBg> m_workerThumbnail;
    ref_ptr<IQBg> m_workerShown;
};

// Removes a save file: into the user's trash ($XDG_DATA_HOME/Trash, with its
// .trashinfo) when toTrash, else for good. False (the file left where it was) on failure,
// with *why (may be null) the cause in the player's words: a trash that is on another
// file system than the save, or cannot be used, is named with its folder. A file the
// trash cannot take is never deleted for good instead.
bool RemoveSaveFile(const std::string& path, bool toTrash, std::string* why = nullptr);
