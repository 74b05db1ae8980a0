// Internal seam between the SDL window layer and the user-interface layer drawn with
// Dear ImGui. Only platform/sdl and platform/imgui include this.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace platform {

// Offers an SDL event to the user-interface layer of its window, which always sees it.
// True when the layer takes it: the engine must not see it (a click on an open menu, a
// key typed into a dialog). Releases of buttons and keys the engine saw pressed always
// go on to the engine as well.
bool RouteUiEvent(const SDL_Event& event);

// Whether the event, and every one after it, must wait for the layer's next frame before
// RouteUiEvent is asked: a press that comes while the layer holds keys or text it took
// and has not acted on yet. What they change decides where the press goes and what it
// finds: the second Escape leaves the bar, and the press under it is the game's; the
// last name typed lets the program enable the OK pressed right after it (the program
// hears of the change when it polls, after the layer's frame).
bool UiEventWaits(const SDL_Event& event);

// The window is going: its layer (menus, dialogs, textures) is dropped.
void ForgetUiLayer(HWND window);

}  // namespace platform
