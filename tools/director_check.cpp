// director_check <outdir> <gamefolder>: plays a game's story in the player's real window
// with the engine's director and its plain text and choice windows, clicking through it
// as a user would (synthetic mouse events into the window): every page is clicked on
// once its text is shown and no scene fade runs any more, and the story's first menu is answered with its first item in
// the first run and its second item in the second run. Every sub-folder of the game
// folder is mounted under its own name ("scenario", "bg", "cg", ...); the story starts
// at the label "start".
//
// It writes into outdir:
//   page1_backbuffer.png, page1_window.png   the first page with its text shown
//   page2_*.png                              the second page
//   fade_*.png                               the first scene fade half-way
//   menu_*.png                               the menu before it is answered
//   end<run>_*.png                           the last page of each run
//   pages<run>.txt                           the text of every page played, one a line
//                                            (the scenario's own bytes), then
//                                            "menu <id>" lines where the menus were
//                                            answered, and "result <code>" at the end
// Exits 0 when both runs reached the end of the story, 1 otherwise.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_base.h"
#include "core/exception.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "fade_hold.h"
#include "game_check_util.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/scene_fader.h"
#include "sprite/root_job.h"
#include "stage/plain_director.h"
#include "stage/scene_fader.h"
#include "stage/stage_startup.h"
#include "stage/transition.h"
#include "tools/synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;

constexpr int32_t kWidth = 800, kHeight = 600;
// Most frames one story may take before the check gives up (frames, not time: a busy
// machine is slower but its frames advance; the watchdog catches frames that stop).
constexpr uint32_t kRunLimitFrames = 8000;

// Watches the stage once per frame and plays the user: captures, clicks, answers.
class Clicker : public QLibJob {
public:
    Clicker(QLibDisplayDx9* display, QLibPlainDirector* director, HWND hwnd, std::string outdir)
        : m_display(display),
          m_director(director),
          m_hwnd(hwnd),
          m_window(SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->GetNativeHandle()))),
          m_out(std::move(outdir)) {}

    void StartRun(int32_t run, int32_t choice) {
        m_run = run;
        m_choice = choice;
        m_pages = 0;
        m_log.clear();
        m_frames = 0;
    }
    std::string& Log() { return m_log; }
    bool ok = true;

    void Update() override {
        QLibJob::Update();
        if (++m_frames > kRunLimitFrames) {
            if (!m_timedOut) std::fprintf(stderr, "director_check: run %d takes too long\n", m_run);
            m_timedOut = true;
            throw QLibAppQuitException();
        }
        // A reader lets a scene fade finish before reading on.
        if (WatchFade()) return;
        QLibPlainMenuWindow* menu = m_director->GetPlainMenuWindow();
        if (menu && menu->IsAttached() && !menu->GetRows().empty() && !menu->IsDecided() && !menu->IsEffectRunning()) {
            AnswerMenu(menu);
            return;
        }
        QLibPlainTextWindow* text = m_director->GetPlainTextWindow();
        if (text && text->IsWaitCursorVisible() && !text->IsEffectRunning()) {
            if (m_waitFrames++ < 2) return;  // let the shown text reach the screen
            m_waitFrames = 0;
            ++m_pages;
            m_log += text->GetText() + "\n";
            std::printf("director_check: run %d page %d\n", m_run, m_pages);
            if (m_run == 1 && m_pages <= 2) Capture("page" + std::to_string(m_pages));
            Capture("end" + std::to_string(m_run));  // the last page's stays
            const RECT r = text->GetPanelRect();
            Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        } else {
            m_waitFrames = 0;
        }
    }

private:
    void Capture(const std::string& name) {
        if (!windowcheck::Capture(m_display, m_out + "/" + name)) ok = false;
    }
    void Press(int32_t x, int32_t y) {
        // The mouse reads the system cursor; the window shows the screen at its own size,
        // so logical and client coordinates agree.
        int32_t ox = 0, oy = 0;
        m_hwnd->GetClientOrigin(&ox, &oy);
        platform::Cursor().SetCursorPos(ox + x, oy + y);
        synthetic::Click(m_window, x, y);  // press and release within one frame
    }
    // Whether a scene fade runs; the first one is captured half-way through.
    bool WatchFade() {
        return m_fade.Watch(true, [this] { Capture("fade"); });
    }
    void AnswerMenu(QLibPlainMenuWindow* menu) {
        if (m_menuFrames++ < 3) return;  // the rows reach the screen first
        m_menuFrames = 0;
        if (m_run == 1) Capture("menu");
        const auto& rows = menu->GetRows();
        int32_t row = 0;
        for (int32_t i = 0; i < int32_t(rows.size()); ++i)
            if (rows[size_t(i)].id == m_choice) row = i;
        m_log += "menu " + std::to_string(rows[size_t(row)].id) + "\n";
        std::printf("director_check: run %d answers the menu with %d\n", m_run, rows[size_t(row)].id);
        const RECT r = menu->GetRowRect(row);
        Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    QLibDisplayDx9* m_display;
    QLibPlainDirector* m_director;
    HWND m_hwnd;
    Uint32 m_window;
    std::string m_out, m_log;
    int32_t m_run = 0, m_choice = 1, m_pages = 0, m_waitFrames = 0, m_menuFrames = 0;
    bool m_timedOut = false;
    checktools::FadeHold m_fade;
    uint32_t m_frames = 0;
};

bool Run(QLibApp* app, const std::string& outdir) {
    QLibDisplayDx9* display = gamecheck::StartStageWindow(app, "director_check", kWidth, kHeight);
    if (!display) return false;
    IQWindow* window = app->GetWindow();
    QLibRootJob* root = QLibGetRootJob();
    ref_ptr<QLibScenario> player = gamecheck::OpenGame(gamecheck::g_game);
    if (!player) return false;

    ref_ptr<QLibPlainDirector> director(new QLibPlainDirector(kWidth, kHeight));
    director->Open();
    ref_ptr<Clicker> clicker(new Clicker(display, director.Get(), window->GetHWND(), outdir));
    root->AddChild(clicker.Get(), 20000);

    bool ok = true;
    for (int32_t run = 1; run <= 2 && ok; ++run) {
        clicker->StartRun(run, run);
        if (QLibFailed(player->NewGame("start"))) return Fail("starting the story");
        const HRESULT result = player->Run(director.Get());
        clicker->Log() += "result " + std::to_string(result) + "\n";
        std::ofstream(outdir + "/pages" + std::to_string(run) + ".txt", std::ios::binary) << clicker->Log();
        ok = QLibSucceeded(result) && player->IsStopped() && clicker->ok;
        std::printf("director_check: run %d %s\n", run, ok ? "reached the end" : "failed");
    }
    gamecheck::StopStageWindow(clicker.Get(), director.Get(), player.Get());
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return gamecheck::Main(argc, argv, "director_check", Run); }
