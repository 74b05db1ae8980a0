// AvgCommonMsgBox: the game's modal message box. A short message in a window composed
// from the parts pictures, shown 40 pixels above the screen's centre, faded in over
// 300 ms and out over 200 ms, answered by any key or mouse button (or by its "ok"
// button), or by a time-out counted from the end of the fade-in. While the box is in
// the tree nothing beneath it gets the pointer or keeps the focus (job flags 0x7001).
//
// ShowMessageBox runs it modally: it steps the application's frames until the box is
// answered, dispatching the scenario player's pending request in every waiting frame.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "sprite/script_window.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

namespace MsgBoxKind {
enum : int32_t { NoButton = 0, OkButton = 1 };
}

class AvgCommonMsgBox : public QLibScWindow {
public:
    static constexpr int32_t kMaxTextWidth = 700, kOpenMs = 300, kCloseMs = 200;

    AvgCommonMsgBox();
    ~AvgCommonMsgBox() override;

    void OnStart() override;
    void OnEffect(int32_t elapsed) override;

    // Builds the text sprite (wrapped at 700 pixels when wider).
    void SetText(const char* text);
    // Kind 0: no button, any input answers; kind 1: an "ok" button. Lays the box out.
    void SetButton(int32_t kind);
    // Composes the window around the text and places the text and the button.
    void Layout();
    bool GetAnswer();
    // Before SetText.
    void SetFontIds(const GUID& first, const GUID& second);
    void SetAutoCloseTime(int32_t ms) { m_autoClose = ms; }
    // Half the screen less half the box, plus the offsets.
    void CenterOnScreen(int32_t dx, int32_t dy);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    QLibSpriteBg* GetWindowSprite() { return m_window.Get(); }
    QLibTextSprite* GetTextSprite() { return m_text.Get(); }
    AVGPtButton* GetOkButton() { return m_button.Get(); }

private:
    ref_ptr<QLibSpriteBg> m_window;
    int32_t m_width = 0, m_height = 0;
    ref_ptr<QLibTextSprite> m_text;
    int32_t m_kind = MsgBoxKind::NoButton;
    ref_ptr<AVGPtButton> m_button;
    int32_t m_autoClose = 0;
    QLibTimeCounter m_answerClock;
    GUID m_firstFont;
    GUID m_secondFont;
};

// Shows the message modally under the root job at the priority and returns once the
// box has closed. autoCloseMs 0: no time-out.
void ShowMessageBox(const char* text, int32_t kind, int32_t autoCloseMs, int32_t priority);
