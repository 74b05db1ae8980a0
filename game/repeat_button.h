// The record that the game's list controls and their child controls report with, and
// the auto-repeat picture button (the scroll buttons of a list).
//
// PushRepeatPtButton reports at the press, then on the first frame after more than
// 300 ms of holding, then on the first frame after each further 75 ms; it follows the
// frame clock and reports at most once per frame. A click that the mouse reports as the
// second of a double click reports as well: each click of a scroll arrow is a step, however
// quick. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/counter.h"
#include "game/pt_button.h"

// What a control reports: the event name its creator chose, texts, integer values (the
// scroll thumb puts its scroll position here) and an item index (-1: no item). Copied by
// value.
struct AvgUICallbackStatus {
    std::string name;
    std::vector<std::string> strings;
    std::vector<int32_t> values;
    int32_t index = -1;
};

using AvgUICallback = std::function<void(const AvgUICallbackStatus&)>;

// Calls callback (when set) with a copy of status.
void FireUICallback(const AvgUICallback& callback, const AvgUICallbackStatus& status);

class PushRepeatPtButton : public AVGPtButton {
public:
    // Delay before the first repeat and the interval of the further ones, in ms.
    static constexpr int32_t kFirstDelay = 300;
    static constexpr int32_t kInterval = 75;

    PushRepeatPtButton(IQBg* picture, const char* partName, AvgUICallback callback, AvgUICallbackStatus status);

    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;
    void OnPress(bool byMouse) override;
    void OnRelease(bool cancelled, bool byMouse) override;
    void OnDoubleClick() override;

    bool IsRepeating() { return m_repeat.GetPhase() == 0; }
    const AvgUICallbackStatus& GetCallbackStatus() const { return m_status; }

private:
    void Fire() { FireUICallback(m_callback, m_status); }

    QLibTimeCounter m_repeat;  // phase 0 while held, 1 idle
    AvgUICallback m_callback;
    AvgUICallbackStatus m_status;
};
