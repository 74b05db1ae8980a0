// The backlog flow (see backlog_flow.h).
#include "game/backlog_flow.h"

#include <string>
#include <utility>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/avg_director.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/history_thumbnail_cache.h"
#include "game/parts_picture.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/scene_fader.h"
#include "sprite/root_job.h"
#include "stage/cross_fade.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"

namespace game {

namespace {

// Runs the backlog as a nested frame loop inside its caller. RunBacklogFlow records its outside
// changes in a BacklogRun, attaches the background and the screen to the root job, then takes one
// event per pass from the screen's queue while the screen updates in the frames between. The fades
// follow one pattern: Prepare on the fader, then the visible change, then CrossFade, so a change
// moved out of that bracket would miss its fade. The answer is collected in a separate node and
// copied into the history tree once the run has been restored.
constexpr const char* kResumeQuestion = "このページから再開します。";

void Frames(int n) {
    for (int i = 0; i < n; ++i) WaitFrame();
}

void Prepare() {
    if (IQSceneFader* fader = GetStageSceneFader()) fader->Prepare();
}

void CrossFade(uint32_t ms) { RunTransition(new SfCrossFade(4), ms); }

bool AnyInputPressed() {
    // Without an input object the answer is false, and the hidden state then ends through the tree
    // flag or with the app.
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    return input && input->AnyPressed();
}

// The state one run changes outside itself. Each restore step runs once: the closing
// sequence calls them in its order between frames and fades; whatever is still
// changed when the run unwinds (a quit request from a frame step) is restored by the
// destructor, without frames, so no backlog state outlives the run or reaches a save.
class BacklogRun {
public:
    BacklogRun(AvgDirector* director, IQScPlayer* player) : m_director(director), m_player(player) {}
    ~BacklogRun() {
        // Each of these five calls tests its own flag or pointer first, so after a normal close
        // the destructor changes nothing.
        CloseScreen();
        ShowWindows();
        RestoreStands();
        EndHidden();
        SetActive(false);
    }

    void HideWindows() {
        SetWindowsVisible(false);
        m_windowsHidden = true;
    }
    void ShowWindows() {
        if (!m_windowsHidden) return;
        m_windowsHidden = false;
        SetWindowsVisible(true);
    }
    void SetActive(bool active) {
        // This also keeps a run that was not yet set active from writing 0 over the flag.
        if (m_active == active) return;
        m_active = active;
        WriteCDBLong(Local(), treepath::kSystemHistoryActive, active ? 1 : 0);
    }
    void OpenScreen(ref_ptr<HistoyScreenJob> screen, ref_ptr<QLibSpriteBg> background) {
        m_screen = std::move(screen);
        m_background = std::move(background);
        m_director->SetHistoryJob(m_screen.Get());
    }
    void CloseScreen() {
        if (m_screen) {
            // The screen is handed over before the opening fade but attached after it, so a run
            // that unwinds during the fade holds a screen that is not in the tree.
            if (m_screen->IsAttached()) m_screen->Close();
            // The director gives up its pointer before the reference goes, so it is not left with
            // a job that the release may destroy.
            m_director->SetHistoryJob(nullptr);
            m_screen.Release();
        }
        if (m_background) {
            if (m_background->IsAttached()) m_background->Close();
            m_background.Release();
        }
    }
    // The director works with a stand manager of the run's own.
    void SwapStands() {
        // The reference is taken before the director's manager is replaced, so the old one is
        // still there to put back. If the director had none, null is put back.
        m_kept.Reset(m_director->GetStandMng());
        m_runStands.Reset(new QLibStandMng(m_player));
        m_director->SetStandMng(m_runStands.Get());
        m_swapped = true;
    }
    void HideKeptStands() {
        if (m_kept) m_kept->SetHidden(true);
    }
    void RestoreStands() {
        if (!m_swapped) return;
        m_swapped = false;
        if (m_kept) m_kept->SetHidden(false);
        // The kept manager returns to the director before the run's manager is cleared and closed,
        // so the director is not working with one that is being taken down.
        m_director->SetStandMng(m_kept.Get());
        if (m_runStands) {
            m_runStands->Clear();
            if (m_runStands->IsAttached()) m_runStands->Close();
        }
        m_runStands.Release();
        m_kept.Release();
    }
    void BeginHidden() {
        // Set before the two writes, so a run that unwinds from a later frame resets both values.
        m_hidden = true;
        WriteCDBLong(System(), treepath::kAvgWindowHideState, 1);
        WriteCDBLong(Local(), treepath::kSystemHistoryInputHide, 1);
    }
    void EndHidden() {
        if (!m_hidden) return;
        m_hidden = false;
        // The value may already be 0, cleared from outside to end the hidden state; writing it
        // again does no harm.
        WriteCDBLong(Local(), treepath::kSystemHistoryInputHide, 0);
        WriteCDBLong(System(), treepath::kAvgWindowHideState, 0);
    }

    HistoyScreenJob* Screen() { return m_screen.Get(); }
    QLibSpriteBg* Background() { return m_background.Get(); }
    QLibStandMng* RunStands() { return m_runStands.Get(); }

private:
    IQCDBNode* Local() { return m_player ? m_player->GetLocalCDB() : nullptr; }
    IQCDBNode* System() { return m_player ? m_player->GetSystemCDB() : nullptr; }
    void SetWindowsVisible(bool visible) {
        // The windows are looked up on each call, so the ones the director has at that moment are
        // switched and a missing one is skipped.
        if (QLibScTextWindow* text = m_director->GetTextWindow()) text->SetVisible(visible);
        if (QLibScMenuWindow* menu = m_director->GetMenuWindow()) menu->SetVisible(visible);
    }

    AvgDirector* m_director;
    IQScPlayer* m_player;
    bool m_windowsHidden = false;
    bool m_active = false;
    bool m_swapped = false;
    bool m_hidden = false;
    ref_ptr<HistoyScreenJob> m_screen;
    ref_ptr<QLibSpriteBg> m_background;
    ref_ptr<QLibStandMng> m_kept;
    ref_ptr<QLibStandMng> m_runStands;
};

ref_ptr<HistoyScreenJob> NewScreen(IQScPlayer* player, IQCDBNode* history, AvgDirector* director) {
    // A factory in the director's services replaces the standard screen; the flow works the same
    // with either.
    if (const auto& factory = director->Services().backlogScreen) return factory(player, history, director);
    return ref_ptr<HistoyScreenJob>(new HistoyScreenJob(player, history, director));
}

bool AskResume(AvgDirector* director) { return director->Services().askYesNo(kResumeQuestion, -1); }

// Hides the backlog until any input (or until someone else clears the hide request),
// then shows it again; events raised meanwhile are dropped.
void RunHidden(BacklogRun& run, IQCDBNode* local) {
    HistoyScreenJob* screen = run.Screen();
    Frames(2);
    Prepare();
    Frames(1);
    if (run.Background()) run.Background()->SetVisible(false);
    screen->SetScreenVisible(false);
    CrossFade(kBacklogReplayFadeMs);
    run.BeginHidden();
    while (HasCurrentApp()) {
        // Input is tested before the frame and the flag after it, so a request cleared during
        // WaitFrame ends the loop without another pass.
        if (AnyInputPressed()) break;
        WaitFrame();
        if (ReadCDBLong(local, treepath::kSystemHistoryInputHide) == 0) break;
    }
    run.EndHidden();
    Frames(1);
    Prepare();
    Frames(1);
    if (run.Background()) run.Background()->SetVisible(true);
    screen->SetScreenVisible(true);
    CrossFade(kBacklogReplayFadeMs);
    Frames(1);
    // The screen keeps updating while invisible, so the key that ended the hiding may also have
    // queued a "cancel". Left in the queue, it would close the backlog on the next pass.
    screen->ClearEvents();
}

}  // namespace

int32_t RunBacklogFlow(AvgDirector* director, IQCDBNode* history) {
    QLibRootJob* root = QLibGetRootJob();
    // Returns before the tree is touched, so "result" keeps whatever it held.
    if (!director || !history || !root) return 0;
    IQScPlayer* player = director->GetPlayer();
    IQCDBNode* local = player ? player->GetLocalCDB() : nullptr;
    IQCDBNode* config = player ? player->GetConfigCDB() : nullptr;
    ref_ptr<IQCDBNode> result = CreateCDBNode();
    // The answer stays "none" unless a resume goes through; leaving by "cancel" or by the end of
    // the app does not change it.
    result->CreateString("code")->Set("none");

    {
        BacklogRun run(director, player);
        Frames(1);
        Prepare();
        Frames(2);
        run.HideWindows();
        run.SetActive(true);
        // The standard screen copies the picture last drawn in its constructor. No frame runs
        // between hiding the windows and this call; adding one would change what is captured.
        ref_ptr<HistoyScreenJob> screen = NewScreen(player, history, director);
        ref_ptr<QLibSpriteBg> background = NewPictureSprite();
        ref_ptr<IQBg> backgroundPicture = LoadPartsPicture(HistoyScreenJob::kScreenPicture);
        background->SetBg(backgroundPicture.Get());
        root->AddChild(background.Get(), kBacklogBackgroundPriority);
        // Registered before the next frame step, so a quit during the fade closes both.
        run.OpenScreen(screen, background);
        CrossFade(kBacklogOpenFadeMs);
        // Attached after the fade, so the opening fade shows the background alone and the screen's
        // controls appear once it has ended.
        root->AddChild(screen.Get(), kBacklogScreenPriority);
        run.SwapStands();

        // Read once per run; a change of the setting while the backlog is open takes effect the
        // next time.
        const bool replay = ReadTreeString(config, treepath::kControlScreenReplay) == "enable";
        bool first = true;
        int32_t lastIndex = screen->GetCurrentIndex();
        ref_ptr<IQCDBNode> lastPage;
        if (replay) {
            Frames(1);
            Prepare();
            Frames(1);
            // Without replay this is skipped, and the game's own stands stay visible behind the
            // backlog.
            run.HideKeptStands();
        }

        // Without frames to step nobody could ever close the backlog.
        while (HasCurrentApp()) {
            std::string event;
            int32_t param = 0;
            // With an empty queue the event stays an empty string, which falls through to the
            // plain one-frame branch below.
            screen->PopEvent(&event, &param);

            const int32_t index = screen->GetCurrentIndex();
            // While the page is missing, neither first nor lastIndex is updated, so the lookup is
            // repeated on each pass.
            if (first || index != lastIndex) {
                IQCDBNode* page = screen->FindPageNode(index);
                if (replay && page) {
                    QLibStandMng* stands = run.RunStands();
                    stands->ResetMode();
                    stands->SetMode("history");
                    // On the first page the comparison is skipped, so ComparePlanes is not given
                    // the still empty lastPage. Later pages with equal planes skip the fade but
                    // still become the new lastPage.
                    if (first || director->ComparePlanes(page, lastPage.Get()) != 0) {
                        first = false;
                        Frames(2);
                        Prepare();
                        Frames(1);
                        director->UpdatePlanes(page);
                        if (QLibStandMng* current = director->GetStandMng()) current->ArrangeStands();
                        Frames(1);
                        CrossFade(kBacklogReplayFadeMs);
                        Frames(1);
                    }
                    lastPage.Reset(page);
                    lastIndex = index;
                }
            }

            if (event == "hide") {
                RunHidden(run, local);
            } else if (event == "load") {
                // The question is asked only when the bypass setting is 0. After a no the loop
                // goes on with the backlog still open.
                if (ReadCDBLong(config, treepath::kControlBypassConfLoad) != 0 || AskResume(director)) {
                    // Replaces the "none" set above: a confirmed resume from page 3 gives code
                    // "load" and pageno 3.
                    result->CreateString("code")->Set("load");
                    result->CreateLong("pageno")->Set(param);
                    break;
                }
                Frames(1);
            } else if (event == "cancel") {
                Frames(1);
                break;
            } else {
                Frames(1);
            }
        }

        // Closing.
        if (screen->IsAttached()) root->AddChild(screen.Get(), kBacklogClosingPriority);
        // The screen has just moved from priority 10001 to 900, which is still above the
        // background at 890.
        Frames(2);
        Prepare();
        Frames(1);
        run.CloseScreen();
        // Puts the stage back to the page the game shows, before RestoreStands, so the director
        // still has the run's stand manager here.
        if (IQCDBNode* page = player ? player->GetPageCDB() : nullptr) director->UpdatePlanes(page);
        run.ShowWindows();
        run.RestoreStands();
        run.SetActive(false);
        CrossFade(kBacklogOpenFadeMs);
    }
    // The inner block has ended, so the run and the local references to the screen and background
    // are gone by now.
    GetHistoryThumbnailCache().Sweep();
    // Reached on a normal end only: a quit that unwinds from a frame step leaves "result" as it
    // was.
    history->GetNode("result")->CopyFrom(result.Get());
    return 0;
}

void InstallBacklogScreen(GameServices& services) {
    services.backlog = [] {
        // Looked up when the backlog is opened, not at installation, so the services can be set up
        // before a player exists.
        IQScPlayer* player = GetScenarioPlayer();
        if (!player) return;
        // The backlog opens through the player's "history" request, once.
        if (ReadTreeLong(player->GetLocalCDB(), treepath::kSystemHistoryActive) != 0) return;
        player->PostRequest(request::kHistory, nullptr);
    };
}

}  // namespace game
