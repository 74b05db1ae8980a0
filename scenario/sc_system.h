// What the scenario player asks of the rest of the system: the logical buttons of the
// input, the keyboard focus and the mouse cursor, the scene fader, the sound volumes
// and the shutter sound, the display's screen mode, the application's frame periods,
// and the screenshot folder and writer. The player sits below the display, input,
// sprite and sound libraries; the layer that sees all of them implements this and
// registers it (QLibIfSingleton<IQScSystem>::Set(IQScSystem::IID, system)). Without a
// registered system the player applies nothing and takes no screenshots.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/guid.h"
#include "core/object.h"
#include "core/result.h"

class IQInput;

// The sprite that holds the keyboard focus, as the observe job needs it.
struct QLibScFocus {
    // The focused sprite, compared by identity only (null: nothing has the focus).
    const void* sprite = nullptr;
    // The sprite takes focus moves by keys (it has focus links).
    bool hasLinks = false;
    // The centre of the sprite on the screen, in logical screen pixels.
    int32_t x = 0, y = 0;
    // The left button went down on a disabled widget, which takes the click (with or
    // without a focused sprite).
    bool clickOnDisabled = false;
};

// A display mode: size, colour depth (0 when the display leaves it unset) and full screen.
struct QLibScScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    bool fullScreen = false;
};

class IQScSystem : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{0f0c3a56-7d0e-4f7c-9a54-2b1e6c9d4e21}");

    // The input singleton, or null when the program has none.
    virtual IQInput* GetInput() = 0;
    // The state bits of a logical button (0x1 pressed in this frame, 0x100 down); 0
    // without an input.
    virtual uint32_t GetButtonState(uint32_t button) = 0;
    // Removes the logical button with all its key bindings.
    virtual void RemoveButton(uint32_t button) = 0;
    // Creates the logical button (repeat: holding it repeats the press).
    virtual void AddButton(uint32_t button, bool repeat) = 0;
    // Binds a key code (a virtual-key code, 1/2/4 for the mouse buttons, 0x88/0x89 for
    // the wheel) to the button, creating the button when needed; code 0 binds nothing.
    virtual void BindKey(uint32_t button, uint32_t key) = 0;

    // The sprite that holds the keyboard focus.
    virtual QLibScFocus GetFocus() = 0;
    // A scene fade is running.
    virtual bool IsSceneFading() = 0;
    // The application's window is active.
    virtual bool IsAppActive() = 0;
    // Restarts the cursor's hide timer and moves the cursor to (x, y) with the animated move.
    virtual void MoveCursor(int32_t x, int32_t y) = 0;
    // The time without movement after which the cursor hides (0: never).
    virtual void SetCursorHideTime(int32_t ms) = 0;

    // Volumes in hundredths of a decibel (-10000 silent .. 0 full).
    virtual void SetMasterVolume(int32_t level) = 0;
    virtual void SetMusicVolume(int32_t level) = 0;
    virtual void SetEffectVolume(int32_t level) = 0;
    // Plays a sound file once through the sound-effect manager; false without one.
    virtual bool PlaySystemSound(const char* name) = 0;

    // The display's current (or last requested) mode; false without a display.
    virtual bool GetScreenMode(QLibScScreenMode* mode) = 0;
    // Asks the display for a mode; it takes effect at the display's next update.
    virtual void RequestScreenMode(const QLibScScreenMode& mode) = 0;
    // The delays of the frame timer while the window is active and while it is not, in ms.
    virtual void SetFramePeriods(uint32_t activeMs, uint32_t inactiveMs) = 0;

    // The path of a file in the user's screenshot folder (the bare name when the folder
    // cannot be made).
    virtual std::string GetScreenshotPath(const char* fileName) = 0;
    // Writes the back buffer as a JPEG with the writer's option text to path, through a
    // temporary file renamed over it. S_OK when the file is in place; a failure code
    // (and no file) when there is no picture or writer or the write failed.
    virtual HRESULT SaveScreenshot(const char* path, const char* options) = 0;
};
