/*
 * Wraps one native window and passes its messages through a list of hooks. The native handler
 * calls Dispatch, which offers a message to the hooks in order until one marks it handled, and
 * otherwise falls back to the default menu processing. Style bits are kept in members and carried
 * over to the native window by ApplyStyles, so they can be set while no window exists. Creating or
 * adopting a window first destroys the old one together with its hooks, so hooks belong after
 * Create.
 */
#include "shell/window.h"

#include <vector>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "platform/ui_menu.h"
#include "shell/menubar.h"

namespace {

// The owner of the error channel's boxes: the main window, when one is registered.
void* MainWindowForBoxes() {
    // Looked up at each call, so the channel holds no window pointer that could outlive its
    // window.
    IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
    return window ? window->GetHWND() : nullptr;
}

}  // namespace

QLibWindow::QLibWindow() { QLibMessageBoxChannel::SetOwnerLookup(&MainWindowForBoxes); }

QLibWindow::~QLibWindow() {
    // The menu bar goes first, while the native window and the hooks still exist.
    m_menubar.reset();
    Destroy();
}

HRESULT QLibWindow::Create(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
    return CreateEx(0, title, style, x, y, width, height);
}

HRESULT QLibWindow::CreateEx(uint32_t exStyle, const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
    auto native = platform::CreateNativeWindow(title ? title : "", x, y, width, height, style);
    // A failed creation returns before any member changes, so a window already held stays in use.
    if (!native) return QLIB_E_FAIL;
    m_style = style;
    m_exStyle = exStyle;
    // Order matters: adopting installs the handler and the own hook, the styles need the native
    // window, and WM_CREATE comes last, when both are in place. Destroy, called inside, leaves the
    // two style members alone.
    AdoptNative(std::move(native));
    ApplyStyles();
    Dispatch(WM_CREATE, 0, 0);
    return QLIB_S_OK;
}

void QLibWindow::AdoptNative(std::unique_ptr<platform::NativeWindow> native) {
    Destroy();
    m_native = std::move(native);
    if (!m_native) return;
    m_native->SetHandler([this](uint32_t id, WPARAM w, LPARAM l) { return Dispatch(id, w, l); });
    // The own hook comes first: later hooks follow in the order they are added.
    m_ownHook = MakeCallback(this, &QLibWindow::OnSetCursor);
    AddHook(m_ownHook.Get());
}

void QLibWindow::Destroy() {
    if (m_native) {
        // WM_DESTROY is sent while the native window and the hooks are still there, so hooks can
        // clean up. The handler is then taken off, so that tearing the window down cannot call
        // back into Dispatch.
        Dispatch(WM_DESTROY, 0, 0);
        m_native->SetHandler(nullptr);
        m_native.reset();
    }
    // Done even without a native window, so hooks added early do not carry over into an adopted
    // one.
    m_hooks.clear();
    m_ownHook.Release();
}

void QLibWindow::ApplyStyles() {
    if (!m_native) return;
    // WS_POPUP overrides the frame bits: with WS_POPUP and WS_CAPTION both set the window has no
    // border.
    const bool popup = (m_style & WS_POPUP) != 0;
    m_native->SetBordered(!popup && (m_style & WS_CAPTION) != 0);
    m_native->SetResizable(!popup && (m_style & WS_THICKFRAME) != 0);
    m_native->SetTopMost((m_exStyle & WS_EX_TOPMOST) != 0);
    m_native->Show((m_style & WS_VISIBLE) != 0);
}

HRESULT QLibWindow::SetStyle(uint32_t style) {
    m_style = style;
    ApplyStyles();
    return QLIB_S_OK;
}

HRESULT QLibWindow::SetStyleEx(uint32_t exStyle, uint32_t style) {
    m_exStyle = exStyle;
    m_style = style;
    ApplyStyles();
    return QLIB_S_OK;
}

HRESULT QLibWindow::ModifyStyle(uint32_t remove, uint32_t add, uint32_t flags) {
    // Bits are removed before others are added, so a bit in both masks ends up set: style 6,
    // remove 2, add 3 gives 7. With flags 0 the new style is only stored and shows at the next
    // ApplyStyles.
    const uint32_t style = (m_style & ~remove) | add;
    if (style != m_style) {
        m_style = style;
        if (flags) ApplyStyles();
    }
    return QLIB_S_OK;
}

bool QLibWindow::SetPos(int32_t x, int32_t y) {
    if (!m_native) return false;
    platform::ScreenRect r = m_native->GetWindowRect();
    m_native->SetWindowRect(x, y, r.right - r.left, r.bottom - r.top);
    return true;
}

bool QLibWindow::SetSize(int32_t width, int32_t height) {
    if (!m_native) return false;
    platform::ScreenRect r = m_native->GetWindowRect();
    m_native->SetWindowRect(r.left, r.top, width, height);
    return true;
}

bool QLibWindow::SetClientSize(int32_t width, int32_t height) {
    if (!m_native) return false;
    int32_t w, h, cw, ch;
    GetSize(&w, &h);
    GetClientSize(&cw, &ch);
    // Outer minus client size is the frame, which is added to the wanted size. An 816 x 639 window
    // with an 800 x 600 client area, asked for 640 x 480, becomes 656 x 519.
    return SetSize(width + w - cw, height + h - ch);
}

bool QLibWindow::SetTopMost(bool topMost) {
    if (!m_native) return false;
    m_native->SetTopMost(topMost);
    return true;
}

void QLibWindow::GetPos(int32_t* x, int32_t* y) {
    platform::ScreenRect r = m_native ? m_native->GetWindowRect() : platform::ScreenRect{};
    if (x) *x = r.left;
    if (y) *y = r.top;
}

void QLibWindow::GetSize(int32_t* width, int32_t* height) {
    platform::ScreenRect r = m_native ? m_native->GetWindowRect() : platform::ScreenRect{};
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
}

void QLibWindow::GetClientSize(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (m_native) m_native->GetClientSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

HRESULT QLibWindow::SetTitle(const char* title) {
    if (m_native) m_native->SetTitle(title ? title : "");
    return QLIB_S_OK;
}

void QLibWindow::Show(bool show) {
    // The native window is told only of a real change, but the style bit is always updated;
    // otherwise a later ApplyStyles would bring back the old visibility.
    if (m_native && m_native->IsVisible() != show) m_native->Show(show);
    if (show)
        m_style |= WS_VISIBLE;
    else
        m_style &= ~WS_VISIBLE;
}

bool QLibWindow::IsVisible() { return m_native && m_native->IsVisible(); }

HRESULT QLibWindow::SetIcon(IQBg* icon) {
    // A missing or empty picture leaves the current icon in place and still counts as success.
    if (!m_native || !icon || !icon->GetPixels()) return QLIB_S_OK;
    const SIZE* size = icon->GetSizePtr();
    if (size->cx <= 0 || size->cy <= 0) return QLIB_S_OK;
    if (icon->HasAlpha()) {
        m_native->SetIcon(icon->GetPixels(), icon->GetPitch(), size->cx, size->cy);
        return QLIB_S_OK;
    }
    // Without alpha the fourth byte means nothing: the icon is opaque.
    std::vector<uint32_t> opaque(size_t(size->cx) * size_t(size->cy));
    for (int32_t y = 0; y < size->cy; ++y) {
        // The pitch is in bytes and a pixel takes four: a pitch of 144 steps 36 pixels per row,
        // which may be more than the width. The copy is packed, hence the pitch of cx * 4 below.
        const uint32_t* row = icon->GetPixels() + size_t(y) * size_t(icon->GetPitch() / 4);
        for (int32_t x = 0; x < size->cx; ++x) opaque[size_t(y) * size_t(size->cx) + size_t(x)] = row[x] | 0xFF000000u;
    }
    m_native->SetIcon(opaque.data(), size->cx * 4, size->cx, size->cy);
    return QLIB_S_OK;
}

// The window system only reports the pointer's moves, so a change shows at once instead
// of waiting for the next move; the cursor of other windows is not touched.
void QLibWindow::ShowClientCursor() {
    if (m_native) platform::Cursor().SetCursor(m_cursorVisible ? m_cursor : nullptr);
}

HRESULT QLibWindow::SetCursor(platform::HCURSOR cursor) {
    m_cursor = cursor;
    ShowClientCursor();
    return QLIB_S_OK;
}

HRESULT QLibWindow::SetCursorVisible(bool visible) {
    m_cursorVisible = visible;
    ShowClientCursor();
    return QLIB_S_OK;
}

HRESULT QLibWindow::SetMenubar(QLibMenubar* menubar, QLibJob* manager) {
    // The manager becomes the process-wide menu-bar manager and runs in the job tree.
    QLibIfSingleton<QLibMenubarMng>::Set(IID_QLibMenubarMng, dynamic_cast<QLibMenubarMng*>(manager));
    // A manager that already has a parent stays where it is, so repeated calls do not add it
    // twice.
    if (manager && !manager->GetParent()) {
        ref_ptr<IUnknown> root;
        if (IQInterfaceMng* mng = QLibGetInterfaceMng()) mng->GetInstance(IID_QLibRootJob, root.OutPtr());
        if (auto* rootJob = dynamic_cast<QLibJob*>(root.Get())) rootJob->AddChild(manager, 0);
    }
    // The window owns the menu bar. Without the comparison, passing the current one again would
    // delete it and keep the dead pointer.
    if (menubar != m_menubar.get()) m_menubar.reset(menubar);
    return QLIB_S_OK;
}

HRESULT QLibWindow::AddHook(QLibWindowHook* hook) {
    if (!hook) return QLIB_S_OK;
    // Keeps each hook listed once; adding a listed hook again moves it to the end of the order.
    RemoveHook(hook);
    m_hooks.emplace_back(hook);
    return QLIB_S_OK;
}

HRESULT QLibWindow::RemoveHook(QLibWindowHook* hook) {
    m_hooks.remove_if([hook](const ref_ptr<QLibWindowHook>& h) { return h.Get() == hook; });
    return QLIB_S_OK;
}

LRESULT QLibWindow::Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Walk a copy: hooks may add or remove hooks while they run.
    std::list<ref_ptr<QLibWindowHook>> hooks = m_hooks;
    for (auto& h : hooks) {
        QLibWindowHook* hook = h.Get();
        if (!hook) continue;
        bool listed = false;
        for (auto& x : m_hooks) listed |= x.Get() == hook;
        if (!listed) continue;  // removed by an earlier hook of this dispatch
        QLibWindowCallbackInfo info;
        info.window = this;
        // The native pointer is read afresh for each hook, because an earlier one may have
        // destroyed the window. Destroy also empties the list, so the remaining hooks are then
        // skipped as unlisted.
        LRESULT r = hook->Invoke(m_native.get(), message, wParam, lParam, info);
        // The result of a hook that did not mark the message handled is dropped.
        if (info.handled) return r;
    }
    m_hooks.remove_if([](const ref_ptr<QLibWindowHook>& h) { return h.Get() == nullptr; });
    return platform::DefaultMenuProcessing(m_native.get(), message, wParam, lParam);
}

LRESULT QLibWindow::OnSetCursor(HWND, uint32_t message, WPARAM, LPARAM lParam, QLibWindowCallbackInfo& info) {
    // Only the client area gets the window's own cursor; over borders and other parts the message
    // goes on to later hooks and the default processing.
    if (message != WM_SETCURSOR || uint32_t(LoWord(lParam)) != HTCLIENT) return 0;
    ShowClientCursor();
    // Stops the walk, so neither later hooks nor the default processing can replace the cursor
    // just set.
    info.handled = 1;
    return 1;
}
