// The saves of a scenario player: save records (writing, loading, checking and reading
// them without restoring them), the automatic saves and their listing, the rewrite of
// a record's information section, and the global save file.
//
// Owned by its player, which forwards the save operations of IQScPlayer here. Calls
// that the player's own overrides may answer (the checkpoint snapshots, a save inside
// an automatic save) go back through the player.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "platform/file_info.h"
#include "platform/folder_list.h"
#include "scenario/sc_result.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

class IQBg;
class QLibScenario;
class QLibSealStream;

// One listing result of the automatic saves: the full path (NUL-terminated) and the
// file's last-write time as 100 ns ticks since 1601 (low, then high 32 bits).
struct QLibAutoSaveResult {
    char path[2048];
    uint32_t timeLow;
    uint32_t timeHigh;
};

// When a global save file is looked at: loaded at start, found in a save folder chosen
// on the configuration sheet, or about to be replaced by a write. It decides what the
// player is told about a file that cannot be taken.
enum class GlobalCheck { kLoad, kNewFolder, kWrite };

// A copy of the global tree kept ready for a write off the main thread: the last words
// of a termination that the main thread cannot take in time (platform::TerminationWatch).
// The main thread keeps it current; the global save's own looks at the file, the
// setting aside and the writes take turns with the last write under its lock, so that
// the file is looked at and written by one of them at a time and never touched again
// after the last. The lock is held around the file's work alone: never while a box runs
// frames (whose copy takes the turn) or anything else that may call back.
// What is at a global save's name (engine path), read into tree when it is a global
// save: nothing, this application's file ("app/name" is appName), another
// application's, one that cannot be read as a global save, or one the user may not read.
// A file declaring more than inputlimit::kGlobalSaveBytes is damaged without a byte of
// its body read; *problem (when given) then says so with the size, in the player's words.
namespace globalfile {
enum class Found { kNone, kThisGame, kOtherGame, kDamaged, kDenied };
Found Read(const std::string& name, const std::string& appName, IQCDBNode* tree, std::string* problem = nullptr);

// A global save file as seen without reading its body: which file it is, with its size,
// permissions and times, and its sealed header (the body's checksum and size). A file
// written or replaced since never keeps all of it.
struct Mark {
    platform::FileInfo info;
    std::array<uint8_t, 12> header{};
};
// The mark of the regular file at name (engine path); false when there is none there or
// its header cannot be read whole, or when it changed while it was looked at.
bool MarkOf(const std::string& name, Mark* mark);
bool SameMark(const Mark& a, const Mark& b);

// Joins the tree of another global save file of this application (from) into the game's
// global tree (into): every node and item that only from has is added; a read mark (a
// number under "labels", the line read up to) and a seen mark (a number under "cg") take
// the larger of the two; any other value the two hold differently (another number or
// text, another kind of item) keeps into's. The "app" items are the running game's own
// and are left as they are. What was not taken: how many of from's values stayed
// into's, and the first of their paths in byte order (its first 200 bytes and "…" when
// it is longer). A tree of any depth is joined without recursion, at a cost that grows
// with its names, not with its depth squared.
struct Merged {
    uint32_t notCarried = 0;
    std::string first;
};
Merged Merge(IQCDBNode* into, IQCDBNode* from);

// The word a copy of a folder's global save kept beside it at a change of folder carries
// ("gsave.dat.<local time>.partly-merged").
inline constexpr char kPartlyMergedKind[] = "partly-merged";
// Removes, in folder (native path), the copies of its global save fileName kept as
// partly merged that a run of an earlier build was killed in the middle of: that build
// wrote a copy at its name, so what was cut is shorter than the sealed file its header
// declares. A whole copy stays, whatever it holds, and so does any file that is no
// sealed file. Each copy removed is one line in system.log. Returns how many went.
size_t RemoveCutCopies(const std::string& folder, const std::string& fileName);
}  // namespace globalfile

class QLibGlobalSaveCopy {
public:
    // Writes the copy unless its file already holds it, then keeps every later write
    // out (the process ends next). Safe on any thread. A turn the main thread holds (its
    // own write of the same data, a slow disk's sync among it) is waited for up to
    // waitMs: that write leaves the new file or the last whole one, never half of one,
    // and the newest data is written after it when it did not land. So is the end's own
    // write (SaveGlobalDataLast) from its first step on: it holds data newer than the
    // copy, and a large tree takes a while to serialise before its turn. Only a write
    // under way is waited for: with none, the copy is written (or found in the file) at
    // once.
    void WriteLast(int32_t waitMs = kLastWaitMs);
    static constexpr int32_t kLastWaitMs = 200;

private:
    friend class QLibScSaves;
    std::mutex m_lock;
    std::atomic<bool> m_endWriting{false};  // the end's own write is under way (main thread)
    std::string m_name;                     // the file, empty while there is no copy
    std::string m_appName;                  // the game's "app/name", which a file at m_name must carry
    std::vector<uint8_t> m_image;           // the global tree's image
    bool m_written = true;                  // the file holds the image
    bool m_closed = false;                  // the last write was done
    // The global tree's image no longer fits in a global save (its size, 0 while it
    // fits): nothing is written, the file keeps what it held, and the player is told
    // once a run.
    uint32_t m_oversized = 0;
    bool m_oversizedTold = false;
    // The file this run last read whole as this game's or wrote itself (m_ownName, empty
    // while none is known) as it was then. While the file there still bears the same
    // mark it is this game's and whole: the look before a write reads its header only.
    std::string m_ownName;
    globalfile::Mark m_own;
    // Whether the file at name is still the one this run last read or wrote.
    bool StillOwn(const std::string& name) const;
};

// The result of an automatic save that was to be written and was not (negative).
constexpr HRESULT QLIB_E_NOT_WRITTEN = static_cast<HRESULT>(0x80030002);

// An automatic save that could not be written: the file it was to go to (engine path)
// and why, in the player's words (storage/write_problem.h; may be empty).
struct QLibAutoSaveFailure {
    std::string path;
    std::string cause;
};

class QLibScSaves {
public:
    explicit QLibScSaves(QLibScenario& player) : m_player(player) {}
    QLibScSaves(const QLibScSaves&) = delete;
    QLibScSaves& operator=(const QLibScSaves&) = delete;

    // Save records (save_game.cpp).
    HRESULT SaveGame(IQStream* stream, const char* kind);
    HRESULT SaveGameFile(const char* path, const char* kind);
    // A new save: the record goes to the first of names (engine paths in one folder,
    // tried in order) that no file has when it is written, never over a file, even one
    // made after the names were chosen. *written (may be null) receives the name taken.
    // E_FAIL when it was not written: every name taken (noted for the first name, as a
    // rename refused with EEXIST, storage/write_problem.h) or a step failed.
    HRESULT SaveNewGameFile(const std::vector<std::string>& names, const char* kind, std::string* written);
    HRESULT LoadGame(IQStream* stream);
    HRESULT CheckSave(IQStream* stream);
    HRESULT CheckSaveFile(const char* path);
    HRESULT ReadSaveInfo(IQStream* stream, void* header, IQBg** thumbnail, IQCDBNode** info);
    HRESULT ReadSaveInfoFile(const char* path, void* header, IQBg** thumbnail, IQCDBNode** info);
    HRESULT ReadSave(IQStream* stream, void* header, IQCDBNode** body);
    HRESULT ReadSaveFile(const char* path, void* header, IQCDBNode** body);

    // Automatic saves (auto_save.cpp). AutoSave and AutoSaveIfChanged tell a save that
    // was not written (the file not made, a write, its sync or its rename failed) by
    // QLIB_E_NOT_WRITTEN, apart from E_FAIL for a save with nothing to do; the file and
    // the cause are then GetAutoSaveFailure's (empty after any other result of AutoSave).
    HRESULT AutoSave(const char* kind);
    HRESULT BeginFindAutoSave(const char* kind);
    bool FindNextAutoSave(QLibAutoSaveResult* result);
    HRESULT EndFindAutoSave();
    HRESULT SaveAbortData();
    HRESULT AutoSaveIfChanged();
    // The folder (engine path ending in a separator, or empty for none).
    void SetAutoSaveFolder(const std::string& folder) { m_autoSaveFolder = folder; }
    const std::string& GetAutoSaveFolder() const { return m_autoSaveFolder; }
    const QLibAutoSaveFailure& GetAutoSaveFailure() const { return m_autoSaveFailure; }

    // The rewrite of the information section (rewrite_save.cpp).
    HRESULT RewriteSaveInfo(const char* path, IQCDBNode* info);

    // The global save file (global_save.cpp). A file that is there but cannot be read,
    // or one of another application, is moved aside (renamed beside it with the time)
    // and the player is told once; it is never written over before it has been kept. A
    // failed write is told once a run. A global tree grown past what a global save may
    // hold (inputlimit::kGlobalSaveBytes) is not written, and told once a run: the next
    // start would refuse the file.
    HRESULT SaveGlobalData();
    // The end's write after a termination request: SaveGlobalData (nothing written when
    // the file already holds the tree as it is), then no later write of the run, the
    // last words of a termination among them, touches the file.
    HRESULT SaveGlobalDataLast();
    HRESULT LoadGlobalData();
    // Brings the copy of the global tree up to date (main thread), when the global save
    // would be written now; otherwise the copy is dropped and the last words write
    // nothing.
    void KeepGlobalCopy();
    const std::shared_ptr<QLibGlobalSaveCopy>& GlobalCopy() const { return m_globalCopy; }
    // Looks at the file the global save now names (a new save folder's) as a load
    // does: one that is damaged or another application's is set aside and told, one the
    // user may not read is told and never written. This application's own is joined
    // into the global tree (JoinGlobalFile), so that the marks of both are in force
    // and the next write keeps them; when a value of the file was not taken, a copy of
    // the file is kept beside it whole ("gsave.dat.<time>.partly-merged") before
    // anything is written at its name, and the player is told once (a notice box, one
    // line of the system log). While no such copy can be made, nothing is joined when
    // refused is given (it receives what happened and why, for the caller's box that
    // refuses the change); otherwise the marks join, the player is told, and nothing is
    // written over the file. QLIB_S_OK when there is none or it is this application's
    // and joined.
    HRESULT MergeGlobalFile(std::string* refused);

private:
    // Makes the folder of a save file (engine path) when it is missing, so that every
    // save folder is made at the first write of a save into it, whatever the user folder
    // is and whoever made it: one level only, inside a folder that is there (a write never
    // makes a tree of folders where a user folder has gone). A folder that cannot be made
    // is left to the write, which then fails and tells why.
    static void MakeFolderOf(const std::string& path);
    // SaveGameFile and SaveNewGameFile: the record to path, replacing what is there, or
    // to the first free of newNames (path is then the first of them).
    HRESULT WriteGameFile(const char* path, const char* kind, const std::vector<std::string>* newNames,
                          std::string* written);
    // What the player is to be told, gathered during the file's turn and shown after it.
    struct Notices : std::vector<std::string> {  // told as failures
        std::vector<std::string> notes;          // told as notices: what was done
    };
    // Reads the global save file into tree; false when there is none or it cannot be
    // taken (set aside, with the notice in the words for when it was found). The
    // callers hold the copy's turn.
    bool ReadGlobalFile(const std::string& name, IQCDBNode* tree, GlobalCheck when, Notices* notices);
    // The same in a turn of its own, with the notices shown after it (or, given told,
    // added to those for the caller to show).
    bool LookAtGlobalFile(const std::string& name, IQCDBNode* tree, GlobalCheck when, Notices* told = nullptr);
    // Moves the file kept back (m_heldGlobal says which kind) aside; true when nothing is
    // left at its name (for a partly merged one: when a copy of it is kept beside it).
    // A file kept back as partly merged that cannot be kept aside: with refused given,
    // *refused receives what happened and why and nothing is told or noted.
    bool KeepGlobalAside(const std::string& name, GlobalCheck when, Notices* notices, std::string* refused = nullptr);
    // Joins this application's own file at name, read into file, into the global tree
    // (globalfile::Merge), found on a change of folder (kNewFolder: a value not taken
    // keeps the file aside as MergeGlobalFile says; refused as there) or before a write
    // over a file another run wrote meanwhile (kWrite: a value not taken keeps the
    // running game's, which its next write puts there, and the system log says so).
    // False when nothing was joined (refused).
    bool JoinGlobalFile(const std::string& name, IQCDBNode* file, GlobalCheck when, Notices* notices,
                        std::string* refused);
    void TellGlobalDenied(const std::string& name, Notices* notices);
    // The part of SaveGlobalData done in the copy's turn: the look at the file, the
    // setting aside and the write. *failed is set when the write itself failed.
    // last: the end's write (SaveGlobalDataLast). With theirs given, this application's
    // file written at name by another run since this one last read or wrote it is not
    // written over: it is read into *theirs for the caller to join first.
    HRESULT WriteGlobalFile(const std::string& name, QLibSealStream* sealed, bool serialised, Notices* notices,
                            bool* failed, bool last, ref_ptr<IQCDBNode>* theirs);
    HRESULT SaveGlobal(bool last);

    QLibScenario& m_player;
    std::string m_autoSaveFolder;
    QLibAutoSaveFailure m_autoSaveFailure;  // the last AutoSave's, when it was not written
    // The global save file that could not be read (or is another application's, or
    // this application's with values that were not merged) nor moved aside: never
    // written over.
    std::string m_unreadableGlobal;
    // What the file kept back is: damaged, another application's, or this application's
    // with values that the global tree holds otherwise.
    enum class HeldGlobal : uint8_t { kDamaged, kOtherGame, kPartlyMerged };
    HeldGlobal m_heldGlobal = HeldGlobal::kDamaged;
    std::string m_globalProblem;  // why it cannot be read, when more is known than damage
    std::string m_notMerged;      // what of a partly merged file was not taken, in the player's words
    // The global save file the user may not read: never written this run.
    std::string m_deniedGlobal;
    bool m_globalWriteTold = false;
    std::shared_ptr<QLibGlobalSaveCopy> m_globalCopy = std::make_shared<QLibGlobalSaveCopy>();
    struct AutoSaveFind {
        std::string folder;
        platform::FolderList list;  // open while a listing runs
        QLibAutoSaveResult last{};
        std::string kind;
    } m_autoSaveFind;
};
