// AvgDirector: the game's scenario director. It is the engine director with the
// game's own windows (the story text window and the choice window, made when the
// director opens and dropped when it closes), the game's requests (the system menu,
// voice replay and the system request handlers of game/system_requests.h), the
// game's sequence commands ("$name_entry", "$clear_history", "$set_title", and
// "$warning" / "$staffroll" accepted without effect), the chapter title kept in the
// local tree, the save summary and the game's font settings.
//
// The game run makes a new director for every run of the scenario player, with the
// application's services (game/game_services.h), which must outlive it:
//
//     ref_ptr<AvgDirector> director(new AvgDirector(services));
//     director->Open();                // layers and windows (text window hidden)
//     player->Run(director.Get());     // Start ... End around the run
//     director->Close();
//
// Every request handler Start registers is unregistered again by End (and by the
// destructor), so no request ever reaches a director that is gone.
//
// The class is implemented in three files:
//   avg_director.cpp        life cycle, windows, requests, save summary, chapter
//                           title, sequence commands, voice replay
//   director_fonts.cpp      SetupFonts
//   avg_director_names.cpp  RunNameEntry
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/job.h"
#include "core/ref_ptr.h"
#include "game/choice_window.h"
#include "game/game_services.h"
#include "game/text_window.h"
#include "stage/director.h"

class AvgDirector : public QLibScDirector {
public:
    explicit AvgDirector(game::GameServices& services);
    // With services of its own: the running program's questions and notices and no
    // screens (game::MakeGameServices).
    AvgDirector();
    ~AvgDirector() override;

    // What the director, its requests and its backlog flow take from the program.
    game::GameServices& Services() { return m_services; }

    // ---- Operations of the engine director the game replaces ----
    // The base start, the game's requests, the fonts.
    HRESULT Start(IQScPlayer* player) override;
    // The game's requests leave the player, then the base end.
    HRESULT End() override;
    // The summary a save stores: "save" (local "game/save"), "page" (the current page),
    // "game" (local "game"), "namemod" (the names in use, local "namemod") and
    // "game/name" = the chapter title.
    HRESULT OnSaveInfo(IQCDBNode* info) override;
    // Sets the local "game/chaptor/title" from the "chapter" table entry named like the
    // label (ASCII letters compared without case).
    HRESULT OnEnterLabel(const char* label) override;
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) override;
    // The game's "$" commands; see avg_director.cpp.
    HRESULT ExecSequence(IQCDBNode* command, bool checkOnly) override;
    HRESULT ShowHistory(IQCDBNode* backlog, int32_t mode) override;
    // "%namemod%", which the name entry sets (avg_director_names.cpp). SetVariables is
    // the same list for checks that run without a director of the game.
    const char* const* GetSetVariables() override { return SetVariables(); }
    static const char* const* SetVariables();
    // The base reaction, the fonts rebuilt, the text window re-laid out in them.
    void OnConfigChanged() override;
    // Registers the game's font settings from the description files (director_fonts.cpp).
    void SetupFonts() override;
    // The base layers, then the text window (hidden) and the choice window.
    HRESULT OnOpen() override;
    // The windows leave the base (this director keeps them), the base close, the
    // backlog's picture cache emptied.
    HRESULT OnClose() override;
    QLIB_SC_SEQ_RESULT OnAutoPlayBegin(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnAutoPlayEnd(const char* name, const char* param, IQScPlayer* player) override;

    // ---- The game's own requests ----
    // "system": the in-game system menu (or the services' replacement), at the pointer
    // when the parameter is "free", else at its fixed place. Always
    // QLIB_SC_SEQ_CONTINUE.
    virtual QLIB_SC_SEQ_RESULT OnSystemCommand(const char* name, const char* param, IQScPlayer* player);
    // "repvoc": "voice|name|volume offset" (as the text window's voice button builds it)
    // loads and plays that voice; anything else plays nothing. Always
    // QLIB_SC_SEQ_CONTINUE.
    virtual QLIB_SC_SEQ_RESULT OnRepeatVoice(const char* name, const char* param, IQScPlayer* player);

    // ---- Sequence commands ----
    // "$name_entry": the name-entry dialog, then the names in use (avg_director_names.cpp).
    void RunNameEntry();
    // The names the player entered last (global "namemod/last_enter/...") put in use in
    // the player's current game, as the name entry would: for a game that never asks
    // for them, such as a scene replay. Nothing when no names were ever entered.
    static void UseLastEnteredNames(IQScPlayer* player);
    // "$clear_history": the backlog limits set again from "control/history_num" (which
    // empties the backlog).
    void ClearHistory();
    // "$set_title": the chapter title (null: empty).
    void SetTitle(const char* title);

    // ---- Windows and the backlog screen ----
    AVG_TextWindow* GetAvgTextWindow() { return m_avgTextWindow.Get(); }
    AVG_MenuWindow* GetAvgMenuWindow() { return m_avgMenuWindow.Get(); }
    // The backlog screen job this director keeps while it shows; closed by the
    // destructor when it is still in the job tree.
    void SetHistoryJob(QLibJob* job) { m_historyJob.Reset(job); }
    QLibJob* GetHistoryJob() { return m_historyJob.Get(); }

    // The names of the requests Start registers in addition to the base's, in order.
    static const char* const kGameRequestNames[14];

private:
    // The names in use in the player's game: the scenario's own ones (false) when they
    // equal its defaults, else these.
    static bool UseNames(IQScPlayer* player, const std::string& first, const std::string& last);
    void RegisterGameRequests(IQScPlayer* player);
    void UnregisterGameRequests();

    std::unique_ptr<game::GameServices> m_ownServices;
    game::GameServices& m_services;
    ref_ptr<AVG_TextWindow> m_avgTextWindow;
    ref_ptr<AVG_MenuWindow> m_avgMenuWindow;
    ref_ptr<QLibJob> m_historyJob;
    // The player the game's requests were registered with.
    ref_ptr<IQScPlayer> m_gameRequestPlayer;
};

// The parts of a voice-replay parameter "voice|name|offset". False (out untouched)
// unless all three are there and the offset is a number.
struct RepeatVoiceParam {
    std::string voice;
    std::string name;
    int32_t offset = 0;
};
bool ParseRepeatVoiceParam(const char* param, RepeatVoiceParam* out);

// Comparison ignoring the case of single-byte ASCII letters only; every other byte,
// both bytes of a double-byte character included, must match exactly.
bool EqualsIgnoreAsciiCase(const char* a, const char* b);
