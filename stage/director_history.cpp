// The director's engine history screen: the text and choice windows go, the history
// list fades in over the stage, frames run until the user closes it (optionally
// showing the stage of the page the list comes to rest on), and the stage of the
// current page fades back.
#include <string>

#include "core/exception.h"
#include "core/interface_mng.h"
#include "scenario/tree_paths.h"
#include "shell/scene_fader.h"
#include "sprite/root_job.h"
#include "sprite/sprite_effector.h"
#include "stage/cross_fade.h"
#include "stage/director.h"
#include "stage/history_screen.h"
#include "stage/transition.h"

namespace {

constexpr int32_t kFadePriority = 900;
// Same value as the raised text window's priority in page play. The list holds it only between its
// fade-in and the start of closing; both fades run at kFadePriority.
constexpr int32_t kInUsePriority = 10001;

// A frame step can throw (a quit, for example), so each call is a possible exit that the caller's
// cleanup must cover.
void Frames(int n) {
    for (int i = 0; i < n; ++i) WaitFrame();
}

void Prepare() {
    if (IQSceneFader* fader = GetStageSceneFader()) fader->Prepare();
}

// Empty when there is no interface manager or the created object is not a QLibSpriteEffector;
// callers test for that and go on without the effect.
ref_ptr<QLibSpriteEffector> NewEffector() {
    ref_ptr<QLibSpriteEffector> effector;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        mng->CreateInstance(QLibSpriteEffector::CLSID, made.OutPtr());
        if (auto* e = dynamic_cast<QLibSpriteEffector*>(made.Get())) effector.Reset(e);
    }
    return effector;
}

}  // namespace

void QLibScDirector::SetHistoryWindowsVisible(bool visible) {
    if (m_textWindow) m_textWindow->SetVisible(visible);
    if (m_menuWindow) m_menuWindow->SetVisible(visible);
}

ref_ptr<HisotryTextJob> QLibScDirector::NewHistoryJob(IQCDBNode* history) {
    return ref_ptr<HisotryTextJob>(new HisotryTextJob(m_player.Get(), history));
}

// Cross-fades the stage to the page's planes while the list stays open. The effector's cache is
// off for the duration and back on at either exit; Prepare must precede UpdatePlanes so that the
// fade starts from the old picture.
void QLibScDirector::ReplayHistoryPage(HisotryTextJob* job, QLibSpriteEffector* effector, IQCDBNode* page) {
    IQSceneFader* fader = GetStageSceneFader();
    if (effector) effector->SetCacheMode(false);
    Frames(2);
    Prepare();
    Frames(1);
    UpdatePlanes(page);
    Frames(1);
    ref_ptr<IQFaderPlugin> plugin(new SfCrossFade(4));
    Frames(1);
    if (fader) fader->Start(plugin.Get(), 500);
    Frames(1);
    // Without a fader the loop is skipped and the planes simply change. Closing the list cuts the
    // fade short instead of making the user wait for it.
    while (fader && fader->IsFading() && HasCurrentApp()) {
        if (job->IsClosing()) {
            Frames(1);
            fader->Stop();
            Frames(2);
            if (effector) effector->SetCacheMode(true);
            Frames(2);
            break;
        }
        Frames(1);
    }
    if (effector) effector->SetCacheMode(true);
    Frames(1);
}

HRESULT QLibScDirector::ShowHistory(IQCDBNode* history, int32_t) {
    QLibRootJob* root = QLibGetRootJob();
    if (!history || !root) return QLIB_S_OK;
    IQCDBNode* config = m_player ? m_player->GetConfigCDB() : nullptr;
    const bool replay = config && std::string(config->CreateString(treepath::kControlScreenReplay)->Get()) == "enable";

    Frames(1);
    Prepare();
    Frames(2);
    SetHistoryWindowsVisible(false);
    ref_ptr<HisotryTextJob> job = NewHistoryJob(history);
    root->AddChild(job.Get(), kFadePriority);
    // Empty until the fade-in is over. close captures it by reference, so it also works when the
    // fade-in throws.
    ref_ptr<QLibSpriteEffector> effector;

    // Whatever ends the wait (the user, or a quit from a frame step), the screen
    // leaves and the stage of the current page comes back.
    auto close = [&](bool fade) {
        if (effector) {
            effector->SetCacheMode(false);
            effector->SetEffectEnable(false);
        }
        if (job->IsAttached()) root->AddChild(job.Get(), kFadePriority);
        // Without frames, or after an exception, the fade and its frame steps are skipped, since
        // another step could throw again.
        if (fade) {
            Frames(2);
            Prepare();
            Frames(1);
        }
        job->Close();
        if (effector) effector->Close();
        // Undoes the planes that ReplayHistoryPage may have left on the stage.
        if (m_player)
            if (IQCDBNode* page = m_player->GetPageCDB()) UpdatePlanes(page);
        SetHistoryWindowsVisible(true);
        if (fade) RunTransition(new SfCrossFade(4), 500);
    };

    try {
        RunTransition(new SfCrossFade(4), 700);
        root->AddChild(job.Get(), kInUsePriority);
        effector = NewEffector();
        if (effector) {
            job->AddChild(effector.Get(), 5);
            effector->SetEffectEnable(true);
            effector->SetCacheMode(true);
        }
        // Without frames to step the user could never close the screen.
        if (!HasCurrentApp()) {
            close(false);
            return QLIB_S_OK;
        }
        // No real index, so a list resting on 0 at first still counts as a change.
        int32_t lastIndex = -1;
        ref_ptr<IQCDBNode> lastPage;
        for (;;) {
            // Runs once per index: resting on 7 looks up "history/7", and fades only if its planes
            // differ from those of the last page looked up.
            if (replay && job->GetSettleClock().GetTime() > 0 && job->GetIndex() != lastIndex) {
                lastIndex = job->GetIndex();
                IQCDBNode* page = history->FindNode(("history/" + std::to_string(lastIndex)).c_str());
                if (page && (!lastPage || ComparePlanes(page, lastPage.Get()) != 0))
                    ReplayHistoryPage(job.Get(), effector.Get(), page);
                // A missing page empties this, so the next page found is replayed without
                // comparing.
                lastPage.Reset(page);
            }
            // Read before the frame step, so one more frame runs after closing is seen.
            const bool closing = job->IsClosing();
            Frames(1);
            if (closing) break;
        }
    } catch (...) {
        close(false);
        throw;
    }
    close(true);
    return QLIB_S_OK;
}
