/*
 * Gives the game's windows the screen size, the application's frames, the scenario requests and
 * the sounds, looking each source up again on every call, so one that appears or goes away is
 * noticed at the next call.
 */
#include "game/game_env.h"

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "game/game_player.h"
#include "scenario/scenario_player.h"
#include "sound/se_mng.h"
#include "sprite/root_job.h"

SIZE GetGameScreenSize() {
    if (QLibRootJob* root = QLibGetRootJob())
        if (const SIZE* size = root->GetScreenSize()) return *size;
    return SIZE{1600, 1200};
}

bool StepGameFrame() {
    IQApp* app = GetCurrentApp();
    if (!app) return false;
    app->DoFrame();
    return true;
}

void DispatchPendingRequest() {
    if (IQScPlayer* player = GetScenarioPlayer()) player->DispatchRequest();
}

void PlayGameSe(int32_t id) {
    if (id < 0) return;
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IID_IQSeMng)) se->Play(id, false, nullptr);
}
