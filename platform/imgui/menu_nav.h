// Where the keyboard is in a menu bar, and what its keys do there, as on a desktop:
//
//   - the bar is left (no title lit), a title is lit with its menu closed, or the menu
//     of the lit title is open with a chain of open submenus, each with at most one
//     highlighted item;
//   - Alt alone lights the first title and leaves the bar again; Alt with a letter
//     opens the menu of the title marked with it;
//   - Left and Right move to the neighbour title (its menu opens when one was open);
//     Right on a submenu's item opens the submenu, Left in a submenu closes it;
//   - Up and Down move the highlight (a lit title's menu opens with its first or last
//     item); Enter chooses the item or opens its submenu (or the lit title's menu);
//   - Escape closes the innermost submenu, then the menu (its title stays lit), then
//     leaves the bar;
//   - a letter or digit goes to the items of the innermost open menu (to the titles
//     while only a title is lit): the one item marked with it is chosen or opened; when
//     several are marked with it, each press moves the highlight to the next of them.
// Separators and greyed items are skipped. Every key reaches the bar while it is active,
// whatever it does. Internal to platform/imgui.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui_menu.h"

namespace platform {

class MenuNav {
public:
    enum class Key : uint8_t { Left, Right, Up, Down, Enter, Escape };

    // What a key led to.
    struct Outcome {
        bool chosen = false;  // a command was chosen (the bar is left)
        uint32_t id = 0;      // its id
    };

    // Whether a usable title of the bar is marked with the mnemonic (upper case).
    static bool HasTitle(const Menu& menu, char mnemonic);

    bool Active() const { return m_title >= 0; }
    // The lit title's index (-1 while the bar is left).
    int Title() const { return m_title; }
    // The open menus, outermost first: each one's highlighted item (-1: none). Menu k + 1
    // is the submenu of menu k's highlighted item. Empty while only a title is lit.
    const std::vector<int>& Open() const { return m_open; }

    // Alt alone (mnemonic 0) or Alt with a letter or digit, the bar left or not.
    void Activate(const Menu& menu, char mnemonic);
    Outcome Press(const Menu& menu, Key key);
    // A letter or digit (upper case).
    Outcome Letter(const Menu& menu, char mnemonic);
    void Leave();

    // The mouse made this the open chain: the title, then the item of each open menu
    // whose submenu is open (open.size() menus are open: the last one's highlight is
    // given by innermost).
    void Follow(int title, const std::vector<int>& chain, int innermost);
    // The mouse lit a title, no menu open.
    void LightTitle(int title);

    // The menu items of open menu `level` (level 0: the lit title's menu); null when that
    // menu is not open or the model no longer fits the bar.
    const std::vector<MenuItem>* Items(const Menu& menu, size_t level) const;
    // The highlighted item of the innermost open menu, or null.
    const MenuItem* Highlighted(const Menu& menu) const;

private:
    static bool Usable(const MenuItem& m) { return m.kind != MenuItem::Kind::Separator && !m.grayed; }
    // The next usable item after `from` in direction step (wrapping), -1 when none.
    static int Step(const std::vector<MenuItem>& items, int from, int step);
    // Opens the lit title's menu with its first (or last) usable item highlighted.
    void OpenTitle(const Menu& menu, bool last = false);
    void MoveTitle(const Menu& menu, int step);
    Outcome Choose(const Menu& menu);

    int m_title = -1;
    std::vector<int> m_open;
};

}  // namespace platform
