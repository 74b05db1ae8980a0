// The engine's own text and choice windows: plain ones that the director uses until a
// game brings its own (the game derives its windows from the same contracts).
//
// QLibPlainTextWindow: a translucent panel along the bottom of the screen with a name
// plate above it, the page's text revealed character by character, and a blinking
// page-end cursor. Its "text_effect" runs while the text is being revealed; told that
// it may finish (SetEffectDone), it shows the rest at once.
//
// QLibPlainMenuWindow: one row per visible item of the menu block, centred on the
// screen below the block's title. The pointer chooses by hovering and a click; the up and down keys move the
// choice and the decide key takes it. Disabled items are greyed and cannot be taken.
// The choice is written to the menu node as "result/id".
//
// Both need the process-wide font maker when they are made; their font settings are
// registered by RegisterPlainWindowFonts. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "sprite/box_sprite.h"
#include "sprite/script_window.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_node.h"

class IQScPlayer;

// Font settings of the plain windows (body text, name, menu rows).
namespace PlainWindowFont {
inline constexpr GUID kText = MakeGUID("{3c5e9a10-7b21-4f0e-9d64-5a1c0b7e2d01}");
inline constexpr GUID kName = MakeGUID("{3c5e9a10-7b21-4f0e-9d64-5a1c0b7e2d02}");
inline constexpr GUID kMenu = MakeGUID("{3c5e9a10-7b21-4f0e-9d64-5a1c0b7e2d03}");
inline constexpr GUID kRuby = MakeGUID("{3c5e9a10-7b21-4f0e-9d64-5a1c0b7e2d04}");
}  // namespace PlainWindowFont

// Registers the plain windows' font settings with the process-wide font maker, sized
// for a screen of the given height. 0, or the first failure.
HRESULT RegisterPlainWindowFonts(int32_t screenHeight);
// The font of a plain window's setting (PlainWindowFont) for a screen of the height.
FontDesc PlainWindowFontDesc(const GUID& setting, int32_t screenHeight);

class QLibPlainTextWindow : public QLibScTextWindow {
public:
    // Lays the window out for a screen of width x height.
    QLibPlainTextWindow(int32_t screenWidth, int32_t screenHeight);
    ~QLibPlainTextWindow() override;

    // The player whose local tree gives the names the markup substitutes (null: none).
    void SetPlayer(IQScPlayer* player) { m_player = player; }
    // The name and the text go through the scenario's text markup (stage/text_markup.h),
    // as in the game's own text window.
    void SetupPage(const char* name, const char* trueName, const char* voice, int32_t volume) override;
    void SetText(const char* text) override;
    void ClearText() override;
    void SetTextVisible(bool visible) override;
    bool IsTextVisible() override;
    bool IsTextOverflow() override;
    bool IsNameOverflow() override;
    void SetWaitCursorVisible(bool visible) override;
    void OnEffect(int32_t elapsed) override;
    void Update() override;

    // Read access for checks and tests.
    QLibTextSprite* GetBody() { return m_body.Get(); }
    QLibTextSprite* GetNameSprite() { return m_name.Get(); }
    const std::string& GetName() const { return m_nameText; }
    const std::string& GetText() const { return m_text; }
    bool IsWaitCursorVisible() const { return m_cursorVisible; }
    // Milliseconds per character of the reveal (0 shows the text at once).
    void SetTextSpeed(int32_t ms) { m_textSpeed = ms; }
    // The panel's rectangle on the screen.
    RECT GetPanelRect() const;

private:
    void Build();

    int32_t m_width, m_height;
    int32_t m_panelX = 0, m_panelY = 0, m_panelW = 0, m_panelH = 0;
    int32_t m_textSpeed = 30;
    IQScPlayer* m_player = nullptr;
    ref_ptr<QLibSpriteBox> m_panel, m_plate, m_cursor;
    ref_ptr<QLibTextSprite> m_body, m_name;
    std::string m_nameText, m_text;
    bool m_cursorVisible = false;
    uint32_t m_frames = 0;
};

class QLibPlainMenuWindow : public QLibScMenuWindow {
public:
    QLibPlainMenuWindow(int32_t screenWidth, int32_t screenHeight);
    ~QLibPlainMenuWindow() override;

    void Setup(IQCDBNode* menu) override;
    bool IsDecided() override { return m_decided; }
    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;

    // One row of the window, in the order shown.
    struct Row {
        int32_t id = 0;
        std::string text;
        bool enabled = true;
        ref_ptr<QLibSpriteBox> box;
        ref_ptr<QLibTextSprite> label;
    };
    const std::vector<Row>& GetRows() const { return m_rows; }
    // The menu block's title ("menu_info/title"), shown above the rows.
    const std::string& GetTitle() const { return m_title; }
    // The row the choice rests on, or -1.
    int32_t GetSelected() const { return m_selected; }
    // The screen rectangle of row i (empty out of range).
    RECT GetRowRect(int32_t i) const;
    // Takes row i as the choice (nothing for a disabled row or out of range).
    void Decide(int32_t i);

private:
    void ClearRows();
    void Select(int32_t i);
    int32_t RowAt(const POINT* pos) const;

    int32_t m_width, m_height;
    int32_t m_rowW = 0, m_rowH = 0, m_rowGap = 0, m_top = 0;
    ref_ptr<IQCDBNode> m_menu;
    std::vector<Row> m_rows;
    std::string m_title;
    ref_ptr<QLibTextSprite> m_titleLabel;
    int32_t m_selected = -1;
    int32_t m_pressed = -1;
    bool m_decided = false;
};
