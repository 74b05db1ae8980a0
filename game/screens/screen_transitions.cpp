/*
 * Runs the music stop and the cross fades between screens, each call to RunCrossFade building a
 * new effect object.
 */
#include "game/screens/screen_transitions.h"

#include "core/if_singleton.h"
#include "sound/music_mng.h"
#include "stage/cross_fade.h"
#include "stage/transition.h"

namespace {

constexpr int32_t kCrossFadeCurve = 4;  // cosine ease-in-out
constexpr int32_t kRouteEndMusicFadeMs = 4000;
constexpr uint32_t kRouteEndFadeMs = 700;

}  // namespace

void StopGameMusic(int32_t fadeMs) {
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Stop(fadeMs);
}

void RunCrossFade(uint32_t ms) { RunTransition(new SfCrossFade(kCrossFadeCurve), ms); }

void RouteEndTransition() {
    StopGameMusic(kRouteEndMusicFadeMs);
    // Comes before the frame and the fade, because the cross fade starts from the scene captured
    // here.
    PrepareTransition();
    WaitFrame();
    RunCrossFade(kRouteEndFadeMs);
    PrepareTransition();
}
