#include "shell/display.h"

#include <algorithm>
#include <utility>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "shell/display_math.h"
#include "shell/menubar.h"

namespace {

bool SameMode(const ScreenMode& a, const ScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.fullScreen == b.fullScreen;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameLogical(const LogicalScreen& a, const LogicalScreen& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && SameRect(a.rect, b.rect);
}

platform::ScreenRect ToScreen(const RECT& r) { return platform::ScreenRect{r.left, r.top, r.right, r.bottom}; }

// A rectangle of the W × H frame placed into the destination D of the window.
RECT MapToWindow(const RECT& r, const RECT& D, int32_t W, int32_t H) {
    const int64_t dw = D.right - D.left, dh = D.bottom - D.top;
    return RECT{int32_t(D.left + r.left * dw / W), int32_t(D.top + r.top * dh / H), int32_t(D.left + r.right * dw / W),
                int32_t(D.top + r.bottom * dh / H)};
}

}  // namespace

void QLibDisplayPlatform::Sleep(uint32_t ms) { platform::SleepMilliSeconds(ms); }

void QLibDisplayPlatform::Pump() {
    platform::Message m;
    while (platform::PeekMessage(&m, true))
        if (m.id != WM_QUIT) platform::DispatchMessage(m);
}

void QLibDisplayDx9::SetPlatform(std::unique_ptr<QLibDisplayPlatform> platform) {
    m_platform = platform ? std::move(platform) : std::make_unique<QLibDisplayPlatform>();
}

QLibDisplayDx9::~QLibDisplayDx9() {
    m_presenter.reset();
    m_software.reset();
    if (m_window && m_hook) m_window->RemoveHook(m_hook.Get());
    m_window.Release();
    m_sceneFader.Release();
    m_rootHolder.Release();
    m_hook.Release();
}

void QLibDisplayDx9::SetPresenters(std::unique_ptr<GD3D9> accelerated, std::unique_ptr<platform::Presenter> software) {
    m_presenter = std::move(accelerated);
    m_software = std::move(software);
    InstallKeptFrameShow();
}

void QLibDisplayDx9::InstallKeptFrameShow() {
    if (m_software) m_software->SetShowKeptFrame([this] { ShowKeptFrame(); });
}

HRESULT QLibDisplayDx9::Init(IQWindow* window, int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen,
                             int32_t logicalWidth, int32_t logicalHeight, int32_t logicalBitsPerPixel, int32_t mode) {
    if (window) {
        m_window.Reset(window);
        window->GetPos(&m_current.x, &m_current.y);
    } else {
        ref_ptr<QLibWindow> w(new QLibWindow);
        if (w->Create("", WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
                      0, width, height) < 0)
            return QLIB_E_FAIL;
        m_window = w;
    }
    HWND hwnd = m_window->GetHWND();
    if (!m_presenter && !m_software) {
        if (mode == QLIB_DISPLAY_ACCELERATED || mode == QLIB_DISPLAY_ACCELERATED_DESKTOP) {
            auto p = std::make_unique<GD3D9>();
            if (p->Init(hwnd)) m_presenter = std::move(p);
        }
        // One renderer per window: the software presenter serves only windows without
        // the accelerated one.
        if (!m_presenter && hwnd) {
            m_software = platform::CreatePresenter(hwnd, false);
            if (m_software) QLibDeviceLog().Printf("・ソフトウェア描画: %s", m_software->RendererName().c_str());
            InstallKeptFrameShow();
        }
        if (!m_presenter && !m_software && hwnd) QLibSystemLog().Printf("表示デバイスを作成できません");
    }
    m_noResolutionChange = mode == QLIB_DISPLAY_ACCELERATED_DESKTOP || mode == QLIB_DISPLAY_SOFTWARE_DESKTOP;

    m_savedExStyle = m_window->GetStyleEx();
    m_savedStyle = m_window->GetStyle() | WS_THICKFRAME;
    m_window->SetStyleEx(m_savedExStyle, m_savedStyle);

    m_hook = MakeCallback(this, &QLibDisplayDx9::OnWindowMessage);
    m_window->AddHook(m_hook.Get());

    m_requestedLogical =
        LogicalScreen{logicalWidth, logicalHeight, logicalBitsPerPixel, RECT{0, 0, logicalWidth, logicalHeight}};
    m_requested = ScreenMode{width, height, bitsPerPixel, fullScreen, m_current.x, m_current.y};
    m_current.fullScreen = fullScreen ? 0 : 1;  // the first Update makes a complete switch
    m_requestedSource = RECT{0, 0, width, height};
    Invalidate(nullptr);
    return Update(0);
}

HRESULT QLibDisplayDx9::Shutdown() {
    ScreenMode target = m_current;
    target.fullScreen = 0;
    if (m_window) m_window->GetPos(&target.x, &target.y);
    if (!SameMode(target, m_current)) SwitchDisplayMode(target, m_current);
    m_presenter.reset();
    m_software.reset();
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::SetMode(int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen) {
    m_requested.width = width;
    m_requested.height = height;
    m_requested.bitsPerPixel = bitsPerPixel;
    m_requested.fullScreen = fullScreen;
    if (!SameMode(m_requested, m_current)) m_switching = true;
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::SetLogicalSize(int32_t width, int32_t height, int32_t bitsPerPixel) {
    m_requestedLogical.width = width;
    m_requestedLogical.height = height;
    m_requestedLogical.bitsPerPixel = bitsPerPixel;
    m_requestedLogical.rect = RECT{0, 0, width, height};
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::SetSourceRect(const RECT* rect) {
    m_requestedSource = rect ? *rect : RECT{0, 0, m_requestedLogical.width, m_requestedLogical.height};
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::GetSourceRect(RECT* out) {
    if (out) *out = m_requestedSource;
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::GetMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t* fullScreen) {
    if (width) *width = m_requested.width;
    if (height) *height = m_requested.height;
    if (bitsPerPixel) *bitsPerPixel = m_requested.bitsPerPixel;
    if (fullScreen) *fullScreen = m_requested.fullScreen;
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::GetLogicalSize(int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
    if (width) *width = m_logical.width;
    if (height) *height = m_logical.height;
    if (bitsPerPixel) *bitsPerPixel = m_logical.bitsPerPixel;
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::Invalidate(const RECT* rect) {
    if (!m_invalid) m_invalidParts.clear();
    if (rect) AddChangedPart(&m_invalidParts, *rect);
    if (!m_invalid) {
        m_invalid = true;
        if (rect)
            m_invalidRect = *rect;
        else
            m_allInvalid = true;
    } else if (!m_allInvalid) {
        if (rect) {
            m_invalidRect =
                RECT{std::min(m_invalidRect.left, rect->left), std::min(m_invalidRect.top, rect->top),
                     std::max(m_invalidRect.right, rect->right), std::max(m_invalidRect.bottom, rect->bottom)};
        } else {
            m_allInvalid = true;
        }
    }
    return QLIB_S_OK;
}

HRESULT QLibDisplayDx9::CopyScreen(IQBg* destination) {
    IQDrawTarget* target = GetDrawTarget();
    if (!target || !target->GetBg() || !destination) return QLIB_E_FAIL;
    destination->CopyFrom(target->GetBg());
    return QLIB_S_OK;
}

void QLibDisplayDx9::ApplyLogicalScreen() {
    m_logical = m_requestedLogical;
    if (!m_root) {
        IQInterfaceMng* mng = QLibGetInterfaceMng();
        if (mng) {
            ref_ptr<IUnknown> root;
            mng->GetInstance(IID_QLibRootJob, root.OutPtr());
            if (!root) {
                // The display makes the root job on its first update and publishes it.
                mng->CreateInstance(CLSID_QLibRootJob, root.OutPtr());
                if (root) mng->RegisterInstance(IID_QLibRootJob, root.Get());
            }
            if (auto* frameRoot = dynamic_cast<QLibFrameRoot*>(root.Get())) {
                m_rootHolder = root;
                m_root = frameRoot;
            }
        }
    }
    if (m_root) {
        const SIZE size{m_logical.width, m_logical.height};
        if (m_root->Initialize(&size) < 0)
            QLibSystemLog().Printf("描画先を作成できません(%dx%d)", m_logical.width, m_logical.height);
    }
    // Every applied screen size gets a new scene fader; the old one goes.
    m_sceneFader.Release();
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        mng->CreateInstance(CLSID_QLibSceneFader, made.OutPtr());
        if (auto* fader = dynamic_cast<IQSceneFader*>(made.Get())) {
            fader->SetDisplay(this);
            m_sceneFader.Reset(fader);
        }
    }
}

HRESULT QLibDisplayDx9::Update(uint8_t runFrame) {
    if (!SameLogical(m_requestedLogical, m_logical)) ApplyLogicalScreen();
    if (runFrame && m_root) m_root->ProcessFrame();

    if (!SameMode(m_requested, m_current)) {
        m_switching = true;
        const ScreenMode previous = m_current;
        // Messages pumped during the switch may request another mode: that one is
        // switched to by the next Update, not claimed as done by this one.
        const ScreenMode target = m_requested;
        const HRESULT hr = SwitchDisplayMode(target, previous);
        m_switching = false;
        if ((hr < 0) && m_requested.fullScreen) {
            // The window is not in full screen: the display says so instead of claiming it.
            QLibSystemLog().Printf("フルスクリーンへの切り替えに失敗しました(%d,%d %dbpp)", m_requested.width,
                                   m_requested.height, m_requested.bitsPerPixel);
            if (HWND hwnd = m_window ? m_window->GetHWND() : nullptr)
                hwnd->SetFullScreen(platform::FullScreenKind::Windowed, 0, 0, 0);
            if (m_window) m_window->SetStyleEx(m_savedExStyle, m_savedStyle | WS_VISIBLE);
            ScreenMode real = m_requested;
            real.fullScreen = 0;
            if (previous.fullScreen == 0)
                real = ScreenMode{previous.width, previous.height, previous.bitsPerPixel, 0, previous.x, previous.y};
            if (real.width == 0)
                real = ScreenMode{m_requested.width, m_requested.height, 32, 0, m_requested.x, m_requested.y};
            m_current = real;
            m_requested = real;
            SelectDisplayMonitor(real.width, real.height, real.x, real.y);
        } else {
            m_current = target;
        }
    }
    if (!SameRect(m_requestedSource, m_source)) {
        m_source = m_requestedSource;
        Invalidate(nullptr);
    }
    const int32_t W = m_current.width, H = m_current.height;
    RECT D{0, 0, W, H};
    m_menuHeight = MenuAllowance();
    if (runFrame && m_window) {
        int32_t cw = 0, ch = 0;
        m_window->GetClientSize(&cw, &ch);
        D = LetterboxRect(W, H, cw, ch, m_menuHeight);
        if (m_root) m_root->SetScreenRects(&D, &m_source);
    }
    m_lastDest = D;
    m_lastRunFrame = runFrame != 0;
    const bool zoomed = (m_source.right - m_source.left) != W || (m_source.bottom - m_source.top) != H;
    IQDrawTarget* target = GetDrawTarget();
    if (!target) return QLIB_S_OK;
    IQBg* picture = target->GetBg();
    if (IQMultiRects* dirty = m_root->GetDirtyRects())
        if (dirty->GetBounds() && !EmptySceneShownAlready(dirty))
            for (int32_t i = 0; i < dirty->GetCount(); ++i) Invalidate(&dirty->GetRects()[i]);
    // The menus and dialogs drawn over the picture build their frame; when they changed,
    // the window is presented even though the picture did not.
    platform::WindowOverlay* overlay =
        m_window && m_window->GetHWND() ? platform::GetWindowOverlay(m_window->GetHWND()) : nullptr;
    const bool overlayChanged = overlay && overlay->Prepare();
    m_overlayChanged = m_overlayChanged || overlayChanged;  // until a present shows it
    if (overlayChanged && !m_invalid) {
        const RECT none{0, 0, 0, 0};
        Invalidate(&none);
    }
    if (!picture || (!m_invalid && !zoomed)) return QLIB_S_OK;
    PresentFrame(picture, D, zoomed, runFrame != 0);
    return QLIB_S_OK;
}

void QLibDisplayDx9::ShowKeptFrame() {
    if (!m_frameKept || m_switching || !m_keptPicture) return;
    ref_ptr<IQBg> picture = m_keptPicture;
    const bool zoomed =
        (m_source.right - m_source.left) != m_current.width || (m_source.bottom - m_source.top) != m_current.height;
    PresentFrame(picture.Get(), m_lastDest, zoomed, m_lastRunFrame, true);
}

bool QLibDisplayDx9::EmptySceneShownAlready(IQMultiRects* dirty) {
    if (m_root->FrameHadLayers()) {
        m_emptySceneTaken = false;
        return false;
    }
    // A scene without sprites at rest (a dialog over the first start's empty screen): the
    // same area cleared to the same colour again, nothing new to show.
    const int32_t count = dirty->GetCount();
    const RECT* rects = dirty->GetRects();
    const bool same = m_emptySceneTaken && m_emptySceneRects.size() == size_t(count) &&
                      std::equal(rects, rects + count, m_emptySceneRects.begin(), SameRect);
    if (!same) m_emptySceneRects.assign(rects, rects + count);
    m_emptySceneTaken = true;
    return same;
}

void QLibDisplayDx9::PresentFrame(IQBg* picture, const RECT& D, bool zoomed, bool runFrame, bool evenTooSoon) {
    platform::Presenter* p = nullptr;
    bool accelerated = false;
    if (m_presenter && m_presenter->CheckDevice()) {
        p = m_presenter->GetPresenter();
        accelerated = true;
    } else if (m_software) {
        p = m_software.get();
    }
    if (!p) return;  // nothing can present this frame: the invalid region waits
    // Too soon after the last: likewise, until a later frame or a read of the window.
    m_frameKept = !evenTooSoon && !p->MayShowNow();
    if (m_frameKept) {
        if (m_keptPicture.Get() != picture) m_keptPicture.Reset(picture);
        return;
    }
    m_keptPicture.Release();
    const int32_t W = m_current.width, H = m_current.height;
    if (W <= 0 || H <= 0) return;
    const RECT P = *picture->GetRect();
    const int32_t pw = P.right - P.left, ph = P.bottom - P.top;
    int32_t fw = 0, fh = 0;
    p->GetFrameSize(&fw, &fh);
    if (p->IsDeviceLost()) {
        if (!p->Reset()) {
            // Still lost: the invalid region waits for the next frame.
            if (!accelerated && !m_presentFailing) QLibSystemLog().Printf("DeviceResetError(%08X)", 0x80004005u);
            m_presentFailing = true;
            return;
        }
        m_allInvalid = true;
    }
    if (fw != pw || fh != ph) {
        if (!p->SetFrameSize(pw, ph)) return;
        m_allInvalid = true;
    }
    const double sx = runFrame ? double(D.right - D.left) / double(pw) : 1.0;
    const double sy = runFrame ? double(D.bottom - D.top) / double(ph) : 1.0;
    // Only the invalid parts of the picture (and the overlay, when it changed) are new on the
    // screen: the presenter may show them alone.
    const bool partial = !m_allInvalid;
    const bool overlayChanged = m_overlayChanged;
    std::vector<RECT> parts;
    parts.swap(m_invalidParts);
    // What goes up: the whole picture, or each invalid part of it.
    std::vector<RECT> uploads = m_allInvalid ? std::vector<RECT>{P} : parts;
    m_invalid = m_allInvalid = m_overlayChanged = false;
    for (const RECT& u : uploads) {
        RECT upload;
        if (!IntersectRects(&upload, &u, &P)) continue;
        const uint8_t* base = reinterpret_cast<const uint8_t*>(picture->GetPixels()) +
                              size_t(upload.top) * picture->GetPitch() + size_t(upload.left) * 4;
        p->Upload(reinterpret_cast<const uint32_t*>(base), picture->GetPitch(), ToScreen(upload));
    }
    bool ok;
    if (!zoomed) {
        SourcePlacement s = PlaceSource(m_source, W, H);
        RECT I;
        if (s.empty || !IntersectRects(&I, &s.visible, &P)) {
            ok = p->PresentWhite();
        } else {
            const RECT inFrame{s.dl, s.dt, s.dl + (I.right - I.left), s.dt + (I.bottom - I.top)};
            const RECT src = I, dst = PlaceUnderMenu(inFrame, D);
            const bool linear = accelerated ? !UsePointFilter(float(D.right - D.left), W) : (sx != 1.0 || sy != 1.0);
            // The changed parts in window pixels.
            std::vector<platform::ScreenRect> inWindow;
            if (partial && src.right - src.left == dst.right - dst.left && src.bottom - src.top == dst.bottom - dst.top)
                for (const RECT& part : parts) {
                    RECT changed;
                    if (!IntersectRects(&changed, &part, &src)) continue;
                    inWindow.push_back(
                        ToScreen(RECT{changed.left + dst.left - src.left, changed.top + dst.top - src.top,
                                      changed.right + dst.left - src.left, changed.bottom + dst.top - src.top}));
                }
            if (!inWindow.empty() || (partial && overlayChanged && src.right - src.left == dst.right - dst.left &&
                                      src.bottom - src.top == dst.bottom - dst.top)) {
                ok = p->PresentChanged(ToScreen(src), ToScreen(dst), linear, inWindow, overlayChanged);
            } else {
                ok = p->Present(ToScreen(src), ToScreen(dst), linear);
            }
        }
    } else {
        ZoomPlacement z = PlaceZoomed(m_source, m_logical.rect, W, H);
        if (z.empty) {
            ok = p->PresentWhite();
        } else {
            const RECT src = z.visible, dst = PlaceUnderMenu(z.dest, D);
            const float scale = float(dst.right - dst.left) / float(z.visible.right - z.visible.left);
            ok = p->Present(ToScreen(src), ToScreen(dst), scale != float(int32_t(scale)));
        }
    }
    if (ok) {
        m_presentFailing = false;
        return;
    }
    // The frame did not reach the screen: make the texture again and present everything
    // at the next frame.
    if (!m_presentFailing) QLibSystemLog().Printf("PresentError(%08X)", 0x80004005u);
    m_presentFailing = true;
    p->MarkDeviceLost();
    Invalidate(nullptr);
}

RECT QLibDisplayDx9::PlaceUnderMenu(const RECT& inFrame, const RECT& D) const {
    // Under a menu bar over the full screen the picture keeps its place: it is laid out as
    // if the client reached up to the screen's top, and its rows above the client area go
    // under the bar, which is drawn over them. (Leaving those rows out of the source
    // instead would cut it at a whole row where the picture is scaled, and the rest would
    // be stretched by a fraction of a row out of its place.)
    const RECT full{D.left, D.top - m_menuHeight, D.right, D.bottom};
    return MapToWindow(inFrame, full, m_current.width, m_current.height);
}

int32_t QLibDisplayDx9::MenuAllowance() {
    QLibMenubar* menubar = m_window ? m_window->GetMenubar() : nullptr;
    if (!menubar || !m_current.fullScreen || !menubar->IsShown()) return 0;
    return menubar->GetMenuHeight();
}

void QLibDisplayDx9::SelectDisplayMonitor(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y) {
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    if (!hwnd) return;
    int32_t w, h, cw, ch;
    m_window->GetSize(&w, &h);
    m_window->GetClientSize(&cw, &ch);
    std::vector<MonitorInfo> monitors;
    for (int32_t i = 0; i < platform::DisplayCount(); ++i) {
        platform::ScreenRect r = platform::DisplayBounds(i);
        monitors.push_back(MonitorInfo{RECT{r.left, r.top, r.right, r.bottom}, i == 0});
    }
    if (monitors.empty()) monitors.push_back(MonitorInfo{RECT{0, 0, 1 << 15, 1 << 15}, true});
    const RECT wr = PlaceOnMonitor(clientWidth, clientHeight, x, y, w - cw, h - ch, monitors);
    hwnd->SetWindowRect(wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top);
    m_windowRect = CurrentWindowRect();
}

HRESULT QLibDisplayDx9::SwitchDisplayMode(const ScreenMode& target, const ScreenMode& current) {
    Invalidate(nullptr);
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    if (!hwnd) return QLIB_E_FAIL;
    const bool resolutionStep =
        target.fullScreen != current.fullScreen || (target.fullScreen && target.bitsPerPixel != current.bitsPerPixel);
    if (resolutionStep) {
        if (!target.fullScreen) {
            hwnd->SetFullScreen(platform::FullScreenKind::Windowed, 0, 0, 0);
            // Coming back from a full screen, the window system needs a moment (and its
            // messages) before the device follows the window. A window that never left
            // (the first switch at start-up) is tried at once and waited for only when
            // the device does not follow.
            const bool wait = std::exchange(m_windowLeftFullScreen, false);
            if (m_presenter) {
                bool windowed = !wait && m_presenter->SetWindowed(target.width, target.height, target.bitsPerPixel);
                for (int i = 0; i < 5 && !windowed; ++i) {
                    m_platform->Sleep(100);
                    m_platform->Pump();
                    windowed = m_presenter->SetWindowed(target.width, target.height, target.bitsPerPixel);
                }
            }
            if (wait) {
                m_platform->Sleep(100);
                m_platform->Pump();
            }
        } else if (m_noResolutionChange) {
            if (m_presenter) m_presenter->SetWindowed(target.width, target.height, target.bitsPerPixel);
        } else {
            std::vector<DisplaySetting> settings;
            for (const auto& m : platform::ListVideoModes(0))
                settings.push_back(DisplaySetting{m.width, m.height, m.bitsPerPixel});
            const int32_t chosen = ChooseDisplaySetting(settings, target.width, target.height, target.bitsPerPixel);
            if (chosen < 0) return QLIB_E_FAIL;
            const DisplaySetting& s = settings[size_t(chosen)];
            if (m_presenter && !m_presenter->SetFullScreen(target.width, target.height, target.bitsPerPixel, 0))
                return QLIB_E_FAIL;
            m_window->SetClientSize(target.width, target.height);
            m_windowLeftFullScreen = true;
            if (!hwnd->SetFullScreen(platform::FullScreenKind::Exclusive, s.width, s.height, s.bitsPerPixel))
                return QLIB_E_FAIL;
            if (!m_presenter) m_platform->Sleep(10);
        }
    }
    if (target.fullScreen) {
        m_window->SetStyleEx(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
        if (m_noResolutionChange) {
            m_windowLeftFullScreen = true;
            if (!hwnd->SetFullScreen(platform::FullScreenKind::Desktop, 0, 0, 0)) return QLIB_E_FAIL;
        } else if (!resolutionStep) {
            m_window->SetClientSize(target.width, target.height);
        }
        return QLIB_S_OK;
    }
    m_window->SetStyleEx(m_savedExStyle, m_savedStyle | WS_VISIBLE);
    // A drag of the window's edge keeps the mode's aspect as the window manager resizes.
    hwnd->SetAspect(target.width, target.height);
    // Back in a window the menu bar is shown before the window is placed, so the client
    // area gets the mode's size below it.
    if (QLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowMenu(true);
    SelectDisplayMonitor(target.width, target.height, target.x, target.y);
    if (m_presenter) {
        int32_t cw = 0, ch = 0;
        m_window->GetClientSize(&cw, &ch);
        QLibDeviceLog().Printf("(%d,%d,%d,%d)", 0, 0, cw, ch);
        if (!m_presenter->SetWindowed(target.width, target.height, target.bitsPerPixel)) return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

RECT QLibDisplayDx9::CurrentWindowRect() {
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    if (!hwnd) return RECT{};
    const platform::ScreenRect r = hwnd->GetWindowRect();
    return RECT{r.left, r.top, r.right, r.bottom};
}

// The window system offers no live resize proposal: the aspect is put right once the
// new size is known (the frame may show the other shape for a moment). Which edge the
// user dragged shows in how the rectangle changed since the size was last settled.
void QLibDisplayDx9::KeepAspectAfterResize(HWND window) {
    const RECT after = CurrentWindowRect();
    const RECT before = m_windowRect;
    m_windowRect = after;
    if (m_current.width <= 0 || m_current.height <= 0) return;
    const bool known = before.right > before.left && before.bottom > before.top;
    const uint32_t edge = known ? DraggedEdge(before, after) : WMSZ_BOTTOMRIGHT;
    if (!edge) return;
    int32_t cw, ch;
    m_window->GetClientSize(&cw, &ch);
    const int32_t frameW = (after.right - after.left) - cw, frameH = (after.bottom - after.top) - ch;
    const RECT fixed = AspectRect(edge, after, frameW, frameH, m_current.width, m_current.height);
    if (fixed.right - fixed.left <= frameW || fixed.bottom - fixed.top <= frameH || SameRect(fixed, after)) return;
    window->SetWindowRect(fixed.left, fixed.top, fixed.right - fixed.left, fixed.bottom - fixed.top);
    m_windowRect = fixed;
}

LRESULT QLibDisplayDx9::OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                        QLibWindowCallbackInfo& info) {
    switch (message) {
        case WM_ERASEBKGND:
        case WM_GETMINMAXINFO: info.handled = 1; return 0;
        case WM_MOVE:
            if (!m_switching && !m_current.fullScreen && window && !window->IsMinimized() && !window->IsMaximized()) {
                int32_t x, y;
                m_window->GetPos(&x, &y);
                m_current.x = m_requested.x = x;
                m_current.y = m_requested.y = y;
            }
            return 0;
        case WM_SIZE:
            if (m_presenter) m_presenter->ResetWindowed();
            Invalidate(nullptr);
            if (!m_switching && wParam == SIZE_RESTORED && !m_current.fullScreen && window) {
                // A size the display or the menu bar asked for, answered late by the window
                // manager, is no drag of the user's: it stands as it is.
                if (window->IsSizeAnswer())
                    m_windowRect = CurrentWindowRect();
                else
                    KeepAspectAfterResize(window);
            }
            return 0;
        case WM_PAINT:
            Invalidate(nullptr);
            info.handled = 1;
            return 0;
        case WM_SIZING: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (!r || !window) return 0;
            int32_t w, h, cw, ch;
            m_window->GetSize(&w, &h);
            m_window->GetClientSize(&cw, &ch);
            platform::ScreenRect v = platform::VirtualScreen();
            *r = SizingRect(uint32_t(wParam), *r, w - cw, h - ch, m_current.width, m_current.height,
                            RECT{v.left, v.top, v.right, v.bottom});
            info.handled = 1;
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) {
                if (QLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowMenu(true);
                int32_t x, y;
                m_window->GetPos(&x, &y);
                SelectDisplayMonitor(m_current.width, m_current.height, x, y);
                info.handled = 1;
            }
            return 0;
        case WM_QLIB_DEVICE_RESET:
            if (m_presenter && m_presenter->GetPresenter()) m_presenter->GetPresenter()->MarkDeviceLost();
            if (m_software) m_software->MarkDeviceLost();
            Invalidate(nullptr);
            return 0;
        default: return 0;
    }
}
