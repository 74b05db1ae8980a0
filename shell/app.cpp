/*
 * Brings the shell up, steps it frame by frame and takes it down again. Initialize makes and
 * publishes the components, DoFrame updates the devices, steps the display or the root job, then
 * pumps messages until the frame's deadline, and Terminate withdraws what was published. Messages
 * go from the pump through ProcessMessage to the window, whose hook leads back to OnWindowMessage
 * and Command. SetAppInfo has to come before Initialize, since the title, sizes and display mode
 * are read from what it stored. m_inFrameWork, m_deadline and m_frameSignalled carry the pacing
 * from one frame to the next.
 */
#include "shell/app.h"

#include <algorithm>
#include <atomic>

#include "core/command_string.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg_mng.h"
#include "image/stx_file.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/ui_dialogs.h"
#include "shell/menubar.h"
#include "shell/thumbnail_maker.h"
#include "storage/host_path.h"

// A 32-bit count that wraps round to 0, so DoFrame compares two readings by their difference and
// not by their size.
uint32_t QLibAppPlatform::Now() { return platform::MilliSeconds(); }
// The frame step's sleeps of no length only offered the processor to other threads, which a
// preemptive scheduler gives them anyway: they cost a system call for nothing.
void QLibAppPlatform::Sleep(uint32_t ms) {
    if (ms) platform::SleepMilliSeconds(ms);
}
// The platform:: prefix is needed here and in the members below that share a name with the
// function they call: the bare name would find the member again and recurse without end.
bool QLibAppPlatform::WaitMessage(uint32_t timeoutMs) { return platform::WaitMessage(timeoutMs); }
bool QLibAppPlatform::PeekMessage(platform::Message* m, bool remove) { return platform::PeekMessage(m, remove); }
LRESULT QLibAppPlatform::DispatchMessage(const platform::Message& m) { return platform::DispatchMessage(m); }
bool QLibAppPlatform::IsAltDown() { return platform::Keyboard().IsDown(VK_MENU); }
bool QLibAppPlatform::TakeQuitPosted() { return platform::TakeQuitPosted(); }
void QLibAppPlatform::AllowScreenSaver(bool allow) { platform::AllowScreenSaver(allow); }

namespace {

template <class I>
ref_ptr<I> Create(const GUID& clsid) {
    ref_ptr<I> out;
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return out;
    ref_ptr<IUnknown> obj;
    mng->CreateInstance(clsid, obj.OutPtr());
    if (I* p = dynamic_cast<I*>(obj.Get())) out.Reset(p);
    return out;
}

// Atomic because it can be set on one thread while another is stepping frames.
std::atomic<void (*)()> g_frameObserver{nullptr};

// Passing a null object withdraws the entry, as Terminate does. Without an interface manager
// nothing happens.
void Register(const GUID& iid, IUnknown* obj) {
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) mng->RegisterInstance(iid, obj);
}

}  // namespace

void QLibApp::SetFrameObserver(void (*observer)()) { g_frameObserver.store(observer); }

QLibApp::QLibApp() : m_platform(std::make_unique<QLibAppPlatform>()) {}

// Also covers a run that never reached Terminate. After Terminate m_window is null and the first
// two steps are skipped. Otherwise they have to come first: the modal step and the hook both lead
// back to this object, and the hook can be removed only while the window is still held.
QLibApp::~QLibApp() {
    if (m_window) platform::SetModalFrameStep(nullptr);
    if (m_window && m_windowHook) m_window->RemoveHook(m_windowHook.Get());
    m_windowHook.Release();
    m_activity.reset();
    m_rootHolder.Release();
    m_bgMng.Release();
    m_mouse.Release();
    m_input.Release();
    m_window.Release();
    m_display.Release();
    m_clock.Release();
}

// Keeps m_platform from ever being null, which is why the frame step calls it without a test.
void QLibApp::SetPlatform(std::unique_ptr<QLibAppPlatform> p) {
    m_platform = p ? std::move(p) : std::make_unique<QLibAppPlatform>();
}

// A null argument keeps the values already held. The special folder is made anew on each call, so
// a settings folder set earlier goes with the old object and SetSettingsFolder has to be called
// afterwards.
HRESULT QLibApp::SetAppInfo(const AppInfo* info, const ScreenSettings* screen) {
    if (info) m_appInfo = *info;
    if (screen) m_screen = *screen;
    m_specialFolder = std::make_unique<QLibSpecialFolder>();
    m_specialFolder->SetCompanyAndProduct(m_appInfo.maker.c_str(), m_appInfo.product.c_str());
    return QLIB_S_OK;
}

HRESULT QLibApp::FindConfigFile(bool copyTemplate, ConfigFileLocation* location) {
    // The leading :: picks the free function. The bare name would find this member, whose
    // parameters do not fit. The two methods below do the same.
    return ::FindConfigFile(m_specialFolder.get(), copyTemplate, location);
}

HRESULT QLibApp::LoadScreenSettings(const char* path) {
    return ::LoadScreenSettings(path, CommandLineOptions(), m_appInfo, m_screen, m_config);
}

HRESULT QLibApp::SaveScreenSettings(std::string* why) { return ::SaveScreenSettings(m_screen, m_config, why); }

// Does nothing before SetAppInfo has made the special folder. The log gets the folder as the
// special folder reports it, converted to a host path, and an empty one is passed on without
// conversion.
void QLibApp::SetSettingsFolder(const char* folder) {
    if (!m_specialFolder) return;
    m_specialFolder->SetSettingsFolder(folder);
    const std::string& f = m_specialFolder->GetSettingsFolder();
    QLibLogFile::SetFolder(f.empty() ? std::string() : QLibHostPath(f.c_str()));
}

// Focus alone is not enough: DoFrame restarts m_activity on each frame without focus or with Alt
// held, so the answer stays false until the counter has passed 200 again. It is false as well when
// there is no window or no counter.
bool QLibApp::IsActive() {
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    return hwnd && hwnd->HasInputFocus() && m_activity && m_activity->GetTime() > 200;
}

// Without a display the flag keeps its 0, so the answer is windowed.
bool QLibApp::IsFullScreen() {
    uint8_t full = 0;
    if (m_display) m_display->GetMode(nullptr, nullptr, nullptr, &full);
    return full != 0;
}

void QLibApp::Initialize() {
    // The fonts load while the window and its display are made.
    platform::WarmUpGlyphs();
    // Makes the first frame skip the deadline test, as m_deadline holds no real time yet.
    m_frameSignalled = true;
    // Sets the folder to the value it already has, for the side effect: the log files are directed
    // there before the components below can log a failure.
    if (m_specialFolder) SetSettingsFolder(m_specialFolder->GetSettingsFolder().c_str());

    m_clock = Create<IQCounter>(QLibCounter::CLSID);
    if (m_clock) {
        m_clock->Reset(0);
        QLibIfSingleton<IQCounter>::Set(IID_IQCounter, m_clock.Get());
    } else {
        QLibSystemLog().Printf("フレームクロックを作成できません");
    }

    m_window = Create<IQWindow>(QLibWindow::CLSID);
    // A window that could not be created is dropped, so every later test of m_window fails: no
    // hook, no display Init, and DoFrame neither waits nor pumps.
    if (m_window && m_window->Create(m_appInfo.title.c_str(), 0x12CB0000u, m_screen.x, m_screen.y, m_appInfo.width,
                                     m_appInfo.height) < 0) {
        QLibSystemLog().Printf("ウィンドウを作成できません");
        m_window.Release();
    }
    if (m_window) {
        m_windowHook = MakeCallback(this, &QLibApp::OnWindowMessage);
        m_window->AddHook(m_windowHook.Get());
        QLibIfSingleton<IQWindow>::Set(IID_IQWindow, m_window.Get());
        // A message box drawn in the window keeps the frames stepping, as the dialogs do,
        // unless it came from inside a frame's work (or the run is ending).
        platform::SetModalFrameStep([this] {
            if (m_inFrameWork || IsQuitRequested()) return false;
            DoFrame();
            return true;
        });
    }

    CreateImageManager();

    m_display = Create<IQDisplay>(QLibDisplayDx9::CLSID);
    // Unlike the other components, a missing display is fatal and not just logged, because the
    // lines below use m_display without a test.
    if (!m_display) QLibFatalError("必要インターフェイスの取得に失敗しました(2)");
    // Two settings choose among four modes. With useDirect3D set and noResolutionChange clear, for
    // example, the result is QLIB_DISPLAY_ACCELERATED; with both set it is the _DESKTOP variant.
    const QLibDisplayMode mode =
        m_appInfo.useDirect3D
            ? (m_appInfo.noResolutionChange ? QLIB_DISPLAY_ACCELERATED_DESKTOP : QLIB_DISPLAY_ACCELERATED)
            : (m_appInfo.noResolutionChange ? QLIB_DISPLAY_SOFTWARE_DESKTOP : QLIB_DISPLAY_SOFTWARE);
    if (m_window)
        m_display->Init(m_window.Get(), m_appInfo.width, m_appInfo.height, m_screen.colorDepth, m_screen.fullScreen,
                        m_appInfo.width, m_appInfo.height, 32, mode);
    QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, m_display.Get());
    // A plain pointer that owns nothing. The job belongs to the display here, or to m_rootHolder
    // when CreateRootJob made it, so Terminate nulls the pointer when it lets go.
    m_rootJob = m_display->GetRootJob();
    if (!m_rootJob) CreateRootJob();  // without a window the display made none
    QLibInstallThumbnailMaker();

    m_input = Create<IQInput>(QLibInput::CLSID);
    m_mouse = Create<IQMouse>(QLibMouse::CLSID);
    if (m_input)
        QLibIfSingleton<IQInput>::Set(IID_IQInput, m_input.Get());
    else
        QLibSystemLog().Printf("入力を作成できません");
    if (m_mouse)
        QLibIfSingleton<IQMouse>::Set(IID_IQMouse, m_mouse.Get());
    else
        QLibSystemLog().Printf("マウスを作成できません");
    if (m_rootJob) m_rootJob->SetInputDevices(m_mouse.Get(), m_input.Get());
    if (m_input) m_input->Init(m_window.Get());
    if (m_mouse) m_mouse->Init(m_window.Get());

    if (m_clock) {
        // Made only when there is a clock. Without it IsActive stays false, so the devices are
        // updated as inactive and the frames run at the inactive period.
        m_activity = std::make_unique<QLibTimeCounter>();
        m_activity->Start(1000, 0);
    }
}

void QLibApp::CreateImageManager() {
    m_bgMng = Create<IQBgMng>(QLibBgMng::CLSID);
    if (!m_bgMng) {
        QLibSystemLog().Printf("画像マネージャを作成できません");
        return;
    }
    // Published before stand files are told to use it. Terminate undoes both steps before it
    // releases the manager.
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, m_bgMng.Get());
    QLibUseBgMngForStandFiles();
}

void QLibApp::CreateRootJob() {
    // The root job may have been published before (a test, or a program that made its
    // own); otherwise it is made by class and published for the display to find.
    ref_ptr<IUnknown> root;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        mng->GetInstance(IID_QLibRootJob, root.OutPtr());
        if (!root) {
            mng->CreateInstance(CLSID_QLibRootJob, root.OutPtr());
            if (root) mng->RegisterInstance(IID_QLibRootJob, root.Get());
        }
    }
    // Keeps the object alive for m_rootJob, which is not counted. If the object is no
    // QLibFrameRoot, m_rootJob is null and the failure is logged.
    m_rootHolder = root;
    m_rootJob = dynamic_cast<QLibFrameRoot*>(root.Get());
    if (!m_rootJob) QLibSystemLog().Printf("ルートジョブを作成できません");
}

void QLibApp::KeepScreenMode() {
    if (!m_display) return;
    int32_t depth = 32;
    uint8_t full = 0;
    m_display->GetMode(nullptr, nullptr, &depth, &full);
    m_screen.colorDepth = depth;
    m_screen.fullScreen = full;
}

// The order matters. The screen mode is read before Shutdown, the jobs are closed while the
// devices are still attached, and the published entries are withdrawn before the window goes. The
// display, input, mouse and clock objects themselves are held until the destructor.
void QLibApp::Terminate() {
    if (m_display) {
        KeepScreenMode();
        m_display->Shutdown();
        if (QLibFrameRoot* root = m_display->GetRootJob()) root->CloseAll();
    } else if (m_rootJob) {
        m_rootJob->CloseAll();
    }
    if (m_rootJob) m_rootJob->SetInputDevices(nullptr, nullptr);
    m_rootJob = nullptr;
    m_rootHolder.Release();
    if (m_bgMng) {
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
        QLibStxFile::SetPictureLoader(nullptr);
        m_bgMng.Release();
    }
    // There are two registries, the interface manager cleared here and the QLibIfSingleton slots
    // cleared below, and withdrawing from one leaves the other filled.
    for (const GUID& iid : {IID_IQDisplay, IID_QLibRootJob, IID_IQWindow, IID_IQMouse, IID_IQInput})
        Register(iid, nullptr);
    QLibRemoveThumbnailMaker();
    QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
    QLibIfSingleton<IQMouse>::Set(IID_IQMouse, nullptr);
    QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
    QLibIfSingleton<IQWindow>::Set(IID_IQWindow, nullptr);
    UpdateScreenSaver(true);
    if (m_window) platform::SetModalFrameStep(nullptr);
    if (m_window && m_windowHook) m_window->RemoveHook(m_windowHook.Get());
    if (m_mouse) m_mouse->Init(nullptr);
    m_window.Release();
}

void QLibApp::PumpMessages() {
    platform::Message m;
    while (m_platform->PeekMessage(&m, true)) ProcessMessage(m);
}

void QLibApp::DoFrame() {
    if (m_clock) m_clock->Tick();
    if (m_window) {
        const bool active = IsActive();
        if (m_mouse) m_mouse->Update(active);
        if (m_input) m_input->Update(active);
    }
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    // Comes after the device update, so if Alt goes down in an active frame, the devices are still
    // updated as active, while the second IsActive below already answers false and the frame takes
    // the inactive pace.
    if ((!hwnd || !hwnd->HasInputFocus() || m_platform->IsAltDown()) && m_activity) m_activity->Start(0, 0);
    UpdateScreenSaver(false);
    {
        // The former value is put back, not false: when DoFrame runs nested inside another frame's
        // work, the flag has to stay true for the outer one. The destructor does it even if the
        // work throws.
        const bool outer = m_inFrameWork;
        m_inFrameWork = true;
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{m_inFrameWork, outer};
        if (m_display)
            m_display->Update(1);
        else if (m_rootJob)
            m_rootJob->ProcessFrame();
    }

    const bool active = IsActive();
    m_platform->Sleep(active ? 0 : 4);
    if (m_window) {
        const uint32_t period = active ? m_activePeriod : m_inactivePeriod;
        // Whatever arrives while the frame waits is handled as it comes; a frame that
        // waits not at all still takes what arrived during its work.
        bool pumped = false;
        for (;;) {
            const uint32_t now = m_platform->Now();
            // The signed difference keeps working when the clock wraps. With now 0xFFFFFFFE and
            // the deadline 3, now - m_deadline is -5 as int32_t, so the frame is not due, and the
            // wait computed below is 5 ms.
            if (m_frameSignalled || int32_t(now - m_deadline) >= 0) break;
            const uint32_t wait = std::min<uint32_t>(m_deadline - now, 20000);
            m_platform->WaitMessage(wait);
            PumpMessages();
            pumped = true;
        }
        if (!pumped) PumpMessages();
        m_frameSignalled = false;
        // Counted from the present time, not from the old deadline, so a slow frame is not
        // followed by a burst of short ones. With a period of 5 set at 1000, work that ends at
        // 1003 leaves a wait of 2 ms; work that ends at 1012 leaves none, and the next deadline is
        // 1017.
        m_deadline = m_platform->Now() + period;
        m_platform->Sleep(0);
        if (m_clock) m_clock->SetPause(false);
    }
    // Loaded once into a local, so that a change to null between the test and the call does no
    // harm.
    if (auto observer = g_frameObserver.load()) observer();
    // A quit message that another pump took still ends the run.
    if (m_platform->TakeQuitPosted()) RequestQuit(0);
    QLibAppBase::DoFrame();
}

// Calls the system only on a change. From the unknown state -1, a first frame without focus allows
// the saver and stores 0, gaining the focus with the setting on blocks it and stores 1, and
// release allows it again. A release before the first frame does nothing.
void QLibApp::UpdateScreenSaver(bool release) {
    HWND hwnd = m_window ? m_window->GetHWND() : nullptr;
    const int block = !release && m_appInfo.blockScreenSaver && hwnd && hwnd->HasInputFocus();
    if (block == m_screenSaverBlocked || (release && m_screenSaverBlocked < 0)) return;
    m_screenSaverBlocked = block;
    m_platform->AllowScreenSaver(!block);
}

void QLibApp::ProcessMessage(const platform::Message& m) {
    // The one accelerator: Alt+Enter toggles the screen mode.
    if (m.id == WM_SYSKEYDOWN && m.wParam == VK_RETURN && (m.lParam & (LPARAM(1) << 29)) && m_window) {
        m_window->Dispatch(WM_COMMAND, QLIB_CMD_TOGGLE, 0);
    } else if (m.id != WM_QUIT) {
        m_platform->DispatchMessage(m);
    }
    if (m.id == WM_QUIT) RequestQuit(int32_t(m.wParam));
}

void QLibApp::Command(uint32_t id) {
    if (!m_display) return;
    const int32_t w = m_appInfo.width, h = m_appInfo.height;
    switch (id) {
        case QLIB_CMD_FULL16: m_display->SetMode(w, h, 16, 1); break;
        case QLIB_CMD_FULL32: m_display->SetMode(w, h, 32, 1); break;
        case QLIB_CMD_WINDOW: m_display->SetMode(w, h, 32, 0); break;
        // The colour depth is not remembered: from 16-bit full screen the toggle goes to the
        // 32-bit window, and the next one to 32-bit full screen.
        case QLIB_CMD_TOGGLE:
            if (IsFullScreen())
                m_display->SetMode(w, h, 32, 0);
            else
                m_display->SetMode(w, h, 32, 1);
            break;
        default: break;
    }
}

LRESULT QLibApp::OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                 QLibWindowCallbackInfo& info) {
    switch (message) {
        case WM_DESTROY:
            RequestQuit(0);
            info.handled = 1;
            return 0;
        case WM_MOVE:
            // Only the position of a normal window is kept, because Initialize opens the next
            // window there. A full-screen, minimised or maximised position would be of no use for
            // that.
            if (!IsFullScreen() && window && !window->IsMinimized() && !window->IsMaximized() && m_window)
                m_window->GetPos(&m_screen.x, &m_screen.y);
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                // Maximising stands for full screen. The command is posted, not carried out here,
                // so the mode changes after the size message has been dealt with.
                if (!IsFullScreen()) platform::PostMessage(window, WM_COMMAND, QLIB_CMD_FULL32, 0);
            } else if (wParam != SIZE_MINIMIZED && !IsFullScreen() && window && !window->IsMinimized() &&
                       !window->IsMaximized()) {
                // The low word is the width and the high word the height: 0x02580320 gives 800 by
                // 600.
                m_screen.clientWidth = LoWord(lParam);
                m_screen.clientHeight = HiWord(lParam);
            }
            return 0;
        case WM_CLOSE:
            // Set before the question, so that a refusal counts as handled too. Otherwise default
            // processing would destroy the window in spite of the answer.
            info.handled = 1;
            if (m_appInfo.confirmExit &&
                !platform::AskOkCancel(m_appInfo.title.c_str(), "終了してもよろしいですか？", window))
                return 0;
            RequestQuit(0);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Taken in all four messages, since the system's default handling of F10 would
            // activate the menu.
            if (wParam == VK_F10) {
                info.handled = 1;
                return 0;
            }
            if (message == WM_KEYDOWN && wParam == VK_F11)
                platform::PostMessage(window, WM_COMMAND, QLIB_CMD_TOGGLE, 0);
            return 0;
        case WM_COMMAND:
            if (m_input) m_input->Block();
            // Only the low word is the command's id, as the high word can carry a notification
            // code: 0x00012714 gives 0x2714, which is 10004, the toggle.
            Command(uint32_t(LoWord(LPARAM(wParam))));
            return 0;
        case WM_SYSCOMMAND:
            // Catches the request before the window is maximised. The WM_SIZE case above deals
            // with a window that was maximised in another way.
            if (wParam == SC_MAXIMIZE && !IsFullScreen()) {
                platform::PostMessage(window, WM_COMMAND, QLIB_CMD_FULL32, 0);
                info.handled = 1;
                return 0;
            }
            if (wParam == SC_KEYMENU && m_window)
                if (QLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowMenu(true);
            // Depends on the setting alone, not on the focus as UpdateScreenSaver does.
            if ((wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) && m_appInfo.blockScreenSaver) {
                info.handled = 1;
                return 1;
            }
            return 0;
        default: return 0;
    }
}
