// The X server connection under SDL's windows, for waiting on it directly: SDL's own wait
// asks the server for events once more each time before it sleeps, several system calls
// that a frame step which waits two hundred times a second pays for nothing.
// Kept apart from window.cpp so that the X11 headers' names stay out of it. Main thread only.
#pragma once
#include <SDL.h>

namespace platform::x11 {

// The connection's file descriptor when the window draws through X11, else -1.
int ConnectionFd(SDL_Window* window);
// How many events Xlib has read from the connection and not yet handed out (they make the
// descriptor no longer readable); 0 without a connection.
int QueuedEvents();

}  // namespace platform::x11
