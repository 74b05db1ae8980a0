// shot_check <outdir>: opens the player's real window with a scenario player on the
// system services, as the player program starts them, shows a test scene and presses
// Print Screen the way a user would, with the configuration's CPU share at "max"
// (frames back to back). Writes
//   backbuffer.png                 the picture the window showed
//   screenshot/cap*.jpg            the screenshot the key took (the user folder is
//                                  outdir)
// and prints the number of frames run. Exits 0 when every step worked, 1 otherwise
// (the failing step goes to stderr).
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app_base.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "platform/clock.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "sound/sound_factories.h"
#include "sound/sound_startup.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "stage/scene_fader.h"
#include "stage/system_services.h"
#include "storage/cdb_node.h"
#include "tools/synthetic_input.h"
#include "window_check_util.h"

namespace {

using windowcheck::Fail;

constexpr int32_t kWidth = 800, kHeight = 600;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255); }

// An evening sky over hills, with a sun: broad areas and sharp edges.
ref_ptr<IQBg> Scene() {
    ref_ptr<IQBg> bg = CreateBg(kWidth, kHeight, false, false);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int t = y * 255 / kHeight;
            uint32_t c = Rgb(250 - t / 3, 120 + t / 3, 90 + t / 2);
            if ((x - 560) * (x - 560) + (y - 200) * (y - 200) < 70 * 70) c = Rgb(255, 235, 120);
            const int hill = 420 + int(60.0 * ((x % 400) - 200) * ((x % 400) - 200) / 40000.0);
            if (y > hill) c = Rgb(40, 90 + (y - hill) / 4, 60);
            bg->GetPixels()[y * kWidth + x] = c;
        }
    return bg;
}

void Frames(QLibApp* app, int count) {
    for (int i = 0; i < count; ++i) app->DoFrame();
}

bool Run(QLibApp* app, const std::string& outdir) {
    AppInfo info;
    info.title = "shot_check";
    info.maker = "qlib";
    info.product = "shot_check";
    app->SetAppInfo(&info, nullptr);
    if (!app->GetSpecialFolder()->SetMode(3, outdir.c_str())) return Fail("choosing the user folder");
    RegisterCurrentApp(app);  // as the application's Run does
    app->Initialize();
    IQWindow* window = app->GetWindow();
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!window || !display || !display->GetSoftwarePresenter()) return Fail("creating the window");
    QLibStartSound(window);
    QLibStartScenarioServices();

    QLibRootJob* root = QLibGetRootJob();
    ref_ptr<QLibSpriteBg> stage = CreateSpriteBg();
    ref_ptr<IQBg> scene = Scene();
    if (!root || !stage || !scene) return Fail("making the scene");
    stage->SetBg(scene.Get());
    root->AddChild(stage.Get(), 0);

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    std::filesystem::create_directories(outdir + "/scenario");
    system->CreateString("folder/scenario")->Set((outdir + "/scenario").c_str());
    system->CreateString("app/productname_a")->Set("shot_check");
    system->CreateString("app/productname")->Set("shot_check");
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (QLibFailed(player->Open(system.Get(), false))) return Fail("opening the player");
    IQCDBNode* config = player->GetConfigCDB();
    config->CreateString("system/cpu_share")->Set("max");
    config->CreateString("system/jpeg_quality")->Set("fine");
    player->ApplySystemConfig(false);
    if (app->GetActivePeriod() != 0 || app->GetInactivePeriod() != 0) return Fail("setting the frame periods");

    // The window takes the keyboard, as after a click into it.
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window->GetHWND()->GetNativeHandle());
    SDL_RaiseWindow(sdlWindow);
    SDL_SetWindowInputFocus(sdlWindow);
    const Uint32 id = SDL_GetWindowID(sdlWindow);
    int frames = 0;
    for (; frames < 2000 && !app->IsActive(); ++frames) app->DoFrame();
    if (!app->IsActive()) return Fail("activating the window");
    // The input stays quiet for a moment after the window becomes active.
    for (const uint32_t start = platform::MilliSeconds(); platform::MilliSeconds() - start < 500; ++frames)
        app->DoFrame();
    if (!windowcheck::SavePng(display->GetDrawTarget()->GetBg(), outdir + "/backbuffer.png"))
        return Fail("writing the back buffer");

    synthetic::Key(id, SDL_SCANCODE_PRINTSCREEN, true);
    Frames(app, 2);
    synthetic::Key(id, SDL_SCANCODE_PRINTSCREEN, false);
    Frames(app, 2);
    frames += 4;
    player->Close();
    QLibStopScenarioServices();
    QLibStopSound();
    RegisterCurrentApp(nullptr);
    std::printf("shot_check: %d frames\n", frames);

    int shots = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(outdir + "/screenshot", ec)) shots += e.is_regular_file();
    if (shots != 1) return Fail("taking one screenshot with the key");
    return true;
}

void AddRows() {
    QLibAddStageFactoryRows();
    QLibAddSoundFactoryRows();
    RegisterCDBFactoryRows();
}

}  // namespace

int main(int argc, char** argv) { return windowcheck::CheckMain(argc, argv, "shot_check", AddRows, Run); }
