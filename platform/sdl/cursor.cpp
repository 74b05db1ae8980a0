#include <SDL.h>

#include "platform/cursor.h"

namespace platform {
namespace {

class SdlCursor final : public CursorBackend {
public:
    bool GetCursorPos(int32_t* x, int32_t* y) override {
        if (!VideoAvailable()) return false;
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        *x = gx;
        *y = gy;
        return true;
    }
    void SetCursorPos(int32_t x, int32_t y) override {
        if (VideoAvailable()) SDL_WarpMouseGlobal(x, y);
    }
    int32_t ShowCursor(bool show) override {
        m_count += show ? 1 : -1;
        if (VideoAvailable()) SDL_ShowCursor(m_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
        return m_count;
    }
    void SetCapture(HWND) override {
        if (VideoAvailable()) SDL_CaptureMouse(SDL_TRUE);
    }
    void ReleaseCapture() override {
        if (VideoAvailable()) SDL_CaptureMouse(SDL_FALSE);
    }
    ScreenRect GetVirtualScreen() override { return VirtualScreen(); }

private:
    int32_t m_count = 0;
};

SdlCursor g_sdlCursor;
CursorBackend* g_cursor = &g_sdlCursor;

}  // namespace

CursorBackend& Cursor() { return *g_cursor; }

CursorBackend* SetCursorBackend(CursorBackend* backend) {
    CursorBackend* old = g_cursor;
    g_cursor = backend ? backend : &g_sdlCursor;
    return old;
}

}  // namespace platform
