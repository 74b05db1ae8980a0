#include "shell/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "fakes.h"
#include "frame_fakes.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "shell/shell_factories.h"

namespace {

struct FakeAppPlatform : QLibAppPlatform {
    std::vector<std::string>* log;
    std::deque<platform::Message> queue;
    uint32_t now = 1000;
    bool alt = false;
    explicit FakeAppPlatform(std::vector<std::string>* l) : log(l) {}
    uint32_t Now() override { return now; }
    void Sleep(uint32_t ms) override { log->push_back("sleep " + std::to_string(ms)); }
    bool WaitMessage(uint32_t ms) override {
        log->push_back("wait " + std::to_string(ms));
        if (!arriving.empty()) {  // comes 1 ms into the wait and ends it
            queue.push_back(arriving.front());
            arriving.pop_front();
            now += std::min<uint32_t>(ms, 1);
            return true;
        }
        now += ms;
        return false;
    }
    std::deque<platform::Message> arriving;  // messages that come during the next waits
    bool PeekMessage(platform::Message* m, bool remove) override {
        if (queue.empty()) return false;
        *m = queue.front();
        if (remove) queue.pop_front();
        return true;
    }
    LRESULT DispatchMessage(const platform::Message& m) override {
        log->push_back("dispatch " + std::to_string(m.id));
        return m.window ? m.window->Send(m.id, m.wParam, m.lParam) : 0;
    }
    bool IsAltDown() override { return alt; }
    bool TakeQuitPosted() override { return std::exchange(quitPosted, false); }
    void AllowScreenSaver(bool allow) override { screenSaver.push_back(allow); }
    bool quitPosted = false;
    std::vector<bool> screenSaver;  // what the application asked, in order
};

class TestApp : public QLibApp {
public:
    // The components of Initialize, built on fakes.
    void Install(std::unique_ptr<FakeNativeWindow> native, FakePresenter** presenter) {
        m_clock.Reset(new QLibCounter);
        m_clock->Reset(0);
        QLibIfSingleton<IQCounter>::Set(IID_IQCounter, m_clock.Get());
        ref_ptr<QLibWindow> w(new QLibWindow);
        w->AdoptNative(std::move(native));
        w->SetStyle(0x12CB0000u);
        m_window = w;
        m_windowHook = MakeCallback(static_cast<QLibApp*>(this), &QLibApp::OnWindowMessage);
        m_window->AddHook(m_windowHook.Get());
        ref_ptr<QLibDisplayDx9> d(new QLibDisplayDx9);
        auto p = std::make_unique<FakePresenter>();
        *presenter = p.get();
        d->SetPresenters(nullptr, std::move(p));
        d->Init(m_window.Get(), 800, 600, 32, 0, 800, 600, 32, 4);
        m_display = d;
        m_rootJob = d->GetRootJob();
        m_input.Reset(new QLibInput);
        m_mouse.Reset(new QLibMouse);
        m_mouse->Init(m_window.Get());
        m_activity = std::make_unique<QLibTimeCounter>();
        m_activity->Start(1000, 0);
    }
    void Uninstall() {
        Terminate();
        m_display.Release();
        m_mouse.Release();
        m_input.Release();
    }
};

class AppTest : public ::testing::Test {
protected:
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    void SetUp() override {
        root.Reset(new FakeRoot);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        app.Reset(new TestApp);
        auto p = std::make_unique<FakeAppPlatform>(&log);
        plat = p.get();
        app->SetPlatform(std::move(p));
        auto n = std::make_unique<FakeNativeWindow>();
        native = n.get();
        app->Install(std::move(n), &presenter);
        root->log.clear();
        plat->log = &root->log;  // one log: the frame's jobs and the system calls in order
    }
    void TearDown() override {
        app->Uninstall();
        app.Release();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    platform::ManualClock clock{5000};
    std::vector<std::string> log;
    ref_ptr<FakeRoot> root;
    ref_ptr<TestApp> app;
    FakeAppPlatform* plat = nullptr;
    FakeNativeWindow* native = nullptr;
    FakePresenter* presenter = nullptr;
};

TEST_F(AppTest, FrameOrderAndPacing) {
    app->DoFrame();  // the first frame does not wait
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 0", "sleep 0"}));
    root->log.clear();
    app->DoFrame();  // the next waits for the 5 ms deadline
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 0", "wait 5", "sleep 0"}));
    root->log.clear();
    // Alt held: inactive, 4 ms more sleep and a 20 ms period.
    plat->alt = true;
    app->DoFrame();
    EXPECT_FALSE(app->IsActive());
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 4", "wait 5", "sleep 0"}));
    root->log.clear();
    app->DoFrame();
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 4", "wait 20", "sleep 0"}));
    // Active again only 200 ms of frame clock after Alt is released.
    plat->alt = false;
    clock.Advance(100);
    app->DoFrame();
    EXPECT_FALSE(app->IsActive());
    clock.Advance(150);
    app->DoFrame();
    EXPECT_TRUE(app->IsActive());
}

TEST_F(AppTest, ZeroFramePeriodsRunFramesBackToBackAndStillPumpMessages) {
    app->SetFramePeriods(0, 0);
    EXPECT_EQ(app->GetActivePeriod(), 0u);
    EXPECT_EQ(app->GetInactivePeriod(), 0u);
    app->DoFrame();
    root->log.clear();
    for (int i = 0; i < 3; ++i) {
        plat->queue.push_back(platform::Message{nullptr, 0x0400u + uint32_t(i), 0, 0});
        app->DoFrame();
    }
    // No frame waits, and each one dispatches the message that arrived before it.
    EXPECT_EQ(root->log,
              (std::vector<std::string>{"frame", "sleep 0", "dispatch 1024", "sleep 0", "frame", "sleep 0",
                                        "dispatch 1025", "sleep 0", "frame", "sleep 0", "dispatch 1026", "sleep 0"}));
    // Other periods pace as set, from the deadline the next frame sets.
    app->SetFramePeriods(50, 100);
    app->DoFrame();
    root->log.clear();
    app->DoFrame();
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 0", "wait 50", "sleep 0"}));
}

TEST_F(AppTest, MessagesArrivingDuringTheWaitAreDispatchedAndTheWaitGoesOnToTheDeadline) {
    app->DoFrame();
    root->log.clear();
    plat->arriving.push_back(platform::Message{nullptr, 0x0400u, 0, 0});
    plat->arriving.push_back(platform::Message{nullptr, 0x0401u, 0, 0});
    app->DoFrame();
    EXPECT_EQ(root->log, (std::vector<std::string>{"frame", "sleep 0", "wait 5", "dispatch 1024", "wait 4",
                                                   "dispatch 1025", "wait 3", "sleep 0"}));
    EXPECT_EQ(plat->now, 1005u);
}

TEST_F(AppTest, QuitInThePumpEndsTheSameFrame) {
    app->DoFrame();
    plat->queue.push_back(platform::Message{nullptr, WM_QUIT, 0, 0});
    EXPECT_THROW(app->DoFrame(), QLibAppQuitException);
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(AppTest, QuitTakenByAnotherPumpIsNotLost) {
    app->DoFrame();
    plat->quitPosted = true;  // the message itself went to a pump of its own
    EXPECT_THROW(app->DoFrame(), QLibAppQuitException);
}

TEST_F(AppTest, AcceleratorAndCommands) {
    app->DoFrame();
    uint8_t full = 0;
    // Alt+Enter toggles to full screen, F11-style command 10004 back again.
    plat->queue.push_back(platform::Message{native, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29});
    app->DoFrame();
    app->GetDisplay()->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_EQ(full, 1);
    app->DoFrame();                                              // the switch runs in the next frame's display update
    EXPECT_EQ(native->full, platform::FullScreenKind::Desktop);  // mode 4 keeps the desktop resolution
    native->Send(WM_COMMAND, QLIB_CMD_TOGGLE, 0);
    app->GetDisplay()->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_EQ(full, 0);
    native->Send(WM_COMMAND, QLIB_CMD_FULL16, 0);
    int32_t bpp = 0;
    app->GetDisplay()->GetMode(nullptr, nullptr, &bpp, &full);
    EXPECT_EQ(bpp, 16);
    EXPECT_TRUE(app->GetInput()->IsBlocked());
    native->Send(WM_COMMAND, QLIB_CMD_WINDOW, 0);
    app->GetDisplay()->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_EQ(full, 0);
    native->Send(WM_COMMAND, 10001, 0);  // nothing besides the block
    app->GetDisplay()->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_EQ(full, 0);
}

TEST_F(AppTest, WindowMessageRows) {
    EXPECT_EQ(native->Send(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    // F10 never reaches later hooks.
    std::vector<uint32_t> seen;
    auto later = MakeFunctionCallback<LRESULT(HWND, uint32_t, WPARAM, LPARAM, QLibWindowCallbackInfo&)>(
        [&](HWND, uint32_t m, WPARAM, LPARAM, QLibWindowCallbackInfo&) -> LRESULT {
            seen.push_back(m);
            return 0;
        });
    app->GetWindow()->AddHook(later.Get());
    native->Send(WM_SYSKEYDOWN, VK_F10, 0);
    native->Send(WM_KEYUP, VK_F10, 0);
    EXPECT_TRUE(seen.empty());
    // Position and client size are kept while windowed, not minimised.
    native->x = 321;
    native->Send(WM_MOVE, 0, 0);
    EXPECT_EQ(app->GetScreenSettings().x, 321 - native->frameL);
    native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480));
    EXPECT_EQ(app->GetScreenSettings().clientWidth, 640);
    native->minimized = true;
    native->Send(WM_SIZE, SIZE_MINIMIZED, 0);
    native->x = 999;
    native->Send(WM_MOVE, 0, 0);
    EXPECT_EQ(app->GetScreenSettings().clientWidth, 640);
    EXPECT_EQ(app->GetScreenSettings().x, 321 - native->frameL);
    native->minimized = false;
    // WM_CLOSE without the confirmation requests the quit; the window stays.
    EXPECT_FALSE(app->IsQuitRequested());
    native->Send(WM_CLOSE, 0, 0);
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_NE(app->GetWindow()->GetHWND(), nullptr);
    app->GetWindow()->RemoveHook(later.Get());
}

// The block-screen-saver setting holds the screen saver off while the window has the
// focus, and lets it go when the focus goes and at the end.
TEST_F(AppTest, ScreenSaverFollowsTheSettingAndTheFocus) {
    app->DoFrame();
    app->DoFrame();
    EXPECT_EQ(plat->screenSaver, (std::vector<bool>{false}));
    native->focus = false;
    app->DoFrame();
    EXPECT_EQ(plat->screenSaver, (std::vector<bool>{false, true}));
    native->focus = true;
    app->DoFrame();
    app->Terminate();
    EXPECT_EQ(plat->screenSaver, (std::vector<bool>{false, true, false, true}));
}

TEST(AppScreenSaver, AllowedWhenTheSettingIsOff) {
    QLibAddShellFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<FakeRoot> root(new FakeRoot);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    ref_ptr<TestApp> app(new TestApp);
    std::vector<std::string> log;
    auto p = std::make_unique<FakeAppPlatform>(&log);
    FakeAppPlatform* plat = p.get();
    app->SetPlatform(std::move(p));
    AppInfo info;
    info.blockScreenSaver = 0;
    app->SetAppInfo(&info, nullptr);
    FakePresenter* presenter = nullptr;
    app->Install(std::make_unique<FakeNativeWindow>(), &presenter);
    app->DoFrame();
    app->DoFrame();
    EXPECT_EQ(plat->screenSaver, (std::vector<bool>{true}));
    app->Uninstall();
    EXPECT_EQ(plat->screenSaver, (std::vector<bool>{true}));
    app.Release();
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
}

TEST_F(AppTest, TerminateKeepsTheFinalModeAndUnregisters) {
    app->DoFrame();
    native->Send(WM_COMMAND, QLIB_CMD_FULL16, 0);
    app->DoFrame();
    app->Terminate();
    EXPECT_EQ(app->GetScreenSettings().fullScreen, 1);
    EXPECT_EQ(app->GetScreenSettings().colorDepth, 16);
    EXPECT_EQ(root->log.back(), "close");
    ref_ptr<IUnknown> reg;
    QLibGetInterfaceMng()->GetInstance(IID_IQWindow, reg.OutPtr());
    EXPECT_EQ(reg.Get(), nullptr);
    EXPECT_EQ(native->full, platform::FullScreenKind::Windowed);  // shut down into a window
}

// The real application on SDL's dummy video driver, with a fake root job.
class AppSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        QLibAddShellFactoryRows();
        m_mng = std::make_unique<QLibInterfaceMng>();
        m_root.Reset(new FakeRoot);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(m_root.Get()));
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        real.Reset(new QLibApp);
        m_info.title = "テスト";
        real->SetAppInfo(&m_info, nullptr);
        real->Initialize();
    }
    void TearDown() override {
        if (real) real->Terminate();
        real.Release();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        m_root.Release();
        m_mng.reset();
    }
    ref_ptr<QLibApp> real;

private:
    std::unique_ptr<QLibInterfaceMng> m_mng;
    ref_ptr<FakeRoot> m_root;
    AppInfo m_info;
};

// The whole start-up on SDL's dummy video driver: the window, the display with its
// software presenter and the registrations come up, frames run, Terminate ends it.
TEST_F(AppSmoke, StartsFramesAndQuitsOnTheDummyDriver) {
    ASSERT_NE(real->GetWindow(), nullptr);
    ASSERT_NE(real->GetDisplay(), nullptr);
    EXPECT_EQ(QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay), real->GetDisplay());
    for (int i = 0; i < 3; ++i) real->DoFrame();
    IQDrawTarget* target = real->GetDisplay()->GetDrawTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetSize()->cx, 800);
    // What reached the window is the back buffer: the client is the picture's size, so
    // the software presenter copies it pixel for pixel.
    auto* display = dynamic_cast<QLibDisplayDx9*>(real->GetDisplay());
    ASSERT_NE(display, nullptr);
    platform::Presenter* presenter = display->GetSoftwarePresenter();
    ASSERT_NE(presenter, nullptr);
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(presenter->ReadPixels(&shown, &w, &h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    IQBg* bg = target->GetBg();
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += (shown[i] & 0xFFFFFF) != (bg->GetPixels()[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u);
    platform::PostQuitMessage(0);
    EXPECT_THROW(real->DoFrame(), QLibAppQuitException);
}

// The software presenter shows no more frames than a display refreshes: a frame made too
// soon after the last one shown waits in the display. Reading the window back shows it first,
// so that what a reader sees right after a frame is that frame.
TEST_F(AppSmoke, AReadOfTheWindowShowsTheFrameThePresenterWasNotReadyFor) {
    auto* display = dynamic_cast<QLibDisplayDx9*>(real->GetDisplay());
    ASSERT_NE(display, nullptr);
    platform::Presenter* presenter = display->GetSoftwarePresenter();
    ASSERT_NE(presenter, nullptr);
    real->DoFrame();
    IQBg* bg = display->GetDrawTarget()->GetBg();
    const SIZE size = *bg->GetSizePtr();
    // A frame's pixels are copied in whole rows, so that the second frame of a round comes
    // as soon after the first as the display lets it, in a slow build too.
    const size_t pitch = size_t(bg->GetPitch() / 4);
    std::vector<uint32_t> row(size_t(size.cx));
    auto paint = [&](uint32_t colour) {
        std::fill(row.begin(), row.end(), colour);
        for (int32_t y = 0; y < size.cy; ++y)
            std::memcpy(bg->GetPixels() + size_t(y) * pitch, row.data(), row.size() * sizeof(uint32_t));
        display->Invalidate(nullptr);
        display->Update(0);
    };
    bool kept = false;
    for (uint32_t round = 0; round < 200 && !kept; ++round) {
        while (!presenter->MayShowNow()) platform::SleepMilliSeconds(1);
        paint(0xFF102030u + round);  // shown
        const platform::Presenter::Shown before = presenter->GetShown();
        const uint32_t next = 0xFF605040u + round;
        paint(next);  // too soon after the last: kept (unless the machine took a refresh's time)
        const platform::Presenter::Shown after = presenter->GetShown();
        kept = after.whole == before.whole && after.parts == before.parts;
        std::vector<uint32_t> shown;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(presenter->ReadPixels(&shown, &w, &h));
        ASSERT_EQ(w, size.cx);
        ASSERT_EQ(h, size.cy);
        size_t differ = 0;
        for (uint32_t p : shown) differ += (p & 0xFFFFFF) != (next & 0xFFFFFF);
        ASSERT_EQ(differ, 0u) << "round " << round << (kept ? ", the frame kept back" : ", the frame shown");
    }
    EXPECT_TRUE(kept) << "no frame came sooner than a display refresh after the last one shown";
}

}  // namespace
