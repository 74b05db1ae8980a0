// The logical buttons of the player, the director and the game's screens. Nothing
// tests keys directly: they ask the input for the state of these buttons, which the
// key configuration (QLibScenario::LoadKeyConfig) binds to keys and mouse buttons.
// shell/input_buttons.h reads them (pressed, stepped, released).
#pragma once
#include <cstdint>

namespace ScButton {
enum : uint32_t {
    Advance = 0x10000010,       // advance a page (left button, "keyconf_push")
    SkipHeld = 0x10000011,      // skip while held (Shift)
    CtrlSkip = 0x10000012,      // skip while held ("keyconf_ctrlskip")
    SystemMenu = 0x10000013,    // request "system" with "free"
    History = 0x10000014,       // request "history" (Page Down, Page Up, wheel up)
    PageUp = 0x10000015,        // backlog up (Page Up, wheel up)
    PageDown = 0x10000016,      // next page (Page Down, wheel down)
    HideWindow = 0x10000017,    // request "win_hide"
    SkipToMenu = 0x10000018,    // request "skip_to_menu" with "start"
    AutoPlay = 0x10000019,      // request "autoplay"
    Mute = 0x1000001a,          // request "mute"
    Menu = 0x1000001b,          // request "system" with "fix"
    Screenshot = 0x1000001c,    // take a screenshot
    QuickSave = 0x1000001d,     // request "qsave"
    QuickLoad = 0x1000001e,     // request "qload"
    BackLastAuto = 0x1000001f,  // request "backlastauto"
    Cancel = 0x10000020,        // cancel in questions, screens and menus (Escape, right button)
    First = Advance,
    Last = Cancel,
};
}  // namespace ScButton

// Key codes of the bindings beyond the virtual keys: the mouse buttons and the wheel.
namespace ScKey {
enum : uint32_t {
    MouseLeft = 1,
    MouseRight = 2,
    MouseMiddle = 4,
    Shift = 0x10,
    Escape = 0x1B,
    PageUp = 0x21,
    PageDown = 0x22,
    WheelUp = 0x88,
    WheelDown = 0x89,
};
}  // namespace ScKey
