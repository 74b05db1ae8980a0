// AvgHistoryToolbar: the strip of buttons of the backlog screen, a window picture with
// one parts button per "%btn" layer of that picture. A layer's option is both the
// button's name and its part name in the button sheet; the layer's rectangle gives the
// button's left and top within the toolbar. The screen knows the buttons only by those
// names: it enables and locks them by name and reads the names of clicked buttons.
//
// The toolbar stays hidden until Show; from then on the shown flag (SetVisible) decides
// whether the window and the buttons are visible, and clicks are collected each frame
// in button order. The toolbar draws nothing itself. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "image/bg.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class AvgHistoryToolbar : public QLibSprite {
public:
    AvgHistoryToolbar(IQBg* windowPicture, IQBg* buttonPicture);
    ~AvgHistoryToolbar() override;

    // Polls the buttons (shown phase only) and makes the children follow the shown flag.
    void Update() override;
    // Stores the shown flag; the toolbar sprite's own visibility is left alone.
    void SetVisible(uint8_t visible) override;

    // Leaves the hidden phase for good and sets the shown flag.
    void Show();
    // Enables or disables the first button whose name is exactly `name`.
    void SetButtonEnable(const char* name, bool enable);
    // Locks or unlocks every button.
    void SetButtonLock(bool lock);
    // The oldest clicked name not yet taken, removed; "" when none is waiting.
    std::string PopEvent();

    bool IsShown() const { return m_shown; }
    bool IsHiddenPhase() const { return m_hiddenPhase; }
    size_t GetButtonCount() const { return m_buttons.size(); }
    AVGPtButton* GetButton(size_t i) { return i < m_buttons.size() ? m_buttons[i].Get() : nullptr; }
    const std::string& GetButtonName(size_t i) const { return m_names.at(i); }
    QLibSpriteBg* GetWindowSprite() { return m_window.Get(); }

private:
    void ShowChildren(bool visible);

    bool m_shown = false;
    ref_ptr<QLibSpriteBg> m_window;
    std::vector<ref_ptr<AVGPtButton>> m_buttons;
    std::vector<std::string> m_names;
    std::deque<std::string> m_clicked;
    bool m_hiddenPhase = true;
};
