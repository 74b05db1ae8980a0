#include "game/system_menu.h"

#include <algorithm>

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "game/abort_save.h"
#include "game/common_menu.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "platform/window_messages.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/window.h"
#include "sprite/root_job.h"
#include "stage/transition.h"

namespace {

constexpr int32_t kMenuPriority = 1000;
constexpr int32_t kEdgeGap = 10;

// A scene replay from the gallery runs with "%memory%" not 0 (1 or 2): its state must
// never become the abort save that holds the interrupted real game.
bool IsSceneReplay(IQScPlayer* player) {
    return player && player->IsVariableDefined("%memory%") && player->GetVariable("%memory%") != 0;
}

void Post(const char* request, const char* param = nullptr) {
    if (IQScPlayer* player = GetScenarioPlayer()) player->PostRequest(request, param);
}

void AbortGame(game::GameServices& services) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    const bool replay = IsSceneReplay(player);
    if (ReadTreeLong(player->GetConfigCDB(), treepath::kControlBypassConfAbort) == 0) {
        const char* question = replay ? "回想を終了します。\nよろしいですか？"
                                      : "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
        if (!services.askYesNo(question, 0)) return;
    }
    // A game that could not be kept is left only when the player says so.
    if (!replay && !game::SaveAbortDataOrAsk(services, player, game::AbortLeave::Title)) return;
    player->PostRequest("return", nullptr);
}

void CloseMainWindow() {
    if (IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow)) {
        window->Dispatch(WM_CLOSE, 0, 0);
        return;
    }
    // Without a window there is nothing to confirm with: the program ends.
    if (IQApp* app = GetCurrentApp()) app->RequestQuit(0);
}

void Act(int32_t choice, game::GameServices& services) {
    switch (choice) {
        case SystemMenuCommand::Abort: AbortGame(services); break;
        case SystemMenuCommand::Config: Post("config"); break;
        case SystemMenuCommand::HideWindow: Post("win_hide"); break;
        case SystemMenuCommand::Skip: Post("skip_to_menu", "start"); break;
        case SystemMenuCommand::Quit: CloseMainWindow(); break;
        case SystemMenuCommand::Save: Post("save"); break;
        case SystemMenuCommand::Load: Post("load"); break;
        default: break;
    }
}

// Closes the menu however the run ends (the quit exception unwinds through it).
struct MenuCloser {
    QLibJob* menu;
    ~MenuCloser() { menu->Close(); }
};

}  // namespace

void ShowSystemMenu(bool fixedPlacement, game::GameServices* services) {
    const bool replay = IsSceneReplay(GetScenarioPlayer());
    ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu);
    menu->AddItem(SystemMenuCommand::Abort, replay ? "シーン再生中断" : "ゲーム中断");
    menu->AddItem(SystemMenuCommand::HideWindow, "ウィンドウ消去");
    menu->AddItem(SystemMenuCommand::Skip, "スキップ開始");
    if (!replay) {
        menu->AddItem(SystemMenuCommand::Save, "セーブ");
        menu->AddItem(SystemMenuCommand::Load, "ロード");
    }
    menu->AddItem(SystemMenuCommand::Config, "設定");
    menu->AddItem(SystemMenuCommand::Quit, "ゲーム終了");
    menu->AddItem(SystemMenuCommand::Close, "閉じる");

    QLibRootJob* root = QLibGetRootJob();
    if (!root) return;
    root->AddChild(menu.Get(), kMenuPriority);
    MenuCloser closer{menu.Get()};
    menu->Layout();
    int32_t w = 0, h = 0;
    menu->GetSize(&w, &h);
    const SIZE screen = GetGameScreenSize();
    int32_t x = screen.cx - w - kEdgeGap, y = screen.cy - h - kEdgeGap;
    if (!fixedPlacement) {
        IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
        const POINT* mouse = input ? input->GetMousePos() : nullptr;
        x = std::min(mouse ? mouse->x : 0, screen.cx - w);
        y = std::min(mouse ? mouse->y : 0, screen.cy - h);
    }
    menu->SetPosition(x, y, 0);

    // Without frames to step the menu could never be answered.
    if (!HasCurrentApp()) return;
    menu->StartEffect("open");
    while (!menu->GetEffectName().empty()) WaitFrame();
    int32_t choice = -1;
    for (;;) {
        choice = menu->GetSelectedId();
        if (choice != -1 || menu->IsCancelled()) break;
        WaitFrame();
    }
    menu->StartEffect("close");
    game::GameServices own;
    if (!services) services = &(own = game::MakeGameServices());
    Act(choice, *services);
    while (menu->IsEffectRunning()) WaitFrame();
}
