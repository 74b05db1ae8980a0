/*
 * Window messages queue button changes and wheel turns as they arrive, and Update releases them to
 * the readers one frame at a time, so a click shorter than a frame is still seen. Update also
 * polls the cursor position and carries on any glide begun by SetPos. Positions are kept in screen
 * coordinates and translated to logical ones, through the client origin and the optional mapping,
 * when asked for. A separate job in the job tree hides the cursor after a time without movement.
 */
#include "shell/mouse.h"

#include "core/interface_mng.h"
#include "platform/cursor.h"

namespace {

// The registered root job, if any (no reference added).
QLibJob* RootJob() {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return nullptr;
    // This reference is dropped on return, so the pointer handed back is borrowed and should not
    // be kept.
    ref_ptr<IUnknown> root;
    mng->GetInstance(IID_QLibRootJob, root.OutPtr());
    return dynamic_cast<QLibJob*>(root.Get());
}

int32_t ButtonIndex(uint32_t message, uint32_t* kind) {
    switch (message) {
        case WM_LBUTTONDOWN: *kind = QLIB_MOUSE_DOWN; return 0;
        case WM_RBUTTONDOWN: *kind = QLIB_MOUSE_DOWN; return 1;
        case WM_MBUTTONDOWN: *kind = QLIB_MOUSE_DOWN; return 2;
        case WM_LBUTTONDBLCLK: *kind = QLIB_MOUSE_DOUBLE; return 0;
        case WM_RBUTTONDBLCLK: *kind = QLIB_MOUSE_DOUBLE; return 1;
        case WM_MBUTTONDBLCLK: *kind = QLIB_MOUSE_DOUBLE; return 2;
        case WM_LBUTTONUP: *kind = QLIB_MOUSE_UP; return 0;
        case WM_RBUTTONUP: *kind = QLIB_MOUSE_UP; return 1;
        case WM_MBUTTONUP: *kind = QLIB_MOUSE_UP; return 2;
        // kind is left untouched for a message that is not about a button.
        default: return -1;
    }
}

}  // namespace

QLibMouse::QLibMouse() {
    int32_t x = 0, y = 0;
    platform::Cursor().GetCursorPos(&x, &y);
    // All points start at the cursor, so the first Update measures movement from where it really
    // is; if the position can't be read they start at (0, 0).
    m_current = m_previous = m_animStart = m_animLast = POINT{x, y};
    Init(nullptr);
    m_manager.Reset(new MouseMng(this));
    if (QLibJob* root = RootJob()) root->AddChild(m_manager.Get(), 0);
}

QLibMouse::~QLibMouse() {
    m_cursor = nullptr;
    Init(nullptr);
    if (m_manager) {
        m_manager->Detach();  // the job may outlive the mouse inside the job tree
        if (m_manager->IsAttached()) m_manager->Close();
        m_manager.Release();
    }
}

HRESULT QLibMouse::Init(IQWindow* window) {
    m_cursor = nullptr;
    // The hook must come off while m_window is still held. With a null window the method just
    // detaches, which is how the destructor uses it.
    if (m_window && m_hook) m_window->RemoveHook(m_hook.Get());
    m_window.Release();
    m_hook.Release();
    if (window) {
        m_window.Reset(window);
        m_hook = MakeCallback(this, &QLibMouse::OnWindowMessage);
        window->AddHook(m_hook.Get());
    }
    return QLIB_S_OK;
}

bool QLibMouse::SetCursor(void* cursor) {
    m_cursor = cursor;
    return true;
}

// held lets a press in only while the button is up and a release only while it is down, so queued
// changes alternate. That is why dropping the last one together with the new one leaves a
// consistent state.
void QLibMouse::Pending::Add(uint32_t change) {
    if (count == kMaxChanges) {
        // Full: the last change and this one (its opposite) cancel out, the state stays.
        --count;
        return;
    }
    changes[count++] = change;
}

uint32_t QLibMouse::Pending::Take() {
    if (count == 0) return 0;
    const uint32_t change = changes[0];
    for (int i = 1; i < count; ++i) changes[i - 1] = changes[i];
    --count;
    return change;
}

void QLibMouse::ForceUpAll() {
    for (Pending& b : m_pending) {
        if (b.held) {
            b.Add(QLIB_MOUSE_FORCED_UP);
            b.held = false;
        }
    }
}

LRESULT QLibMouse::OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM, QLibWindowCallbackInfo&) {
    if (message == WM_MOUSEWHEEL) {
        // Summed until the next Update: two notches of +120 within one frame count as 240.
        m_pendingWheel += SignedHiWord(intptr_t(wParam));
        return 0;
    }
    if (message == WM_CAPTURECHANGED) {
        ForceUpAll();
        return 0;
    }
    uint32_t kind = 0;
    const int32_t i = ButtonIndex(message, &kind);
    if (i < 0) return 0;
    Pending& b = m_pending[i];
    if (kind == QLIB_MOUSE_UP) {
        if (b.held) {
            // Cleared before the capture is released, because that can come back here as
            // WM_CAPTURECHANGED; ForceUpAll would then queue a forced release on top of the normal
            // one.
            b.held = false;
            platform::Cursor().ReleaseCapture();
            b.Add(QLIB_MOUSE_UP);
        }
        return 0;
    }
    // The second press of a double click arrives as a DBLCLK message instead of a DOWN, so it is
    // queued as a press too. held is set after SetCapture, so a capture change raised by that call
    // does not release this button.
    if (!b.held) {
        platform::Cursor().SetCapture(window);
        b.Add(kind);
        b.held = true;
    } else {
        // A press of a button already held is not queued; it ends the capture and forces up every
        // held button.
        platform::Cursor().ReleaseCapture();
        ForceUpAll();
    }
    return 0;
}

uint32_t QLibMouse::GetButton(uint32_t index) {
    if (index >= 3 || m_blocked) return 0;
    return m_latched[index].flags;
}

void QLibMouse::Update(bool) {
    m_blocked = false;
    for (int i = 0; i < 3; ++i) {
        // One change per frame; the rest wait for the next frames.
        Button& b = m_latched[i];
        const uint32_t change = m_pending[i].Take();
        if (change & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE)) b.held = true;
        if (change & (QLIB_MOUSE_UP | QLIB_MOUSE_FORCED_UP)) b.held = false;
        // With a press and a release queued between two frames, the first frame reads DOWN and
        // HELD and the next reads UP alone.
        b.flags = change | (b.held ? QLIB_MOUSE_HELD : 0);
    }
    if (m_pendingWheel != 0) {
        // Adds up over successive frames with wheel input: 120 in each of two frames reads 120,
        // then 240, and the first quiet frame resets it to 0.
        m_wheel += m_pendingWheel;
        m_pendingWheel = 0;
    } else {
        m_wheel = 0;
    }
    m_previous = m_current;
    // Makes the previous position differ from the current one for this frame, though the cursor
    // stood still.
    if (m_forceMoved) m_previous.x += 1;

    POINT now = m_current;
    int32_t x, y;
    if (platform::Cursor().GetCursorPos(&x, &y)) now = POINT{x, y};
    if (!m_animating) {
        if (!(now == m_current)) {
            m_current = now;
            m_animStart = now;
        }
        m_forceMoved = false;
        return;
    }
    if (!(now == m_animLast)) {  // the user moved the mouse
        // m_current keeps the target for this frame; the next Update, no longer animating, picks
        // up the real position.
        m_animating = false;
        m_forceMoved = false;
        return;
    }
    const int32_t t = m_animTimer.GetTime();
    auto axis = [t](int32_t start, int32_t target) -> int32_t {
        if (start == target || t < 0) return start;
        if (t >= 200) return target;
        const float d = float(t - 200);
        // Eases out over 200 ms, as 0.000025 is 1 / 200². At t = 100, f = 1 - 10000 * 0.000025 =
        // 0.75, so a move from 0 to 400 is already at 300.
        const float f = 1.0f - d * d * 0.000025f;
        return int32_t((1.0f - f) * float(start) + f * float(target));
    };
    m_animLast = POINT{axis(m_animStart.x, m_current.x), axis(m_animStart.y, m_current.y)};
    platform::Cursor().SetCursorPos(m_animLast.x, m_animLast.y);
    m_forceMoved = false;
    if (m_animTimer.GetTime() >= 200) m_animating = false;
}

void QLibMouse::SetPos(int32_t x, int32_t y, bool animate) {
    if (m_mapping) {
        const int32_t lw = m_logicalRect.right - m_logicalRect.left;
        const int32_t lh = m_logicalRect.bottom - m_logicalRect.top;
        if (lw == 0 || lh == 0) return;
        // Multiplies before dividing to keep precision: with a logical width of 800 shown 1600
        // wide and both left edges at 0, x = 100 becomes 200.
        x = m_windowRect.left + (m_windowRect.right - m_windowRect.left) * (x - m_logicalRect.left) / lw;
        y = m_windowRect.top + (m_windowRect.bottom - m_windowRect.top) * (y - m_logicalRect.top) / lh;
    }
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    // Movement in the current frame takes precedence, and the request is dropped.
    if (!hwnd || IsMoved()) return;
    int32_t cw = 0, ch = 0;
    hwnd->GetClientSize(&cw, &ch);
    if (x < 0 || y < 0 || x >= cw || y >= ch) return;
    int32_t ox = 0, oy = 0;
    hwnd->GetClientOrigin(&ox, &oy);
    const POINT p{x + ox, y + oy};
    const platform::ScreenRect v = platform::Cursor().GetVirtualScreen();
    if (p.x < v.left || p.y < v.top || p.x >= v.right || p.y >= v.bottom || p == m_current) return;
    m_animStart = m_current;
    m_animLast = m_animStart;
    // Both take the target at once, so the jump does not look like user movement, and GetPos
    // reports the target while the visible cursor is still on its way.
    m_current = m_previous = p;
    m_animating = animate;
    if (!animate) {
        platform::Cursor().SetCursorPos(p.x, p.y);
    } else {
        int32_t cx, cy;
        // Update compares the cursor with m_animLast, so it has to start from the real position or
        // the glide would be taken for a user's move and stopped.
        if (platform::Cursor().GetCursorPos(&cx, &cy)) m_animLast = POINT{cx, cy};
    }
    m_animTimer.Start(0, 0);
}

const POINT* QLibMouse::GetPos() {
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    if (!hwnd) {
        m_logicalPos = POINT{0, 0};
        return &m_logicalPos;
    }
    int32_t ox = 0, oy = 0;
    hwnd->GetClientOrigin(&ox, &oy);
    POINT c{m_current.x - ox, m_current.y - oy};
    if (m_mapping) {
        const int32_t ww = m_windowRect.right - m_windowRect.left;
        const int32_t wh = m_windowRect.bottom - m_windowRect.top;
        const int32_t lw = m_logicalRect.right - m_logicalRect.left;
        const int32_t lh = m_logicalRect.bottom - m_logicalRect.top;
        // The reverse of the conversion in SetPos, truncated towards zero. An axis whose window
        // side is empty keeps its client coordinate, which avoids a division by zero.
        if (ww != 0) c.x = int32_t(float(c.x - m_windowRect.left) / float(ww) * float(lw)) + m_logicalRect.left;
        if (wh != 0) c.y = int32_t(float(c.y - m_windowRect.top) / float(wh) * float(lh)) + m_logicalRect.top;
    }
    m_logicalPos = c;
    return &m_logicalPos;
}

void QLibMouse::SetMapping(const RECT* window, const RECT* logical) {
    if (!window || !logical) return;
    m_windowRect = *window;
    m_logicalRect = *logical;
    m_mapping = true;
}

void QLibMouse::SetHideTime(int32_t ms) {
    if (m_manager) m_manager->SetHideTime(ms);
}

void QLibMouse::ResetHideTimer() {
    if (m_manager) m_manager->ResetTimer();
}

void QLibMouse::MouseMng::SetHideTime(int32_t ms) {
    // Setting the same time again does not restart the count, so a caller may repeat it every
    // frame.
    if (ms != m_hideTime) m_timer.Start(0, 0);
    m_hideTime = ms;
}

void QLibMouse::MouseMng::ShowCursor(bool show) {
    if (show == m_shown) return;
    if (show) {
        // The platform counts show and hide calls and draws the cursor while the count is 0 or
        // more, so each loop runs until the sign has changed.
        while (platform::Cursor().ShowCursor(true) < 0) {}
    } else {
        while (platform::Cursor().ShowCursor(false) >= 0) {}
    }
    m_shown = show;
}

void QLibMouse::MouseMng::Update() {
    if (m_owner && m_owner->IsMoved()) m_timer.Start(0, 0);
    if (m_hideTime <= 0) {
        ShowCursor(true);
        return;
    }
    const int32_t t = m_timer.GetTime();
    if (t <= m_hideTime) {
        ShowCursor(true);
        return;
    }
    const int32_t d = t - m_hideTime;
    // The cursor blinks before it goes. With a hide time of 1000 it is visible up to 1149, hidden
    // from 1150, visible from 1300 and hidden from 1450 on.
    if (d < 600)
        ShowCursor((d / 150) % 2 == 0);
    else
        ShowCursor(false);
}
