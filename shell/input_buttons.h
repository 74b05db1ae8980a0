// Reading the logical buttons of the input (shell/input.h) the one way the player, the
// director and the game's screens do. The buttons read are those of scenario/sc_buttons.h
// (bound by the key configuration), the input's own arrows, decide and cancel
// (QLIB_INPUT_UP ... QLIB_INPUT_CANCEL), and the few key buttons below. A null input
// reads as idle.
#pragma once
#include <cstdint>

#include "scenario/sc_buttons.h"
#include "shell/input.h"

// The input binds each of the buttons 0-255 to the key of the same code (the mouse
// buttons are keys 1, 2 and 4). The screens that answer a right click or Escape whatever
// the key configuration says read these; everything else reads the configured buttons.
namespace KeyButton {
enum : uint32_t {
    MouseLeft = ScKey::MouseLeft,
    MouseRight = ScKey::MouseRight,
    Escape = ScKey::Escape,
};
}  // namespace KeyButton

// Went down in this frame.
inline bool ButtonPressed(IQInput* input, uint32_t code) { return input && (input->GetState(code) & 0x001) != 0; }
// Went down in this frame, or repeats while held (the button's auto-repeat).
inline bool ButtonStepped(IQInput* input, uint32_t code) { return input && (input->GetState(code) & 0x010) != 0; }
// Came up in this frame.
inline bool ButtonReleased(IQInput* input, uint32_t code) {
    return input && (input->GetState(code) & QLIB_INPUT_RELEASED) != 0;
}

// The input's cancel button (Escape) or the right mouse button went down / came up in
// this frame. The menus and pickers that open at the pointer close this way.
inline bool EscapeOrRightClickPressed(IQInput* input) {
    return ButtonPressed(input, QLIB_INPUT_CANCEL) || ButtonPressed(input, KeyButton::MouseRight);
}
inline bool EscapeOrRightClickReleased(IQInput* input) {
    return ButtonReleased(input, QLIB_INPUT_CANCEL) || ButtonReleased(input, KeyButton::MouseRight);
}
