// The engine's menu bar. QLibMenubar keeps the description of the bar in its own
// configuration tree ("rootmenu", items "0".."199" with "string", "shortcut", "type",
// "status", "callback_handle", "callback_param" and a "submenu" node for submenus),
// builds the window's menu from it on demand, routes menu commands to callbacks and
// keeps radio groups consistent. QLibMenubarMng is the job that decides every frame
// whether the bar is shown: always in a window, and in full screen only while the cursor
// is near the top edge (with a show and a hide delay).
//
// The main window is the process-wide IQWindow; operations that need it do nothing
// without it. The menus themselves are the platform's (platform/ui_menu.h): they do not
// block, so the engine's frames keep running while the user browses a menu; the
// WM_MENUSELECT notification therefore needs no frame of its own here.
//
// Paths are menu texts separated by backslashes, found as CP932 characters. A null menu
// node means "rootmenu". Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/callback.h"
#include "core/counter.h"
#include "core/job.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/geometry.h"
#include "platform/ui_menu.h"
#include "shell/window.h"
#include "storage/cdb_node.h"

// Item kind bits ("type").
constexpr int32_t QLIB_MENU_COMMAND = 0x01;
constexpr int32_t QLIB_MENU_RADIO = 0x03;
constexpr int32_t QLIB_MENU_RADIO_FIRST = 0x07;
constexpr int32_t QLIB_MENU_RADIO_LAST = 0x0B;
constexpr int32_t QLIB_MENU_SUBMENU = 0x10;
constexpr int32_t QLIB_MENU_SEPARATOR = 0x20;
constexpr int32_t QLIB_MENU_BREAK = 0x40;
// State bits ("status").
constexpr int32_t QLIB_MENU_CHECKED = 0x01;
constexpr int32_t QLIB_MENU_UNCHECKED = 0x02;
constexpr int32_t QLIB_MENU_GRAYED = 0x04;
constexpr int32_t QLIB_MENU_ENABLED = 0x08;
// Items "0" to this number - 1 are built, cleared and searched for radio groups.
constexpr int32_t QLIB_MENU_ITEMS = 200;

using QLibMenuCallback = IQCallbackProc_v2<unsigned long, IQCDBNode*>;

struct QLibMenubarShowInfo {
    int32_t menuHeight = 0;
    POINT showPos{};
    bool submenuOpen = false;
};

class QLibMenubar : public QLibObject {
public:
    QLibMenubar();
    ~QLibMenubar() override;

    virtual void Refresh() {}
    virtual int32_t SetState(int32_t state) { return m_state = state; }
    int32_t GetState() const { return m_state; }
    virtual void AttachToWindow(IQWindow* window);
    virtual bool Show(bool show, HWND window);
    // The display text of a shortcut name (empty here: no shortcut text is shown).
    virtual void GetName(std::string& out, const std::string& shortcut);

    void Install(IQWindow* window);
    void ShowMenu(bool show);
    bool IsShown();
    void Rebuild();

    IQCDBNode* AddSubmenu(IQCDBNode* node, const char* path);
    IQCDBNode* FindSubmenu(IQCDBNode* node, const char* path);
    void ClearItems(IQCDBNode* node);
    int32_t AddItem(IQCDBNode* node, const char* path, const char* shortcut, int32_t type, int32_t status,
                    QLibMenuCallback* callback, int32_t param);
    int32_t AddItemNoShortcut(IQCDBNode* node, const char* path, int32_t type, int32_t status,
                              QLibMenuCallback* callback, int32_t param) {
        return AddItem(node, path, "", type, status, callback, param);
    }
    void SetItemText(IQCDBNode* item, const char* text);
    void SetShortcut(IQCDBNode* item, const char* text);
    const char* GetShortcut(IQCDBNode* item);
    void SetItemStatus(IQCDBNode* item, int32_t request);
    int32_t GetItemStatus(IQCDBNode* item);
    IQCDBNode* FindItemById(IQCDBNode* node, int32_t number);
    IQCDBNode* FindItem(IQCDBNode* node, const char* path);
    // A new item node of the menu, numbered after its highest item ("0" while that is
    // free). The menu an item was made in last needs no walk over its items for the next
    // one as long as no tree has changed its shape meanwhile.
    IQCDBNode* NewItemNode(IQCDBNode* node);
    uint32_t RegisterCallback(QLibMenuCallback* callback);
    void DispatchCommand(uint32_t handle);
    platform::MenuHandle BuildMenu();
    void SetWindowMenu(HWND window, platform::MenuHandle menu);
    void GetShowInfo(QLibMenubarShowInfo* out);
    LRESULT OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo& info);

    IQCDBNode* GetTree() { return m_tree.Get(); }
    IQCDBNode* GetRootMenu();
    bool IsDirty() const { return m_dirty; }
    int32_t GetMenuHeight() const { return m_menuHeight; }
    const platform::MenuHandle& GetHeldMenu() const { return m_menu; }

private:
    IQCDBNode* MenuNode(IQCDBNode* node);
    IQCDBNode* FindSubmenuLevel(IQCDBNode* node, const std::string& text);
    IQCDBNode* AddSubmenuLevel(IQCDBNode* node, const std::string& text);
    // The submenu node of a backslash path below node, made level by level when create is set.
    IQCDBNode* WalkSubmenus(IQCDBNode* node, const std::string& path, bool create);
    void UncheckRadioGroup(IQCDBNode* item);
    void FillMenu(std::vector<platform::MenuItem>* out, IQCDBNode* node);
    IQCDBNode* FindByHandle(IQCDBNode* menu, int32_t handle);

    int32_t m_state = 0;
    ref_ptr<IQCDBNode> m_tree;
    std::map<uint32_t, ref_ptr<QLibMenuCallback>> m_callbacks;
    bool m_dirty = false;
    int32_t m_menuHeight = 0;
    POINT m_showPos{};
    platform::MenuHandle m_menu;
    ref_ptr<QLibWindowHook> m_hook;
    IQWindow* m_hookWindow = nullptr;  // the window that owns this bar (not counted)
    // The menu NewItemNode made an item in last (not counted), that item's number and the
    // trees' shape count once it was made (and written, by AddItem).
    IQCDBNode* m_lastMenu = nullptr;
    int32_t m_lastNumber = 0;
    uint64_t m_lastShape = 0;
};

class QLibMenubarMng : public QLibJob {
public:
    QLibMenubarMng();
    void Update() override;
    void SetDelays(int32_t showMs, int32_t hideMs) {
        m_showDelay = showMs;
        m_hideDelay = hideMs;
    }
    void ApplyVisibility(QLibMenubar* menubar, bool want);

    int32_t GetPhase() const { return m_timer.GetPhase(); }

private:
    QLibTimeCounter m_timer;
    int32_t m_showDelay = 150;
    int32_t m_hideDelay = 200;
    int32_t m_marginTop = 40;
    int32_t m_marginBottom = 20;
    int32_t m_marginSide = 40;
};
