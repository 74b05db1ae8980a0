// The display: once per frame it runs the root job's frame (which draws the changed
// parts of the picture into the draw target's back buffer) and presents the picture in
// the window, through the accelerated presenter or the software one (QLibDisplayMode),
// letterboxed to the picture's aspect ratio and showing the chosen source rectangle
// (screen shake, zoom). It owns the window's screen mode: window or full screen, with
// the resolution changed or the desktop kept.
// Requests take effect in the next Update. Main thread only.
//
// A presenter whose device was reset (the window layer's device-reset message) or whose
// present failed makes its texture again at the next frame and presents the whole
// picture; the first failure of a run of them goes to "system.log". A live resize of
// the window is put back to the picture's aspect around the edge the user dragged.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "shell/draw_target.h"
#include "shell/gd3d9.h"
#include "shell/root_job.h"
#include "shell/scene_fader.h"
#include "shell/window.h"

// The mode argument of IQDisplay::Init: which presenter shows the picture and whether
// full screen changes the screen's resolution or keeps the desktop's.
enum QLibDisplayMode : int32_t {
    QLIB_DISPLAY_SOFTWARE = 0,             // software presenter, resolution changed
    QLIB_DISPLAY_ACCELERATED = 1,          // accelerated presenter, resolution changed
    QLIB_DISPLAY_ACCELERATED_DESKTOP = 2,  // accelerated presenter, desktop kept
    QLIB_DISPLAY_SOFTWARE_DESKTOP = 4,     // software presenter, desktop kept
};

// What a mode switch asks of the system between its steps; tests replace it.
class QLibDisplayPlatform {
public:
    virtual ~QLibDisplayPlatform() = default;
    virtual void Sleep(uint32_t ms);
    // Dispatches every queued message. A quit taken here stays pending for the frame step.
    virtual void Pump();
};

struct ScreenMode {
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    uint8_t fullScreen = 0;
    int32_t x = 0, y = 0;
};

struct LogicalScreen {
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    RECT rect{};
};

class IQDisplay : public IUnknown {
public:
    static constexpr GUID IID = IID_IQDisplay;
    virtual HRESULT Init(IQWindow* window, int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen,
                         int32_t logicalWidth, int32_t logicalHeight, int32_t logicalBitsPerPixel, int32_t mode) = 0;
    virtual HRESULT Shutdown() = 0;
    virtual HRESULT SetMode(int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen) = 0;
    virtual HRESULT SetLogicalSize(int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
    virtual HRESULT SetSourceRect(const RECT* rect) = 0;
    virtual HRESULT GetSourceRect(RECT* out) = 0;
    virtual HRESULT GetMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t* fullScreen) = 0;
    virtual HRESULT GetLogicalSize(int32_t* width, int32_t* height, int32_t* bitsPerPixel) = 0;
    virtual HRESULT Invalidate(const RECT* rect) = 0;
    virtual IQWindow* GetWindow() = 0;
    virtual HRESULT CopyScreen(IQBg* destination) = 0;
    virtual HRESULT Update(uint8_t runFrame) = 0;
    virtual QLibFrameRoot* GetRootJob() = 0;
    virtual IQDrawTarget* GetDrawTarget() = 0;
    // The scene fader made when the logical screen was last applied (null before the
    // first Update, or when no fader class is registered).
    virtual IQSceneFader* GetSceneFader() = 0;
};

class QLibDisplayDx9 : public QLibUnknown<IQDisplay> {
public:
    static constexpr GUID CLSID = MakeGUID("{aaa10809-83ad-441a-8ff1-768d13cf1892}");

    QLibDisplayDx9() = default;
    ~QLibDisplayDx9() override;

    HRESULT Init(IQWindow* window, int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen,
                 int32_t logicalWidth, int32_t logicalHeight, int32_t logicalBitsPerPixel, int32_t mode) override;
    HRESULT Shutdown() override;
    HRESULT SetMode(int32_t width, int32_t height, int32_t bitsPerPixel, uint8_t fullScreen) override;
    HRESULT SetLogicalSize(int32_t width, int32_t height, int32_t bitsPerPixel) override;
    HRESULT SetSourceRect(const RECT* rect) override;
    HRESULT GetSourceRect(RECT* out) override;
    HRESULT GetMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t* fullScreen) override;
    HRESULT GetLogicalSize(int32_t* width, int32_t* height, int32_t* bitsPerPixel) override;
    HRESULT Invalidate(const RECT* rect) override;
    IQWindow* GetWindow() override { return m_window.Get(); }
    HRESULT CopyScreen(IQBg* destination) override;
    HRESULT Update(uint8_t runFrame) override;
    QLibFrameRoot* GetRootJob() override { return m_root; }
    IQDrawTarget* GetDrawTarget() override { return m_root ? m_root->GetCurrentTarget() : nullptr; }
    IQSceneFader* GetSceneFader() override { return m_sceneFader.Get(); }

    LRESULT OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, QLibWindowCallbackInfo& info);
    HRESULT SwitchDisplayMode(const ScreenMode& target, const ScreenMode& current);
    void SelectDisplayMonitor(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y);

    // For tests: the presenter through which frames go (accelerated or software).
    void SetPresenters(std::unique_ptr<GD3D9> accelerated, std::unique_ptr<platform::Presenter> software);
    // Replaces the waits and pumps of a mode switch (null restores the system's).
    void SetPlatform(std::unique_ptr<QLibDisplayPlatform> platform);
    platform::Presenter* GetSoftwarePresenter() { return m_software.get(); }
    GD3D9* GetAccelerated() { return m_presenter.get(); }
    const ScreenMode& GetCurrentMode() const { return m_current; }
    bool IsInvalid() const { return m_invalid; }
    bool IsAllInvalid() const { return m_allInvalid; }
    const RECT& GetInvalidRect() const { return m_invalidRect; }
    const RECT& GetLastDestination() const { return m_lastDest; }
    // Shows at once the frame that the presenter was not ready for (too soon after the last
    // one shown), when there is one: the window then holds the last frame made.
    void ShowKeptFrame();

private:
    void ApplyLogicalScreen();
    // The rows a shown menu bar takes from the top of a full-screen window (0 otherwise).
    int32_t MenuAllowance();
    // The window rectangle of a part of the frame (inFrame) placed into D; under a
    // full-screen menu bar it reaches up under the bar, which covers those rows.
    RECT PlaceUnderMenu(const RECT& inFrame, const RECT& D) const;
    void PresentFrame(IQBg* picture, const RECT& D, bool zoomed, bool runFrame, bool evenTooSoon = false);
    void InstallKeptFrameShow();
    bool EmptySceneShownAlready(IQMultiRects* dirty);
    void KeepAspectAfterResize(HWND window);
    RECT CurrentWindowRect();

    ScreenMode m_current;
    ScreenMode m_requested;
    bool m_switching = false;
    LogicalScreen m_logical;
    LogicalScreen m_requestedLogical;
    RECT m_source{};
    RECT m_requestedSource{};
    ref_ptr<QLibWindowHook> m_hook;
    ref_ptr<IUnknown> m_rootHolder;
    QLibFrameRoot* m_root = nullptr;
    bool m_invalid = false;
    bool m_allInvalid = false;
    RECT m_invalidRect{};
    std::vector<RECT> m_invalidParts;  // the invalid rectangles, joined where near (AddChangedPart)
    ref_ptr<IQWindow> m_window;
    ref_ptr<IQSceneFader> m_sceneFader;
    uint32_t m_savedExStyle = 0;
    uint32_t m_savedStyle = 0;
    std::unique_ptr<GD3D9> m_presenter;
    std::unique_ptr<platform::Presenter> m_software;
    bool m_noResolutionChange = false;
    RECT m_lastDest{};
    bool m_lastRunFrame = false;
    // The last frame made waits for the presenter to be ready; its picture (the frame's own:
    // in the middle of the next frame the root job's current target may be another).
    bool m_frameKept = false;
    ref_ptr<IQBg> m_keptPicture;
    int32_t m_menuHeight = 0;
    std::unique_ptr<QLibDisplayPlatform> m_platform = std::make_unique<QLibDisplayPlatform>();
    RECT m_windowRect{};            // the window's rectangle when its size was last settled
    bool m_overlayChanged = false;  // the overlay changed since the last present
    // The area a frame without sprites cleared, as last taken into the invalid region: the
    // root job clears and reports it again in every such frame, with the same pixels.
    std::vector<RECT> m_emptySceneRects;
    bool m_emptySceneTaken = false;
    bool m_presentFailing = false;  // a failure was logged; cleared by the next good present
    // The window was put into a full screen (or tried to be) and has not been brought
    // back since: only then does a return to a window wait for the window system.
    bool m_windowLeftFullScreen = false;
};
