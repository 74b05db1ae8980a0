// The keyboard of a menu bar: the lit title, the open menus and their highlights.
#include "platform/imgui/menu_nav.h"

namespace platform {

namespace {

// The upper-case letter or digit after the "&" of a menu text's label (before its
// shortcut), 0 when none.
char MnemonicOf(const std::string& cp932) {
    // Stopping one byte short of the end means an "&" in last place marks nothing. Going byte by
    // byte suits CP932, whose trail bytes start at 0x40 and so are never "&" or a tab.
    for (size_t i = 0; i + 1 < cp932.size() && cp932[i] != '\t'; ++i) {
        if (cp932[i] != '&') continue;
        // A doubled "&" is a literal one: both bytes are passed over, so "A && &b" gives B.
        if (cp932[i + 1] == '&') {
            ++i;
            continue;
        }
        const char c = cp932[i + 1];
        return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return 0;
}

// The usable items marked with the mnemonic, in order.
std::vector<int> Marked(const std::vector<MenuItem>& items, char mnemonic) {
    std::vector<int> out;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].kind != MenuItem::Kind::Separator && !items[i].grayed && MnemonicOf(items[i].text) == mnemonic)
            out.push_back(int(i));
    return out;
}

// Of the marked items, the first after `current` (wrapping).
int NextOf(const std::vector<int>& marked, int current) {
    // The indices ascend, so the first one above `current` is the next: with 1 and 4 marked, 1
    // leads to 4, and 4 wraps to 1. The list must not be empty, as front() is the fallback.
    for (int i : marked)
        if (i > current) return i;
    return marked.front();
}

}  // namespace

bool MenuNav::HasTitle(const Menu& menu, char mnemonic) { return !Marked(menu.items, mnemonic).empty(); }

int MenuNav::Step(const std::vector<MenuItem>& items, int from, int step) {
    const int n = int(items.size());
    if (n == 0) return -1;
    // With no highlight the search starts just outside the list, so that the first step lands on
    // item 0 going down or on n - 1 going up.
    int at = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        // The second modulo keeps the index from going negative: from 0 with step -1 and n = 5, -1
        // becomes 4. The n-th try comes back to `from`, so a lone usable item is its own
        // neighbour.
        at = ((at + step) % n + n) % n;
        if (Usable(items[size_t(at)])) return at;
    }
    return -1;
}

const std::vector<MenuItem>* MenuNav::Items(const Menu& menu, size_t level) const {
    if (m_title < 0 || size_t(m_title) >= menu.items.size() || level >= m_open.size()) return nullptr;
    const std::vector<MenuItem>* items = &menu.items[size_t(m_title)].items;
    // Each highlight above `level` must still name a submenu. The indices outlive the call while
    // the menu is handed in anew, so they are checked against it here; the highlight of `level`
    // itself is not.
    for (size_t k = 0; k < level; ++k) {
        const int at = m_open[k];
        if (at < 0 || size_t(at) >= items->size() || (*items)[size_t(at)].kind != MenuItem::Kind::Submenu)
            return nullptr;
        items = &(*items)[size_t(at)].items;
    }
    return items;
}

const MenuItem* MenuNav::Highlighted(const Menu& menu) const {
    if (m_open.empty()) return nullptr;
    const std::vector<MenuItem>* items = Items(menu, m_open.size() - 1);
    const int at = m_open.back();
    return items && at >= 0 && size_t(at) < items->size() ? &(*items)[size_t(at)] : nullptr;
}

void MenuNav::Leave() {
    m_title = -1;
    m_open.clear();
}

void MenuNav::OpenTitle(const Menu& menu, bool last) {
    m_open.clear();
    if (m_title < 0 || size_t(m_title) >= menu.items.size()) return;
    const MenuItem& title = menu.items[size_t(m_title)];
    if (title.kind != MenuItem::Kind::Submenu || title.grayed) return;
    // A menu without a usable item still opens, with -1 as its highlight.
    m_open.push_back(Step(title.items, -1, last ? -1 : 1));
}

void MenuNav::MoveTitle(const Menu& menu, int step) {
    const int next = Step(menu.items, m_title, step);
    if (next < 0) return;
    // Read before the chain is cleared, since it decides whether the new title's menu opens too.
    const bool wasOpen = !m_open.empty();
    m_title = next;
    m_open.clear();
    if (wasOpen) OpenTitle(menu);
}

void MenuNav::Activate(const Menu& menu, char mnemonic) {
    // Handled before Marked, where 0 would match the usable titles that have no mnemonic.
    if (mnemonic == 0) {
        // Alt alone toggles: it leaves an active bar and lights the first title of a left one.
        if (Active()) {
            Leave();
            return;
        }
        m_title = Step(menu.items, -1, 1);
        m_open.clear();
        return;
    }
    const std::vector<int> marked = Marked(menu.items, mnemonic);
    if (marked.empty()) return;
    // In a left bar m_title is -1, so the first marked title is taken.
    m_title = NextOf(marked, m_title);
    m_open.clear();
    // One title with the letter opens; several share it, and each press lights the next.
    if (marked.size() == 1) OpenTitle(menu);
}

MenuNav::Outcome MenuNav::Choose(const Menu& menu) {
    const MenuItem* item = Highlighted(menu);
    if (!item || !Usable(*item)) return {};
    if (item->kind == MenuItem::Kind::Submenu) {
        // The parent's highlight stays below the new entry, because Items follows it to find this
        // submenu.
        m_open.push_back(Step(item->items, -1, 1));
        return {};
    }
    const uint32_t id = item->id;
    Leave();
    return {true, id};
}

MenuNav::Outcome MenuNav::Press(const Menu& menu, Key key) {
    if (!Active()) return {};
    if (m_open.empty()) {
        // A lit title: its menu opens with Enter, Up or Down; Left and Right light a neighbour.
        switch (key) {
            case Key::Left: MoveTitle(menu, -1); break;
            case Key::Right: MoveTitle(menu, 1); break;
            case Key::Up: OpenTitle(menu, true); break;
            case Key::Down:
            case Key::Enter: OpenTitle(menu); break;
            case Key::Escape: Leave(); break;
        }
        return {};
    }
    const std::vector<MenuItem>* items = Items(menu, m_open.size() - 1);
    // The open chain no longer fits the menu, so the bar is left rather than moved from stale
    // indices.
    if (!items) {
        Leave();
        return {};
    }
    switch (key) {
        case Key::Up:
        case Key::Down: {
            const int next = Step(*items, m_open.back(), key == Key::Down ? 1 : -1);
            if (next >= 0) m_open.back() = next;
            return {};
        }
        case Key::Enter: return Choose(menu);
        case Key::Right: {
            const MenuItem* item = Highlighted(menu);
            // Anything but a usable submenu, no highlight included, falls through to the neighbour
            // title.
            if (item && item->kind == MenuItem::Kind::Submenu && Usable(*item)) return Choose(menu);
            MoveTitle(menu, 1);
            return {};
        }
        case Key::Left:
            if (m_open.size() > 1)
                m_open.pop_back();
            else
                MoveTitle(menu, -1);
            return {};
        // Popping the last menu leaves the chain empty with m_title untouched, which is the lit
        // title state; the next Escape takes the branch above.
        case Key::Escape: m_open.pop_back(); return {};
    }
    return {};
}

MenuNav::Outcome MenuNav::Letter(const Menu& menu, char mnemonic) {
    if (!Active()) return {};
    if (m_open.empty()) {
        Activate(menu, mnemonic);
        return {};
    }
    const std::vector<MenuItem>* items = Items(menu, m_open.size() - 1);
    if (!items) return {};
    const std::vector<int> marked = Marked(*items, mnemonic);
    if (marked.empty()) return {};
    // Set before Choose, which acts on the highlighted item.
    m_open.back() = NextOf(marked, m_open.back());
    if (marked.size() == 1) return Choose(menu);
    return {};
}

void MenuNav::Follow(int title, const std::vector<int>& chain, int innermost) {
    m_title = title;
    m_open = chain;
    // A chain of {2} with innermost 0 becomes {2, 0}, two open menus; an empty chain means the
    // title's menu alone. Nothing is checked here, as Items and Highlighted test the indices when
    // they read them.
    m_open.push_back(innermost);
}

void MenuNav::LightTitle(int title) {
    m_title = title;
    m_open.clear();
}

}  // namespace platform
