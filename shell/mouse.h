// The mouse as the game sees it: per-frame button flags, a per-frame wheel value and a
// cursor position in window or logical screen coordinates. The window hook records
// button messages in a pending record; Update latches it once per frame so every query
// of a frame sees one state. A frame shows at most one change of a button: a press and
// its release that arrive between two frames (a quick click, a touchpad tap) show as a
// press in one frame and the release in the next, so a widget that waits for the
// release after the press sees both. SetPos moves the system cursor at once or along a 200 ms
// ease-out; the manager job hides the cursor after a time without movement, with a
// short blink first.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/interface_guids.h"
#include "core/job.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/geometry.h"
#include "shell/window.h"

// Button flags.
constexpr uint32_t QLIB_MOUSE_DOWN = 0x01;
constexpr uint32_t QLIB_MOUSE_UP = 0x02;
constexpr uint32_t QLIB_MOUSE_DOUBLE = 0x04;
constexpr uint32_t QLIB_MOUSE_HELD = 0x08;
constexpr uint32_t QLIB_MOUSE_FORCED_UP = 0x10;

class IQMouse : public IUnknown {
public:
    static constexpr GUID IID = IID_IQMouse;
    virtual HRESULT Init(IQWindow* window) = 0;
    virtual bool SetCursor(void* cursor) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetFlag() = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetPos(int32_t x, int32_t y, bool animate) = 0;
    virtual void Block() = 0;
    virtual uint32_t GetButton(uint32_t index) = 0;
    virtual int32_t GetWheel() = 0;
    virtual const POINT* GetPos() = 0;
    virtual bool IsMoved() = 0;
    virtual void MarkMoved() = 0;
    virtual void SetHideTime(int32_t ms) = 0;
    virtual void ResetHideTimer() = 0;
    virtual void Update(bool active) = 0;
    virtual void ClearMapping() = 0;
    virtual void SetMapping(const RECT* window, const RECT* logical) = 0;
    // Whether button 0, 1 or 2 is down as the window last told, ahead of the latched
    // flags (which show one change per frame, so they may still show a press whose
    // release has come).
    virtual bool IsButtonDown(uint32_t index) = 0;
};

class QLibMouse : public QLibUnknown<IQMouse> {
public:
    static constexpr GUID CLSID = MakeGUID("{76325993-c73a-4076-947d-749677a573a9}");

    // Hides the cursor after a time without movement. It holds its mouse weakly: the
    // mouse detaches it (Detach) before it goes away.
    class MouseMng : public QLibJob {
    public:
        explicit MouseMng(QLibMouse* owner) : m_owner(owner) {}
        void OnStart() override { m_timer.Start(0, 0); }
        void Update() override;
        void SetHideTime(int32_t ms);
        void ResetTimer() { m_timer.Start(0, 0); }
        void Detach() { m_owner = nullptr; }
        bool IsShown() const { return m_shown; }

    private:
        void ShowCursor(bool show);
        QLibTimeCounter m_timer;
        int32_t m_hideTime = 5000;
        bool m_shown = true;
        QLibMouse* m_owner;
    };

    QLibMouse();
    ~QLibMouse() override;

    HRESULT Init(IQWindow* window) override;
    bool SetCursor(void* cursor) override;
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool GetFlag() override { return m_flag; }
    bool IsEnabled() override { return m_enabled; }
    void SetPos(int32_t x, int32_t y, bool animate) override;
    void Block() override { m_blocked = true; }
    uint32_t GetButton(uint32_t index) override;
    int32_t GetWheel() override { return m_wheel; }
    const POINT* GetPos() override;
    bool IsMoved() override { return !(m_current == m_previous); }
    void MarkMoved() override { m_forceMoved = true; }
    void SetHideTime(int32_t ms) override;
    void ResetHideTimer() override;
    void Update(bool active) override;
    void ClearMapping() override { m_mapping = false; }
    void SetMapping(const RECT* window, const RECT* logical) override;
    bool IsButtonDown(uint32_t index) override { return index < 3 && m_pending[index].held; }

    LRESULT OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo& info);
    void AddWheel(int16_t delta) { m_pendingWheel += delta; }
    MouseMng* GetManager() { return m_manager.Get(); }

private:
    struct Button {
        uint32_t flags = 0;
        bool held = false;
    };
    // The changes of a button since the last latch, oldest first: each a down, double,
    // up or forced-up flag. A press and a release alternate.
    struct Pending {
        static constexpr int kMaxChanges = 16;
        uint32_t changes[kMaxChanges] = {};
        int count = 0;
        bool held = false;
        void Add(uint32_t change);
        uint32_t Take();
    };
    void ForceUpAll();

    bool m_enabled = true;
    bool m_flag = false;
    Button m_latched[3];
    int32_t m_wheel = 0;
    bool m_mapping = false;
    RECT m_windowRect{};
    RECT m_logicalRect{};
    POINT m_logicalPos{};
    bool m_animating = false;
    POINT m_current{};
    POINT m_previous{};
    POINT m_animStart{};
    POINT m_animLast{};
    bool m_forceMoved = false;
    QLibTimeCounter m_animTimer;
    ref_ptr<MouseMng> m_manager;
    ref_ptr<IQWindow> m_window;
    ref_ptr<QLibWindowHook> m_hook;
    void* m_cursor = nullptr;
    Pending m_pending[3];
    int32_t m_pendingWheel = 0;
    bool m_blocked = false;
};
