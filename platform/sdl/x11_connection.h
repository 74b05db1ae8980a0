// The X server under SDL's windows, for what SDL does not do itself:
// - waiting on the connection directly: SDL's own wait asks the server for events once
//   more each time before it sleeps, several system calls that a frame step which waits
//   two hundred times a second pays for nothing;
// - the desktop's active window, read and given back through the window manager
//   (_NET_ACTIVE_WINDOW), for a window that takes the focus for a while;
// - the legacy title property WM_NAME, which SDL writes in the process's locale (as
//   Latin-1 text in the C locale, which turns Japanese into noise for the window
//   managers and tools that read it).
// Kept apart from window.cpp so that the X11 headers' names stay out of it. Every
// function does nothing (or answers "none") for a window that does not draw through X11.
// Main thread only.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform::x11 {

// The connection's file descriptor when the window draws through X11, else -1.
int ConnectionFd(SDL_Window* window);
// How many events Xlib has read from the connection and not yet handed out (they make the
// descriptor no longer readable); 0 without a connection.
int QueuedEvents();

// The root window's _NET_ACTIVE_WINDOW on the window's screen; 0 when the window manager
// does not say (or no X11).
uint64_t ActiveWindow(SDL_Window* window);
// Asks the window manager to activate the X window id (a _NET_ACTIVE_WINDOW message to
// the root window, sent as a pager would, since the user chose that window before).
// Nothing for 0, for the window itself or for a window that is gone.
void Activate(SDL_Window* window, uint64_t id);
// Whether a window manager runs on the window's screen (the root window's
// _NET_SUPPORTING_WM_CHECK names a window that names itself), so that it frames the
// window with a title bar of its own. False without one, or without X11.
bool HasWindowManager(SDL_Window* window);
// Writes WM_NAME as the ICCCM asks: STRING when the text is Latin-1 (tools that look a
// window up by that name read only STRING), else COMPOUND_TEXT; UTF8_STRING when the text
// cannot be converted.
void SetLegacyTitle(SDL_Window* window, const char* utf8);

}  // namespace platform::x11
