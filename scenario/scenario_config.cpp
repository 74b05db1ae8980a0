// The user's settings: the initial configuration with every setting at its default,
// the snapshot taken when the configuration screen opens, the reset to the defaults,
// and the application of the settings that must be pushed to another part of the
// system (key bindings, cursor hide time, frame periods, screen mode, backlog size).
// Most settings are read where they act, each time, and need nothing here.
#include <cstring>

#include "core/if_singleton.h"
#include "scenario/sc_system.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// One setting of the initial configuration: a text, or a number when text is null.
struct DefaultSetting {
    const char* path;
    const char* text;
    int32_t number;
};

constexpr DefaultSetting kDefaults[] = {
    {treepath::kViewScreen, "window", 0},
    {treepath::kViewScreenEffect, "normal", 0},
    {treepath::kViewTextSpeed, "normal", 0},
    {treepath::kViewTextwindowAlpha, nullptr, 200},
    {treepath::kViewTextfont, "ＭＳ ゴシック", 0},
    {treepath::kViewTextsizeAdj, nullptr, 0},
    {treepath::kControlMessageSkip, "readonly", 0},
    {treepath::kControlAutoplaySpeed, nullptr, 0},
    {treepath::kControlScreenReplay, "enable", 0},
    {treepath::kControlVoiceAutoReplay, "enable", 0},
    {treepath::kControlHistoryNum, nullptr, 100},
    {treepath::kControlHistoryMode, "single", 0},
    {treepath::kControlBypassConfAbort, nullptr, 0},
    {treepath::kControlBypassConfSave, nullptr, 0},
    {treepath::kControlBypassConfLoad, nullptr, 0},
    {treepath::kControlMouseMove, "disable", 0},
    {treepath::kControlMouseHide, "5sec", 0},
    {treepath::kControlRightButton, "system_menu", 0},
    {treepath::kControlMiddleButton, "autoplay", 0},
    {"control/keyconf_push", nullptr, 13},         // Enter
    {"control/keyconf_menu", nullptr, 27},         // Escape
    {"control/keyconf_hide", nullptr, 32},         // Space
    {"control/keyconf_ctrlskip", nullptr, 17},     // Ctrl
    {"control/keyconf_tabskip", nullptr, 9},       // Tab
    {"control/keyconf_auto", nullptr, 80},         // P
    {"control/keyconf_back", nullptr, 8},          // Backspace
    {"control/keyconf_snapshot", nullptr, 44},     // Print Screen
    {"control/keyconf_qsave", nullptr, 112},       // F1
    {"control/keyconf_qload", nullptr, 116},       // F5
    {"control/keyconf_fullscreen", nullptr, 122},  // F11
    {"control/second/keyconf_push", nullptr, 0},
    {"control/second/keyconf_menu", nullptr, 96},  // numeric keypad 0
    {"control/second/keyconf_hide", nullptr, 0},
    {"control/second/keyconf_ctrlskip", nullptr, 107},  // numeric keypad +
    {"control/second/keyconf_tabskip", nullptr, 109},   // numeric keypad -
    {"control/second/keyconf_auto", nullptr, 0},
    {"control/second/keyconf_back", nullptr, 0},
    {"control/second/keyconf_snapshot", nullptr, 0},
    {"control/second/keyconf_qsave", nullptr, 0},
    {"control/second/keyconf_qload", nullptr, 0},
    {"control/second/keyconf_fullscreen", nullptr, 0},
    {treepath::kSystemCpuShare, "0", 0},
    {treepath::kSystemResumeOnBoot, "non", 0},
    {treepath::kSystemSaveUseTrashbox, nullptr, 0},
    {treepath::kSystemPrintscreenEnable, nullptr, 1},
    {treepath::kSystemJpegQuality, "standard", 0},
    {treepath::kSoundMaster, nullptr, 0},
    {treepath::kSoundBgm, nullptr, -4},
    {treepath::kSoundSe, nullptr, -2},
    {treepath::kSoundVoice, nullptr, -2},
    {treepath::kSoundMusicOverVoice, "disable", 0},
    {treepath::kSoundStopVoicePageend, "enable", 0},
};

void SetDefault(IQCDBNode* tree, const DefaultSetting& s) {
    if (s.text)
        WriteCDBText(tree, s.path, s.text);
    else
        WriteCDBLong(tree, s.path, s.number);
}

// The frame periods of a "system/cpu_share" value.
struct CpuShare {
    const char* value;
    uint32_t activeMs;
    uint32_t inactiveMs;
};
constexpr CpuShare kCpuShares[] = {
    {"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0},
};

// Requests the screen mode that "view/screen" names, unless the display is in it.
void ApplyScreenMode(IQScSystem* system, const std::string& screen) {
    QLibScScreenMode mode;
    if (!system->GetScreenMode(&mode)) return;
    const int32_t bits = mode.bitsPerPixel ? mode.bitsPerPixel : 32;
    if (screen == "full16") {
        if (mode.fullScreen && bits == 16) return;
        system->RequestScreenMode({mode.width, mode.height, 16, true});
    } else if (screen == "full32") {
        if (mode.fullScreen && (bits == 32 || bits == 24)) return;
        system->RequestScreenMode({mode.width, mode.height, 32, true});
    } else if (screen == "window") {
        if (mode.fullScreen) system->RequestScreenMode({mode.width, mode.height, 0, false});
    }
}

}  // namespace

int32_t QLibScenario::CursorHideTime(std::string_view setting) {
    if (setting == "2sec") return 2000;
    if (setting == "5sec") return 5000;
    if (setting == "10sec") return 10000;
    if (setting == "disable") return 0;
    return -1;
}

HRESULT QLibScenario::BuildDefaultConfig() {
    m_initialConfig = CreateCDBNode();
    if (!m_initialConfig) return QLIB_E_FAIL;
    for (const DefaultSetting& s : kDefaults) SetDefault(m_initialConfig.Get(), s);
    return QLIB_S_OK;
}

void QLibScenario::FillMissingSettings() {
    IQCDBNode* config = GetConfigCDB();
    if (!config) return;
    for (const DefaultSetting& s : kDefaults) {
        IQCDBData* item = config->GetData(s.path);
        if (!item || item->GetType() != (s.text ? QLIB_CDB_STRING : QLIB_CDB_LONG)) SetDefault(config, s);
    }
}

HRESULT QLibScenario::SnapshotConfig() {
    IQCDBNode* config = GetConfigCDB();
    if (!config) return QLIB_E_FAIL;
    QLibScScreenMode mode;
    IQScSystem* system = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    if (!system || !system->GetScreenMode(&mode)) mode = QLibScScreenMode{};
    const int32_t bits = mode.bitsPerPixel ? mode.bitsPerPixel : 32;
    WriteCDBText(config, treepath::kViewScreen, !mode.fullScreen ? "window" : bits == 16 ? "full16" : "full32");
    ref_ptr<IQCDBNode> snapshot = CreateCDBNode();
    if (!snapshot) return QLIB_E_FAIL;
    snapshot->CopyFrom(config);
    m_configSnapshot = snapshot;
    return QLIB_S_OK;
}

HRESULT QLibScenario::ResetConfig() {
    IQCDBNode* config = GetConfigCDB();
    if (!config) return QLIB_E_FAIL;
    if (!m_initialConfig && QLibFailed(BuildDefaultConfig())) return QLIB_E_FAIL;
    return config->CopyFrom(m_initialConfig.Get());
}

HRESULT QLibScenario::ApplySystemConfig(bool cancel) {
    IQCDBNode* config = GetConfigCDB();
    if (!config) return QLIB_E_FAIL;
    if (cancel && m_configSnapshot) config->CopyFrom(m_configSnapshot.Get());

    LoadKeyConfig();
    IQScSystem* system = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    if (system) {
        if (const int32_t hide = CursorHideTime(ReadOrCreateCDBText(config, treepath::kControlMouseHide)); hide >= 0)
            system->SetCursorHideTime(hide);
        const std::string share = ReadOrCreateCDBText(config, treepath::kSystemCpuShare);
        for (const CpuShare& c : kCpuShares)
            if (share == c.value) system->SetFramePeriods(c.activeMs, c.inactiveMs);
    }
    UpdateAutoSaveFolder();
    if (system) ApplyScreenMode(system, ReadOrCreateCDBText(config, treepath::kViewScreen));

    // Only a changed size is passed on, and the backlog keeps its pages (they are cut
    // at the next recorded page). Without a snapshot the configuration's size is used.
    const int32_t historyNum = ReadOrCreateCDBLong(config, treepath::kControlHistoryNum);
    if (!m_configSnapshot || ReadOrCreateCDBLong(m_configSnapshot.Get(), treepath::kControlHistoryNum) != historyNum)
        m_backlog.ChangeLimits(historyNum, historyNum);

    if (m_director) m_director->OnConfigChanged();
    if (!cancel) SaveGlobalData();
    return QLIB_S_OK;
}
