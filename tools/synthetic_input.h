// Synthetic input for the window checks and the user-interface tests: SDL events pushed
// into the queue as the window system would deliver them to the window with the id.
#pragma once
#include <SDL.h>

#include <cstdio>

namespace synthetic {

inline void MouseMove(Uint32 window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

inline void MouseButton(Uint32 window, bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// A move to the point, then a press and a release of the left button there, back to back
// (within one frame), as most real clicks arrive.
inline void Click(Uint32 window, int x, int y) {
    MouseMove(window, x, y);
    MouseButton(window, true, x, y);
    MouseButton(window, false, x, y);
}

// A key going down or up, with the modifiers the event says are held.
inline void Key(Uint32 window, SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// A key pressed and released back to back.
inline void KeyPress(Uint32 window, SDL_Scancode code) {
    Key(window, code, true);
    Key(window, code, false);
}

// Text an input method committed (UTF-8).
inline void TextInput(Uint32 window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
}

// The text an input method is composing (UTF-8; empty when the composition ends).
inline void TextEditing(Uint32 window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = window;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    SDL_PushEvent(&e);
}

}  // namespace synthetic
