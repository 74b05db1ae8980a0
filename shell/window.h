// The engine's main window: a native window whose every message runs through an
// ordered list of hooks before the default processing. AddHook moves a hook to the end;
// the first hook that sets the handled flag ends the dispatch and its result is the
// message's result; a hook that no longer exists is pruned. The window's own hook (the
// first one) shows the window's cursor over the client area, or none while the cursor
// is hidden. Creating a window also lets the error channel's boxes find their owner:
// the window registered as the process-wide IQWindow.
//
// Taking over a foreign window (subclassing) has no meaning with this window layer and
// is not offered; class registration is gone as well (the native window needs none).
#pragma once
#include <cstdint>
#include <list>
#include <memory>

#include "core/callback.h"
#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "platform/window_messages.h"

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

class QLibWindow;
class QLibMenubar;
class QLibJob;
class IQBg;

struct QLibWindowCallbackInfo {
    uint8_t handled = 0;
    QLibWindow* window = nullptr;
};

using QLibWindowHook = IQCallbackProc_r5<LRESULT, HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo&>;

class IQWindow : public IUnknown {
public:
    static constexpr GUID IID = IID_IQWindow;
    virtual HRESULT Create(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual HRESULT CreateEx(uint32_t exStyle, const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                             int32_t height) = 0;
    virtual HRESULT SetStyle(uint32_t style) = 0;
    virtual HRESULT SetStyleEx(uint32_t exStyle, uint32_t style) = 0;
    virtual uint32_t GetStyle() = 0;
    virtual uint32_t GetStyleEx() = 0;
    virtual HWND GetHWND() = 0;
    virtual bool SetPos(int32_t x, int32_t y) = 0;
    virtual bool SetSize(int32_t width, int32_t height) = 0;
    virtual bool SetClientSize(int32_t width, int32_t height) = 0;
    virtual bool SetTopMost(bool topMost) = 0;
    virtual void GetPos(int32_t* x, int32_t* y) = 0;
    virtual void GetSize(int32_t* width, int32_t* height) = 0;
    virtual void GetClientSize(int32_t* width, int32_t* height) = 0;
    virtual HRESULT SetTitle(const char* title) = 0;
    // The window's icon from a picture (opaque unless the picture has alpha).
    virtual HRESULT SetIcon(IQBg* icon) = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    // The cursor shown over the client area (null: none).
    virtual HRESULT SetCursor(platform::HCURSOR cursor) = 0;
    virtual HRESULT SetCursorVisible(bool visible) = 0;
    virtual HRESULT ModifyStyle(uint32_t remove, uint32_t add, uint32_t flags) = 0;
    virtual HRESULT SetMenubar(QLibMenubar* menubar, QLibJob* manager) = 0;
    virtual QLibMenubar* GetMenubar() = 0;
    virtual HRESULT AddHook(QLibWindowHook* hook) = 0;
    virtual HRESULT RemoveHook(QLibWindowHook* hook) = 0;
    virtual LRESULT Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
};

class QLibWindow : public QLibUnknown<IQWindow> {
public:
    static constexpr GUID CLSID = MakeGUID("{07d9ba1c-cfc0-4e07-b8a2-1b5b2c5f3c86}");

    QLibWindow();
    ~QLibWindow() override;

    HRESULT Create(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) override;
    HRESULT CreateEx(uint32_t exStyle, const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                     int32_t height) override;
    HRESULT SetStyle(uint32_t style) override;
    HRESULT SetStyleEx(uint32_t exStyle, uint32_t style) override;
    uint32_t GetStyle() override { return m_style; }
    uint32_t GetStyleEx() override { return m_exStyle; }
    HWND GetHWND() override { return m_native.get(); }
    bool SetPos(int32_t x, int32_t y) override;
    bool SetSize(int32_t width, int32_t height) override;
    bool SetClientSize(int32_t width, int32_t height) override;
    bool SetTopMost(bool topMost) override;
    void GetPos(int32_t* x, int32_t* y) override;
    void GetSize(int32_t* width, int32_t* height) override;
    void GetClientSize(int32_t* width, int32_t* height) override;
    HRESULT SetTitle(const char* title) override;
    HRESULT SetIcon(IQBg* icon) override;
    void Show(bool show) override;
    bool IsVisible() override;
    HRESULT SetCursor(platform::HCURSOR cursor) override;
    platform::HCURSOR GetCursor() const { return m_cursor; }
    HRESULT SetCursorVisible(bool visible) override;
    bool IsCursorVisible() const { return m_cursorVisible; }
    HRESULT ModifyStyle(uint32_t remove, uint32_t add, uint32_t flags) override;
    HRESULT SetMenubar(QLibMenubar* menubar, QLibJob* manager) override;
    QLibMenubar* GetMenubar() override { return m_menubar.get(); }
    HRESULT AddHook(QLibWindowHook* hook) override;
    HRESULT RemoveHook(QLibWindowHook* hook) override;
    LRESULT Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) override;

    // Takes a native window made elsewhere (tests give a fake one).
    void AdoptNative(std::unique_ptr<platform::NativeWindow> native);
    // Closes the native window (WM_DESTROY runs through the hooks) and drops the hooks.
    void Destroy();

private:
    LRESULT OnSetCursor(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo& info);
    void ShowClientCursor();
    void ApplyStyles();

    ref_ptr<QLibWindowHook> m_ownHook;
    std::unique_ptr<platform::NativeWindow> m_native;
    uint32_t m_style = 0;
    uint32_t m_exStyle = 0;
    platform::HCURSOR m_cursor = platform::SystemCursorShape(platform::SystemCursor::Arrow);
    bool m_cursorVisible = true;
    // Entries are weak: a hook whose owner let go is pruned at the next dispatch.
    std::list<ref_ptr<QLibWindowHook>> m_hooks;
    std::unique_ptr<QLibMenubar> m_menubar;  // owned; released before the window goes
};
