// The system cursor: its position on the screen, warping, the show/hide display counter
// (shown while the count is 0 or more), the shape shown over the client area (none
// hides the cursor there) and mouse capture. The cursor is visible while the count is
// 0 or more and a shape is set. The SDL backend serves the program; tests install a
// backend of their own. Main thread only.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace platform {

// A cursor shape. The system shapes live as long as the program; shapes made from
// pixels live until DestroyCursorShape.
struct CursorShape;
using HCURSOR = CursorShape*;

enum class SystemCursor { Arrow, IBeam, Wait, Crosshair, Hand, No };
HCURSOR SystemCursorShape(SystemCursor kind);
// A shape from 32-bit BGRA pixels (alpha is coverage) with its hot spot; null when the
// size is not 1 to 256 pixels each way or the hot spot lies outside.
HCURSOR CreateCursorShape(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t hotX,
                          int32_t hotY);
// Destroys a shape made by CreateCursorShape (system shapes, null and shapes destroyed
// already are ignored). A shape in use is taken off the screen first, and a destroyed
// shape set again later shows as the arrow.
void DestroyCursorShape(HCURSOR cursor);

class CursorBackend {
public:
    virtual ~CursorBackend() = default;
    // Screen coordinates. False when the position cannot be read.
    virtual bool GetCursorPos(int32_t* x, int32_t* y) = 0;
    virtual void SetCursorPos(int32_t x, int32_t y) = 0;
    // Adds 1 (show) or -1 to the display counter and returns the new count.
    virtual int32_t ShowCursor(bool show) = 0;
    // The shape shown from now on; null shows no cursor.
    virtual void SetCursor(HCURSOR cursor) = 0;
    virtual void SetCapture(HWND window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual ScreenRect GetVirtualScreen() = 0;
};

CursorBackend& Cursor();
// Installs a backend (null restores the SDL one); returns the previous one.
CursorBackend* SetCursorBackend(CursorBackend* backend);

}  // namespace platform
