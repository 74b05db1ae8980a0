// What the check tools that play a game folder share: the window of the given size
// with the stage services started, and a scenario player over the folder's
// sub-folders (each mounted under its own name) with the text shown at once.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app_base.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "sprite/root_job.h"
#include "stage/director.h"
#include "stage/stage_startup.h"
#include "storage/cdb_node.h"
#include "window_check_util.h"

namespace gamecheck {

// Sets the application up as the current one with a window of width x height and
// starts the stage; the display, or null after a reported failure.
inline QLibDisplayDx9* StartStageWindow(QLibApp* app, const char* title, int32_t width, int32_t height) {
    AppInfo info;
    info.title = title;
    info.width = width;
    info.height = height;
    app->SetAppInfo(&info, nullptr);
    RegisterCurrentApp(app);  // the director's waits step this application's frames
    app->Initialize();
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!app->GetWindow() || !display || !display->GetSoftwarePresenter()) {
        windowcheck::Fail("creating the window");
        return nullptr;
    }
    if (!QLibGetRootJob()) {
        windowcheck::Fail("creating the root job");
        return nullptr;
    }
    QLibStartStage(app);
    return display;
}

// A player opened on the game folder, or null after a reported failure.
inline ref_ptr<QLibScenario> OpenGame(const std::string& folder) {
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_directory())
            system->CreateString(("folder/" + entry.path().filename().string()).c_str())
                ->Set((entry.path().string() + "/").c_str());
    ref_ptr<QLibScenario> player(new QLibScenario);
    if (QLibFailed(player->Open(system.Get(), true))) {
        windowcheck::Fail("opening the scenario");
        return ref_ptr<QLibScenario>();
    }
    // The text comes at once: the checks click as soon as a page waits.
    player->GetConfigCDB()->CreateString("view/text_speed")->Set("high");
    return player;
}

// Takes the watching job, the director and the player down, stops the stage and lets
// the application go.
inline void StopStageWindow(QLibJob* watcher, QLibScDirector* director, QLibScenario* player) {
    watcher->Close();
    director->Close();
    player->Close();
    QLibStopStage();
    RegisterCurrentApp(nullptr);
}

// The game folder of the run (the second argument).
inline std::string g_game;

// main of a tool called "<name> <outdir> <gamefolder>".
inline int Main(int argc, char** argv, const char* name, bool (*run)(QLibApp*, const std::string&)) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <outdir> <gamefolder>\n", name);
        return 2;
    }
    g_game = argv[2];
    char* args[] = {argv[0], argv[1]};
    return windowcheck::CheckMain(2, args, name, QLibAddDirectorFactoryRows, run);
}

}  // namespace gamecheck
