// What a check asks of the X server itself, past SDL: the size and the pixels a window
// has there (what the screen shows, whatever SDL takes the window's size for) and the
// root window's properties through which a check talks to a window manager of its own
// (tools/late_wm.cpp). Kept apart so that the X11 headers' names stay out of the checks.
// The functions open a connection of their own on first use (DISPLAY); they answer
// "none" without one. Main thread only.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace xcheck {

// The X window an SDL window draws into; 0 when it does not draw through X11.
uint64_t XWindowOf(SDL_Window* window);
// The X window's size as the X server has it; false when it cannot be read.
bool WindowSize(uint64_t window, int32_t* width, int32_t* height);
// The X window's pixels as the screen shows them, rows top to bottom, 0xFFRRGGBB; false
// when they cannot be read.
bool ReadWindow(uint64_t window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
// The root window's CARDINAL property of that name; -1 when it has none.
int64_t RootCardinal(const char* name);
// Writes the root window's CARDINAL property of that name (the write is what a window
// manager watching it takes in).
void SetRootCardinal(const char* name, uint32_t value);

}  // namespace xcheck
