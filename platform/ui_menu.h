// Menus of a window: a menu bar across the top of the window with pull-down menus,
// submenus, check and radio marks, greyed items and column breaks.
//
// A menu is plain data (Menu) that the engine builds and hands over whole; the window
// keeps a shared reference to the one it shows. While a bar is on a window, the
// window's client area starts below it: the client size, the client origin and the
// mouse coordinates of the window's messages leave the strip out, as a native menu bar
// does. In a window the frame grows by the strip so the client keeps its size; in full
// screen the client shrinks.
//
// The menus tell the window what the user does through its message queue (posted, so
// the engine handles them in its own message pump, never inside the layer):
//   WM_MENUSELECT   low word of wParam = the highlighted item's id (0xFFFF for a submenu
//                   title), when the highlight changes; wParam 0xFFFF0000 and lParam 0 when
//                   the menus close
//   WM_EXITMENULOOP when the last open menu closes (chosen or cancelled)
//   WM_COMMAND      wParam = the chosen item's id, lParam 0, after WM_EXITMENULOOP
// While the bar is active (a title lit for the keyboard or a menu open) the layer takes
// the mouse and keyboard, as a desktop's menu bar does (platform/imgui/menu_nav.h); the
// engine's frames keep running.
//
// Main thread only. The backend can be replaced for tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

struct MenuItem {
    enum class Kind : uint8_t { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    std::string text;  // CP932; "&" marks the mnemonic, a tab starts the shortcut text
    uint32_t id = 0;   // the command id WM_COMMAND carries (0: none)
    bool checked = false;
    bool radio = false;           // the check mark is a round bullet
    bool grayed = false;          // shown but cannot be chosen
    bool columnBreak = false;     // starts a new column
    std::vector<MenuItem> items;  // the submenu's items
};

struct Menu {
    std::vector<MenuItem> items;
};
using MenuHandle = std::shared_ptr<const Menu>;

class MenuBackend {
public:
    virtual ~MenuBackend() = default;
    // Puts the bar on the window; null takes it off (closing any open menu).
    virtual void SetMenu(HWND window, MenuHandle menu) = 0;
    virtual MenuHandle GetMenu(HWND window) = 0;
    // Closes every open menu of the window (the exit notification follows).
    virtual void EndMenu(HWND window) = 0;
    // Whether the bar is active now: one of its menus open, or a title lit for the keyboard.
    virtual bool IsMenuOpen(HWND window) = 0;
    // Gives the bar the keyboard. Mnemonic 0 (Alt alone) lights the first title, or leaves
    // a bar that is active already. A mnemonic (an upper-case letter or digit marked with
    // "&") opens the menu of the one title marked with it; when several titles share it,
    // each call lights the next of them. Nothing happens when no title has the mnemonic.
    virtual void ActivateMenuBar(HWND window, char mnemonic = 0) = 0;
    // The bar's height in pixels (0 without a bar).
    virtual int32_t MenuBarHeight(HWND window) = 0;
    // Where the menu title, menu item or open list entry (of a dialog's combo box) with
    // this text was drawn last, in window coordinates (the bar's strip included); false
    // when it is not on the screen.
    virtual bool FindItemRect(HWND window, const char* cp932Text, ScreenRect* out) = 0;
};

MenuBackend& Menus();
// Installs a backend (null restores the window layer's own); returns the previous one.
MenuBackend* SetMenuBackend(MenuBackend* backend);

// The window system's own handling of a message that no hook of the window handled:
// Alt pressed and released alone, or F10, becomes WM_SYSCOMMAND SC_KEYMENU (sent to the
// window), Alt with a letter or digit SC_KEYMENU with that character in lParam; an
// unhandled SC_KEYMENU opens the window's menu bar for the keyboard (at the menu of
// that mnemonic).
LRESULT DefaultMenuProcessing(HWND window, uint32_t id, WPARAM wParam, LPARAM lParam);

}  // namespace platform
