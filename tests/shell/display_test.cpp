#include "shell/display.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "core/diagnostics.h"
#include "core/factory.h"
#include "core/interface_mng.h"
#include "fakes.h"
#include "frame_fakes.h"
#include "shell/shell_factories.h"

namespace {

std::array<int32_t, 4> A(const platform::ScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::array<int32_t, 4> A(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Records the waits and pumps of mode switches.
struct FakeDisplayPlatform : QLibDisplayPlatform {
    explicit FakeDisplayPlatform(std::vector<std::string>* l) : log(l) {}
    void Sleep(uint32_t ms) override { log->push_back("sleep " + std::to_string(ms)); }
    void Pump() override {
        log->push_back("pump");
        if (onPump) onPump();
    }
    std::vector<std::string>* log;
    std::function<void()> onPump;
};

// Stands in for the scene fader class of the stage library: records its display.
class FakeSceneFader : public QLibUnknown<IQSceneFader> {
public:
    void Prepare() override {}
    void Start(IQFaderPlugin*, uint32_t) override {}
    void Stop() override {}
    bool IsPrepared() override { return false; }
    bool IsFading() override { return false; }
    void SetDisplay(IQDisplay* d) override { display = d; }
    IQDisplay* display = nullptr;
};

class DisplayTest : public ::testing::Test {
protected:
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    void SetUp() override {
        root.Reset(new FakeRoot);
        m_mng.GetResult();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
        auto n = std::make_unique<FakeNativeWindow>();
        native = n.get();
        window.Reset(new QLibWindow);
        window->AdoptNative(std::move(n));
        window->SetStyle(0x12CB0000u);
        display.Reset(new QLibDisplayDx9);
        auto p = std::make_unique<FakePresenter>();
        presenter = p.get();
        display->SetPresenters(nullptr, std::move(p));
        auto platform = std::make_unique<FakeDisplayPlatform>(&waits);
        waitPlatform = platform.get();
        display->SetPlatform(std::move(platform));
    }
    void TearDown() override {
        display.Release();
        window.Release();
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    }
    void Init(int32_t mode = 0, uint8_t full = 0) {
        ASSERT_EQ(display->Init(window.Get(), 800, 600, 32, full, 800, 600, 32, mode), QLIB_S_OK);
        native->x = 100;  // placement aside, the client is 800 × 600 at (100, 50)
        native->y = 50;
        native->cw = 800;
        native->ch = 600;
    }

    int m_registered = Register();
    QLibInterfaceMng m_mng;
    ref_ptr<FakeRoot> root;
    FakeNativeWindow* native = nullptr;
    ref_ptr<QLibWindow> window;
    ref_ptr<QLibDisplayDx9> display;
    FakePresenter* presenter = nullptr;
    std::vector<std::string> waits;
    FakeDisplayPlatform* waitPlatform = nullptr;
};

TEST_F(DisplayTest, FirstUpdatesPresentWholeThenDirtyBounds) {
    Init();
    EXPECT_EQ(root->log, (std::vector<std::string>{"init 800x600"}));
    EXPECT_EQ(display->GetRootJob(), static_cast<QLibFrameRoot*>(root.Get()));
    EXPECT_TRUE(native->resizable);  // the thick frame is added
    display->Update(1);
    ASSERT_EQ(presenter->uploads.size(), 2u);  // Init's own present, then the first frame
    EXPECT_EQ(A(presenter->uploads[1]), (std::array<int32_t, 4>{0, 0, 800, 600}));
    EXPECT_EQ(A(presenter->presents.back().first), (std::array<int32_t, 4>{0, 0, 800, 600}));
    EXPECT_EQ(A(presenter->presents.back().second), (std::array<int32_t, 4>{0, 0, 800, 600}));
    EXPECT_FALSE(presenter->linear);
    // The presented frame is the back buffer.
    IQBg* bg = display->GetDrawTarget()->GetBg();
    EXPECT_EQ(presenter->frame[0], bg->GetPixels()[0]);
    EXPECT_EQ(presenter->frame[599 * 800 + 799], bg->GetPixels()[599 * 800 + 799]);
    // Only the dirty bounds go up next; nothing at all when nothing changed.
    root->hasDirty = true;
    root->nextDirty = RECT{10, 10, 50, 20};
    display->Update(1);
    EXPECT_EQ(A(presenter->uploads.back()), (std::array<int32_t, 4>{10, 10, 50, 20}));
    root->hasDirty = false;
    const size_t presents = presenter->presents.size();
    display->Update(1);
    EXPECT_EQ(presenter->presents.size(), presents);
}

TEST_F(DisplayTest, OnlyTheChangedPartIsNamedToThePresenterAtOneToOne) {
    Init();
    native->cw = 1000;  // letterboxed at one to one: the picture starts 100 pixels in
    display->Update(1);
    presenter->changed.clear();
    display->Invalidate(nullptr);
    display->Update(1);
    EXPECT_TRUE(presenter->changed.empty());  // everything was invalid
    root->hasDirty = true;
    root->nextDirty = RECT{10, 10, 50, 20};
    display->Update(1);
    ASSERT_EQ(presenter->changed.size(), 1u);
    EXPECT_EQ(A(presenter->changed[0]), (std::array<int32_t, 4>{110, 10, 150, 20}));
    EXPECT_EQ(A(presenter->presents.back().second), (std::array<int32_t, 4>{100, 0, 900, 600}));
    // A window message that repaints, or a scaled picture, presents the whole frame.
    root->hasDirty = false;
    native->Send(WM_PAINT, 0, 0);
    display->Update(1);
    root->hasDirty = true;
    native->cw = 1600;
    native->ch = 1200;
    display->Update(1);
    display->Update(1);
    EXPECT_EQ(presenter->changed.size(), 1u);
}

TEST_F(DisplayTest, FramesThePresenterIsNotReadyForJoinTheNextOneShown) {
    Init();
    display->Update(1);
    const size_t uploads = presenter->uploads.size(), presents = presenter->presents.size();
    presenter->notNow = true;
    root->hasDirty = true;
    root->nextDirty = RECT{10, 10, 50, 20};
    display->Update(1);
    root->nextDirty = RECT{100, 100, 120, 130};
    display->Update(1);
    EXPECT_EQ(presenter->uploads.size(), uploads);
    EXPECT_EQ(presenter->presents.size(), presents);
    // Ready again with nothing new: both frames' rectangles go up (each alone, far apart as
    // they are) and are shown together.
    presenter->notNow = false;
    root->hasDirty = false;
    presenter->changed.clear();
    display->Update(1);
    ASSERT_EQ(presenter->uploads.size(), uploads + 2);
    EXPECT_EQ(A(presenter->uploads[uploads]), (std::array<int32_t, 4>{10, 10, 50, 20}));
    EXPECT_EQ(A(presenter->uploads[uploads + 1]), (std::array<int32_t, 4>{100, 100, 120, 130}));
    ASSERT_EQ(presenter->changed.size(), 1u);
    EXPECT_EQ(A(presenter->changed[0]), (std::array<int32_t, 4>{10, 10, 120, 130}));
    // Far apart, the two rectangles are shown as two parts, not as the box around them.
    ASSERT_EQ(presenter->changedParts.back().size(), 2u);
    EXPECT_EQ(A(presenter->changedParts.back()[0]), (std::array<int32_t, 4>{10, 10, 50, 20}));
    EXPECT_EQ(A(presenter->changedParts.back()[1]), (std::array<int32_t, 4>{100, 100, 120, 130}));
    IQBg* bg = display->GetDrawTarget()->GetBg();
    EXPECT_EQ(presenter->frame[129 * 800 + 119], bg->GetPixels()[129 * 800 + 119]);
    display->Update(1);
    EXPECT_EQ(presenter->presents.size(), presents + 1);
}

TEST_F(DisplayTest, AnOverlayChangeAFrameWaitedWithIsShownWithTheNextChange) {
    struct Overlay : platform::WindowOverlay {
        bool changed = false;
        bool Prepare() override { return std::exchange(changed, false); }
        void Draw(void*, int32_t, int32_t, const platform::ScreenRect&) override {}
        void RendererGone(void*) override {}
        bool Touches(const platform::ScreenRect& r) const override { return r.top < 20; }  // a bar at the top
    } overlay;
    platform::SetWindowOverlay(window->GetHWND(), &overlay);
    Init();
    display->Update(1);
    presenter->notNow = true;
    overlay.changed = true;
    display->Update(1);
    // Ready again, with a change away from the bar: the bar's change is shown too.
    presenter->notNow = false;
    root->hasDirty = true;
    root->nextDirty = RECT{10, 300, 50, 320};
    presenter->changedParts.clear();
    presenter->overlayChanges.clear();
    const size_t presents = presenter->presents.size();
    display->Update(1);
    EXPECT_EQ(presenter->presents.size(), presents + 1);
    ASSERT_EQ(presenter->changedParts.size(), 1u);
    ASSERT_EQ(presenter->changedParts[0].size(), 1u);
    EXPECT_EQ(A(presenter->changedParts[0][0]), (std::array<int32_t, 4>{10, 300, 50, 320}));
    EXPECT_TRUE(presenter->overlayChanges[0]);
    // The overlay changing alone: nothing of the picture, the overlay shown again.
    root->hasDirty = false;
    overlay.changed = true;
    display->Update(1);
    EXPECT_EQ(presenter->presents.size(), presents + 2);
    ASSERT_EQ(presenter->changedParts.size(), 2u);
    EXPECT_TRUE(presenter->changedParts[1].empty());
    EXPECT_TRUE(presenter->overlayChanges[1]);
    // Nothing changed: nothing shown.
    display->Update(1);
    EXPECT_EQ(presenter->presents.size(), presents + 2);
    platform::SetWindowOverlay(window->GetHWND(), nullptr);
}

TEST_F(DisplayTest, LetterboxedClientScalesLinearly) {
    Init();
    native->cw = 1000;
    display->Update(1);
    EXPECT_EQ(A(root->dest), (std::array<int32_t, 4>{100, 0, 900, 600}));
    display->Invalidate(nullptr);
    display->Update(1);
    EXPECT_EQ(A(presenter->presents.back().second), (std::array<int32_t, 4>{100, 0, 900, 600}));
    native->cw = 800;
    native->ch = 700;
    display->Invalidate(nullptr);
    display->Update(1);
    EXPECT_EQ(A(presenter->presents.back().second), (std::array<int32_t, 4>{0, 50, 800, 650}));
    native->ch = 1200;
    native->cw = 1600;
    display->Invalidate(nullptr);
    display->Update(1);
    EXPECT_TRUE(presenter->linear);  // the software way smooths every scaled frame
}

TEST_F(DisplayTest, ShakeMovesThePictureWithBands) {
    Init();
    display->Update(1);
    RECT shake{5, -3, 805, 597};
    display->SetSourceRect(&shake);
    display->Update(1);
    EXPECT_EQ(A(presenter->uploads.back()),
              (std::array<int32_t, 4>{0, 0, 800, 600}));  // a new source rect presents all
    EXPECT_EQ(A(presenter->presents.back().first), (std::array<int32_t, 4>{5, 0, 800, 597}));
    EXPECT_EQ(A(presenter->presents.back().second), (std::array<int32_t, 4>{0, 3, 795, 600}));
    RECT away{900, 0, 1700, 600};
    display->SetSourceRect(&away);
    display->Update(1);
    EXPECT_EQ(presenter->whites, 1);
}

TEST_F(DisplayTest, RequestsAndInvalidation) {
    Init();
    display->Update(1);
    display->SetMode(1024, 768, 16, 1);
    int32_t w, h, bpp;
    uint8_t full;
    display->GetMode(&w, &h, &bpp, &full);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(full, 1);
    display->SetLogicalSize(640, 480, 32);
    display->SetSourceRect(nullptr);
    RECT s;
    display->GetSourceRect(&s);
    EXPECT_EQ(A(s), (std::array<int32_t, 4>{0, 0, 640, 480}));

    ref_ptr<QLibDisplayDx9> fresh(new QLibDisplayDx9);
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    fresh->Invalidate(&a);
    fresh->Invalidate(&b);
    EXPECT_EQ(A(fresh->GetInvalidRect()), (std::array<int32_t, 4>{10, 5, 40, 20}));
    fresh->Invalidate(nullptr);
    EXPECT_TRUE(fresh->IsAllInvalid());
    ref_ptr<IQBg> dest = CreateBg(1, 1, false, false);
    EXPECT_EQ(fresh->CopyScreen(dest.Get()), QLIB_E_FAIL);
    EXPECT_EQ(display->CopyScreen(dest.Get()), QLIB_S_OK);
    EXPECT_EQ(dest->GetSizePtr()->cx, 800);
}

TEST_F(DisplayTest, DesktopFullScreenAndAFailedSwitch) {
    Init(4);
    display->SetMode(800, 600, 32, 1);
    display->Update(1);
    EXPECT_EQ(native->full, platform::FullScreenKind::Desktop);
    EXPECT_FALSE(native->bordered);
    EXPECT_TRUE(native->topMost);
    EXPECT_EQ(display->GetCurrentMode().fullScreen, 1);
    display->SetMode(800, 600, 32, 0);
    display->Update(1);
    EXPECT_EQ(native->full, platform::FullScreenKind::Windowed);
    EXPECT_TRUE(native->bordered);
    // The window system refuses: the display stays windowed and says so.
    native->fullScreenWorks = false;
    display->SetMode(800, 600, 32, 1);
    display->Update(1);
    uint8_t full = 1;
    display->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(display->GetCurrentMode().fullScreen, 0);
}

TEST_F(DisplayTest, WindowMessages) {
    Init();
    display->Update(1);
    // A resize is put back to the picture's aspect.
    native->cw = 1003;
    native->ch = 700;
    native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(1003, 700));
    EXPECT_EQ(native->cw, 1000);
    EXPECT_EQ(native->ch, 750);
    EXPECT_TRUE(display->IsAllInvalid());
    // Moves are kept while windowed.
    native->x = 300;
    native->Send(WM_MOVE, 0, 0);
    EXPECT_EQ(display->GetCurrentMode().x, 300 - native->frameL);
    // A lost device presents everything again.
    display->Update(1);
    native->Send(WM_QLIB_DEVICE_RESET, 0, 0);
    EXPECT_TRUE(presenter->lost);
    display->Update(1);
    EXPECT_FALSE(presenter->lost);
    EXPECT_EQ(A(presenter->uploads.back()), (std::array<int32_t, 4>{0, 0, 800, 600}));
    // WM_SIZING follows the aspect rule.
    RECT r{0, 100, 1003 + 8, 600};
    int32_t fw, fh, cw, ch;
    window->GetSize(&fw, &fh);
    window->GetClientSize(&cw, &ch);
    native->Send(WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.right - r.left - (fw - cw), 1000);
    EXPECT_EQ(r.bottom - r.top - (fh - ch), 750);
}

// A live resize keeps the aspect around the edge the user dragged: the side that moved
// decides which size follows, and the opposite side stays where it is.
TEST_F(DisplayTest, LiveResizeFollowsTheDraggedEdge) {
    struct Case {
        const char* what;
        int32_t dx, dy, cw, ch;              // the user's drag: client origin moved by dx, dy; new client size
        int32_t wantX, wantY, wantW, wantH;  // the client afterwards
    };
    const Case cases[] = {
        {"bottom edge", 0, 0, 800, 700, 100, 50, 932, 699},
        {"right edge", 0, 0, 1003, 600, 100, 50, 1000, 750},
        {"corner", 0, 0, 1003, 700, 100, 50, 1000, 750},
        {"left edge", -203, 0, 1003, 600, 100 - 200, 50, 1000, 750},
        {"top edge", 0, -100, 800, 700, 100, 50 - 99, 932, 699},
        {"top-left corner", -203, -100, 1003, 700, 100 - 200, 50 - 150, 1000, 750},
    };
    Init();
    display->Update(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->SetClientSize(800, 600);  // the settled size the drag starts from
        native->x = 100;
        native->y = 50;
        native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(800, 600));
        ASSERT_EQ(native->cw, 800);
        native->x += c.dx;
        native->y += c.dy;
        native->cw = c.cw;
        native->ch = c.ch;
        native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(c.cw, c.ch));
        const std::array<int32_t, 4> got{native->x, native->y, native->cw, native->ch};
        const std::array<int32_t, 4> want{c.wantX, c.wantY, c.wantW, c.wantH};
        EXPECT_EQ(got, want);
    }
}

// A size the window takes in answer to one the program asked for is no drag of the user's,
// also when the window manager answers late with an earlier request's size: it stands.
// The user's next drag is judged from it.
TEST_F(DisplayTest, ASizeTheProgramAskedForIsNoDragOfTheUsers) {
    Init();
    display->Update(1);
    native->sizeAnswer = true;
    native->ch = 578;  // the size asked before a menu bar grew the window, answered after it
    native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(800, 578));
    EXPECT_EQ(native->cw, 800);
    EXPECT_EQ(native->ch, 578);
    native->sizeAnswer = false;
    native->cw = 1003;  // the user drags the right edge
    native->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(1003, 578));
    EXPECT_EQ(native->cw, 1000);
    EXPECT_EQ(native->ch, 750);
}

// Returning to a window from a full screen gives the window system time between the
// presenter's attempts. The first switch at start-up (the window never left) tries at
// once and waits only when the device does not follow.
TEST_F(DisplayTest, SwitchToAWindowWaitsBetweenAttempts) {
    const std::vector<std::string> pair{"sleep 100", "pump"};
    auto repeated = [&](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.insert(out.end(), pair.begin(), pair.end());
        return out;
    };
    for (int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        display.Reset(new QLibDisplayDx9);
        waits.clear();
        display->SetPlatform(std::make_unique<FakeDisplayPlatform>(&waits));
        auto fake = std::make_unique<FakePresenter>();
        fake->failFrames = failing;
        auto gd = std::make_unique<GD3D9>();
        gd->InitWith(std::move(fake), {{800, 600, 32, 60}});
        display->SetPresenters(std::move(gd), nullptr);
        Init(1);
        EXPECT_EQ(waits, repeated(failing));  // one wait before each attempt after the first
        EXPECT_EQ(display->GetAccelerated()->GetState(), 1);
    }
    auto* device = static_cast<FakePresenter*>(display->GetAccelerated()->GetPresenter());
    // Back from a full screen: a wait before each attempt and one after them.
    display->SetMode(800, 600, 32, 1);
    display->Update(1);
    ASSERT_EQ(display->GetCurrentMode().fullScreen, 1);
    waits.clear();
    device->failFrames = 2;
    display->SetMode(800, 600, 32, 0);
    display->Update(1);
    EXPECT_EQ(waits, repeated(4));
    EXPECT_EQ(display->GetAccelerated()->GetState(), 1);
    // Five failures: the attempts stop, the window step runs and reports the failure.
    waits.clear();
    display->SetMode(800, 600, 32, 1);
    display->Update(1);
    device->failFrames = 6;
    display->SetMode(800, 600, 32, 0);
    display->Update(1);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), "sleep 100"), 6);
    EXPECT_EQ(display->GetCurrentMode().fullScreen, 0);
}

// A mode requested by a message pumped during a switch is not taken as reached: the
// next Update switches to it.
TEST_F(DisplayTest, ARequestDuringASwitchIsSwitchedToNext) {
    Init(4);
    display->Update(1);
    display->SetMode(800, 600, 32, 1);
    display->Update(1);
    ASSERT_EQ(native->full, platform::FullScreenKind::Desktop);
    waitPlatform->onPump = [&] {
        waitPlatform->onPump = nullptr;
        display->SetMode(800, 600, 32, 1);  // F11 pressed again while the window comes back
    };
    display->SetMode(800, 600, 32, 0);
    display->Update(1);
    EXPECT_EQ(native->full, platform::FullScreenKind::Windowed);
    EXPECT_EQ(display->GetCurrentMode().fullScreen, 0);
    display->Update(1);
    EXPECT_EQ(native->full, platform::FullScreenKind::Desktop);
    EXPECT_EQ(display->GetCurrentMode().fullScreen, 1);
}

// Presenting that fails invalidates everything; it, and a device that cannot be reset,
// is logged once per run of failures; the texture is made again and the whole picture
// presented at the next frame.
TEST_F(DisplayTest, FailedPresentInvalidatesEverythingIsLoggedAndRecovered) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qlib_display_log_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string oldFolder = QLibLogFile::GetFolder();
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(dir.string());
    auto systemLog = [&] {
        std::ifstream in(dir / "system.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    Init();
    display->Update(1);
    presenter->failPresent = true;
    display->Invalidate(nullptr);
    display->Update(1);
    EXPECT_TRUE(display->IsAllInvalid());
    EXPECT_TRUE(presenter->lost);  // the texture is made again at the next frame
    display->Update(1);
    display->Update(1);
    EXPECT_EQ(systemLog(), "PresentError(80004005)\r\n");
    presenter->failPresent = false;
    const size_t uploads = presenter->uploads.size();
    display->Update(1);
    EXPECT_FALSE(presenter->lost);
    ASSERT_GT(presenter->uploads.size(), uploads);
    EXPECT_EQ(A(presenter->uploads.back()), (std::array<int32_t, 4>{0, 0, 800, 600}));
    EXPECT_FALSE(display->IsInvalid());

    // A device reset that fails keeps everything for later and says so once.
    presenter->failReset = true;
    const int resets = presenter->resets;
    native->Send(WM_QLIB_DEVICE_RESET, 1, 0);
    display->Update(1);
    display->Update(1);
    EXPECT_EQ(presenter->resets, resets + 2);
    EXPECT_TRUE(display->IsAllInvalid());
    presenter->failReset = false;
    display->Update(1);
    EXPECT_FALSE(display->IsInvalid());
    EXPECT_EQ(systemLog(), "PresentError(80004005)\r\nDeviceResetError(80004005)\r\n");

    QLibSystemLog().Close();
    QLibLogFile::SetFolder(oldFolder);
    fs::remove_all(dir);
}

}  // namespace

TEST_F(DisplayTest, EveryAppliedScreenSizeMakesANewSceneFader) {
    Init();
    display->Update(1);
    EXPECT_EQ(display->GetSceneFader(), nullptr) << "no fader class: no fader, no failure";
    QLibGetInterfaceMng()->RegisterFactory(CLSID_QLibSceneFader, new QLibFactory<FakeSceneFader>());
    display->SetLogicalSize(800, 480, 32);
    display->Update(1);
    IQSceneFader* first = display->GetSceneFader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<FakeSceneFader*>(first)->display, display.Get());
    ref_ptr<IQSceneFader> kept(first);
    display->Update(1);
    EXPECT_EQ(display->GetSceneFader(), first) << "the same size keeps the fader";
    display->SetLogicalSize(640, 480, 32);
    display->Update(1);
    ASSERT_NE(display->GetSceneFader(), nullptr);
    EXPECT_NE(display->GetSceneFader(), first);
}
