// The observe job: once per frame, whatever the interpreter is doing, it turns the skip
// buttons into the skip mode the director reads while a page waits, ends the
// skip-to-menu and auto-play states when they must stop, applies the volume settings,
// moves the cursor onto a sprite that received the keyboard focus, applies the cursor
// hide time and takes a screenshot on its button. Settings are read every frame, so a
// change in the configuration acts on the next frame without any notice (the items the
// paths lead to are kept while no item or node joins or leaves a tree, their values are
// read anew every frame).
#include <cstring>

#include "core/if_singleton.h"
#include "scenario/sc_buttons.h"
#include "scenario/sc_system.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

constexpr uint32_t kPressedBit = 0x1;
constexpr uint32_t kDownBit = 0x100;

}  // namespace

int32_t QLibScenario::VolumeLevel(int32_t step) {
    const int32_t s = step > 0 ? 0 : step < -10 ? -10 : step;
    return -50 * s * s;
}

IQInput* QLibScenario::GetInput() {
    IQScSystem* system = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    return system ? system->GetInput() : nullptr;
}

int32_t QLibScenario::ObserveSkipMode() {
    IQCDBNode* system = m_system.Get();
    if (IsRequestRunning()) {
        m_observed.autoPlayState.WriteLong(system, 0);
        m_observed.skipToMenuState.WriteLong(system, 0);
        return 0;
    }
    int32_t mode = 0;
    IQScSystem* services = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    // Skip buttons count only while no sprite has the focus (a menu is not skipped) and
    // no disabled widget takes the click.
    const QLibScFocus focus = services ? services->GetFocus() : QLibScFocus{};
    if (services && services->GetInput() && !focus.sprite && !focus.clickOnDisabled) {
        if ((services->GetButtonState(ScButton::Advance) | services->GetButtonState(ScButton::PageDown)) & kPressedBit)
            mode = 1;
        if (services->GetButtonState(ScButton::SkipHeld) & kDownBit) mode = 2;
        if (services->GetButtonState(ScButton::CtrlSkip) & kDownBit) mode = 3;
    }
    // A pending request, and any skip input, ends a running skip to the next menu.
    if (GetPendingRequest()) {
        mode = 1;
        m_observed.skipToMenuState.WriteLong(system, 0);
    } else if (mode > 0) {
        m_observed.skipToMenuState.WriteLong(system, 0);
    }
    if (m_observed.skipToMenuEnable.ReadOrCreateLong(system) != 0) {
        if (m_observed.skipToMenuState.ReadOrCreateLong(system) != 0) mode = 5;
    } else {
        m_observed.skipToMenuState.WriteLong(system, 0);
    }
    return mode;
}

void QLibScenario::ObserveJob::Update() {
    QLibJob::Update();
    QLibScenario* player = m_player;
    if (!player) return;
    player->m_skipMode = player->ObserveSkipMode();

    IQCDBNode* system = player->m_system.Get();
    ObservedPaths& paths = player->m_observed;
    if (paths.autoPlayEnable.ReadOrCreateLong(system) == 0 || paths.skipToMenuState.ReadOrCreateLong(system) == 1)
        paths.autoPlayState.WriteLong(system, 0);

    IQScSystem* services = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    IQCDBNode* config = player->GetConfigCDB();
    if (!services || !config) return;

    // Volumes; the mute switch silences the master volume only.
    services->SetMasterVolume(
        paths.mute.ReadOrCreateLong(config) != 0 ? -10000 : VolumeLevel(paths.master.ReadOrCreateLong(config)));
    services->SetMusicVolume(VolumeLevel(paths.bgm.ReadOrCreateLong(config)));
    services->SetEffectVolume(VolumeLevel(paths.se.ReadOrCreateLong(config)));

    // The cursor follows a focus that moved to another sprite taking key moves.
    const QLibScFocus focus = services->GetFocus();
    if (std::strcmp(paths.mouseMove.ReadOrCreateText(config), "enable") == 0 && !services->IsSceneFading() &&
        services->IsAppActive() && focus.sprite && focus.sprite != m_lastFocus && focus.hasLinks)
        services->MoveCursor(focus.x, focus.y);
    m_lastFocus = focus.sprite;

    if (const int32_t hide = CursorHideTime(paths.mouseHide.ReadOrCreateText(config)); hide >= 0)
        services->SetCursorHideTime(hide);

    // The screenshot button works also while a menu has the focus or a request runs.
    if (services->GetInput() && (services->GetButtonState(ScButton::Screenshot) & kPressedBit))
        player->TakeScreenshot();
}
