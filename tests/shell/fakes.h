// Fakes of the platform layer: a native window that records what is asked of it and a
// cursor with a settable position.
#pragma once
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/window.h"

// The public fields work both ways: a test reads what was asked for and sets what the window will
// answer. The setters never call the handler, so a test that wants a size or mouse message must
// send it itself. Once a window has adopted the fake, a raw pointer to it is good only while its
// owner keeps it.
class FakeNativeWindow : public platform::NativeWindow {
public:
    void SetHandler(Handler h) override { handler = std::move(h); }
    platform::LRESULT Send(uint32_t id, platform::WPARAM w, platform::LPARAM l) override {
        return handler ? handler(id, w, l) : 0;
    }
    void SetTitle(const char* t) override { title = t; }
    // The pitch is in bytes, hence the division by 4. Rows are stored without padding, so pixel
    // (x, y) ends up at icon[y * w + x].
    void SetIcon(const uint32_t* pixels, int32_t pitch, int32_t w, int32_t h) override {
        icon.clear();
        iconWidth = w;
        iconHeight = h;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) icon.push_back(pixels[size_t(y) * size_t(pitch / 4) + size_t(x)]);
    }
    // Adds the frame around the client area: the default fields give 96, 26, 904, 654.
    platform::ScreenRect GetWindowRect() override { return {x - frameL, y - frameT, x + cw + frameR, y + ch + frameB}; }
    void GetClientSize(int32_t* w, int32_t* h) override {
        *w = cw;
        *h = ch;
    }
    void GetClientOrigin(int32_t* ox, int32_t* oy) override {
        *ox = x;
        *oy = y;
    }
    // The inverse of GetWindowRect: it takes the outer rectangle and stores the client area. An
    // outer 808 by 628 at 0, 0 becomes a client of 800 by 600 at 4, 24.
    void SetWindowRect(int32_t nx, int32_t ny, int32_t w, int32_t h) override {
        x = nx + frameL;
        y = ny + frameT;
        cw = w - frameL - frameR;
        ch = h - frameT - frameB;
    }
    void Show(bool s) override { visible = s; }
    bool IsVisible() override { return visible; }
    void SetTopMost(bool t) override { topMost = t; }
    void Raise() override {
        ++raised;
        focus = true;
    }
    void SetBordered(bool b) override { bordered = b; }
    void SetResizable(bool r) override { resizable = r; }
    // The kind is recorded even when the call is set to fail, and the client size stays as it was.
    bool SetFullScreen(platform::FullScreenKind k, int32_t, int32_t, int32_t) override {
        full = k;
        return fullScreenWorks;
    }
    void Maximize() override { maximized = true; }
    void Restore() override { maximized = minimized = false; }
    bool IsMinimized() override { return minimized; }
    bool IsMaximized() override { return maximized; }
    bool HasInputFocus() override { return focus; }
    void CaptureMouse(bool) override {}
    void* GetNativeHandle() override { return nullptr; }
    bool IsSizeAnswer() override { return sizeAnswer; }
    uint64_t GetDesktopActiveWindow() override { return desktopActive; }
    // Logs the request without changing desktopActive; a test sets that field itself to make the
    // activation succeed.
    void ActivateDesktopWindow(uint64_t id) override { activated.push_back(id); }

    Handler handler;
    uint64_t desktopActive = 0;       // what the desktop says is active
    std::vector<uint64_t> activated;  // the windows asked to be activated, in order
    std::string title;
    std::vector<uint32_t> icon;
    int32_t iconWidth = 0, iconHeight = 0;
    // The client origin on the screen, not the window's corner, and the client size. Cursor tests
    // count on it: screen (200, 150) is client (100, 100).
    int32_t x = 100, y = 50, cw = 800, ch = 600;
    int32_t frameL = 4, frameT = 24, frameR = 4, frameB = 4;
    bool visible = false, topMost = false, bordered = true, resizable = false;
    bool minimized = false, maximized = false, focus = true, fullScreenWorks = true;
    bool sizeAnswer = false;  // the last size answers one the program asked for
    int raised = 0;
    platform::FullScreenKind full = platform::FullScreenKind::Windowed;
};

// Takes over as the process-wide cursor backend for as long as it lives. Several of them must be
// destroyed in reverse order, or the wrong backend is put back.
class FakeCursor : public platform::CursorBackend {
public:
    FakeCursor() { previous = platform::SetCursorBackend(this); }
    ~FakeCursor() override { platform::SetCursorBackend(previous); }
    bool GetCursorPos(int32_t* px, int32_t* py) override {
        *px = x;
        *py = y;
        return true;
    }
    // Moves the position as well as logging it, so the next GetCursorPos reads the new place as it
    // would after a real move.
    void SetCursorPos(int32_t nx, int32_t ny) override {
        x = nx;
        y = ny;
        moves.push_back({nx, ny});
    }
    // Returns the new value of a running counter, as the Windows call does: one hide from the
    // start gives -1 and the matching show brings it back to 0.
    int32_t ShowCursor(bool show) override { return count += show ? 1 : -1; }
    void SetCursor(platform::HCURSOR c) override {
        shape = c;
        shapes.push_back(c);
    }
    void SetCapture(platform::HWND) override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    platform::ScreenRect GetVirtualScreen() override { return screen; }

    int32_t x = 0, y = 0, count = 0;
    bool captured = false;
    platform::HCURSOR shape = nullptr;
    std::vector<platform::HCURSOR> shapes;
    platform::ScreenRect screen{0, 0, 1920, 1080};
    std::vector<std::pair<int32_t, int32_t>> moves;
    platform::CursorBackend* previous;
};
