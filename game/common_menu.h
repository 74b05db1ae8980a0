// AvgCommonMenu: the game's popup command menu (the in-game system menu, the save
// screen's right-click menu). Commands are added as (id, text) pairs; the layout
// renders each text once into a row picture, composes the window from
// "pic/parts/common/cmn_window.png" around the rows (stretched, or tiled with "%tile")
// and puts one button per row. A cursor from "pic/parts/common/cmn_select.png" follows
// the focused row behind it. The menu fades in over 100 ms, reports the chosen id or a
// cancel (cancel key, right click, left click outside), blinks the cursor every 150 ms
// after a choice, and on closing stays 100 ms before fading out over 50 ms. Nothing
// beneath it gets the pointer or keeps the focus (job flags 0x7001).
//
// A disabled command shows its row at half opacity and can be neither focused nor
// chosen. Main thread only.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/counter.h"
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/button.h"
#include "sprite/script_window.h"
#include "sprite/sprite_bg.h"

struct CommonMenuItem {
    ref_ptr<QLibBasicButton> button;
    ref_ptr<IQBg> picture;
    std::string text;
    int32_t id = -1;
    bool enabled = true;
};

class AvgCommonMenu : public QLibScWindow {
public:
    static constexpr int32_t kOpenMs = 100, kCloseHoldMs = 100, kCloseMs = 150, kBlinkMs = 150, kRowGap = 10;

    AvgCommonMenu();
    ~AvgCommonMenu() override;

    // Lays the menu out as it joins the tree.
    void OnStart() override;
    void OnEnd() override {}
    void OnEffect(int32_t elapsed) override;

    virtual void SetFontIds(const GUID& text, const GUID& second);
    // Empties the pending list (laid-out rows stay until the next layout).
    virtual void ClearItems();
    virtual void AddItem(int32_t id, const char* text);
    virtual void EnableItem(int32_t id, bool enabled);
    // The row focused once the open effect has ended (on the second idle frame).
    virtual void SetInitialFocus(int32_t id) { m_initialFocus = id; }
    virtual void SetSelectedId(int32_t id);
    virtual int32_t GetSelectedId() { return m_selectedId; }
    virtual int32_t GetFocusedId() { return m_focusedId; }
    virtual bool IsCancelled() { return m_cancelled; }
    // Builds the window and one row per pending item; the menu takes the window's size.
    virtual void Layout();

    const std::list<CommonMenuItem>& GetItems() const { return m_laidOut; }
    QLibSpriteBg* GetWindowSprite() { return m_window.Get(); }
    QLibSpriteBg* GetCursorSprite() { return m_cursor.Get(); }

private:
    void UpdateCursor();

    int32_t m_idleFrames = 0;
    int32_t m_initialFocus = -1;
    int32_t m_focusedId = -1;
    int32_t m_selectedId = -1;
    std::map<uint32_t, CommonMenuItem*> m_idMap;
    std::list<CommonMenuItem> m_pending;
    std::list<CommonMenuItem> m_laidOut;
    ref_ptr<QLibSpriteBg> m_window;
    ref_ptr<QLibSpriteBg> m_cursor;
    ref_ptr<IQBg> m_windowPicture;
    ref_ptr<IQBg> m_cursorPicture;
    QLibTimeCounter m_menuClock;
    GUID m_textFont;
    GUID m_secondFont;
    bool m_cancelled = false;
};
