// The X server under SDL's windows, for what SDL does not do itself:
// - waiting on the connection directly: SDL's own wait asks the server for events once
//   more each time before it sleeps, several system calls that a frame step which waits
//   two hundred times a second pays for nothing;
// - the desktop's active window, read and given back through the window manager
//   (_NET_ACTIVE_WINDOW), for a window that takes the focus for a while;
// - the legacy title property WM_NAME, which SDL writes in the process's locale (as
//   Latin-1 text in the C locale, which turns Japanese into noise for the window
//   managers and tools that read it);
// - a window's size asked of the window manager without taking it as granted: SDL waits a
//   tenth of a second for the manager's answer and, when none came, takes the size as
//   the window's own until another size comes, so that a manager that answers later with
//   another size (an earlier request's, one it chose) leaves SDL drawing for a size the
//   window has not;
// - the window's map, which SDL waits for without a limit (a window manager that takes
//   the request and never answers it would hold the program there for good).
// Kept apart from window.cpp so that the X11 headers' names stay out of it. Every
// function does nothing (or answers "none") for a window that does not draw through X11.
// Main thread only.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform::x11 {

// The connection's file descriptor when the window draws through X11, else -1.
int ConnectionFd(SDL_Window* window);
// How many events the connection has read and not yet handed out (they make the
// descriptor no longer readable), Xlib's and its XCB side's; 0 without a connection.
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
// Asks the window manager to give the window (not in full screen) that size. The window
// takes it only when the manager's answer comes (SDL's window events then tell the new
// size); a window the user may not resize keeps its smallest and largest size equal to
// the size asked, as SDL's own request keeps them. False (nothing asked) for a window in
// full screen, one that does not draw through X11, and one whose X window has that size
// already: SDL's own request then serves, and puts right a size SDL took for granted
// earlier (its full-screen switches take one too).
bool RequestSize(SDL_Window* window, int32_t width, int32_t height);
// Tells the window manager the shape it keeps the window to while the user drags its edge
// (WM_NORMAL_HINTS): the area below the top rows (the menu bar's) has the aspect width :
// height, reduced, and grows in steps of that aspect, so that every size the manager gives
// has the aspect exactly (the rows are the base size, which the aspect leaves out). A width
// or height of 0 takes the aspect and the steps away. The other hints (SDL's smallest and
// largest size) stay as they are. Nothing for a window that does not draw through X11.
void SetAspectHints(SDL_Window* window, int32_t width, int32_t height, int32_t topRows);

// The X window the SDL window draws into (SDL makes it anew for a renderer of another
// kind than it was made for); 0 when it does not draw through X11.
uint64_t XWindowId(SDL_Window* window);
// What became of a request to map a window.
enum class MapAnswer {
    kNotX11,   // the window does not draw through X11: nothing was asked
    kMapped,   // the X server has the window mapped
    kPending,  // asked, and no answer came within the wait: the window maps when it comes
};
// Maps the window above its siblings (through the window manager, when one runs) and
// waits up to waitMs for the map, less when stop answers true meanwhile (looked at every
// few milliseconds). The map's event stays queued for SDL, which takes the window as
// shown from it.
MapAnswer MapWindow(SDL_Window* window, int32_t waitMs, bool (*stop)());
// Takes back a map request the window manager has not answered (ICCCM's withdrawal of a
// window that is not mapped), so that a window hidden meanwhile does not show later.
void WithdrawMap(SDL_Window* window);
// Asks for the map once more, without waiting: a window manager that lost the request,
// was stopped while it came or took the screen over from another since gets a new one.
// Nothing for a window that does not draw through X11.
void AskMapAgain(SDL_Window* window);
// Who manages the window's screen now: the owner of its WM_Sn selection, else the window
// its root's _NET_SUPPORTING_WM_CHECK names; 0 for none (or no X11). Another value than
// before means another manager took the screen over.
uint64_t ScreenManager(SDL_Window* window);

}  // namespace platform::x11
