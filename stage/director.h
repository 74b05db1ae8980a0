// QLibScDirector: the engine's scenario director. The scenario player hands it every
// page, every menu block and every sequence command it does not execute itself; the
// director turns them into a stage of layered sprites (backgrounds, event pictures,
// character stands, overlays), sound, text and choices, and waits for the user,
// skipping or auto play before it hands a page back. The game derives its own
// director from this one and supplies the text and choice windows.
//
// Life cycle: created by the game, Open (stage sprite under the root job, the
// director's per-frame job, the layers "bg", "cg", "ov"), Start(player) (voice
// manager, music ramp, stand manager, request handlers), the player's run, End (all
// of Start undone, the handlers unregistered), Close.
//
// The class is implemented in several files, one per area:
//   director.cpp           life cycle, layers, windows, hooks, error reports
//   director_control.cpp   page control record, page music
//   director_menu.cpp      choice menu
//   director_requests.cpp  request handlers and the per-frame manager job
//   director_planes.cpp    planes of a page, zoom transition, plane pictures, scene
//                          fade, stand manager hookup
//   director_effects.cpp   effect lines, continual effects, effect parameters
//   director_page.cpp      page play, page check
//   director_page_prep.cpp page pictures fitted and blurred ahead on a worker thread
//   director_history.cpp   the engine history screen (ShowHistory)
// State that belongs to one area only lives in a struct defined in that area's file
// (PlaneState, EffectState, PageState, PrepState), so the other files never need its
// types. Main thread only (the picture worker runs only the fit and the blur).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "sound/sc_music_mng.h"
#include "sound/sc_voice_mng.h"
#include "sprite/script_window.h"
#include "sprite/sprite.h"
#include "stage/sc_layer.h"

class QLibStandMng;
class HisotryTextJob;
class QLibSpriteEffector;
class QLibScEffect;
class IQFaderPlugin;
class IQMusicMng;

// Change bits of the planes of a page (ComparePlanes, ApplyPlanes, SceneFade).
enum PlaneChangeMask : uint32_t {
    kPlaneChangeCg = 0x01,
    kPlaneChangeBg = 0x02,
    kPlaneChangeStand = 0x04,
    kPlaneChangeWindow = 0x08,
    kPlaneChangeOverlap = 0x10,
};

class QLibScDirector : public QLibUnknown<IQScDirector> {
public:
    // How the current page may be skipped, advanced and closed (EvalPageFlags).
    struct PageControl {
        uint8_t fastForward = 1;  // skipping may hurry the plane change, text and moves
        int32_t skipLimit = 6;    // highest skip mode that acts on the page
        uint8_t autoAdvance = 0;  // the wait time comes from the text (AutoPlayDelay)
        int32_t waitTime = 0;     // ms after which the page ends by itself; 0 = never
        uint8_t closesText = 1;   // the page ends its text block
        uint8_t userAdvance = 1;  // advance buttons and requests are served while waiting
    };

    // The director's per-frame job: skip to menu, shortcut buttons to requests, music
    // lowered while a voice plays. It keeps a plain pointer to its director, cleared
    // when the director lets it go.
    class ManagerJob : public QLibJob {
    public:
        explicit ManagerJob(QLibScDirector* director);
        void Update() override;
        void Detach() { m_director = nullptr; }
        // Phase of the music lowering: 0 normal, 1 lowered, 2 lowering, 3 restoring.
        int32_t GetDuckPhase() const { return m_duck.GetPhase(); }

    protected:
        // Whether a voice of the director's voice manager plays.
        virtual bool IsVoicePlaying();

    private:
        void ServeSkipToMenu(IQScPlayer* player);
        void ServeShortcuts(IQScPlayer* player);
        void ServeMusicDuck(IQScPlayer* player);

        QLibScDirector* m_director;
        QLibTimeCounter m_duck;
        int32_t m_savedVolume = 0;
        QLibTimeCounter m_wheel;
        // The settings read at every frame: the skip to the next menu, the music under a voice.
        QLibCDBPath m_skipToMenuEnable{treepath::kAvgSkipToMenuEnable};
        QLibCDBPath m_skipToMenuState{treepath::kAvgSkipToMenuState};
        QLibCDBPath m_musicOverVoice{treepath::kSoundMusicOverVoice};
    };

    QLibScDirector();
    ~QLibScDirector() override;
    QLibScDirector(const QLibScDirector&) = delete;
    QLibScDirector& operator=(const QLibScDirector&) = delete;

    // IQScDirector, in the interface's order.
    HRESULT Open() override;
    HRESULT Close() override;
    bool IsOpen() override { return m_open; }
    QLibSprite* GetStageSprite() override { return m_stage.Get(); }
    HRESULT Start(IQScPlayer* player) override;
    HRESULT End() override;
    HRESULT OnSaveInfo(IQCDBNode* info) override;
    QLIB_SC_SEQ_RESULT PlayPage() override;  // director_page.cpp
    HRESULT OnEnterLabel(const char* label) override;
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) override;                         // director_menu.cpp
    HRESULT CheckPage(IQScPlayer* player, IQCDBNode* row, void* unused) override;  // director_page.cpp
    HRESULT ExecSequence(IQCDBNode* command, bool checkOnly) override;
    HRESULT ShowHistory(IQCDBNode* backlog, int32_t mode) override;  // director_history.cpp
    HRESULT UpdatePlanes(IQCDBNode* page) override;                  // director_planes.cpp
    QLibScTextWindow* GetTextWindow() override { return m_textWindow.Get(); }
    QLibScMenuWindow* GetMenuWindow() override { return m_menuWindow.Get(); }
    HRESULT AddLayer(const char* name, int32_t z) override;
    HRESULT RemoveLayer(const char* name) override;
    IQScLayer* GetLayer(const char* name) override;
    int32_t GetLayerCount() override { return int32_t(m_layers.size()); }
    const char* GetLayerName(int32_t index) override;
    IQScLayer* GetLayerAt(int32_t index) override;
    void OnConfigChanged() override;  // director_control.cpp
    void RequestNextPage() override { m_nextPage = true; }
    void SetupFonts() override {}
    void ZoomTransition(IQCDBNode* page, IQCDBNode* previousPage) override;                   // director_planes.cpp
    HRESULT SceneFade(IQCDBNode* page, uint32_t changeMask) override;                         // director_planes.cpp
    void ExecEffectLine(IQCDBNode* effectLine, IQCDBNode* page, bool checkOnly) override;     // director_effects.cpp
    void RunContinualEffects(IQCDBNode* page) override;                                       // director_effects.cpp
    void CreateEffect(IQCDBNode* effect) override;                                            // director_effects.cpp
    QLibSprite* CreateBgSprite(int32_t number, int32_t blur) override;                        // director_planes.cpp
    QLibSprite* CreateCgSprite(int32_t number, bool markSeen, const char* postfix) override;  // director_planes.cpp
    QLibSprite* CreateStandSprite(const char* name, const char* cloth, int32_t face, int32_t zoom,
                                  uint32_t tint) override;  // director_planes.cpp
    HRESULT OnOpen() override;
    HRESULT OnClose() override;
    // Request handlers (director_requests.cpp).
    QLIB_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnAutoPlayBegin(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnAutoPlayEnd(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnAutoPlay(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IQScPlayer* player) override;
    QLIB_SC_SEQ_RESULT OnMute(const char* name, const char* param, IQScPlayer* player) override;

    // ---- Core (director.cpp) ----
    // The player given to Start; null before Start and after End.
    IQScPlayer* GetPlayer() { return m_player.Get(); }
    // Sets the player for a while (the page check plays another player's rows).
    void SetPlayer(IQScPlayer* player) { m_player.Reset(player); }
    QLibScVoiceMng* GetVoiceMng() { return m_voiceMng.Get(); }
    QLibScMusicMng* GetMusicMng() { return m_musicMng.Get(); }
    ManagerJob* GetManagerJob() { return m_managerJob.Get(); }
    // Non-null: keeps the window and adds it under the stage sprite at priority 100.
    // Null: closes the held window and drops it. Returns 0.
    HRESULT SetTextWindow(QLibScTextWindow* window);
    // Non-null: keeps the window without placing it (ShowMenu does). Null: closes and
    // drops the held one. Returns 0.
    HRESULT SetMenuWindow(QLibScMenuWindow* window);
    // With a layer: places it under the stage sprite at z unless it already has a
    // parent and registers it under the name; a layer it replaces is closed. Without:
    // closes the layer GetLayer finds and erases the name. Returns 0.
    HRESULT SetLayer(const char* name, IQScLayer* layer, int32_t z);
    // Reports a script error through the player (which puts the script position in
    // front); without a player through the program's error channel.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The next-page flag (RequestNextPage) and the page clock of the page being played.
    bool IsNextPageRequested() const { return m_nextPage; }
    void ClearNextPageRequest() { m_nextPage = false; }
    QLibTimeCounter& GetPageClock() { return m_pageClock; }
    // The names the director registers its request handlers under, in order.
    static const char* const kRequestNames[8];

    // ---- Page control and page music (director_control.cpp) ----
    const PageControl& GetPageControl() const { return m_pageControl; }
    PageControl& GetPageControl() { return m_pageControl; }
    // Recomputes the page control record from the page's flag, the skip setting and the
    // auto-play state.
    void EvalPageFlags(IQCDBNode* page);
    // The player's skip mode limited by the page's skip limit (0 without a player).
    int32_t GetEffectiveSkipMode();
    // The automatic advance delay (ms) of a page text.
    int32_t AutoPlayDelay(const char* text);
    // Starts, changes, re-levels or stops the music for the page.
    void PlayPageMusic(IQCDBNode* page, IQCDBNode* previous);
    // The registered music manager, or null.
    IQMusicMng* GetMusic();

    // ---- Planes, pictures and the stand manager (director_planes.cpp) ----
    uint32_t ComparePlanes(IQCDBNode* page, IQCDBNode* previous);
    uint32_t ApplyPlanes(IQCDBNode* page, IQCDBNode* previous, int32_t time);
    // Fades the text window out (hide) or in over time ms, stepping frames.
    void ShowTextWindow(bool hide, int32_t time);
    ref_ptr<IQBg> LoadBgPicture(int32_t number);
    ref_ptr<IQBg> LoadCgPicture(int32_t number, bool markSeen, const char* postfix);
    // The stage sprite becomes a new plain sprite (the old reference is released).
    void CreateStageSprite();
    bool IsAnyLayerChanging();
    void FinishLayerChanges();
    // The stand manager: kept and added under the stage sprite at priority 0 (null
    // drops it). Returns 0.
    HRESULT SetStandMng(QLibStandMng* standMng);
    QLibStandMng* GetStandMng() { return m_standMng; }
    // Start and End: a new stand manager for the player (set and reset); cleared,
    // closed and dropped.
    void CreateStandMng();
    void DropStandMng();
    // The layer of stand slot n, or null.
    IQScLayer* GetStandLayer(int32_t slot);
    struct PlaneState;
    struct PlaneStateDeleter {
        void operator()(PlaneState* state) const;
    };

    // ---- Effect lines and continual effects (director_effects.cpp) ----
    // ExecEffectLine with its result: E_FAIL when a required parameter is missing, a
    // sound file name leaves its folder or s_fade's nested parameters do not parse;
    // S_OK otherwise (unknown commands included).
    HRESULT RunEffectLine(IQCDBNode* line, IQCDBNode* page, bool checkOnly);
    // A new effect job for a continual entry's "command" ("se" and "se_loop": Effect_Se,
    // "shake": Effect_ShakeLayer, "se_auto_mute": SEAutoFader, "yugami": Effect_Yugami),
    // neither set up nor attached; empty for any other command.
    ref_ptr<QLibScEffect> NewEffectJob(IQCDBNode* entry);
    // The job of the effect table under a continual id, or null.
    QLibScEffect* FindEffect(const char* id);
    // Number of continual ids the effect table holds.
    size_t GetEffectCount();
    // Ends every job of the effect table and empties it (the director's End).
    void EndEffects();
    struct EffectState;
    struct EffectStateDeleter {
        void operator()(EffectState* state) const;
    };

    // ---- Page play and page check (director_page.cpp) ----
    struct PageState;
    struct PageStateDeleter {
        void operator()(PageState* state) const;
    };

    // ---- Page pictures prepared ahead (director_page_prep.cpp) ----
    // Loads the pictures the page's planes name where they change from the previous
    // page, and starts their screen fit and the blur of zoom mode on the director's
    // picture worker. Work prepared for an earlier page is dropped.
    void PreparePagePictures(IQCDBNode* page, IQCDBNode* previous);
    // Steps frames until the prepared pictures are made (blocks without an application).
    void AwaitPagePictures();
    // Drops the prepared pictures (work not started is not done).
    void DropPagePictures();
    // FitPictureToScreen and MakeFocusOutBg, answered from the prepared pictures when
    // the worker made them from the same picture at the same size.
    ref_ptr<IQBg> ScreenFittedPicture(IQBg* picture, int32_t width, int32_t height);
    ref_ptr<IQBg> FocusOutPicture(IQBg* fitted);
    // MakeZoomBandPicture, answered from the band picture made for zoom mode pages at
    // that size.
    ref_ptr<IQBg> ZoomBandPicture(int32_t width, int32_t height);
    struct PrepState;
    struct PrepStateDeleter {
        void operator()(PrepState* state) const;
    };

    // ---- History screen (director_history.cpp) ----
    // ShowHistory above runs the engine's history screen modally and returns 0; the
    // player's page is rebuilt on the stage when it closes.

protected:
    // ---- History screen: helpers (director_history.cpp) ----
    // The history job of the screen (tests and check tools give their own).
    virtual ref_ptr<HisotryTextJob> NewHistoryJob(IQCDBNode* history);
    void SetHistoryWindowsVisible(bool visible);
    // Shows the stage of a backlog page behind the list with a 500 ms cross fade; a
    // close asked for during the fade stops it at once.
    void ReplayHistoryPage(HisotryTextJob* job, QLibSpriteEffector* effector, IQCDBNode* page);

    // Registers (or, with unregister, removes) the request handlers with the player.
    void RegisterRequests(IQScPlayer* player);
    void UnregisterRequests();

    // ---- Core state ----
    bool m_nextPage = false;
    ref_ptr<QLibScVoiceMng> m_voiceMng;
    ref_ptr<QLibScMusicMng> m_musicMng;
    // The stand manager: m_standMng is the typed view of what m_standJob holds.
    ref_ptr<QLibJob> m_standJob;
    QLibStandMng* m_standMng = nullptr;
    bool m_open = false;
    QLibTimeCounter m_pageClock;
    ref_ptr<QLibSprite> m_stage;
    ref_ptr<IQScPlayer> m_player;
    // The auto-play state, read at every frame of a waiting page.
    QLibCDBPath m_autoPlayStatePath{treepath::kAvgAutoPlayState};
    std::map<std::string, ref_ptr<IQScLayer>> m_layers;
    ref_ptr<QLibScTextWindow> m_textWindow;
    ref_ptr<QLibScMenuWindow> m_menuWindow;
    ref_ptr<ManagerJob> m_managerJob;
    PageControl m_pageControl;
    // The player the request handlers were registered with, and their callbacks.
    ref_ptr<IQScPlayer> m_requestPlayer;

    // ---- State of the other areas (defined in their files) ----
    std::unique_ptr<PlaneState, PlaneStateDeleter> m_planeState;
    std::unique_ptr<EffectState, EffectStateDeleter> m_effectState;
    std::unique_ptr<PageState, PageStateDeleter> m_pageState;
    std::unique_ptr<PrepState, PrepStateDeleter> m_prepState;

    // ---- Planes and pictures: helpers (director_planes.cpp) ----
    PlaneState& Planes();
    // The picture "pic/" + file through the picture manager; a name that leaves the
    // picture folder or a picture that does not load gives an empty picture and one
    // report per name.
    ref_ptr<IQBg> LoadPlanePicture(const std::string& file);
    // The same picture without reports (empty when it does not load).
    ref_ptr<IQBg> PeekPlanePicture(const std::string& file);
    // Reports the text through ReportError the first time only.
    void ReportPlaneProblemOnce(const std::string& text);
    // Puts the letterbox band picture into the layer "ov" unless it holds it already.
    void ShowZoomBands(uint32_t time);
    // The scene fade plug-in a page asks for (director_scene_fade.cpp); time is the
    // page's duration in ms (0: the default) and becomes the one to run.
    ref_ptr<IQFaderPlugin> CreateSceneFadePlugin(IQCDBNode* page, const std::string& type, uint32_t* time);

    // ---- Effects: helpers (director_effects.cpp) ----
    EffectState& Effects();

    // ---- Page play: helpers (director_page.cpp, director_page_prep.cpp) ----
    PageState& Page();
    PrepState& Prep();
    // Starts the fit (and blur) of one picture at the screen size on the worker.
    void PrepareScreenPicture(IQBg* picture, bool blur);
    // Starts the band picture of zoom mode at the screen size on the worker, once.
    void PrepareZoomBands();
    // The steps of PlayPage, in their order; PagePlay holds what they share.
    struct PagePlay;
    void ResetStandModeAndRunPageEffects(PagePlay& play);
    void AddToBacklogAndReadWindowFlags(PagePlay& play);
    void ChangePlanes(PagePlay& play);
    void RaiseTextWindow(PagePlay& play);
    void LowerTextWindow(PagePlay& play);
    void ArrangeStandsAndWaitForMoves(PagePlay& play);
    void PlayPageVoice(PagePlay& play);
    void ShowPageText(PagePlay& play);
    QLIB_SC_SEQ_RESULT WaitForPageEnd(PagePlay& play);
    QLIB_SC_SEQ_RESULT ServePageRequests(PagePlay& play, bool* ends);
    void EndPage(PagePlay& play);
};

// A "plane_info" node read into a placement (null out: only read). Returns 0.
HRESULT ReadPlaneInfo(IQCDBNode* node, PlaneInfo* out);
