#include "game/game_env.h"

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "sound/se_mng.h"

namespace {

SIZE g_screen{1600, 1200};
IQScPlayer* g_player = nullptr;

}  // namespace

void SetGameScreenSize(int32_t width, int32_t height) { g_screen = SIZE{width, height}; }

SIZE GetGameScreenSize() { return g_screen; }

void StepGameFrame() {
    if (IQApp* app = GetCurrentApp()) app->DoFrame();
}

void SetScenarioPlayer(IQScPlayer* player) { g_player = player; }

IQScPlayer* GetScenarioPlayer() { return g_player; }

void PlayGameSe(int32_t id) {
    if (id < 0) return;
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IID_IQSeMng)) se->Play(id, false, nullptr);
}
