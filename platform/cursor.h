// The system cursor: its position on the screen, warping, the show/hide display counter
// (shown while the count is 0 or more) and mouse capture. The SDL backend serves the
// program; tests install a backend of their own. Main thread only.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace platform {

class CursorBackend {
public:
    virtual ~CursorBackend() = default;
    // Screen coordinates. False when the position cannot be read.
    virtual bool GetCursorPos(int32_t* x, int32_t* y) = 0;
    virtual void SetCursorPos(int32_t x, int32_t y) = 0;
    // Adds 1 (show) or -1 to the display counter and returns the new count.
    virtual int32_t ShowCursor(bool show) = 0;
    virtual void SetCapture(HWND window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual ScreenRect GetVirtualScreen() = 0;
};

CursorBackend& Cursor();
// Installs a backend (null restores the SDL one); returns the previous one.
CursorBackend* SetCursorBackend(CursorBackend* backend);

}  // namespace platform
