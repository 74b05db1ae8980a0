#include "game/repeat_button.h"

#include <utility>

void FireUICallback(const AvgUICallback& callback, const AvgUICallbackStatus& status) {
    if (!callback) return;
    const AvgUICallbackStatus copy = status;
    callback(copy);
}

PushRepeatPtButton::PushRepeatPtButton(IQBg* picture, const char* partName, AvgUICallback callback,
                                       AvgUICallbackStatus status)
    : AVGPtButton(picture, partName, ButtonType::Push, true),
      m_callback(std::move(callback)),
      m_status(std::move(status)) {
    m_repeat.Start(0, 1);
}

bool PushRepeatPtButton::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    const bool answer = AVGPtButton::OnInput(uiFlags, mouse, input);
    if (!(GetStatus() & ButtonStatus::Held)) {
        // A scroll button never stays on: each press only reports.
        SetOn(false);
    } else if (m_repeat.GetTime() > kInterval) {
        m_repeat.Start(0, 0);
        Fire();
    }
    return answer;
}

void PushRepeatPtButton::OnPress(bool byMouse) {
    AVGPtButton::OnPress(byMouse);
    // Starting below zero makes the first repeat wait kFirstDelay in all and the further
    // ones kInterval, with one comparison in the input step.
    m_repeat.Start(kInterval - kFirstDelay, 0);
    Fire();
}

void PushRepeatPtButton::OnDoubleClick() {
    AVGPtButton::OnDoubleClick();
    Fire();
}

void PushRepeatPtButton::OnRelease(bool cancelled, bool byMouse) {
    AVGPtButton::OnRelease(cancelled, byMouse);
    m_repeat.Start(0, 1);
}
