// Puts a 32-bit BGRA frame into a window. The presenter keeps a frame texture of the
// size it is given; the engine uploads changed rectangles of its back buffer into it
// and presents a sub-rectangle of the frame into a destination rectangle of the window
// (the rest of the window is black), sampled by nearest pixel or linearly.
//
// Two kinds: accelerated (an SDL renderer on the graphics device, the engine's
// "Direct3D" presenter) and software (an SDL software renderer, the engine's "GDI"
// way). When the device loses its textures (render-target or device reset events) the
// presenter reports the loss until Reset has made the texture again; the engine then
// uploads the whole frame. The presenter belongs to its window and must be destroyed
// before it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual bool IsAccelerated() const = 0;
    // Makes the frame texture (any earlier one is dropped). False when it cannot be made.
    virtual bool SetFrameSize(int32_t width, int32_t height) = 0;
    virtual void GetFrameSize(int32_t* width, int32_t* height) const = 0;
    // Copies rect of the pixels (rows of pitch bytes, the rectangle's top-left at pixels)
    // to the same place of the frame.
    virtual bool Upload(const uint32_t* pixels, int32_t pitch, const ScreenRect& rect) = 0;
    // Clears the window black, draws src of the frame into dst and shows the result.
    virtual bool Present(const ScreenRect& src, const ScreenRect& dst, bool linear) = 0;
    // Shows the frame as Present does, when only the `changed` rectangles (window pixels
    // inside dst) differ from the frame shown last, and the overlay too when overlayChanged:
    // a presenter whose window keeps its last picture may redraw and show those parts alone.
    virtual bool PresentChanged(const ScreenRect& src, const ScreenRect& dst, bool linear,
                                const std::vector<ScreenRect>& changed, bool overlayChanged) {
        (void)changed;
        (void)overlayChanged;
        return Present(src, dst, linear);
    }
    // Fills the window white and shows it (nothing of the frame is visible).
    virtual bool PresentWhite() = 0;
    virtual void MarkDeviceLost() = 0;
    virtual bool IsDeviceLost() const = 0;
    // Makes the texture again after a loss. False when that fails.
    virtual bool Reset() = 0;
    // Reads back the window's pixels (BGRA, width × height) for tests and screenshots.
    virtual bool ReadPixels(std::vector<uint32_t>* out, int32_t* width, int32_t* height) = 0;
    // What draws: the renderer's name, and for OpenGL the graphics driver's renderer
    // ("opengl: llvmpipe (LLVM 15.0.6, 256 bits)", "software").
    virtual std::string RendererName() const { return IsAccelerated() ? "accelerated" : "software"; }
    // True when the accelerated renderer draws through a software rasteriser (OpenGL
    // without a graphics card): slower to start and larger than the software presenter.
    virtual bool IsSoftwareRasteriser() const { return false; }
    // What reached the window so far: the frames shown whole, those of which the changed
    // parts alone were drawn and shown, and the bounds of the last such parts (window pixels);
    // and how many changed parts were copied from the frame as they are instead of drawn.
    struct Shown {
        uint32_t whole = 0, parts = 0, copied = 0;
        ScreenRect lastPart{};
    };
    virtual Shown GetShown() const { return Shown{}; }
    // False while the presenter would show a frame sooner than a display refresh after the
    // last one: the display keeps the frame's rectangle for a later frame.
    virtual bool MayShowNow() const { return true; }
    // How the owner shows at once a frame it kept back that way: ReadPixels calls it first,
    // so that what is read back is the last frame made, not the last one shown.
    void SetShowKeptFrame(std::function<void()> show) { m_showKept = std::move(show); }

protected:
    void ShowKeptFrame() {
        if (m_showKept) m_showKept();
    }

private:
    std::function<void()> m_showKept;
};

// Whether an OpenGL renderer string names one of Mesa's software rasterisers
// (llvmpipe, softpipe, swrast), in any case.
bool IsSoftwareRasteriserName(const std::string& glRenderer);

// Something drawn over the picture in a window, after the frame and before the window
// shows it: the user-interface layer (menu bar, menus, dialogs). The display asks
// Prepare once per frame; true means the window must be presented this frame even when
// the picture did not change. The presenter then calls Draw with its renderer (an
// SDL_Renderer*) just before the flip, and RendererGone when the renderer or its
// textures go away (destroyed or reset). Draw changes the window's pixels within the
// rectangle `within` alone (the whole window, or where the presenter drew the picture
// again under an overlay that did not change).
class WindowOverlay {
public:
    virtual ~WindowOverlay() = default;
    virtual bool Prepare() = 0;
    virtual void Draw(void* renderer, int32_t width, int32_t height, const ScreenRect& within) = 0;
    virtual void RendererGone(void* renderer) = 0;
    // Whether what Draw drew last reaches into the rectangle (window pixels).
    virtual bool Touches(const ScreenRect& rect) const {
        (void)rect;
        return true;
    }
    // A rectangle holding all that Draw drew last (window pixels; empty when it drew
    // nothing). By default the whole window.
    virtual ScreenRect DrawnArea() const {
        return ScreenRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    }
};
// The overlay of a window (null: none; the caller keeps the overlay alive while set).
void SetWindowOverlay(HWND window, WindowOverlay* overlay);
WindowOverlay* GetWindowOverlay(HWND window);

// Whether a presenter shows the window, and shows its last frame again with the
// overlay (false when there is none or it has presented nothing yet).
bool HasPresenter(HWND window);
bool PresentAgain(HWND window);

// A presenter for the window; null when the renderer cannot be made.
std::unique_ptr<Presenter> CreatePresenter(HWND window, bool accelerated);

struct VideoMode {
    int32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
};
// The display's modes as the video layer lists them (empty without one).
std::vector<VideoMode> ListVideoModes(int32_t display);

}  // namespace platform
