#include <SDL.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/cursor.h"

namespace platform {

// The SDL cursor is made on first use, when the video layer is up.
struct CursorShape {
    bool system = false;
    SystemCursor kind = SystemCursor::Arrow;
    std::vector<uint32_t> pixels;  // BGRA rows of a made shape
    int32_t width = 0, height = 0, hotX = 0, hotY = 0;
    SDL_Cursor* cursor = nullptr;
    bool tried = false;

    SDL_Cursor* Resolve() {
        if (tried || !VideoAvailable()) return cursor;
        tried = true;
        if (system) {
            static constexpr SDL_SystemCursor ids[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_IBEAM,
                                                       SDL_SYSTEM_CURSOR_WAIT,  SDL_SYSTEM_CURSOR_CROSSHAIR,
                                                       SDL_SYSTEM_CURSOR_HAND,  SDL_SYSTEM_CURSOR_NO};
            cursor = SDL_CreateSystemCursor(ids[int(kind)]);
            if (!cursor && kind == SystemCursor::Arrow) cursor = SDL_GetDefaultCursor();
            return cursor;
        }
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            cursor = SDL_CreateColorCursor(s, hotX, hotY);
            SDL_FreeSurface(s);
        }
        return cursor;
    }
};

namespace {

CursorShape* SystemShapes() {
    static CursorShape shapes[6];
    for (int i = 0; i < 6; ++i) {
        shapes[i].system = true;
        shapes[i].kind = SystemCursor(i);
    }
    return shapes;
}

// Shapes made from pixels that are not destroyed yet.
std::set<HCURSOR>& MadeShapes() {
    static std::set<HCURSOR> shapes;
    return shapes;
}

// Looks the shape up by address only: a destroyed one must not be read.
bool IsLive(HCURSOR cursor) {
    for (int i = 0; i < 6; ++i)
        if (cursor == SystemCursorShape(SystemCursor(i))) return true;
    return MadeShapes().count(cursor) != 0;
}

class SdlCursor final : public CursorBackend {
public:
    // SDL answers the global position from a cache that its X11 driver refreshes only on
    // XInput2 raw motion, which a pointer moved through XTEST (remote desktops, input
    // tools) never sends: the position stood still while the pointer moved over the
    // window, and nothing was hovered. While the pointer is over one of our windows, the
    // window's own motion events say where it is; a move made here counts until the
    // window system has reported it.
    bool GetCursorPos(int32_t* x, int32_t* y) override {
        if (!VideoAvailable()) return false;
        if (SDL_Window* focus = SDL_GetMouseFocus()) {
            int wx = 0, wy = 0, mx = 0, my = 0;
            SDL_GetWindowPosition(focus, &wx, &wy);
            SDL_GetMouseState(&mx, &my);
            if (m_warped && focus == m_warpFocus && mx == m_warpFromX && my == m_warpFromY) {
                *x = m_warpX;
                *y = m_warpY;
                return true;
            }
            m_warped = false;
            *x = wx + mx;
            *y = wy + my;
            return true;
        }
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        *x = gx;
        *y = gy;
        return true;
    }
    void SetCursorPos(int32_t x, int32_t y) override {
        if (!VideoAvailable()) return;
        m_warpFocus = SDL_GetMouseFocus();
        SDL_GetMouseState(&m_warpFromX, &m_warpFromY);
        m_warped = true;
        m_warpX = x;
        m_warpY = y;
        SDL_WarpMouseGlobal(x, y);
    }
    int32_t ShowCursor(bool show) override {
        m_count += show ? 1 : -1;
        Apply();
        return m_count;
    }
    void SetCursor(HCURSOR cursor) override {
        // A holder may keep a shape that was destroyed since: the arrow stands in.
        m_shape = cursor && !IsLive(cursor) ? SystemCursorShape(SystemCursor::Arrow) : cursor;
        Apply();
    }
    void SetCapture(HWND) override {
        if (VideoAvailable()) SDL_CaptureMouse(SDL_TRUE);
    }
    void ReleaseCapture() override {
        if (VideoAvailable()) SDL_CaptureMouse(SDL_FALSE);
    }
    ScreenRect GetVirtualScreen() override { return VirtualScreen(); }

    // A shape about to be destroyed leaves the screen: the arrow takes its place.
    void Forget(HCURSOR cursor) {
        if (m_applied == cursor) m_applied = nullptr;
        if (m_shape == cursor) SetCursor(SystemCursorShape(SystemCursor::Arrow));
    }

private:
    // Passes the shape and the visibility to SDL when they changed (the window layer
    // sets the shape on every mouse move).
    void Apply() {
        if (!VideoAvailable()) return;
        SDL_Cursor* c = m_shape ? m_shape->Resolve() : nullptr;
        if (c && m_shape != m_applied) SDL_SetCursor(c);
        if (c) m_applied = m_shape;
        const int shown = m_count >= 0 && m_shape ? SDL_ENABLE : SDL_DISABLE;
        if (SDL_ShowCursor(SDL_QUERY) != shown) SDL_ShowCursor(shown);
    }

    int32_t m_count = 0;
    // The last move made here, and the window's pointer position before it.
    bool m_warped = false;
    SDL_Window* m_warpFocus = nullptr;
    int m_warpFromX = 0, m_warpFromY = 0;
    int32_t m_warpX = 0, m_warpY = 0;
    HCURSOR m_shape = SystemCursorShape(SystemCursor::Arrow);
    HCURSOR m_applied = nullptr;
};

SdlCursor g_sdlCursor;
CursorBackend* g_cursor = &g_sdlCursor;

}  // namespace

HCURSOR SystemCursorShape(SystemCursor kind) {
    static CursorShape* shapes = SystemShapes();
    const int i = int(kind);
    return i >= 0 && i < 6 ? &shapes[i] : nullptr;
}

HCURSOR CreateCursorShape(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t hotX,
                          int32_t hotY) {
    if (!pixels || width < 1 || height < 1 || width > 256 || height > 256 || pitch < width * 4 || hotX < 0 ||
        hotY < 0 || hotX >= width || hotY >= height)
        return nullptr;
    auto* shape = new CursorShape;
    shape->width = width;
    shape->height = height;
    shape->hotX = hotX;
    shape->hotY = hotY;
    shape->pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch));
        std::copy(row, row + width, shape->pixels.begin() + ptrdiff_t(y) * width);
    }
    MadeShapes().insert(shape);
    return shape;
}

void DestroyCursorShape(HCURSOR cursor) {
    if (!cursor || !MadeShapes().count(cursor)) return;
    MadeShapes().erase(cursor);
    g_sdlCursor.Forget(cursor);
    if (cursor->cursor) SDL_FreeCursor(cursor->cursor);
    delete cursor;
}

CursorBackend& Cursor() { return *g_cursor; }

CursorBackend* SetCursorBackend(CursorBackend* backend) {
    CursorBackend* old = g_cursor;
    g_cursor = backend ? backend : &g_sdlCursor;
    return old;
}

}  // namespace platform
