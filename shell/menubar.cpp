/*
 * Menu edits go into a configuration tree, with m_dirty marking that the built menu has fallen
 * behind it; the platform menu is made from the tree when the bar is next shown or rebuilt. A
 * command's id in that menu is its callback handle, so a WM_COMMAND from the hooked window leads
 * straight to the stored callback, and the tree is then searched for the item to pass along. In
 * full screen the manager job compares the cursor with a zone at the top of the client area and
 * asks for the bar through a two-phase timer. Its repeated Show calls also bring later tree edits
 * onto a bar already on screen.
 */
#include "shell/menubar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/cursor.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/root_job.h"
#include "storage/cdb_access.h"

namespace {

IQWindow* MainWindow() { return QLibIfSingleton<IQWindow>::Get(IID_IQWindow); }

HWND MainHandle() {
    IQWindow* w = MainWindow();
    return w ? w->GetHWND() : nullptr;
}

bool DisplayIsFullScreen() {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    if (!display) return true;  // without a display the mode counts as full screen
    uint8_t full = 0;
    display->GetMode(nullptr, nullptr, nullptr, &full);
    return full != 0;
}

std::string ItemName(int32_t number) { return std::to_string(number); }

// The number of an item node ("%d"), or -1 for any other name.
int32_t ItemNumber(IQCDBNode* node) {
    const char* n = node->GetName();
    if (!*n) return -1;
    int64_t v = 0;
    // Digits are checked by hand, so "12a" gives -1 while "007" gives 7. The guard on v runs
    // before each multiplication: the largest value that passes is 100000000 * 10 + 9 =
    // 1000000009, which still fits an int32_t.
    for (const char* p = n; *p; ++p) {
        if (*p < '0' || *p > '9' || v > 100000000) return -1;
        v = v * 10 + (*p - '0');
    }
    return int32_t(v);
}

// The position of the first (or last) backslash of a CP932 text, or npos.
size_t FindBackslash(const std::string& path, bool last) {
    // Steps by whole characters because the second byte of a CP932 character can be 0x5C, the code
    // of the backslash; a byte search could cut such a character in half. With last set each hit
    // overwrites the one before, so "A\B\C" gives 3, otherwise 1.
    size_t found = std::string::npos;
    for (const char* p = path.c_str(); *p; p = sjis::NextCharPtr(p)) {
        if (*p != '\\') continue;
        found = size_t(p - path.c_str());
        if (!last) break;
    }
    return found;
}

template <class F>
void ForEachChild(IQCDBNode* node, F&& f) {
    // The children are gathered and the enumeration closed before f runs, so f never works inside
    // an open enumeration, and a child it adds is not visited. f returns false to stop the walk.
    std::vector<IQCDBNode*> children;
    QLibCDBEnum* e = node->BeginChild();
    while (IQCDBNode* c = node->NextChild(e)) children.push_back(c);
    node->EndChild(e);
    for (IQCDBNode* c : children)
        if (!f(c)) break;
}

}  // namespace

QLibMenubar::QLibMenubar() {
    m_tree = CreateCDBNode();
    if (!m_tree) m_tree.Reset(new QLibCDBNode);
    m_tree->CreateChild("rootmenu");
}

QLibMenubar::~QLibMenubar() {
    // m_hookWindow is a plain pointer, so the window has to outlive this object. The hook calls
    // into this object and must be gone before the members it uses are.
    if (m_hookWindow) {
        HWND hwnd = m_hookWindow->GetHWND();
        if (hwnd && platform::Menus().GetMenu(hwnd)) {
            platform::Menus().SetMenu(hwnd, nullptr);
            platform::Menus().EndMenu(hwnd);
        }
        if (m_hook) m_hookWindow->RemoveHook(m_hook.Get());
    }
    m_menu.reset();
    m_callbacks.clear();
}

IQCDBNode* QLibMenubar::GetRootMenu() { return m_tree->FindChild("rootmenu"); }

IQCDBNode* QLibMenubar::MenuNode(IQCDBNode* node) { return node ? node : GetRootMenu(); }

void QLibMenubar::AttachToWindow(IQWindow* window) {
    if (!window) return;
    // The old hook goes first; otherwise a window attached earlier would keep sending its messages
    // here after m_hook is replaced.
    if (m_hookWindow && m_hook) m_hookWindow->RemoveHook(m_hook.Get());
    m_hook = MakeCallback(this, &QLibMenubar::OnWindowMessage);
    m_hookWindow = window;
    window->AddHook(m_hook.Get());
}

void QLibMenubar::GetName(std::string& out, const std::string&) { out.clear(); }

void QLibMenubar::Install(IQWindow* window) {
    AttachToWindow(window);
    if (HWND hwnd = MainHandle()) Show(true, hwnd);
}

void QLibMenubar::ShowMenu(bool show) {
    if (HWND hwnd = MainHandle()) Show(show, hwnd);
}

bool QLibMenubar::IsShown() {
    HWND hwnd = MainHandle();
    return hwnd && platform::Menus().GetMenu(hwnd) != nullptr;
}

void QLibMenubar::Rebuild() {
    HWND hwnd = MainHandle();
    if (!hwnd) return;
    // Builds without looking at m_dirty and hands the result to the window even if the bar was
    // hidden.
    platform::MenuHandle menu = BuildMenu();
    SetWindowMenu(hwnd, menu);
}

// Returns true when it changed the window's menu, and false without a main window, when a clean
// bar is already up, or when there is no bar to hide.
bool QLibMenubar::Show(bool show, HWND window) {
    IQWindow* main = MainWindow();
    HWND hwnd = main ? main->GetHWND() : nullptr;
    if (!hwnd) return false;
    (void)window;  // the bar belongs to the main window
    const bool had = platform::Menus().GetMenu(hwnd) != nullptr;
    if (show) {
        if (!m_dirty && had) return false;  // shown as it is
        int32_t x = 0, y = 0, cw = 0, oldHeight = 0, newHeight = 0;
        platform::Cursor().GetCursorPos(&x, &y);
        // The client height is taken before the menu is attached so that the rows lost to the bar
        // can be measured afterwards. A bar that was already up is merely replaced, and keeps the
        // height and cursor position recorded when it appeared.
        main->GetClientSize(&cw, &oldHeight);
        if (m_dirty) {
            SetWindowMenu(hwnd, BuildMenu());
            if (had) return true;
        } else {
            if (m_menu)
                platform::Menus().SetMenu(hwnd, m_menu);
            else
                SetWindowMenu(hwnd, BuildMenu());
        }
        main->GetClientSize(&cw, &newHeight);
        // The rows the bar takes from the client area. A window in a window mode grows
        // by the bar instead and loses none, yet once it fills the screen with the bar
        // still shown the bar covers as many rows of its client area.
        m_menuHeight = std::max(oldHeight - newHeight, platform::Menus().MenuBarHeight(hwnd));
        // Screen position of the cursor as the bar appeared. QLibMenubarMng::Update keeps a bar
        // that is away from the top edge until the cursor leaves this spot sideways or downwards.
        m_showPos = POINT{x, y};
        return true;
    }
    if (!had) return false;
    platform::Menus().SetMenu(hwnd, nullptr);
    platform::Menus().EndMenu(hwnd);
    // With the held menu dropped, the next Show builds a new one from the tree even if m_dirty is
    // false.
    m_menu.reset();
    m_menuHeight = 0;
    return true;
}

IQCDBNode* QLibMenubar::FindSubmenuLevel(IQCDBNode* node, const std::string& text) {
    IQCDBNode* found = nullptr;
    ForEachChild(node, [&](IQCDBNode* item) {
        // The type is compared as a whole value, so an item with further kind bits beside
        // QLIB_MENU_SUBMENU is not matched. The first match ends the search even if it has no
        // "submenu" node.
        if (ItemNumber(item) < 0 || text != ReadCDBText(item, "string") ||
            ReadCDBLong(item, "type") != QLIB_MENU_SUBMENU)
            return true;
        found = item->FindChild("submenu");
        return false;
    });
    return found;
}

IQCDBNode* QLibMenubar::WalkSubmenus(IQCDBNode* node, const std::string& path, bool create) {
    std::string rest = path;
    // For "View\Size\Large" the levels are "View", "Size" and "Large", each looked up in the node
    // the previous one gave. A level that can't be found or made ends the walk with null; levels
    // already created stay in the tree.
    for (;;) {
        const size_t cut = FindBackslash(rest, false);
        const std::string level = cut == std::string::npos ? rest : rest.substr(0, cut);
        node = create ? AddSubmenuLevel(node, level) : FindSubmenuLevel(node, level);
        if (!node || cut == std::string::npos) return node;
        rest = rest.substr(cut + 1);
    }
}

IQCDBNode* QLibMenubar::FindSubmenu(IQCDBNode* node, const char* path) {
    node = MenuNode(node);
    // An empty path finds nothing here, whereas AddSubmenu answers it with the menu itself.
    if (!node || !path || !*path) return nullptr;
    return WalkSubmenus(node, path, false);
}

IQCDBNode* QLibMenubar::AddSubmenuLevel(IQCDBNode* node, const std::string& text) {
    // An existing submenu of the same text is reused, so adding "File\Open" and then "File\Close"
    // puts both items under one "File".
    if (IQCDBNode* found = FindSubmenuLevel(node, text)) return found;
    IQCDBNode* item = NewItemNode(node);
    if (!item) return nullptr;
    WriteCDBText(item, "string", text.c_str());
    WriteCDBLong(item, "type", QLIB_MENU_SUBMENU);
    return item->CreateChild("submenu");
}

IQCDBNode* QLibMenubar::AddSubmenu(IQCDBNode* node, const char* path) {
    m_dirty = true;
    node = MenuNode(node);
    if (!node) return nullptr;
    if (!path || !*path) return node;
    return WalkSubmenus(node, path, true);
}

void QLibMenubar::ClearItems(IQCDBNode* node) {
    // Null is ignored here and does not stand for the root menu, so a failed lookup passed in
    // can't wipe the whole bar.
    if (!node) return;
    for (int32_t i = 0; i < QLIB_MENU_ITEMS; ++i) node->RemoveChild(ItemName(i).c_str());
    m_dirty = true;
}

IQCDBNode* QLibMenubar::NewItemNode(IQCDBNode* node) {
    node = MenuNode(node);
    if (!node) return nullptr;
    int32_t number = 0;
    bool highest = true;  // the new item is the menu's highest ("0" may come below others)
    // m_lastMenu is not counted and may point to a node that is gone, so it is compared but never
    // dereferenced. The shape count has to match as well before the remembered number is trusted.
    if (node == m_lastMenu && QLibCDBShapeCount() == m_lastShape) {
        // No tree has changed its shape since the last item was made here: it is still the
        // highest, and a menu of n items is built without walking its items n times.
        number = m_lastNumber + 1;
    } else if (node->FindChild("0")) {
        ForEachChild(node, [&](IQCDBNode* item) {
            number = std::max(number, ItemNumber(item));
            return true;
        });
        ++number;
    } else {
        highest = false;
    }
    IQCDBNode* item = node->CreateChild(ItemName(number).c_str());
    // Remembered only when the new item is known to be the highest. In an empty menu the first
    // item takes "0" and nothing is remembered, the second walks the items and becomes "1", and
    // from the third on the number comes from m_lastNumber.
    m_lastMenu = item && highest ? node : nullptr;
    m_lastNumber = number;
    m_lastShape = QLibCDBShapeCount();
    return item;
}

// Splits the path at its last backslash: "File\Open" makes or reuses the submenu "File" and adds
// an item with the text "Open". Texts are not checked for duplicates, so the same path twice gives
// two items, of which FindItem returns the first it meets. Returns the item's number within its
// own menu, or -1 on failure.
int32_t QLibMenubar::AddItem(IQCDBNode* node, const char* path, const char* shortcut, int32_t type, int32_t status,
                             QLibMenuCallback* callback, int32_t param) {
    m_dirty = true;
    node = MenuNode(node);
    if (!node) return -1;
    std::string text(path ? path : "");
    const size_t cut = FindBackslash(text, true);
    if (cut != std::string::npos) {
        node = AddSubmenu(node, text.substr(0, cut).c_str());
        if (!node) return -1;
        text = text.substr(cut + 1);
    }
    IQCDBNode* item = NewItemNode(node);
    if (!item) return -1;
    WriteCDBText(item, "string", text.c_str());
    WriteCDBText(item, "shortcut", shortcut);
    WriteCDBLong(item, "type", type);
    WriteCDBLong(item, "status", status);
    // A null callback is stored as handle 0. Registered handles start at 1, so choosing such an
    // item dispatches nothing.
    WriteCDBLong(item, "callback_handle", int32_t(RegisterCallback(callback)));
    WriteCDBLong(item, "callback_param", param);
    // Writing the values can add nodes below the item and so move the shape count. Taking it again
    // keeps the short path in NewItemNode open for the next item of this menu.
    if (m_lastMenu == node) m_lastShape = QLibCDBShapeCount();  // the item as written
    return ItemNumber(item);
}

void QLibMenubar::SetItemText(IQCDBNode* item, const char* text) {
    if (!item) return;
    WriteCDBText(item, "string", text);
    m_dirty = true;
}

void QLibMenubar::SetShortcut(IQCDBNode* item, const char* text) {
    if (item) WriteCDBText(item, "shortcut", text);
}

const char* QLibMenubar::GetShortcut(IQCDBNode* item) {
    if (!item) return nullptr;
    const char* text = FindCDBText(item, "shortcut");
    // Null is returned for a null item alone; an item without a shortcut gives an empty text.
    return text ? text : "";
}

void QLibMenubar::UncheckRadioGroup(IQCDBNode* item) {
    IQCDBNode* menu = item->GetParent();
    const int32_t self = ItemNumber(item);
    if (!menu || self < 0) return;
    int32_t start = 0;
    for (int32_t i = 0; i < QLIB_MENU_ITEMS && i < self; ++i) {
        IQCDBNode* sibling = menu->FindChild(ItemName(i).c_str());
        if (sibling && (ReadCDBLong(sibling, "type") & 7) == 7) start = i;
    }
    for (int32_t i = start; i < QLIB_MENU_ITEMS; ++i) {
        IQCDBNode* sibling = menu->FindChild(ItemName(i).c_str());
        if (!sibling) continue;
        const int32_t type = ReadCDBLong(sibling, "type");
        // Both low bits must be set, so plain commands (0x01) between radio items keep their check
        // mark. The item itself is left to the caller: with items 3 (0x07), 4 (0x03) and 5 (0x0B),
        // checking 4 starts at 3, unchecks 3 and 5, and stops after 5.
        if (sibling != item && (type & 3) == 3)
            WriteCDBLong(sibling, "status",
                         (ReadCDBLong(sibling, "status") & ~QLIB_MENU_CHECKED) | QLIB_MENU_UNCHECKED);
        if ((type & 0x0B) == 0x0B) break;
    }
}

void QLibMenubar::SetItemStatus(IQCDBNode* item, int32_t request) {
    if (!item) return;
    int32_t status = ReadCDBLong(item, "status");
    const bool checked = (status & QLIB_MENU_CHECKED) != 0;
    // For a radio item a request without QLIB_MENU_CHECKED means unchecked: status 0x09 with
    // request 0x04 becomes 0x06. Other items keep their mark when the request has neither check
    // bit, so the same call gives 0x05.
    if ((ReadCDBLong(item, "type") & 3) == 3) {
        if (!checked && (request & QLIB_MENU_CHECKED)) {
            UncheckRadioGroup(item);
            status = (status & ~QLIB_MENU_UNCHECKED) | QLIB_MENU_CHECKED;
        } else if (checked && !(request & QLIB_MENU_CHECKED)) {
            status = (status & ~QLIB_MENU_CHECKED) | QLIB_MENU_UNCHECKED;
        }
    } else if (request & QLIB_MENU_CHECKED) {
        status = (status & ~QLIB_MENU_UNCHECKED) | QLIB_MENU_CHECKED;
    } else if (request & QLIB_MENU_UNCHECKED) {
        status = (status & ~QLIB_MENU_CHECKED) | QLIB_MENU_UNCHECKED;
    }
    // Graying wins when a request has both bits; with neither, the present setting stays.
    if (request & QLIB_MENU_GRAYED)
        status = (status & ~QLIB_MENU_ENABLED) | QLIB_MENU_GRAYED;
    else if (request & QLIB_MENU_ENABLED)
        status = (status & ~QLIB_MENU_GRAYED) | QLIB_MENU_ENABLED;
    WriteCDBLong(item, "status", status);
    m_dirty = true;
}

int32_t QLibMenubar::GetItemStatus(IQCDBNode* item) {
    // A missing item reads as an unchecked, enabled one, so callers can test the bits without a
    // null check.
    return item ? ReadCDBLong(item, "status") : (QLIB_MENU_UNCHECKED | QLIB_MENU_ENABLED);
}

IQCDBNode* QLibMenubar::FindItemById(IQCDBNode* node, int32_t number) {
    node = MenuNode(node);
    return node ? node->FindChild(ItemName(number).c_str()) : nullptr;
}

IQCDBNode* QLibMenubar::FindItem(IQCDBNode* node, const char* path) {
    node = MenuNode(node);
    if (!node || !path) return nullptr;
    std::string text(path);
    const size_t cut = FindBackslash(text, true);
    if (cut != std::string::npos) {
        node = FindSubmenu(node, text.substr(0, cut).c_str());
        if (!node) return nullptr;
        text = text.substr(cut + 1);
    }
    IQCDBNode* found = nullptr;
    ForEachChild(node, [&](IQCDBNode* item) {
        if (ItemNumber(item) < 0 || text != ReadCDBText(item, "string")) return true;
        found = item;
        return false;
    });
    return found;
}

uint32_t QLibMenubar::RegisterCallback(QLibMenuCallback* callback) {
    if (!callback) return 0;
    // The map is sorted, so its last key is the highest handle. Entries are not removed one by
    // one, so a handle is not given out twice during the life of the bar.
    const uint32_t handle = m_callbacks.empty() ? 1 : m_callbacks.rbegin()->first + 1;
    m_callbacks[handle].Reset(callback);
    return handle;
}

IQCDBNode* QLibMenubar::FindByHandle(IQCDBNode* menu, int32_t handle) {
    // The map puts the items in number order, whatever order the tree lists them in. The search
    // goes depth first: everything in the submenu of item 2 is tried before item 3.
    std::map<int32_t, IQCDBNode*> items;
    ForEachChild(menu, [&](IQCDBNode* item) {
        if (int32_t n = ItemNumber(item); n >= 0) items[n] = item;
        return true;
    });
    for (auto& [n, item] : items) {
        if (ReadCDBLong(item, "callback_handle") == handle) return item;
        if (IQCDBNode* sub = item->FindChild("submenu"))
            if (IQCDBNode* found = FindByHandle(sub, handle)) return found;
    }
    return nullptr;
}

void QLibMenubar::DispatchCommand(uint32_t handle) {
    auto it = m_callbacks.find(handle);
    if (it == m_callbacks.end()) return;
    ref_ptr<QLibMenuCallback> callback = it->second;  // the callback may change the map
    IQCDBNode* root = GetRootMenu();
    IQCDBNode* item = root ? FindByHandle(root, int32_t(handle)) : nullptr;
    const int32_t param = item ? ReadCDBLong(item, "callback_param") : 0;
    // The callback runs even when its item is no longer in the tree, and then gets parameter 0 and
    // a null item. Going through uint32_t passes -1 as 0xFFFFFFFF also where unsigned long has 64
    // bits.
    if (QLibMenuCallback* cb = callback.Get()) cb->Invoke((unsigned long)(uint32_t)param, item);
}

void QLibMenubar::FillMenu(std::vector<platform::MenuItem>* out, IQCDBNode* node) {
    // Looking the names up by number makes the number the position in the menu. Gaps are skipped,
    // and items numbered QLIB_MENU_ITEMS or above are not built.
    for (int32_t i = 0; i < QLIB_MENU_ITEMS; ++i) {
        IQCDBNode* item = node->FindChild(ItemName(i).c_str());
        if (!item) continue;
        const std::string text = ReadCDBText(item, "string");
        const std::string shortcut = ReadCDBText(item, "shortcut");
        const int32_t type = ReadCDBLong(item, "type");
        const int32_t status = ReadCDBLong(item, "status");
        platform::MenuItem m;
        // The kinds are tested in this order, so a type with both the submenu and the command bit
        // becomes a submenu. A type with none of the three bits is left out.
        if (type & QLIB_MENU_SUBMENU) {
            m.kind = platform::MenuItem::Kind::Submenu;
            m.text = text;
            m.grayed = (status & QLIB_MENU_GRAYED) != 0;
            if (IQCDBNode* sub = item->FindChild("submenu")) FillMenu(&m.items, sub);
        } else if (type & QLIB_MENU_SEPARATOR) {
            m.kind = platform::MenuItem::Kind::Separator;
        } else if (type & QLIB_MENU_COMMAND) {
            m.text = text;
            if (!shortcut.empty()) {
                std::string name;
                GetName(name, shortcut);
                // The tab separates the item's text from its shortcut column. GetName leaves the
                // name empty here, so it takes an override to add one.
                if (!name.empty()) m.text += "\t" + name;
            }
            m.id = uint32_t(ReadCDBLong(item, "callback_handle"));
            m.radio = (type & 3) == 3;
            m.checked = (status & QLIB_MENU_CHECKED) != 0;
            m.grayed = (status & QLIB_MENU_GRAYED) != 0;
            m.columnBreak = (type & QLIB_MENU_BREAK) != 0;
        } else {
            continue;
        }
        out->push_back(std::move(m));
    }
}

platform::MenuHandle QLibMenubar::BuildMenu() {
    auto menu = std::make_shared<platform::Menu>();
    if (IQCDBNode* root = GetRootMenu()) FillMenu(&menu->items, root);
    // Cleared although the menu is not attached yet, so the caller has to pass the result on to
    // the window; otherwise Show would take a bar already up for current.
    m_dirty = false;
    return menu;
}

// The window argument is ignored and the menu goes to the main window. m_menu shares ownership, so
// the menu stays available for Show to attach again.
void QLibMenubar::SetWindowMenu(HWND, platform::MenuHandle menu) {
    HWND hwnd = MainHandle();
    if (!hwnd) return;
    m_menu = std::move(menu);
    platform::Menus().SetMenu(hwnd, m_menu);
}

void QLibMenubar::GetShowInfo(QLibMenubarShowInfo* out) {
    if (!out) return;
    out->menuHeight = m_menuHeight;
    out->showPos = m_showPos;
    HWND hwnd = MainHandle();
    out->submenuOpen = hwnd && m_menu && platform::Menus().IsMenuOpen(hwnd);
}

LRESULT QLibMenubar::OnWindowMessage(HWND, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo&) {
    switch (message) {
        case WM_COMMAND:
            // A zero high word together with a zero lParam marks a menu command; accelerators have
            // 1 in the high word and controls pass their window in lParam. The low word holds 16
            // bits, so a handle above 65535 would not come back whole.
            if (HiWord(LPARAM(wParam)) == 0 && lParam == 0) {
                DispatchCommand(uint32_t(LoWord(LPARAM(wParam))));
                // The mode is read after the callback, so a command that switches between window
                // and full screen is judged by the new mode.
                if (DisplayIsFullScreen())
                    if (HWND hwnd = MainHandle()) Show(false, hwnd);
            }
            return 0;
        case WM_EXITMENULOOP:
            // The menu loop also ends when the user closes the menu without choosing anything, and
            // no WM_COMMAND follows then.
            if (IsShown() && DisplayIsFullScreen())
                if (HWND hwnd = MainHandle()) Show(false, hwnd);
            return 0;
        default:
            // WM_MENUSELECT needs nothing: the menus do not hold up the frames.
            return 0;
    }
}

// Phase 0 means the bar is not wanted and phase 1 that it is; the timer counts from the last
// change between them.
QLibMenubarMng::QLibMenubarMng() { m_timer.Start(0, 0); }

void QLibMenubarMng::Update() {
    IQWindow* window = MainWindow();
    QLibMenubar* menubar = window ? window->GetMenubar() : nullptr;
    if (!window || !menubar) return;
    HWND hwnd = window->GetHWND();
    if (!DisplayIsFullScreen() || !hwnd) {
        ApplyVisibility(menubar, true);
        return;
    }
    int32_t sx = 0, sy = 0, ox = 0, oy = 0, cw = 0, ch = 0;
    platform::Cursor().GetCursorPos(&sx, &sy);
    hwnd->GetClientOrigin(&ox, &oy);
    window->GetClientSize(&cw, &ch);
    const bool shown = menubar->IsShown();
    const int32_t x = sx - ox, y = sy - oy;
    const int32_t shift = shown ? menubar->GetMenuHeight() : 0;
    // Relative to the client origin, right and bottom excluded. With a client width of 800 and the
    // default margins, the zone of a hidden bar is x -40 to 839 and y -40 to 19; with a bar of 20
    // rows shown, y runs from -60 to -1.
    const RECT zone{-m_marginSide, -m_marginTop - shift, cw + m_marginSide, m_marginBottom - shift};
    const bool inside = x >= zone.left && x < zone.right && y >= zone.top && y < zone.bottom;
    bool want = true;
    if (!inside) {
        if (!shown) {
            want = false;
        } else {
            QLibMenubarShowInfo info;
            menubar->GetShowInfo(&info);
            // Outside the zone the bar still stays while a submenu is open, or while the cursor
            // has not moved sideways or down since the bar appeared. A bar opened through ShowMenu
            // with the cursor at (400, 300) thus lasts until x changes or y exceeds 300.
            if (!info.submenuOpen && (sx != info.showPos.x || sy > info.showPos.y)) want = false;
        }
    }
    // Blocks the input from the first frame the bar is wanted, before the show delay has passed,
    // so that clicks meant for the bar do not count as presses in the game. In a window this point
    // is not reached.
    if (want)
        if (IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput)) input->Block();
    ApplyVisibility(menubar, want);
}

// The first call that changes direction just restarts the timer; later calls act once the delay is
// exceeded. With 150 ms, a cursor that leaves the zone after 100 ms sets phase 0 again and no bar
// appears.
void QLibMenubarMng::ApplyVisibility(QLibMenubar* menubar, bool want) {
    HWND hwnd = MainHandle();
    if (!menubar || !hwnd) return;
    if (want) {
        if (m_timer.GetPhase() == 0) {
            m_timer.Start(0, 1);
            return;
        }
        // Called every frame while the bar is wanted. Show returns at once for a clean bar and
        // replaces the menu of a dirty one.
        if (m_timer.GetTime() > m_showDelay) menubar->Show(true, hwnd);
        return;
    }
    if (m_timer.GetPhase() == 1) {
        m_timer.Start(0, 0);
        return;
    }
    if (m_timer.GetTime() > m_hideDelay && menubar->IsShown()) menubar->Show(false, hwnd);
}
