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
#include "shell/input_buttons.h"
#include "shell/mouse.h"
#include "shell/window.h"
#include "sprite/font.h"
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

// A click of the left button that came while the menu was closing: with the key that
// closed it (the menu needed no click for that) or during its fade, when the menu, still
// shown, takes no input. The menu holds the window's input until it has gone, so the
// press is handed on once it has, as the window's own: the button under the pointer (the
// text window's MENU again) takes it, however long the user holds it.
class ClickWhileClosing {
public:
    explicit ClickWhileClosing(IQInput* input) : m_input(input) {}
    // The frame the menu was cancelled in: a press outside it came with the cancel key.
    void NoteCancel(AvgCommonMenu* menu) {
        if (!EscapeOrRightClickPressed(m_input) || !ButtonPressed(m_input, KeyButton::MouseLeft)) return;
        const ref_ptr<IQMouse> mouse = Mouse();
        const POINT* pos = mouse ? mouse->GetPos() : nullptr;
        if (pos && !menu->HitTest(pos)) m_down = true;
    }
    // A frame of the fade.
    void NoteFrame() {
        if (ButtonPressed(m_input, KeyButton::MouseLeft)) m_down = true;
    }
    // After the fade: the press, handed on to the window. A click whose release has come
    // (in the fade, or waiting behind its press) is handed on whole; a press still held
    // begins again for what lies under the pointer (the press the menu took ends first),
    // and the user's own release ends it.
    void HandOn() {
        if (!m_down) return;
        IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
        if (!window) return;
        if (const ref_ptr<IQMouse> mouse = Mouse(); mouse && mouse->IsButtonDown(0)) {
            window->Dispatch(WM_LBUTTONUP, 0, 0);
            window->Dispatch(WM_LBUTTONDOWN, 0, 0);
        } else {
            window->Dispatch(WM_LBUTTONDOWN, 0, 0);
            window->Dispatch(WM_LBUTTONUP, 0, 0);
        }
    }

private:
    // The mouse the frame's input pass reads.
    static ref_ptr<IQMouse> Mouse() {
        IQMouse* raw = nullptr;
        if (QLibRootJob* root = QLibGetRootJob()) root->GetInputDevices(&raw, nullptr);
        return AdoptRef(raw);
    }
    IQInput* m_input;
    bool m_down = false;
};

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
    ClickWhileClosing click(QLibIfSingleton<IQInput>::Get(IID_IQInput));
    for (;;) {
        choice = menu->GetSelectedId();
        if (choice != -1) break;
        if (menu->IsCancelled()) {
            click.NoteCancel(menu.Get());
            break;
        }
        WaitFrame();
    }
    menu->StartEffect("close");
    game::GameServices own;
    if (!services) services = &(own = game::MakeGameServices());
    Act(choice, *services);
    // Only a menu that closed to go back to the game hands a click on: after a command the
    // screen under the pointer is no longer the one the click was meant for.
    const bool back = choice == -1 || choice == SystemMenuCommand::Close;
    while (menu->IsEffectRunning()) {
        WaitFrame();
        if (back) click.NoteFrame();
    }
    if (back) click.HandOn();
}
