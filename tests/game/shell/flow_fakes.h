// Fakes of the game flow's tests: a host whose steps write into the screens' event log
// ("title 0 -> 1", "rungame C:/s/a.sav", "message ...") and a scenario player with
// scripted exit codes, autosaves, load results and pending loads.
#pragma once
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "common/null_director.h"
#include "common/stub_sc_player.h"
#include "game/game_env.h"
#include "game/screens/screens_fixture.h"
#include "game/shell/game_flow.h"
#include "scenario/saves.h"
#include "storage/stream.h"

namespace flowtest {

using screenstest::EventLog;

// Each Run takes one entry from the front of exitCodes and one from pendingAfterRun, so a test can
// script several passes ahead. The log is borrowed and must outlive the player.
class FlowPlayer : public qlibtest::StubScPlayer {
public:
    explicit FlowPlayer(EventLog* log) : m_log(log) {}

    HRESULT Close() override {
        m_log->Add("player close");
        return QLIB_S_OK;
    }
    // The call is logged before it is judged, so a refused label still appears in the log. A null
    // label is written as "-" and succeeds, since only a label listed in badLabels fails.
    HRESULT NewGame(const char* label) override {
        m_log->Add(std::string("newgame ") + (label ? label : "-"));
        return label && badLabels.count(label) ? QLIB_E_FAIL : QLIB_S_OK;
    }
    // The stream's bytes are not read: success needs only a non-null stream and failLoads off.
    HRESULT LoadGame(IQStream* stream) override {
        m_log->Add("loadgame");
        return stream && !failLoads ? QLIB_S_OK : QLIB_E_FAIL;
    }
    HRESULT Run(IQScDirector* director) override {
        m_log->Add(director ? "run" : "run without director");
        std::string code;
        if (!exitCodes.empty()) {
            code = exitCodes.front();
            exitCodes.pop_front();
        }
        // This is written even when the script has run out, so the code of an earlier run cannot
        // linger in the system tree: after {"bad"} is used up, the next run leaves "".
        system->CreateString("exit/code")->Set(code.c_str());
        // A true entry puts a fresh empty stream in pending. A false entry does not clear a stream
        // that is already there; that takes ClearPendingLoad.
        if (!pendingAfterRun.empty()) {
            if (pendingAfterRun.front()) pending = MakeRef<QLibMemStream>();
            pendingAfterRun.pop_front();
        }
        return QLIB_S_OK;
    }
    HRESULT BeginFindAutoSave(const char* kind) override {
        m_log->Add(std::string("find ") + kind);
        // Rewinding here lets a second search deliver the same saves again from the first.
        m_next = 0;
        return QLIB_S_OK;
    }
    // Serves abortSaves in order, whatever kind the search named. At the end it returns false and
    // leaves result untouched; a path longer than the field is cut but still terminated.
    bool FindNextAutoSave(QLibAutoSaveResult* result) override {
        if (m_next >= abortSaves.size()) return false;
        snprintf(result->path, sizeof result->path, "%s", abortSaves[m_next++].c_str());
        return true;
    }
    HRESULT EndFindAutoSave() override {
        m_log->Add("find end");
        return QLIB_S_OK;
    }
    HRESULT SaveGlobalData() override {
        m_log->Add("save global");
        return QLIB_S_OK;
    }
    HRESULT EnableRequests(bool on) override {
        m_log->Add(on ? "requests on" : "requests off");
        return QLIB_S_OK;
    }
    bool HasPendingLoad() override { return pending.Get() != nullptr; }
    // The added reference belongs to the caller. The player keeps its own, so HasPendingLoad stays
    // true after this call until ClearPendingLoad.
    HRESULT GetPendingLoad(IQStream** out) override {
        if (!pending || !out) return QLIB_E_FAIL;
        pending->AddRef();
        *out = pending.Get();
        return QLIB_S_OK;
    }
    HRESULT ClearPendingLoad() override {
        pending.Reset();
        return QLIB_S_OK;
    }

    // Exit codes by run, first one first; a run beyond the end gets "".
    std::deque<std::string> exitCodes;
    std::deque<bool> pendingAfterRun;  // per run: whether it leaves a pending load
    std::vector<std::string> abortSaves;
    std::set<std::string> badLabels;
    bool failLoads = false;
    ref_ptr<IQStream> pending;

private:
    EventLog* m_log;
    // Index into abortSaves of the next save to deliver.
    size_t m_next = 0;
};

// Logs its opening and closing into the same log as the player and host, so a test can check their
// order around "run".
class FlowDirector : public qlibtest::NullDirector {
public:
    explicit FlowDirector(EventLog* log) : m_log(log) {}
    HRESULT Open() override {
        m_log->Add("director open");
        return QLIB_S_OK;
    }
    HRESULT Close() override {
        m_log->Add("director close");
        return QLIB_S_OK;
    }

private:
    EventLog* m_log;
};

// The steps the flow asks of its surroundings, answered from the public fields below. Both
// pointers are borrowed: the test must keep the log and the player alive while the host is used.
class FlowHost : public gameflow::GameFlowHost {
public:
    FlowHost(EventLog* log, FlowPlayer* player) : m_log(log), m_player(player) {}

    HRESULT InitGame() override {
        m_log->Add("init");
        return initResult;
    }
    void Opening() override {
        m_log->Add("opening");
        // Steps one frame per started 16 ms: openingMs 0 gives none, 40 gives three (t = 0, 16,
        // 32).
        for (uint32_t t = 0; t < openingMs; t += 16) ::StepGameFrame();
    }
    // Plays the next scripted answer. With none left it returns kQuit and leaves the command
    // strings in the tree as they were.
    int32_t TitleScreen(int32_t previousCode) override {
        int32_t code = gameflow::kQuit;
        if (!titleCodes.empty()) {
            code = titleCodes.front().code;
            // The strings go where the flow can read them beside the code. Once the player is
            // released there is no tree to write to, and the code alone is returned.
            if (m_player) {
                m_player->system->CreateString("titlescreen/commandname")->Set(titleCodes.front().name.c_str());
                m_player->system->CreateString("titlescreen/commandparam")->Set(titleCodes.front().param.c_str());
            }
            titleCodes.pop_front();
        }
        m_log->Add("title " + std::to_string(previousCode) + " -> " + std::to_string(code));
        return code;
    }
    HRESULT RunGame(const char* path) override {
        m_log->Add(std::string("rungame ") + (path ? path : "new"));
        return QLIB_S_OK;
    }
    bool AskYesNo(const char* question) override {
        m_log->Add(std::string("ask ") + question);
        return answer;
    }
    // Drops only the host's pointer, after which Player() returns null; the test's own reference
    // still holds the object.
    void ReleasePlayer() override {
        m_log->Add("release");
        m_player = nullptr;
    }
    std::string CommandLine() override { return commandLine; }
    void ClearCommandLine() override { commandLine.clear(); }
    // An empty text means the load is allowed. A listed command such as "load:x" gives "refused
    // load:x".
    std::string LoadRefusalText(const std::string& command) override {
        return refusedLoads.count(command) ? "refused " + command : std::string();
    }
    IQScPlayer* Player() override { return m_player; }
    void LoadMenuFonts() override { m_log->Add("fonts"); }
    ref_ptr<IQScDirector> NewDirector() override {
        ++directors;
        return ref_ptr<IQScDirector>(new FlowDirector(m_log));
    }
    void SetMenuState(int32_t state) override { m_log->Add("menu " + std::to_string(state)); }
    // A path in saves opens as an empty stream, so anything that looks for a record header in it
    // finds none. Other paths give a null reference, as for a missing file.
    ref_ptr<IQStream> OpenSave(const char* path) override {
        if (!saves.count(path)) return ref_ptr<IQStream>();
        return MakeRef<QLibMemStream>();
    }
    void ShowMessage(const char* text) override { m_log->Add(std::string("message ") + text); }
    void ReportError(const char* text) override { m_log->Add(std::string("error ") + text); }
    void ReportLoggedError(const char* text) override { m_log->Add(std::string("logged error ") + text); }
    bool RunGallery() override {
        m_log->Add("gallery");
        return galleryShown;
    }
    // Returns true when the visit ends without a choice, leaving *path alone, and false when *path
    // holds the chosen save. An exhausted script counts as leaving.
    bool RunLoadScreen(std::string* path) override {
        m_log->Add("load screen");
        std::string chosen;
        if (!loadScreenPicks.empty()) {
            chosen = loadScreenPicks.front();
            loadScreenPicks.pop_front();
        }
        if (chosen.empty()) return true;
        *path = chosen;
        return false;
    }

    struct TitleAnswer {
        int32_t code;
        std::string name;
        std::string param;
    };
    std::deque<TitleAnswer> titleCodes;
    HRESULT initResult = QLIB_S_OK;
    uint32_t openingMs = 0;
    bool answer = false;
    bool galleryShown = true;
    // What each visit to the load screen chooses: a save's path, or "" to leave.
    std::deque<std::string> loadScreenPicks;
    std::string commandLine;
    std::set<std::string> refusedLoads;  // "load:" commands outside the save folders
    std::set<std::string> saves;
    // Directors handed out so far; it is not reset between runs of one host.
    int directors = 0;

private:
    EventLog* m_log;
    FlowPlayer* m_player;
};

}  // namespace flowtest
