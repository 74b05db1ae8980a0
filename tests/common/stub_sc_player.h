// A scenario player that only holds what windows read of one: the configuration trees
// (system, local, page, configuration, global, table) as plain nodes, a skip mode and a
// history count the owner sets, the requests posted to it in order, a "request running"
// flag and a director. Everything else answers with nothing done. For the game's window
// tests and checks; no GoogleTest here.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"

namespace qlibtest {

// Public fields stand behind the getters: a test fills the nodes, the director, the skip mode, the
// history count and the running flag, and the code under test reads them back through the
// interface. In the other direction PostRequest appends to a list that the test inspects. Nothing
// runs by itself, so a posted request stays in the list until the owner removes it. The remaining
// methods return constants, with failure for saves and loads of games.
class StubScPlayer : public QLibUnknown<IQScPlayer> {
public:
    HRESULT Open(IQCDBNode*, bool) override { return QLIB_S_OK; }
    HRESULT AppendFile(IQStream*, const char*) override { return QLIB_S_OK; }
    HRESULT RemoveFile(const char*) override { return QLIB_S_OK; }
    HRESULT Close() override { return QLIB_S_OK; }
    // Hands out the node the field holds at the time of the call; if the owner puts another node
    // in the field, the next call returns that one, while pointers taken earlier still point at
    // the old node.
    IQCDBNode* GetSystemCDB() override { return system.Get(); }
    IQCDBNode* GetTableCDB() override { return table.Get(); }
    // Null, unlike the local tree itself, so code that reads initial values must allow for there
    // being none.
    IQCDBNode* GetLocalInitCDB() override { return nullptr; }
    IQCDBNode* GetLocalCDB() override { return local.Get(); }
    IQCDBNode* GetGlobalCDB() override { return global.Get(); }
    IQCDBNode* GetConfigCDB() override { return config.Get(); }
    IQCDBNode* GetPageCDB() override { return page.Get(); }
    // There is no earlier page even when the page node has been filled.
    IQCDBNode* GetPrevPageCDB() override { return nullptr; }
    IQScDirector* GetDirector() override { return director; }
    // Returns at once and does not keep the director it is given; GetDirector answers only what
    // the owner put in the field.
    HRESULT Run(IQScDirector*) override { return QLIB_S_OK; }
    HRESULT NewGame(const char*) override { return QLIB_S_OK; }
    // Fails, as do the other calls here that read or write a saved game, so the code under test
    // takes its failure path. The out parameters of those calls are not written.
    HRESULT LoadGame(IQStream*) override { return QLIB_E_FAIL; }
    HRESULT SaveGameFile(const char*, const char*) override { return QLIB_E_FAIL; }
    HRESULT SaveNewGameFile(const std::vector<std::string>&, const char*, std::string*) override { return QLIB_E_FAIL; }
    void KeepGlobalCopy() override {}
    HRESULT SaveGame(IQStream*, const char*) override { return QLIB_E_FAIL; }
    HRESULT AutoSave(const char*) override { return QLIB_E_FAIL; }
    HRESULT BeginFindAutoSave(const char*) override { return QLIB_E_FAIL; }
    // Matches the failure of BeginFindAutoSave: a search loop ends before its first result and the
    // result struct is left as it was.
    bool FindNextAutoSave(QLibAutoSaveResult*) override { return false; }
    HRESULT EndFindAutoSave() override { return QLIB_S_OK; }
    HRESULT CheckSave(IQStream*) override { return QLIB_E_FAIL; }
    HRESULT CheckSaveFile(const char*) override { return QLIB_E_FAIL; }
    HRESULT ReadSaveInfo(IQStream*, void*, IQBg**, IQCDBNode**) override { return QLIB_E_FAIL; }
    HRESULT ReadSaveInfoFile(const char*, void*, IQBg**, IQCDBNode**) override { return QLIB_E_FAIL; }
    HRESULT ReadSave(IQStream*, void*, IQCDBNode**) override { return QLIB_E_FAIL; }
    HRESULT ReadSaveFile(const char*, void*, IQCDBNode**) override { return QLIB_E_FAIL; }
    HRESULT SaveAbortData() override { return QLIB_S_OK; }
    HRESULT RewriteSaveInfo(const char*, IQCDBNode*) override { return QLIB_E_FAIL; }
    // Stays false after SetPendingLoad, which reports success but keeps no stream; GetPendingLoad
    // fails to match.
    bool HasPendingLoad() override { return false; }
    HRESULT SetPendingLoad(IQStream*) override { return QLIB_S_OK; }
    HRESULT GetPendingLoad(IQStream**) override { return QLIB_E_FAIL; }
    HRESULT ClearPendingLoad() override { return QLIB_S_OK; }
    bool IsStopped() override { return false; }
    HRESULT Go(const char*) override { return QLIB_S_OK; }
    HRESULT Gosub(const char*, const char*) override { return QLIB_S_OK; }
    HRESULT Return() override { return QLIB_S_OK; }
    HRESULT Exit(const char*) override { return QLIB_S_OK; }
    HRESULT GoEx(const char*) override { return QLIB_S_OK; }
    HRESULT CallMacro(IQScDirector*, const char*, const char*, const char*, const char*, const char*, const char*,
                      const char*, const char*, const char*, const char*) override {
        return QLIB_S_OK;
    }
    HRESULT RunEvent(IQScDirector*, const char*, bool) override { return QLIB_S_OK; }
    HRESULT SaveGlobalData() override { return QLIB_S_OK; }
    HRESULT LoadGlobalData() override { return QLIB_S_OK; }
    HRESULT MergeGlobalFile(std::string*) override { return QLIB_S_OK; }
    HRESULT ResetLocalVariables() override { return QLIB_S_OK; }
    bool DefineVariable(const char*, bool, int32_t, bool) override { return false; }
    bool IsVariableDefined(const char*) override { return false; }
    // Reads 0 for any name, also after SetVariable, which drops its value. A test that depends on
    // a variable has to override both.
    int32_t GetVariable(const char*) override { return 0; }
    void SetVariable(const char*, int32_t) override {}
    HRESULT MakeThumbnail(void*) override { return QLIB_S_OK; }
    HRESULT TakeScreenshot() override { return QLIB_S_OK; }
    HRESULT SetHistoryLimits(int32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT ClearHistory() override { return QLIB_S_OK; }
    HRESULT AddHistoryPage(IQCDBNode*, bool) override { return QLIB_S_OK; }
    // Only a number: with historyCount at 5, GetHistoryPage still returns null for each index, so
    // the count serves code that asks whether there is a history, not code that shows its pages.
    int32_t GetHistoryCount() override { return historyCount; }
    IQCDBNode* GetHistoryPage(int32_t) override { return nullptr; }
    HRESULT ShowHistory() override { return QLIB_S_OK; }
    bool GetSnapshot(int32_t, IQCDBNode*) override { return false; }
    HRESULT AddContinualEffect(const char*, IQCDBNode*) override { return QLIB_S_OK; }
    HRESULT RemoveContinualEffect(const char*) override { return QLIB_S_OK; }
    HRESULT MarkContinualEffect(const char*) override { return QLIB_S_OK; }
    int32_t GetSkipMode() override { return skipMode; }
    HRESULT Checkpoint(const char*) override { return QLIB_S_OK; }
    HRESULT MakeThumbnailQuiet() override { return QLIB_S_OK; }
    HRESULT BuildPage(IQCDBNode*, IQCDBNode*) override { return QLIB_S_OK; }
    HRESULT BuildDefaultConfig() override { return QLIB_S_OK; }
    HRESULT SnapshotConfig() override { return QLIB_S_OK; }
    HRESULT ResetConfig() override { return QLIB_S_OK; }
    HRESULT ApplySystemConfig(bool) override { return QLIB_S_OK; }
    void PostRequest(const char* name, const char* param) override {
        // Both texts are copied, so the caller's buffers may go afterwards. A null name or
        // parameter is kept as an empty string, which makes it look the same as an empty one in
        // the list.
        requests.emplace_back(name ? name : "", param ? param : "");
    }
    HRESULT EnableRequests(bool) override { return QLIB_S_OK; }
    HRESULT SetRequestDisabled(const char*, bool) override { return QLIB_S_OK; }
    bool IsRequestDisabled(const char*) override { return false; }
    bool AreRequestsEnabled() override { return true; }
    // The newest request, not the oldest: after posting "a" and then "b" it returns "b". The
    // pointer belongs to the list entry, so it must not be used after the list has changed, as
    // growing can move the strings.
    const char* GetPendingRequest() override { return requests.empty() ? "" : requests.back().first.c_str(); }
    // Leaves the list alone, so that a test can still see what was posted; GetPendingRequest goes
    // on returning the last name until the owner clears requests.
    HRESULT ClearPendingRequest() override { return QLIB_S_OK; }
    // Calls no handler and takes nothing off the list; RegisterRequest keeps no handler that could
    // be called.
    QLIB_SC_SEQ_RESULT DispatchRequest() override { return QLIB_SC_SEQ_CONTINUE; }
    // Independent of the list: posting does not raise it, so a test sets the field to put the code
    // under test in the middle of a request.
    bool IsRequestRunning() override { return requestRunning; }
    void RegisterRequest(const char*, QLibScRequestHandler*) override {}
    HRESULT WriteSequenceInfoFile(const char*, uint32_t) override { return QLIB_S_OK; }
    HRESULT WriteSequenceInfo(IQStream*, uint32_t) override { return QLIB_S_OK; }
    HRESULT OpenDebugWindow(IQScDirector*) override { return QLIB_S_OK; }
    HRESULT CheckScript(IQScDirector*) override { return QLIB_S_OK; }
    HRESULT DumpTables(const char*) override { return QLIB_S_OK; }
    HRESULT Reserved(void*) override { return QLIB_S_OK; }
    void ReportError(const char*) override {}
    HRESULT AutoSaveIfChanged() override { return QLIB_S_OK; }
    int32_t GetValue(const char*) override { return 0; }
    // In step with GetSnapshot, which has nothing to give for any index.
    bool IsValidSnapshotIndex(int32_t) override { return false; }

    // Each stub makes its own six nodes as it is constructed, so the getters have a node from the
    // start and two stubs share none.
    ref_ptr<IQCDBNode> system = MakeRef<QLibCDBNode>();
    ref_ptr<IQCDBNode> local = MakeRef<QLibCDBNode>();
    ref_ptr<IQCDBNode> page = MakeRef<QLibCDBNode>();
    ref_ptr<IQCDBNode> config = MakeRef<QLibCDBNode>();
    ref_ptr<IQCDBNode> global = MakeRef<QLibCDBNode>();
    ref_ptr<IQCDBNode> table = MakeRef<QLibCDBNode>();
    // A plain pointer that takes no reference: the owner keeps the director alive for as long as
    // the stub may hand it out.
    IQScDirector* director = nullptr;
    int32_t skipMode = 0;
    int32_t historyCount = 0;
    bool requestRunning = false;
    // Name and parameter in the order posted, oldest first; repeated requests are kept as separate
    // entries, so a test can count them.
    std::vector<std::pair<std::string, std::string>> requests;
};

}  // namespace qlibtest
