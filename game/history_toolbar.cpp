/*
 * Buttons and names are built from the window picture in one pass and stay parallel, so one index
 * serves both. Update turns pressed buttons into queued names, which PopEvent hands out in order.
 */
#include "game/history_toolbar.h"

#include "game/parts_picture.h"
#include "image/bg_info.h"

AvgHistoryToolbar::AvgHistoryToolbar(IQBg* windowPicture, IQBg* buttonPicture) {
    m_window = NewPictureSprite();
    m_window->SetBg(windowPicture);
    AddChild(m_window.Get(), 0);

    const int32_t count = LayerCount(windowPicture, "%btn");
    m_buttons.reserve(count);
    m_names.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const char* option = FindLayerOption(windowPicture, "%btn", i);
        // A layer without an option still gets an entry, an empty name, which keeps the two
        // vectors aligned.
        const std::string name = option ? option : "";
        ref_ptr<AVGPtButton> button;
        button.Reset(new AVGPtButton(buttonPicture, name.c_str(), ButtonType::Push, true));
        AddChild(button.Get(), 0);
        RECT place{};
        GetBgLayerRect(windowPicture, "%btn", i, &place);
        button->SetPosition(place.left, place.top, 0);
        m_buttons.push_back(button);
        m_names.push_back(name);
    }
    ShowChildren(false);
}

AvgHistoryToolbar::~AvgHistoryToolbar() = default;

void AvgHistoryToolbar::ShowChildren(bool visible) {
    if (m_window) m_window->SetVisible(visible);
    for (auto& button : m_buttons) button->SetVisible(visible);
}

void AvgHistoryToolbar::Update() {
    QLibSprite::Update();
    // Returning here leaves the buttons unpolled, so nothing is queued before Show.
    if (m_hiddenPhase) {
        ShowChildren(false);
        return;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (!m_buttons[i]->IsOn()) continue;
        m_clicked.push_back(m_names[i]);
        // Switching the button off again makes one press yield one name; left on, it would be
        // queued every frame.
        m_buttons[i]->SetOn(false);
    }
    ShowChildren(m_shown);
}

// Only the flag changes here; the window and buttons follow at the next Update. Polling does not
// depend on this flag.
void AvgHistoryToolbar::SetVisible(uint8_t visible) { m_shown = visible != 0; }

void AvgHistoryToolbar::Show() {
    m_hiddenPhase = false;
    SetVisible(true);
}

void AvgHistoryToolbar::SetButtonEnable(const char* name, bool enable) {
    if (!name || m_names.size() != m_buttons.size()) return;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] != name) continue;
        m_buttons[i]->SetEnable(enable);
        return;
    }
}

void AvgHistoryToolbar::SetButtonLock(bool lock) {
    for (auto& button : m_buttons) button->SetLock(lock);
}

std::string AvgHistoryToolbar::PopEvent() {
    if (m_clicked.empty()) return {};
    // The name is moved out before pop_front destroys its element.
    std::string name = std::move(m_clicked.front());
    m_clicked.pop_front();
    return name;
}
