/*
 * Steps frames of the current application and drives the display's scene fader between them. The
 * application and the fader are looked up again at each use, so no pointer to either is used after
 * a frame step that might have replaced it.
 */
#include "stage/transition.h"

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "core/ref_ptr.h"
#include "shell/display.h"
#include "shell/scene_fader.h"

bool HasCurrentApp() { return GetCurrentApp() != nullptr; }

void WaitFrame() {
    if (IQApp* app = GetCurrentApp()) app->DoFrame();
}

IQSceneFader* GetStageSceneFader() {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    return display ? display->GetSceneFader() : nullptr;
}

void PrepareTransition() {
    WaitFrame();
    if (IQSceneFader* fader = GetStageSceneFader()) fader->Prepare();
    WaitFrame();
}

void StartTransition(IQFaderPlugin* plugin, uint32_t ms) {
    ref_ptr<IQFaderPlugin> hold(plugin);  // released here when no fader takes it
    WaitFrame();
    if (IQSceneFader* fader = GetStageSceneFader()) fader->Start(plugin, ms);
    WaitFrame();
}

void RunTransition(IQFaderPlugin* plugin, uint32_t ms) {
    StartTransition(plugin, ms);
    // Without an application no frame would ever end the fade.
    if (!HasCurrentApp()) return;
    // Fetching the fader on each pass also ends the loop when the display or its fader is gone.
    while (IQSceneFader* fader = GetStageSceneFader()) {
        if (!fader->IsFading()) break;
        WaitFrame();
    }
}
