#include "game/screens/opening.h"

#include <memory>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/ref_ptr.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/screens/screen_transitions.h"
#include "shell/input.h"
#include "sound/sc_voice_mng.h"
#include "sprite/box_sprite.h"
#include "sprite/root_job.h"
#include "stage/transition.h"

namespace {

bool AnyInput() {
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    return input && input->AnyPressed();
}

// Frames until ms have passed on a new counter, or until stop says so after a frame.
template <class Stop>
bool WaitFor(int32_t ms, Stop stop) {
    QLibTimeCounter counter;
    counter.Start(0, 0);
    while (counter.GetTime() < ms) {
        if (!StepGameFrame()) return false;
        if (stop()) return true;
    }
    return false;
}

}  // namespace

bool RunOpening() {
    QLibRootJob* root = QLibGetRootJob();
    auto voice = std::make_unique<QLibScVoiceMng>(GetScenarioPlayer());
    voice->Load(opening::kBrandVoice, "", 0);
    voice->Play();

    ref_ptr<QLibSpriteBg> brand = NewPictureSprite();
    if (brand) {
        ref_ptr<IQBg> picture = LoadPartsPicture(opening::kBrandPicture);
        if (picture) brand->SetBg(picture.Get());
    }

    PrepareTransition();
    if (root && brand) root->AddChild(brand.Get(), 0);
    RunCrossFade(opening::kBrandFadeMs);

    // The brand voice always plays to its end.
    do {
        if (!StepGameFrame()) break;
    } while (voice->IsPlaying());

    ref_ptr<QLibSpriteBox> blank(new QLibSpriteBox);
    const SIZE screen = GetGameScreenSize();
    blank->SetSize(screen.cx, screen.cy);
    blank->SetColor(opening::kBlankColour);
    const bool skipped = WaitFor(opening::kWaitMs, AnyInput);

    PrepareTransition();
    if (root) root->AddChild(blank.Get(), 0);
    if (brand) brand->Close();
    RunCrossFade(skipped ? opening::kSkippedBlankFadeMs : opening::kBlankFadeMs);

    WaitFor(opening::kBlankMs, [] { return false; });
    PrepareTransition();

    // Released here: the blank screen leaves the root job when it is next pruned, after
    // the scene fader has captured it; the voice stops with its manager.
    voice->Stop(0);
    return skipped;
}
