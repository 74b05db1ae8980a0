// QLibScSystemServices: what the scenario player asks of the system (scenario/sc_system.h),
// on the process-wide services the application and the sound start-up register: the
// input and mouse, the display with its root job, scene fader and back buffer, the
// sound device with the music and sound-effect managers, and the current application
// (frame periods, active window, the user's folders).
//
// QLibStartScenarioServices is the player program's one start-up call for the player:
// after the application's Initialize and the sound start-up it registers the services
// and gives the player the application's user folders (the automatic saves'
// folder). QLibStopScenarioServices takes both back. Main thread only.
#pragma once
#include "core/object.h"
#include "scenario/sc_system.h"

struct SpriteDrawState;

class QLibScSystemServices : public QLibUnknown<IQScSystem> {
public:
    IQInput* GetInput() override;
    uint32_t GetButtonState(uint32_t button) override;
    void RemoveButton(uint32_t button) override;
    void AddButton(uint32_t button, bool repeat) override;
    void BindKey(uint32_t button, uint32_t key) override;
    QLibScFocus GetFocus() override;
    bool IsSceneFading() override;
    bool IsAppActive() override;
    void MoveCursor(int32_t x, int32_t y) override;
    void SetCursorHideTime(int32_t ms) override;
    void SetMasterVolume(int32_t level) override;
    void SetMusicVolume(int32_t level) override;
    void SetEffectVolume(int32_t level) override;
    bool PlaySystemSound(const char* name) override;
    bool GetScreenMode(QLibScScreenMode* mode) override;
    void RequestScreenMode(const QLibScScreenMode& mode) override;
    void SetFramePeriods(uint32_t activeMs, uint32_t inactiveMs) override;
    std::string GetScreenshotPath(const char* fileName) override;
    HRESULT SaveScreenshot(const char* path, const char* options) override;

    // The centre of a sprite on the screen: without a transform its position (integer
    // part) plus half its size (truncated); with one, the integer part of the mean of
    // the four projected corners.
    static void FocusCentre(const SpriteDrawState& state, int32_t* x, int32_t* y);
};

// Registers the services as the player's system and installs the application's user
// folders as the player's user-folder lookup.
void QLibStartScenarioServices();
// Takes both back.
void QLibStopScenarioServices();
