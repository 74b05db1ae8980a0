// stage_check <outdir> <gamefolder>: plays a game's story (label "start") in the
// player's real window with the engine's director and its plain windows, as a user
// would: every page is clicked on once its text is shown, its stand moves have ended
// and no scene fade runs any more. On the page whose text is "history" it opens the
// history screen with Page Up instead, looks at it, moves the selection up once and
// closes it with Escape, then reads on to the end. Every sub-folder of the game folder
// is mounted under its own name.
//
// It writes into outdir:
//   page<n>_backbuffer.png, page<n>_window.png   every page with its text shown
//   shake_*.png                                  the first shake, from a frame that
//                                                drew the room moved
//   history_*.png                                the history screen at rest
//   history_up_*.png                             after moving the selection up
//   after_*.png                                  the page again after closing it
//   pages.txt                                    the text of every page played, one
//                                                a line, "history <entries> <index>"
//                                                after the screen closed, and
//                                                "result <code>" at the end
// Exits 0 when the story reached its end with the history screen seen, 1 otherwise.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_base.h"
#include "core/exception.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "game_check_util.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/scene_fader.h"
#include "sprite/root_job.h"
#include "stage/effect_shake.h"
#include "stage/history_screen.h"
#include "stage/plain_director.h"
#include "stage/stage_startup.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "tools/synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;

constexpr int32_t kWidth = 800, kHeight = 600;
// Most frames the story may take (frames, not time; the watchdog catches frames that stop).
constexpr uint32_t kRunLimitFrames = 6000;

// The plain director that lets the check see its history screen.
class CheckDirector : public QLibPlainDirector {
public:
    CheckDirector() : QLibPlainDirector(kWidth, kHeight) {}
    ref_ptr<HisotryTextJob> history;

protected:
    ref_ptr<HisotryTextJob> NewHistoryJob(IQCDBNode* node) override {
        history = QLibPlainDirector::NewHistoryJob(node);
        return history;
    }
};

// Whether a shake job runs somewhere under the job.
bool ShakeRuns(QLibJob* job) {
    bool found = false;
    QLibJobEnum* e = job->BeginEnum();
    for (QLibJob* c = job->NextEnum(e); c && !found; c = job->NextEnum(e))
        found = dynamic_cast<Effect_ShakeLayer*>(c) != nullptr || ShakeRuns(c);
    job->EndEnum(e);
    return found;
}

class Reader : public QLibJob {
public:
    Reader(QLibDisplayDx9* display, CheckDirector* director, HWND hwnd, std::string outdir)
        : m_display(display),
          m_director(director),
          m_hwnd(hwnd),
          m_window(SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->GetNativeHandle()))),
          m_out(std::move(outdir)) {}

    std::string log;
    bool ok = true;
    bool historySeen = false;

    void Update() override {
        QLibJob::Update();
        if (++m_frames > kRunLimitFrames) {
            std::fprintf(stderr, "stage_check: the story takes too long\n");
            ok = false;
            throw QLibAppQuitException();
        }
        if (m_director->history && m_director->history->IsAttached()) {
            WatchHistory(m_director->history.Get());
            return;
        }
        if (m_historyDone) {
            // The screen has closed: the page comes back once its fade has ended.
            if (!m_director->history || m_director->history->IsAttached()) return;
            IQSceneFader* fader = GetStageSceneFader();
            if (fader && fader->IsFading()) return;
            if (m_waitFrames++ < 3) return;
            m_waitFrames = 0;
            log += "history " + std::to_string(m_director->history->GetLoadedCount()) + " " +
                   std::to_string(m_director->history->GetIndex()) + "\n";
            Capture("after");
            m_director->history.Release();
            m_historyDone = false;
            ClickPanel();
            return;
        }
        if (!m_shakeSaved) {
            // The back buffer read now holds the frame drawn last: once that frame had the
            // room out of its place it shows the shake, however few frames the shake's
            // time lasts on a busy machine.
            if (m_shakeDrawn) {
                Capture("shake");
                m_shakeSaved = true;
                return;
            }
            IQScLayer* room = m_director->GetLayer("bg");
            const int32_t x = room ? int32_t(room->GetPosition()[0]) : 0,
                          y = room ? int32_t(room->GetPosition()[1]) : 0;
            if (ShakeRuns(m_director->GetStageSprite())) {
                m_shakeDrawn = x != m_roomX || y != m_roomY;
                return;
            }
            m_roomX = x, m_roomY = y;
        }
        IQSceneFader* fader = GetStageSceneFader();
        if (fader && fader->IsFading()) return;
        QLibStandMng* stands = m_director->GetStandMng();
        if (stands && stands->HasMoves()) return;
        QLibPlainTextWindow* text = m_director->GetPlainTextWindow();
        if (!text || !text->IsWaitCursorVisible() || text->IsEffectRunning()) {
            m_waitFrames = 0;
            return;
        }
        if (m_waitFrames++ < 3) return;  // let the shown text reach the screen
        m_waitFrames = 0;
        ++m_pages;
        log += text->GetText() + "\n";
        std::printf("stage_check: page %d\n", m_pages);
        Capture("page" + std::to_string(m_pages));
        if (text->GetText() == "history") {
            PressKey(SDL_SCANCODE_PAGEUP);
            m_historyDone = true;
            return;
        }
        ClickPanel();
    }

private:
    void WatchHistory(HisotryTextJob* job) {
        historySeen = true;
        // At rest: fully faded in (the job runs at its in-use priority), every entry
        // loaded and the scroll settled.
        const bool rest = job->GetPriority() == 10001 && job->GetLoadedCount() == int32_t(job->GetEntries().size()) &&
                          job->GetSettleClock().GetTime() > 200;
        if (!rest) return;
        if (m_historyStep == 0) {
            Capture("history");
            PressKey(SDL_SCANCODE_UP);
            m_historyStep = 1;
        } else if (m_historyStep == 1) {
            Capture("history_up");
            PressKey(SDL_SCANCODE_ESCAPE);
            m_historyStep = 2;
        }
    }
    void Capture(const std::string& name) {
        if (!windowcheck::Capture(m_display, m_out + "/" + name)) ok = false;
    }
    // Clicks and keys are quick taps: the press and the release within one frame.
    void ClickPanel() {
        QLibPlainTextWindow* text = m_director->GetPlainTextWindow();
        const RECT r = text ? text->GetPanelRect() : RECT{0, 0, kWidth, kHeight};
        const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        int32_t ox = 0, oy = 0;
        m_hwnd->GetClientOrigin(&ox, &oy);
        platform::Cursor().SetCursorPos(ox + x, oy + y);
        synthetic::Click(m_window, x, y);
    }
    void PressKey(SDL_Scancode key) {
        synthetic::Key(m_window, key, true);
        synthetic::Key(m_window, key, false);
    }

    QLibDisplayDx9* m_display;
    CheckDirector* m_director;
    HWND m_hwnd;
    Uint32 m_window;
    std::string m_out;
    uint32_t m_frames = 0;
    int32_t m_pages = 0, m_waitFrames = 0, m_historyStep = 0;
    int32_t m_roomX = 0, m_roomY = 0;  // the room's place while no shake runs
    bool m_shakeSaved = false, m_shakeDrawn = false, m_historyDone = false;
};

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = gamecheck::StartStageWindow(app, "stage_check", kWidth, kHeight);
    if (!display) return false;
    IQWindow* window = app->GetWindow();
    QLibRootJob* root = QLibGetRootJob();
    ref_ptr<QLibScenario> player = gamecheck::OpenGame(gamecheck::g_game);
    if (!player) return false;

    ref_ptr<CheckDirector> director(new CheckDirector);
    director->Open();
    ref_ptr<Reader> reader(new Reader(display, director.Get(), window->GetHWND(), outdir));
    root->AddChild(reader.Get(), 20000);

    if (QLibFailed(player->NewGame("start"))) return Fail("starting the story");
    const HRESULT result = player->Run(director.Get());
    reader->log += "result " + std::to_string(result) + "\n";
    std::ofstream(outdir + "/pages.txt", std::ios::binary) << reader->log;
    const bool ok = QLibSucceeded(result) && player->IsStopped() && reader->ok && reader->historySeen;
    std::printf("stage_check: %s\n", ok ? "reached the end" : "failed");
    gamecheck::StopStageWindow(reader.Get(), director.Get(), player.Get());
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return gamecheck::Main(argc, argv, "stage_check", Run); }
