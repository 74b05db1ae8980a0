// The scenario player: IQScPlayer and its implementation QLibScenario.
//
// The player owns the configuration trees a scenario reads and writes (system, table,
// local-init, global, local, page), the loaded scenario tables with their labels, the
// frame stack that is the execution cursor, the page information, the backlog and the
// save snapshot, the request table and a per-frame observe job. It is opened once with
// the system tree (Open), started with NewGame or a loaded save, and run against a
// director (Run) that plays the pages it builds.
//
// The player forwards three groups of operations to collaborators it owns:
//   QLibScSaves       scenario/saves.h       save records, automatic saves, the
//                                            rewrite of a record, the global save
//   QLibScBacklog     scenario/backlog.h     the backlog, checkpoints, play time
//   QLibScDataTables  scenario/data_tables.h the data tables and their loader
// The player itself is implemented in:
//   scenario_player.cpp     construction, Open/Close, getters, error reports
//   scenario_files.cpp      AppendFile/RemoveFile, project scenarios
//   scenario_run.cpp        Run, NewGame, the run loop, label navigation, frames
//   scenario_page.cpp       page information, define expansion, BuildPage
//   scenario_report.cpp     sequence report
//   sequence_executor.cpp   "$" rows (syntax, executor, flags, menus, macros via "$macro")
//   scenario_variables.cpp  variables and flags
//   scenario_macros.cpp     CallMacro, RunEvent, pending load
//   scenario_requests.cpp   requests
//   continual_effects.cpp   continual effects
//   screenshot.cpp          screenshots
//   observe_job.cpp         the per-frame observe job (skip mode, volumes, cursor)
//   scenario_config.cpp     the default configuration, its snapshot, reset and application
//   key_config.cpp          the logical buttons and their key bindings
//
// What the player needs of the display, input, sprites and sound goes through the
// system services registered above it (scenario/sc_system.h).
//
// Main thread only: everything that waits steps frames through the current
// application's DoFrame from inside its own call.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/command_string.h"
#include "core/guid.h"
#include "core/job.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "scenario/backlog.h"
#include "scenario/data_tables.h"
#include "scenario/saves.h"
#include "scenario/sc_director.h"
#include "scenario/sc_result.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/csv_read.h"
#include "storage/stream.h"

class IQBg;
class IQInput;
class IQScPlayer;

// A request handler: (request name, parameter text, the calling player).
using QLibScRequestHandler = IQCallbackProc_r3<QLIB_SC_SEQ_RESULT, const char*, const char*, IQScPlayer*>;

// One parsed "$" row: the command word with its "$" and the parameters in order.
struct SequenceCommand {
    std::string name;
    std::vector<std::string> params;
};

// Modules loaded at run time call the player through this interface's table of
// virtual methods, so the order of the methods is part of the interface: new methods
// go at the end, and none is moved or removed (one that is no longer used keeps its
// place, as Reserved does).
class IQScPlayer : public IUnknown {
public:
    // opening, files, trees.
    virtual HRESULT Open(IQCDBNode* system, bool loadProject) = 0;
    virtual HRESULT AppendFile(IQStream* stream, const char* name) = 0;
    virtual HRESULT RemoveFile(const char* name) = 0;
    virtual HRESULT Close() = 0;
    virtual IQCDBNode* GetSystemCDB() = 0;
    virtual IQCDBNode* GetTableCDB() = 0;
    virtual IQCDBNode* GetLocalInitCDB() = 0;
    virtual IQCDBNode* GetLocalCDB() = 0;
    virtual IQCDBNode* GetGlobalCDB() = 0;
    virtual IQCDBNode* GetConfigCDB() = 0;
    virtual IQCDBNode* GetPageCDB() = 0;
    virtual IQCDBNode* GetPrevPageCDB() = 0;
    virtual IQScDirector* GetDirector() = 0;
    // running.
    virtual HRESULT Run(IQScDirector* director) = 0;
    virtual HRESULT NewGame(const char* label) = 0;
    // save records and automatic saves.
    virtual HRESULT LoadGame(IQStream* stream) = 0;
    virtual HRESULT SaveGameFile(const char* path, const char* kind) = 0;
    virtual HRESULT SaveGame(IQStream* stream, const char* kind) = 0;
    virtual HRESULT AutoSave(const char* kind) = 0;
    virtual HRESULT BeginFindAutoSave(const char* kind) = 0;
    virtual bool FindNextAutoSave(QLibAutoSaveResult* result) = 0;
    virtual HRESULT EndFindAutoSave() = 0;
    virtual HRESULT CheckSave(IQStream* stream) = 0;
    virtual HRESULT CheckSaveFile(const char* path) = 0;
    // header: a 620-byte buffer or null.
    virtual HRESULT ReadSaveInfo(IQStream* stream, void* header, IQBg** thumbnail, IQCDBNode** info) = 0;
    virtual HRESULT ReadSaveInfoFile(const char* path, void* header, IQBg** thumbnail, IQCDBNode** info) = 0;
    virtual HRESULT ReadSave(IQStream* stream, void* header, IQCDBNode** body) = 0;
    virtual HRESULT ReadSaveFile(const char* path, void* header, IQCDBNode** body) = 0;
    virtual HRESULT SaveAbortData() = 0;
    virtual HRESULT RewriteSaveInfo(const char* path, IQCDBNode* info) = 0;
    // pending load.
    virtual bool HasPendingLoad() = 0;
    virtual HRESULT SetPendingLoad(IQStream* stream) = 0;
    virtual HRESULT GetPendingLoad(IQStream** out) = 0;
    virtual HRESULT ClearPendingLoad() = 0;
    // the frame stack.
    virtual bool IsStopped() = 0;
    virtual HRESULT Go(const char* label) = 0;
    virtual HRESULT Gosub(const char* label, const char* returnLabel) = 0;
    virtual HRESULT Return() = 0;
    virtual HRESULT Exit(const char* code) = 0;
    virtual HRESULT GoEx(const char* label) = 0;
    // nested runs.
    virtual HRESULT CallMacro(IQScDirector* director, const char* label, const char* arg1, const char* arg2,
                              const char* arg3, const char* arg4, const char* arg5, const char* arg6, const char* arg7,
                              const char* arg8, const char* arg9) = 0;
    virtual HRESULT RunEvent(IQScDirector* director, const char* label, bool flag) = 0;
    // global data and variables.
    virtual HRESULT SaveGlobalData() = 0;
    virtual HRESULT LoadGlobalData() = 0;
    // The global save file the system tree now names (a new save folder's), looked at as
    // a load does (a damaged one or another application's set aside and told); this
    // application's own is joined into the global tree (QLibScSaves::MergeGlobalFile;
    // refused, when given, receives why a change that cannot take the file is refused).
    virtual HRESULT MergeGlobalFile(std::string* refused) = 0;
    virtual HRESULT ResetLocalVariables() = 0;
    virtual bool DefineVariable(const char* name, bool local, int32_t value, bool overwrite) = 0;
    virtual bool IsVariableDefined(const char* name) = 0;
    virtual int32_t GetVariable(const char* name) = 0;
    virtual void SetVariable(const char* name, int32_t value) = 0;
    // thumbnails, screenshots, backlog.
    virtual HRESULT MakeThumbnail(void* unused) = 0;
    virtual HRESULT TakeScreenshot() = 0;
    virtual HRESULT SetHistoryLimits(int32_t limit, int32_t snapshotPages) = 0;
    virtual HRESULT ClearHistory() = 0;
    virtual HRESULT AddHistoryPage(IQCDBNode* page, bool endsEntry) = 0;
    virtual int32_t GetHistoryCount() = 0;
    virtual IQCDBNode* GetHistoryPage(int32_t index) = 0;
    virtual HRESULT ShowHistory() = 0;
    virtual bool GetSnapshot(int32_t index, IQCDBNode* dest) = 0;
    // continual effects, skip mode, checkpoints, page building.
    virtual HRESULT AddContinualEffect(const char* id, IQCDBNode* effect) = 0;
    virtual HRESULT RemoveContinualEffect(const char* id) = 0;
    virtual HRESULT MarkContinualEffect(const char* id) = 0;
    virtual int32_t GetSkipMode() = 0;
    virtual HRESULT Checkpoint(const char* kind) = 0;
    virtual HRESULT MakeThumbnailQuiet() = 0;
    virtual HRESULT BuildPage(IQCDBNode* source, IQCDBNode* page) = 0;
    // configuration.
    virtual HRESULT BuildDefaultConfig() = 0;
    virtual HRESULT SnapshotConfig() = 0;
    virtual HRESULT ResetConfig() = 0;
    virtual HRESULT ApplySystemConfig(bool cancel) = 0;
    // requests.
    virtual void PostRequest(const char* name, const char* param) = 0;
    virtual HRESULT EnableRequests(bool enable) = 0;
    virtual HRESULT SetRequestDisabled(const char* name, bool disabled) = 0;
    virtual bool IsRequestDisabled(const char* name) = 0;
    virtual bool AreRequestsEnabled() = 0;
    virtual const char* GetPendingRequest() = 0;
    virtual HRESULT ClearPendingRequest() = 0;
    virtual QLIB_SC_SEQ_RESULT DispatchRequest() = 0;
    virtual bool IsRequestRunning() = 0;
    virtual void RegisterRequest(const char* name, QLibScRequestHandler* handler) = 0;
    // reports and developer tools.
    virtual HRESULT WriteSequenceInfoFile(const char* path, uint32_t flags) = 0;
    virtual HRESULT WriteSequenceInfo(IQStream* stream, uint32_t flags) = 0;
    virtual HRESULT OpenDebugWindow(IQScDirector* director) = 0;
    virtual HRESULT CheckScript(IQScDirector* director) = 0;
    virtual HRESULT DumpTables(const char* path) = 0;
    // Keeps the place of a method that has no work here; answers S_OK.
    virtual HRESULT Reserved(void* unused) = 0;
    virtual void ReportError(const char* text) = 0;
    // Added after the rest: automatic save on change, values, snapshot indices.
    virtual HRESULT AutoSaveIfChanged() = 0;
    virtual int32_t GetValue(const char* text) = 0;
    virtual bool IsValidSnapshotIndex(int32_t index) = 0;
    // A new save that never replaces a file: the record goes to the first of names that
    // no file has when it is written; *written (may be null) receives that name.
    virtual HRESULT SaveNewGameFile(const std::vector<std::string>& names, const char* kind, std::string* written) = 0;
    // A setting changed in the global tree outside a write of the global save (the menu
    // bar's mute): the copy that a termination's last words write takes it at once, so
    // that a request right after the change never ends the game with the setting lost
    // (QLibScSaves::KeepGlobalCopy).
    virtual void KeepGlobalCopy() = 0;
};

class QLibScenario : public QLibUnknown<IQScPlayer> {
    friend class QLibScBacklog;
    friend class QLibScSaves;

public:
    static constexpr GUID CLSID = MakeGUID("{BB825D36-6D6A-4215-8F91-79C10906A4BB}");

    // Column slots of a scenario table (order of ScriptFile::columns).
    enum Column : int32_t {
        COL_LINE = 0,
        COL_SEQ = 1,
        COL_EFFECT = 2,
        COL_MUSIC = 3,
        COL_VOICE = 4,
        COL_CG = 5,
        COL_BG = 6,
        COL_OV = 7,
        COL_ST_NAME = 8,   // + stand slot 0-9
        COL_ST_FACE = 18,  // + stand slot 0-9
        COL_ST_POS = 28,   // + stand slot 0-9
        COL_TIME = 38,
        COL_LAYER = 39,
        COL_TRUENAME = 40,
        COL_NAME = 41,
        COL_PAGEFLAG = 42,
        COL_TEXT = 43,
        COL_COMMENT = 44,
        COL_COUNT = 45,
    };
    // A column the table does not have.
    static constexpr int32_t kNoColumn = -1;
    static constexpr int32_t kStandSlots = 10;

    // Row kinds of the seq cell.
    enum RowKind : int32_t { ROW_COMMENT = 0, ROW_LABEL = 1, ROW_COMMAND = 2, ROW_PAGE = 3 };

    // Label types.
    enum LabelType : int32_t {
        LABEL_NONE = 0,
        LABEL_BIG = 1,        // "@" (and the automatic label of a file)
        LABEL_SMALL = 2,      // "*" under an "@" label
        LABEL_SUB = 3,        // "&": a gosub target
        LABEL_SUB_SMALL = 4,  // "*" under an "&" label
    };

    // One appended scenario file.
    struct ScriptFile {
        std::string name;
        int32_t fileIndex = 0;
        ref_ptr<QLibCsvRead> table;
        // Table column of each known column, kNoColumn when absent (any column of the
        // table may hold a known column).
        std::array<int32_t, COL_COUNT> columns;
        ScriptFile() { columns.fill(kNoColumn); }
    };

    // One label.
    struct LabelInfo {
        std::string bigLabel;
        std::string subName;
        std::string fullName;
        int32_t row = 0;
        int32_t line = 0;
        int32_t fileIndex = 0;
        int32_t type = LABEL_NONE;
    };

    // One entry of the frame stack. file points into the player's file map.
    struct ExecFrame {
        ScriptFile* file = nullptr;
        int32_t row = -1;
        int32_t line = 0;
        int32_t state = 0;
        LabelInfo label;
    };
    using FrameStack = std::list<ExecFrame>;

    // The current page, the previous page and the defaults of "page_setting".
    struct PageInfo {
        ref_ptr<IQCDBNode> page;
        ref_ptr<IQCDBNode> prevPage;
        ref_ptr<IQCDBNode> settings;
    };

    // The state captured at a checkpoint and written by a save.
    using SaveSnapshot = QLibSaveSnapshot;

    // The per-frame job that watches input and volumes for the player. It keeps a
    // plain pointer to its player, cleared when the player lets it go.
    class ObserveJob : public QLibJob {
    public:
        explicit ObserveJob(QLibScenario* player) : m_player(player) {}
        void Update() override;
        void Detach() { m_player = nullptr; }
        QLibScenario* GetPlayer() const { return m_player; }

    private:
        QLibScenario* m_player;
        const void* m_lastFocus = nullptr;  // compared by identity only
    };

    QLibScenario();
    ~QLibScenario() override;
    QLibScenario(const QLibScenario&) = delete;
    QLibScenario& operator=(const QLibScenario&) = delete;

    // The collaborators the player forwards to.
    QLibScBacklog& Backlog() { return m_backlog; }
    QLibScSaves& Saves() { return m_saves; }

    // IQScPlayer.
    HRESULT Open(IQCDBNode* system, bool loadProject) override;
    HRESULT AppendFile(IQStream* stream, const char* name) override;
    HRESULT RemoveFile(const char* name) override;
    HRESULT Close() override;
    IQCDBNode* GetSystemCDB() override { return m_system.Get(); }
    IQCDBNode* GetTableCDB() override { return m_dataTables.Tree(); }
    IQCDBNode* GetLocalInitCDB() override { return m_localInit.Get(); }
    IQCDBNode* GetLocalCDB() override { return m_local.Get(); }
    IQCDBNode* GetGlobalCDB() override { return m_global.Get(); }
    IQCDBNode* GetConfigCDB() override;
    IQCDBNode* GetPageCDB() override { return m_pageInfo.page.Get(); }
    IQCDBNode* GetPrevPageCDB() override { return m_pageInfo.prevPage.Get(); }
    IQScDirector* GetDirector() override { return m_director.Get(); }
    HRESULT Run(IQScDirector* director) override;
    HRESULT NewGame(const char* label) override;
    HRESULT LoadGame(IQStream* stream) override { return m_saves.LoadGame(stream); }
    HRESULT SaveGameFile(const char* path, const char* kind) override { return m_saves.SaveGameFile(path, kind); }
    HRESULT SaveNewGameFile(const std::vector<std::string>& names, const char* kind, std::string* written) override {
        return m_saves.SaveNewGameFile(names, kind, written);
    }
    void KeepGlobalCopy() override { m_saves.KeepGlobalCopy(); }
    HRESULT SaveGame(IQStream* stream, const char* kind) override { return m_saves.SaveGame(stream, kind); }
    HRESULT AutoSave(const char* kind) override { return m_saves.AutoSave(kind); }
    HRESULT BeginFindAutoSave(const char* kind) override { return m_saves.BeginFindAutoSave(kind); }
    bool FindNextAutoSave(QLibAutoSaveResult* result) override { return m_saves.FindNextAutoSave(result); }
    HRESULT EndFindAutoSave() override { return m_saves.EndFindAutoSave(); }
    HRESULT CheckSave(IQStream* stream) override { return m_saves.CheckSave(stream); }
    HRESULT CheckSaveFile(const char* path) override { return m_saves.CheckSaveFile(path); }
    HRESULT ReadSaveInfo(IQStream* stream, void* header, IQBg** thumbnail, IQCDBNode** info) override {
        return m_saves.ReadSaveInfo(stream, header, thumbnail, info);
    }
    HRESULT ReadSaveInfoFile(const char* path, void* header, IQBg** thumbnail, IQCDBNode** info) override {
        return m_saves.ReadSaveInfoFile(path, header, thumbnail, info);
    }
    HRESULT ReadSave(IQStream* stream, void* header, IQCDBNode** body) override {
        return m_saves.ReadSave(stream, header, body);
    }
    HRESULT ReadSaveFile(const char* path, void* header, IQCDBNode** body) override {
        return m_saves.ReadSaveFile(path, header, body);
    }
    HRESULT SaveAbortData() override { return m_saves.SaveAbortData(); }
    HRESULT RewriteSaveInfo(const char* path, IQCDBNode* info) override { return m_saves.RewriteSaveInfo(path, info); }
    bool HasPendingLoad() override;
    HRESULT SetPendingLoad(IQStream* stream) override;
    HRESULT GetPendingLoad(IQStream** out) override;
    HRESULT ClearPendingLoad() override;
    bool IsStopped() override { return m_frames.empty(); }
    HRESULT Go(const char* label) override;
    HRESULT Gosub(const char* label, const char* returnLabel) override;
    HRESULT Return() override;
    HRESULT Exit(const char* code) override;
    HRESULT GoEx(const char* label) override;
    HRESULT CallMacro(IQScDirector* director, const char* label, const char* arg1, const char* arg2, const char* arg3,
                      const char* arg4, const char* arg5, const char* arg6, const char* arg7, const char* arg8,
                      const char* arg9) override;
    HRESULT RunEvent(IQScDirector* director, const char* label, bool flag) override;
    HRESULT SaveGlobalData() override { return m_saves.SaveGlobalData(); }
    HRESULT LoadGlobalData() override { return m_saves.LoadGlobalData(); }
    HRESULT MergeGlobalFile(std::string* refused) override { return m_saves.MergeGlobalFile(refused); }
    HRESULT ResetLocalVariables() override;
    bool DefineVariable(const char* name, bool local, int32_t value, bool overwrite) override;
    bool IsVariableDefined(const char* name) override;
    int32_t GetVariable(const char* name) override;
    void SetVariable(const char* name, int32_t value) override;
    HRESULT MakeThumbnail(void*) override { return m_backlog.MakeThumbnail(); }
    HRESULT TakeScreenshot() override;
    HRESULT SetHistoryLimits(int32_t limit, int32_t snapshotPages) override {
        return m_backlog.SetLimits(limit, snapshotPages);
    }
    HRESULT ClearHistory() override { return m_backlog.Clear(); }
    HRESULT AddHistoryPage(IQCDBNode* page, bool endsEntry) override { return m_backlog.AddPage(page, endsEntry); }
    int32_t GetHistoryCount() override { return m_backlog.Count(); }
    IQCDBNode* GetHistoryPage(int32_t index) override { return m_backlog.Page(index); }
    HRESULT ShowHistory() override { return m_backlog.Show(); }
    bool GetSnapshot(int32_t index, IQCDBNode* dest) override { return m_backlog.CopySnapshot(index, dest); }
    HRESULT AddContinualEffect(const char* id, IQCDBNode* effect) override;
    HRESULT RemoveContinualEffect(const char* id) override;
    HRESULT MarkContinualEffect(const char* id) override;
    int32_t GetSkipMode() override { return m_skipMode; }
    HRESULT Checkpoint(const char* kind) override { return m_backlog.Checkpoint(kind); }
    HRESULT MakeThumbnailQuiet() override { return m_backlog.MakeThumbnail(); }
    HRESULT BuildPage(IQCDBNode* source, IQCDBNode* page) override;
    HRESULT BuildDefaultConfig() override;
    HRESULT SnapshotConfig() override;
    HRESULT ResetConfig() override;
    HRESULT ApplySystemConfig(bool cancel) override;
    void PostRequest(const char* name, const char* param) override;
    HRESULT EnableRequests(bool enable) override;
    HRESULT SetRequestDisabled(const char* name, bool disabled) override;
    bool IsRequestDisabled(const char* name) override;
    bool AreRequestsEnabled() override;
    const char* GetPendingRequest() override;
    HRESULT ClearPendingRequest() override;
    QLIB_SC_SEQ_RESULT DispatchRequest() override;
    bool IsRequestRunning() override;
    void RegisterRequest(const char* name, QLibScRequestHandler* handler) override;
    HRESULT WriteSequenceInfoFile(const char* path, uint32_t flags) override;
    HRESULT WriteSequenceInfo(IQStream* stream, uint32_t flags) override;
    HRESULT OpenDebugWindow(IQScDirector* director) override;
    HRESULT CheckScript(IQScDirector* director) override;
    HRESULT DumpTables(const char* path) override;
    HRESULT Reserved(void*) override { return QLIB_S_OK; }
    void ReportError(const char* text) override;
    HRESULT AutoSaveIfChanged() override { return m_saves.AutoSaveIfChanged(); }
    int32_t GetValue(const char* text) override;
    bool IsValidSnapshotIndex(int32_t index) override { return m_backlog.IsValidSnapshotIndex(index); }

    // Report stream and show-errors flag (the script checker collects errors this way).
    void SetReportStream(IQStream* stream, bool showErrors);
    bool GetShowErrors() const { return m_showErrors; }

    // Project scenarios.
    HRESULT ClearScenarioFiles();
    HRESULT LoadProjectScenarios(bool macroOnly);

    // The run loop and the frame stack.
    // Rows the loop runs without a page before it steps one frame.
    static constexpr int32_t kRowsPerFrameStep = 10000;
    void RunScenarioLoop();
    // Next row of the top frame; pops the frame at the end of its section.
    // 1 while the run goes on, 2 when the stack is empty.
    int32_t AdvanceRow();
    // Kind of a seq cell (first byte).
    static RowKind ClassifySeqCell(const std::string& seq);
    // Kind of the top frame's current row; reads the line cell into the frame's line
    // unless it is "↓". ROW_PAGE when there is no frame or file.
    RowKind ClassifyScenarioRow();
    HRESULT PassLabelRow();
    HRESULT MoveCursorToLabel(const LabelInfo& label);
    bool CheckAndMarkPageRead();
    HRESULT ResetPlayStates();
    HRESULT ShowMenuPage();
    // Label navigation (check-only: validate and report, move nothing).
    HRESULT EnterLabel(const char* name, bool checkOnly);
    HRESULT EnterLabelEx(const char* name, bool checkOnly);
    HRESULT EnterGosub(const char* label, const char* returnLabel, bool checkOnly);
    HRESULT LeaveGosub(bool checkOnly);
    HRESULT ExitRun(const char* code, bool checkOnly);
    HRESULT RestoreFrame(const char* label, int32_t lineNo);
    HRESULT DebugJumpTo(const char* fileName, int32_t row);
    // Nested runs keep the frame stack aside while they run on an empty one; files
    // those frames point into cannot be removed meanwhile.
    void PushFrameStack();
    void PopFrameStack();
    ExecFrame* GetCurrentFrame() { return m_current; }
    const FrameStack& GetFrames() const { return m_frames; }
    int32_t GetRunDepth() const { return m_runDepth; }
    void SetRunDepth(int32_t depth) { m_runDepth = depth; }

    // Text of a cell of the top frame's current row (kNoColumn and missing cells: "").
    std::string GetCurrentCell(int32_t column);
    // Text of a cell of a file's row, by column slot.
    static std::string GetCell(const ScriptFile& file, int32_t column, int32_t row);
    static bool IsContinuationCell(const std::string& lineCell);
    // Whether any cell of the table's row holds text.
    static bool RowHasContent(const QLibCsvRead& table, int32_t row);

    // Page information.
    void ResetPageInfo();
    void RotatePageInfo();
    HRESULT PreparePage();
    std::string ExpandDefines(const std::string& text);

    // Continual effects and the save uid.
    void StepContinualEffects();
    void PruneContinualEffects();
    void RenewSaveUid() { m_backlog.RenewSaveUid(); }

    // "$" rows: syntax, executor, flags, menus, macros, requests. Implemented in
    // sequence_executor.cpp.
    HRESULT ParseSequenceCommand(const char* text, SequenceCommand& out);
    HRESULT ParseEffectCommand(const char* text, std::vector<NamedStringMap>& out);
    QLIB_SC_SEQ_RESULT ExecuteSequenceCommand(bool checkOnly);

    // Variables (scenario_variables.cpp).
    int32_t EvalOperand(const char* text);
    HRESULT InitGlobalVariables();
    HRESULT InitLocalVariables();
    // Screenshots, the observe job, the configuration and the key bindings
    // (screenshot.cpp, observe_job.cpp, scenario_config.cpp, key_config.cpp).
    //
    // Defines the logical buttons (scenario/sc_buttons.h) and binds the fixed keys, the
    // configured keys and the mouse-button functions of the configuration.
    HRESULT LoadKeyConfig();
    // The input singleton (through the system services), or null.
    IQInput* GetInput();
    // The attenuation of a volume step: clamped to -10..0, then -50 * step * step.
    static int32_t VolumeLevel(int32_t step);
    // The cursor hide time in ms of a "control/mouse_hide" setting (0: never), or -1
    // for a text outside "2sec", "5sec", "10sec" and "disable".
    static int32_t CursorHideTime(std::string_view setting);
    // The skip mode of one frame from the input, the requests and the skip-to-menu and
    // auto-play states (the observe job's first half; also clears those states).
    int32_t ObserveSkipMode();
    // The JPEG quality of a "system/jpeg_quality" setting (100 for an unknown text).
    static int32_t ScreenshotQuality(const std::string& setting);
    // The file name of a shot: "cap", the local time of unixSeconds as yymmdd_hhmmss,
    // the number, ".jpg".
    static std::string ScreenshotName(int64_t unixSeconds, int32_t number);
    // The JPEG writer's option text of a shot: quality and EXIF fields from the system
    // tree's "app" items, the time as seconds since 1970.
    std::string ScreenshotOptions(int32_t quality, int64_t unixSeconds);
    // Sets the automatic saves' folder from the user folder's "AUTOSAVE".
    void UpdateAutoSaveFolder();
    // Gives every setting of the default table that the configuration lacks (or holds
    // with another type) its default: a global save of an older configuration keeps
    // its settings and still binds the keys it never knew.
    void FillMissingSettings();
    // The initial configuration (null before BuildDefaultConfig) and the snapshot.
    IQCDBNode* GetInitialConfig() const { return m_initialConfig.Get(); }
    IQCDBNode* GetConfigSnapshot() const { return m_configSnapshot.Get(); }

    // Read-only views for tests and tools.
    const std::map<int32_t, ScriptFile>& GetFiles() const { return m_files; }
    const std::map<std::string, LabelInfo>& GetLabels() const { return m_labels; }
    const LabelInfo* FindLabel(const std::string& fullName) const;
    bool IsOpened() const { return m_opened; }
    ObserveJob* GetObserveJob() const { return m_observeJob.Get(); }
    const std::string& GetAutoSaveFolder() const { return m_saves.GetAutoSaveFolder(); }
    bool GetFirstPageFlag() const { return m_firstPage; }
    bool GetCheckpointsEnabled() const { return m_checkpointsEnabled; }
    void SetCheckpointsEnabled(bool enabled) { m_checkpointsEnabled = enabled; }
    // ---- Developer tools: the script check, the debug window and the table dump
    // (script_check.cpp, debug_window.cpp, table_dump.cpp).
    // The script check with its report written to reportPath (CheckScript: "debug.txt"
    // in the working folder). Returns S_OK; E_FAIL only when the report could not be
    // opened and there is no application to wait in.
    HRESULT CheckScriptTo(IQScDirector* director, const char* reportPath);
    // The debug window's received block, waiting to be played ("" when none).
    const std::string& GetDebugData() const { return m_debugData; }
    // Takes a received message of the debug channel: a block between the begin and end
    // markers is kept (replacing one that waits) and "quit" is posted, so that a
    // playing block ends; anything else is dropped. True when the block was kept.
    bool OnDebugData(const char* data, size_t size);
    // Plays one block (as the debug window does once it takes it up). False when the
    // block does not start with the begin marker line (the window then ends).
    bool PlayDebugBlock(IQScDirector* director, const std::string& block);
    // Where the debug channel listens: the folder (private to the user) and the
    // endpoint named after the system tree's "app/name".
    static std::string DebugChannelFolder();
    static std::string DebugChannelEndpoint(IQCDBNode* system);
    // ---- end of the developer tools
    // Replaces the director (nested runs).
    void SetDirector(IQScDirector* director);
    // Where Open finds the user folder's sub-folder for automatic saves ("AUTOSAVE"):
    // the application layer installs a lookup; without one the folder is empty.
    static void SetUserFolderLookup(std::string (*lookup)(const char* subPath));
    // One frame step of the current application (none without an application).
    static void StepFrame();

protected:
    // AppendFile for a table read from path (a message about the table names where it
    // came from; null: not known).
    HRESULT AppendTable(IQStream* stream, const char* name, const char* path);
    // Puts back what a macro call or an event replay changed, on every way out.
    class NestedRunScope;
    // Empties the frame stack (current frame none).
    void ClearFrames();
    // Pushes a new frame and makes it the current one.
    ExecFrame* PushFrame();
    // Removes the top frame.
    void PopFrame();
    // Looks a label up for a go: full name on an empty stack (after pushing a frame),
    // else big label + "." + name, then the name. pushed tells whether a frame was pushed.
    const LabelInfo* LookupGoLabel(const char* name, bool* pushed);
    void SetExitCode(const char* code);
    // Whether a frame (of the stack or of one kept aside) stands in the file.
    bool IsFileInUse(int32_t fileIndex) const;
    // Takes the observe job out of the job tree and cuts its link to this player.
    void DropObserveJob();
    // Developer tools: the system tree's "namemod" over the local tree's; the debug
    // window's play from a file position and the stage state it rebuilds from the
    // rows above the cursor (nearest row first: BG, music and volume, stand cloths).
    void CopyNameMods();
    void PlayFromPosition(IQScDirector* director, const std::string& fileName, int32_t row);
    void RestoreStageAbove();
    // One run of the script check and its passes (script_check.cpp).
    struct ScriptCheck;

    bool m_firstPage = true;
    bool m_opened = false;
    ref_ptr<IQCDBNode> m_system;
    ref_ptr<IQCDBNode> m_configSnapshot;
    ref_ptr<IQCDBNode> m_initialConfig;
    QLibScDataTables m_dataTables;
    ref_ptr<IQCDBNode> m_global;
    ref_ptr<IQCDBNode> m_localInit;
    std::map<int32_t, ScriptFile> m_files;
    int32_t m_nextFileIndex = 0;
    std::map<std::string, LabelInfo> m_labels;
    ref_ptr<IQScDirector> m_director;
    ref_ptr<IQCDBNode> m_local;
    ExecFrame* m_current = nullptr;
    FrameStack m_frames;
    std::vector<FrameStack> m_savedFrames;  // stacks kept aside by nested runs
    bool m_checkpointsEnabled = true;
    int32_t m_runDepth = 0;
    PageInfo m_pageInfo;
    int32_t m_skipMode = 0;
    // The settings the observe job reads every frame, and the configuration node.
    struct ObservedPaths {
        QLibCDBPath autoPlayEnable{treepath::kAvgAutoPlayEnable};
        QLibCDBPath autoPlayState{treepath::kAvgAutoPlayState};
        QLibCDBPath skipToMenuEnable{treepath::kAvgSkipToMenuEnable};
        QLibCDBPath skipToMenuState{treepath::kAvgSkipToMenuState};
        QLibCDBPath mute{treepath::kSoundMute};
        QLibCDBPath master{treepath::kSoundMaster};
        QLibCDBPath bgm{treepath::kSoundBgm};
        QLibCDBPath se{treepath::kSoundSe};
        QLibCDBPath mouseMove{treepath::kControlMouseMove};
        QLibCDBPath mouseHide{treepath::kControlMouseHide};
    };
    ObservedPaths m_observed;
    QLibCDBPath m_configPath{"config/v2.0"};
    // The backlog and the checkpoints.
    QLibScBacklog m_backlog{*this};
    // The saves.
    QLibScSaves m_saves{*this};
    // Open conditional blocks of the executor ("$true_begin" ... "$false_end").
    std::list<uint32_t> m_scopes;
    // Requests.
    struct RequestEntry {
        ref_ptr<QLibScRequestHandler> handler;
        bool disabled = false;
    };
    std::map<std::string, RequestEntry> m_requests;
    bool m_requestsEnabled = true;
    std::string m_pendingRequest, m_pendingParam;
    std::string m_runningRequest, m_runningParam;
    // The names of requests that reached this player without a handler, each said once.
    std::set<std::string> m_unservedRequests;
    ref_ptr<IQStream> m_pendingLoad;
    ref_ptr<ObserveJob> m_observeJob;
    ref_ptr<IQStream> m_reportStream;
    bool m_showErrors = true;
    // Developer tools: the debug window's waiting block.
    std::string m_debugData;
};

// Registers the player's class factory with the interface manager. Returns 0.
HRESULT RegisterScenarioFactory();

// Error reporters. LogError shows the formatted text in the program-wide error
// channel; ReportScriptError hands it to the player's ReportError, which puts the
// script position in front. Neither cuts a long message.
void LogError(IQScPlayer* player, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportScriptError(IQScPlayer* player, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the text without its NUL; what Write returns.
uint32_t WriteText(IQStream* stream, const char* text);
int CompareNames(const char* a, const char* b);
// Writes the tree's indented text dump (as Dump at level 0 writes it) to the file at path,
// replacing it. False when the file does not open or its bytes could not be written out.
bool WriteTreeDumpFile(const char* path, IQCDBNode* tree);
