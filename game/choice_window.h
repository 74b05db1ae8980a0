// AVG_MenuWindow: the game's choice window. It shows the items of a scenario menu as a
// column of picture buttons (parts of "pic/parts/frame/menuwin.png" with the item's
// text in the picture's "%text" rectangle), lets the user take one with the mouse or
// the keys, and writes the taken item's id to "result/id" of the menu node.
//
// The director drives it per menu: Setup, attach, "open" (the rows slide in from the
// left one after another and fade in), idle frames until IsDecided, then "close" (the
// taken row stays, the others slide away and fade out). The rows are placed in
// screen coordinates: centred across, and down a column whose spacing is at most 1.6
// row heights and at most what 80 % of the height above the text window leaves. Items
// with "show" 0 get no row, "show" 2 a disabled one. A menu node with "menu_info/debug"
// 1 uses a plain, quicker layout. A menu without any row is decided at once and writes
// no result. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "image/bg.h"
#include "sprite/script_window.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_node.h"

class IQScDirector;

// One row: the picture button with the item's text on it.
class AVGMenuParts : public AVGPtButton {
public:
    // The button from the frame picture; the text drawn with the second menu font
    // setting when alternateFont is set (an item whose target was read before).
    AVGMenuParts(IQBg* frame, const char* text, bool alternateFont);
    ~AVGMenuParts() override;

    QLibTextSprite* GetTextSprite() { return m_text.Get(); }
    const RECT& GetTextRect() const { return m_textRect; }

private:
    ref_ptr<QLibTextSprite> m_text;
    RECT m_textRect{};
};

struct MenuChoiceEntry {
    bool isDefault = false;
    ref_ptr<AVGMenuParts> button;
    int32_t id = 0;
};

// Where the rows of a column go: the y of row 0 and the distance between rows.
struct MenuRowLayout {
    int32_t top = 0;
    int32_t step = 0;
};
// The column for rowCount rows of rowHeight on a screen screenHeight high above a text
// window textHeight high. rowCount must be at least 1.
MenuRowLayout ComputeMenuRows(int32_t screenHeight, int32_t textHeight, int32_t rowHeight, int32_t rowCount);

class AVG_MenuWindow : public QLibScMenuWindow {
public:
    // The director that shows the window (not held).
    explicit AVG_MenuWindow(IQScDirector* director);
    ~AVG_MenuWindow() override;

    void Setup(IQCDBNode* menu) override;
    bool IsDecided() override { return m_decided; }

    // Joining the live tree asks for the first default row to be focused; a row takes
    // the focus once it is shown and unlocked, so that happens in the first idle frame.
    void OnStart() override;
    void OnEffect(int32_t elapsed) override;

    IQScDirector* GetDirector() const { return m_director; }
    const std::vector<MenuChoiceEntry>& GetEntries() const { return m_entries; }
    bool IsDebugLayout() const { return m_debug; }

private:
    // Screen-space rows of this frame: centred x and y of each entry.
    void ComputeRows(std::vector<int32_t>* xs, std::vector<int32_t>* ys);
    void OpenFrame(int32_t t);
    void CloseFrame(int32_t t);
    void IdleFrame();
    // Tries to give the focus to the first default row (it takes it once it is shown and
    // unlocked); done when it has it, when another row has it, or without a default.
    void FocusDefaultRow();
    void LockAll(bool lock);

    IQScDirector* m_director;
    ref_ptr<IQCDBNode> m_menu;
    std::vector<MenuChoiceEntry> m_entries;
    bool m_decided = false;
    bool m_debug = false;
    bool m_focusDefault = false;
};
