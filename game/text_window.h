// AVG_TextWindow: the game's message window. A band picture across the screen, the
// speaker's name on a name plate, the page text revealed character by character, a
// click-wait cursor after the last character, and a row of seven command buttons. The
// director fills it page by page through the text-window operations of the script
// window; the backlog shows a recorded page in one of its own.
//
// Layout comes from the layer rectangles of "pic/parts/frame/textframe.png" ("%name",
// "%namewin", "%text" with the line pitch as its option, "%textwin", "%menubtn" 0-6);
// the band is the "%zoom" layer of "pic/parts/frame/textwin.png" stretched to 1600
// pixels, the plate "pic/parts/frame/namewin.png", the buttons parts of
// "pic/parts/frame/frm_buttons.png". A picture that cannot be loaded is reported and
// its part draws nothing; the window works on.
//
// Per frame (OnEffect): "text_effect" ends once both texts are revealed (or at once
// when marked done), a page under the open backlog is revealed at once, the wait
// cursor follows the end of the text, and the first pressed push button's command is
// posted to the scenario player. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/name_plate.h"
#include "game/text_window_buttons.h"
#include "game/wait_cursor.h"
#include "scenario/tree_paths.h"
#include "sprite/script_window.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_access.h"

class IQScDirector;
class IQScPlayer;

class AVG_TextWindow : public QLibScTextWindow {
public:
    // Expands scenario markup (ruby, emphasis, name substitution, escapes) of a text
    // into a text sprite, after what it already holds. The player may be null.
    using MarkupExpander = HRESULT (*)(QLibTextSprite* sprite, const char* text, IQScPlayer* player);

    // The director that shows the window (not held).
    explicit AVG_TextWindow(IQScDirector* director);
    ~AVG_TextWindow() override;

    void OnEffect(int32_t elapsed) override;

    // Name plate, fonts, name text and buttons for a page; voice may be null.
    void SetupPage(const char* name, const char* trueName, const char* voice, int32_t voiceVolume) override;
    void SetText(const char* text) override;
    void ClearText() override;
    // Closes the name plate when it holds no name (the page it was opened for has ended):
    // a choice shown under an empty plate.
    void CloseEmptyNamePlate();
    // Shows or hides the wait cursor only.
    void SetTextVisible(bool visible) override;
    // What the director calls while a page waits for the reader: the same wait cursor.
    void SetWaitCursorVisible(bool visible) override { SetTextVisible(visible); }
    bool IsTextVisible() override;
    // Lays the page text out; true when it does NOT fit the text area.
    bool IsTextOverflow() override;
    // Lays the name out; true when it does NOT fit the plate's name area.
    bool IsNameOverflow() override;

    // Re-applies the configuration: the opacity, and when the text face or size
    // adjustment changed, what the window shows again, complete, in the new fonts: the
    // name and every text given since the last ClearText (pages that continue the one
    // before included). A cleared window stays empty.
    void ApplyFontSettings();
    // "view/textwindow_alpha" a: band and plate at a, buttons at 255 - (255 - a) / 2.
    // Nothing changes without an integer item.
    void ApplyWindowAlpha();
    // The text and name fonts of a page, with the current text size and line pitch.
    void ApplyPageFonts();
    // The option of layer "%text" of the layout picture, else the cell heights of the
    // text and ruby font settings added.
    int32_t GetLinePitch();

    // The markup expansion every page text and name of this window goes through; the
    // default queues the text with the text sprite's own tags (the game's windows use
    // ExpandTextMarkup). Null restores the default.
    void SetMarkupExpander(MarkupExpander expander);

    IQScDirector* GetDirector() const { return m_director; }
    QLibTextSprite* GetNameText() { return m_nameText.Get(); }
    QLibTextSprite* GetPageText() { return m_pageText.Get(); }
    AVG_NameWindow* GetNamePlate() { return m_namePlate.Get(); }
    QLibSpriteBg* GetBackground() { return m_background.Get(); }
    AVG_TextWindowMenuBtn* GetButton(int32_t id);
    AvgWaitCursor* GetWaitCursor() { return m_waitCursor.Get(); }
    const std::string& GetLastText() const { return m_lastText; }
    const std::string& GetLastVoice() const { return m_lastVoice; }
    // The band and the buttons: hidden until the first page with text shows them, shown
    // from then on.
    void ShowBackgroundAndButtons();
    bool IsBackgroundShown() { return m_background->IsVisible() != 0; }

    // Where the wait cursor stands in the page text's coordinates (its top on a line of
    // the text size): after the last character, on that character's line.
    static POINT WaitCursorPlace(const QLibTextSprite& text);

private:
    int32_t TextSize();
    void Expand(QLibTextSprite* sprite, const char* text);
    void RunCommand(int32_t id);

    IQScDirector* m_director;
    // The layout picture, kept for the line pitch of every page (a missing one is
    // reported once).
    ref_ptr<IQBg> m_layout;
    ref_ptr<QLibTextSprite> m_nameText;
    ref_ptr<QLibTextSprite> m_pageText;
    ref_ptr<AVG_NameWindow> m_namePlate;
    ref_ptr<QLibSpriteBg> m_background;
    std::vector<ref_ptr<AVG_TextWindowMenuBtn>> m_buttons;
    ref_ptr<AvgWaitCursor> m_waitCursor;
    // Settings read at every frame's effect step.
    QLibCDBPath m_historyActivePath{treepath::kSystemHistoryActive};
    QLibCDBPath m_windowHidePath{treepath::kPageSettingWindowHide};
    QLibCDBPath m_textSizePath{treepath::kFontTextSize};
    bool m_waitCursorShown = false;
    ref_ptr<QLibSpriteBg> m_container;
    std::string m_appliedFace;
    int32_t m_appliedSizeAdjust = 0;
    MarkupExpander m_expander;
    std::string m_lastText;
    // The texts given since the last ClearText, in order, and whether a page was set up
    // or given text since then: what the window shows.
    std::vector<std::string> m_shownTexts;
    bool m_pageShown = false;
    std::string m_lastName, m_lastTrueName, m_lastVoice;
    int32_t m_lastVoiceVolume = 0;
};
