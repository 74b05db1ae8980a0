// The key configuration: the logical buttons with their fixed bindings, the keys the
// configuration names under "control" and the functions of the right and middle mouse
// buttons. Every run replaces all bindings of the buttons, so a key taken out of the
// configuration stops working at once.
#include <cstring>

#include "core/if_singleton.h"
#include "scenario/sc_buttons.h"
#include "scenario/sc_system.h"
#include "scenario/scenario_player.h"

namespace {

// The buttons made up front, with their repeat flag; Menu .. BackLastAuto are made by
// their first binding.
struct ButtonRepeat {
    uint32_t button;
    bool repeat;
};
constexpr ButtonRepeat kButtons[] = {
    {ScButton::Advance, true},     {ScButton::SkipHeld, false},   {ScButton::CtrlSkip, false},
    {ScButton::SystemMenu, false}, {ScButton::History, false},    {ScButton::PageUp, true},
    {ScButton::PageDown, true},    {ScButton::HideWindow, false}, {ScButton::SkipToMenu, false},
    {ScButton::AutoPlay, false},   {ScButton::Mute, false},       {ScButton::Cancel, false},
};

struct KeyBinding {
    uint32_t button;
    uint32_t key;
};
constexpr KeyBinding kFixedKeys[] = {
    {ScButton::Advance, ScKey::MouseLeft},  {ScButton::SkipHeld, ScKey::Shift},
    {ScButton::History, ScKey::PageDown},   {ScButton::History, ScKey::PageUp},
    {ScButton::History, ScKey::WheelUp},    {ScButton::PageUp, ScKey::PageUp},
    {ScButton::PageUp, ScKey::WheelUp},     {ScButton::PageDown, ScKey::PageDown},
    {ScButton::PageDown, ScKey::WheelDown}, {ScButton::Cancel, ScKey::Escape},
    {ScButton::Cancel, ScKey::MouseRight},
};

// A setting name and the button it names.
struct NamedButton {
    const char* name;
    uint32_t button;
};

// The configured keys, in binding order (each also under "second/").
constexpr NamedButton kConfiguredKeys[] = {
    {"keyconf_push", ScButton::Advance},       {"keyconf_menu", ScButton::Menu},
    {"keyconf_hide", ScButton::HideWindow},    {"keyconf_ctrlskip", ScButton::CtrlSkip},
    {"keyconf_tabskip", ScButton::SkipToMenu}, {"keyconf_auto", ScButton::AutoPlay},
    {"keyconf_back", ScButton::BackLastAuto},  {"keyconf_snapshot", ScButton::Screenshot},
    {"keyconf_qsave", ScButton::QuickSave},    {"keyconf_qload", ScButton::QuickLoad},
};

// The functions a mouse button can be given.
constexpr NamedButton kMouseFunctions[] = {
    {"system_menu", ScButton::SystemMenu},  {"window_hide", ScButton::HideWindow}, {"message_skip", ScButton::CtrlSkip},
    {"skip_to_menu", ScButton::SkipToMenu}, {"autoplay", ScButton::AutoPlay},      {"mute_switch", ScButton::Mute},
};

void BindMouseFunction(IQScSystem* system, IQCDBNode* control, const char* item, uint32_t mouseKey) {
    IQCDBDataString* setting = control->CreateString(item);
    const char* value = setting ? setting->Get() : "";
    for (const NamedButton& f : kMouseFunctions)
        if (std::strcmp(value ? value : "", f.name) == 0) system->BindKey(f.button, mouseKey);
}

}  // namespace

HRESULT QLibScenario::LoadKeyConfig() {
    IQScSystem* system = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    if (!system) return QLIB_E_FAIL;
    for (uint32_t button = ScButton::First; button <= ScButton::Last; ++button) system->RemoveButton(button);
    for (const ButtonRepeat& b : kButtons) system->AddButton(b.button, b.repeat);
    for (const KeyBinding& k : kFixedKeys) system->BindKey(k.button, k.key);

    IQCDBNode* config = GetConfigCDB();
    IQCDBNode* control = config ? config->GetNode("control") : nullptr;
    if (!control) return QLIB_E_FAIL;
    for (const char* prefix : {"", "second/"})
        for (const NamedButton& k : kConfiguredKeys) {
            const std::string name = std::string(prefix) + k.name;
            if (IQCDBDataLong* key = control->CreateLong(name.c_str()))
                if (const int32_t code = key->Get(); code > 0) system->BindKey(k.button, uint32_t(code));
        }
    BindMouseFunction(system, control, "right_button", ScKey::MouseRight);
    BindMouseFunction(system, control, "middle_button", ScKey::MouseMiddle);
    return QLIB_S_OK;
}
