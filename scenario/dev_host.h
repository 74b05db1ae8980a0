// What the player's developer tools (the script checker, the debug window) need from
// the layers above the player, which it cannot include: a text on the screen, input
// buttons, a picture load, the game window and the music. The layer that owns the
// screen registers one host
// (QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, host)); without one the tools
// still do their work and write their reports, but show nothing, wait for no key and
// check a picture by opening its file.
#pragma once
#include <cstdint>
#include <string>

#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/result.h"

// A text shown on the screen until it is closed.
class IQScDevText : public IUnknown {
public:
    // Appends text (CP932, "\n" breaks the line).
    virtual void Add(const char* text) = 0;
    // Takes the text off the screen.
    virtual void Close() = 0;
};

class IQScDevHost : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{9d3f6a52-7c1e-4b8a-a0f4-2e61c5d7b913}");

    // A text of width x height pixels on the root job at priority. grow: lines are not
    // wrapped and the height grows with the text. Null when nothing can be shown.
    virtual ref_ptr<IQScDevText> CreateText(int32_t width, int32_t height, int32_t priority, bool grow) = 0;
    // Input of the current frame: any button held or released / newly pressed, and
    // whether the logical button was released in this frame.
    virtual bool AnyChanged() = 0;
    virtual bool AnyPressed() = 0;
    virtual bool IsReleased(int32_t button) = 0;
    // Whether the picture loads through the picture manager (name with its folder).
    virtual bool LoadPicture(const char* name) = 0;
    // The game window: title (CP932), staying on top of other windows. Going on top also
    // raises it with the focus, and leaving the top gives the focus back to the window
    // that had it before.
    virtual std::string GetWindowTitle() = 0;
    virtual void SetWindowTitle(const char* title) = 0;
    virtual void SetWindowOnTop(bool onTop) = 0;
    // Stops the music at once.
    virtual void StopMusic() = 0;
};

// The registered host, or null.
IQScDevHost* GetScDevHost();
