// The end of the window system under the program's windows, on X11: another program
// destroys a window of the program (xdotool windowclose), the X server closes the
// connection (xkill, which kills the client owning a window), or the server itself ends
// (a session's logout). Xlib's default handlers end the process at the first error for
// a window that is gone and at the loss of the connection, before the program could write
// what it keeps at its end.
//
// While the handlers are in (HandleEnds puts them in, over those in place: SDL's, which
// the errors they do not take go on to; WatchWindow for each window's display):
// - an X error for a window that is gone (BadWindow, BadDrawable, or any error about a
//   window of the program another client destroyed) is not fatal;
// - the destruction of a watched window by another program, and the loss of the
//   connection, are noted (Ended says which, once for the run) and handed on as a
//   termination request (SIGTERM), which the window layer turns into a quit and the
//   program takes as it takes any other: it writes what it keeps, within the same limits;
// - once the connection is lost Xlib sends nothing more; the window layer asks
//   DisplayLost and leaves alone what would go through it (the wait on the connection,
//   presenting, the program's own X requests).
// Main thread only (the handlers run on the thread that uses the display).
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace platform::x11 {

// Puts the handlers in, once the video layer is up on X11 (nothing for another driver);
// before the program's first event, since SDL empties its queue as the event filter comes
// in.
void HandleEnds();
// Watches the window from now on: its destruction by another program, or the loss of its
// display's connection, ends the run. Nothing for a window that does not draw through X11.
void WatchWindow(SDL_Window* window);
// The window goes (the program destroys it itself, right after): no longer watched. A
// window that is gone, or one on a lost connection, is readied for SDL's destruction,
// which would otherwise wait for good for the server's word that it was unmapped.
void UnwatchWindow(SDL_Window* window);
// Whether the connection to the X server is lost: nothing may go through it any more.
bool DisplayLost();
// Whether the window's X window was destroyed by another program, or the connection is
// lost: nothing is to be drawn into it.
bool WindowGone(SDL_Window* window);
// What ended the run's window system (kNone while nothing did).
WindowSystemEnd Ended();

}  // namespace platform::x11
