/*
 * Sets up what the scenario director needs in a running application and takes it down again.
 * QLibStartStage registers the fonts, then starts the scenario services, the buttons and the
 * sound; QLibStopStage relies on two globals, the sound job and a started flag, to know what to
 * stop. Failing fonts are only logged, and the sound result is handed back after the rest is done.
 */
#include "stage/stage_startup.h"

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/job.h"
#include "platform/window_messages.h"
#include "scenario/sc_buttons.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/input.h"
#include "sound/sound_factories.h"
#include "sound/sound_startup.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/widget_factories.h"
#include "stage/plain_windows.h"
#include "stage/scene_fader.h"
#include "stage/system_services.h"

namespace {

// Updates the sound managers once per frame.
class SoundUpdateJob : public QLibJob {
public:
    void Update() override {
        QLibJob::Update();
        QLibUpdateSound();
    }
};

ref_ptr<QLibJob> g_soundJob;
bool g_soundStarted = false;

}  // namespace

void QLibAddDirectorFactoryRows() {
    QLibAddStageFactoryRows();
    QLibAddWidgetFactoryRows();
    QLibAddSoundFactoryRows();
}

void QLibBindScenarioButtons() {
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    if (!input) return;
    // Only a QLibInput can be asked which keys a button has; another kind of input gets the whole
    // table.
    auto* known = dynamic_cast<QLibInput*>(input);
    const struct {
        uint32_t code;
        uint32_t keys[3];
    } rows[] = {
        {ScButton::Advance, {VK_LBUTTON, VK_RETURN, 0x20}},
        {ScButton::PageDown, {0x22, 0x89, 0}},
        {ScButton::CtrlSkip, {0x11, 0, 0}},
        {ScButton::SkipToMenu, {0x09, 0, 0}},
        {ScButton::PageUp, {0x21, 0x88, 0}},
        {ScButton::Cancel, {VK_ESCAPE, VK_RBUTTON, 0}},
    };
    for (const auto& r : rows) {
        if (known) {
            const QLibInput::LogicalButton* b = known->FindButton(r.code);
            // A button that already has keys keeps them, so bindings made before this call win.
            if (b && !b->keys.empty()) continue;
        }
        input->AddButton(r.code, 1);
        for (uint32_t k : r.keys) input->BindKey(r.code, k);
    }
}

HRESULT QLibStartStage(QLibApp* app) {
    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    const int32_t height = app ? app->GetAppInfo().height : 600;
    if (QLibFailed(RegisterPlainWindowFonts(height > 0 ? height : 600)))
        QLibSystemLog().Printf("%s", "文字の設定を登録できません");
    QLibStartScenarioServices();
    QLibBindScenarioButtons();

    const HRESULT sound = QLibStartSound(app ? app->GetWindow() : nullptr);
    // Set whatever the result was, so QLibStopStage calls QLibStopSound after a failed start too.
    g_soundStarted = true;
    if (QLibRootJob* root = QLibGetRootJob()) {
        g_soundJob.Reset(new SoundUpdateJob);
        root->AddChild(g_soundJob.Get(), 0);
    }
    return sound;
}

void QLibStopStage() {
    // The job goes before the sound stops, so that no later frame updates stopped sound services.
    if (g_soundJob) {
        g_soundJob->Close();
        g_soundJob.Reset();
    }
    if (g_soundStarted) QLibStopSound();
    g_soundStarted = false;
    QLibStopScenarioServices();
    RegisterFontMaker(nullptr);
}
