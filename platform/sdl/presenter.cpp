#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/presenter.h"
#include "platform/sdl/x11_connection.h"
#include "platform/sdl/x11_errors.h"

namespace platform {
namespace {

// Mesa's llvmpipe wakes a thread per core for every flush; a frame that changes a cursor
// then costs ~1 ms of CPU in waking and waiting alone. Drawn in the flushing thread, a
// whole frame costs less CPU too (only its wall time grows). The driver reads the setting
// when it opens the display's screen, within the first OpenGL renderer's creation (a
// renderer named by SDL_RENDER_DRIVER may be one even for the software presenter); a
// graphics card ignores it, a user's own setting wins, and programs started later do not
// inherit it. It is set as the program starts: the environment must not change once
// threads run.
[[maybe_unused]] const bool g_rasteriseHere = SetOwnEnvironmentVariable("LP_NUM_THREADS", "0");
// Mesa keeps the shaders it compiled in a cache on disk, written by a thread of the lowest
// priority (nice 19) that it makes with the OpenGL renderer and joins as the process
// exits; a process ends only once all its threads have. On a machine whose processors are
// all busy such a thread gets next to none, and the program's end (a termination
// request's too, whose last limit ends the process with _exit) waits seconds for it: up
// to 4 s measured, far more than the rest of the end. The player's few shaders cost
// little to compile at each start. Set in the same way as the one above.
[[maybe_unused]] const bool g_noShaderCacheThread = SetOwnEnvironmentVariable("MESA_SHADER_CACHE_DISABLE", "true");

std::map<HWND, WindowOverlay*>& Overlays() {
    static std::map<HWND, WindowOverlay*> overlays;
    return overlays;
}

// The renderer's name and, for SDL's OpenGL renderers, the driver's GL_RENDERER string
// (read while the renderer's context is current, as it is right after creation).
void DescribeRenderer(SDL_Renderer* renderer, std::string* name, std::string* glRenderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return;
    *name = info.name;
    if (std::strncmp(info.name, "opengl", 6) != 0) return;
    using GetStringFn = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString || !SDL_GL_GetCurrentContext()) return;
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (const unsigned char* s = getString(kGlRenderer)) *glRenderer = reinterpret_cast<const char*>(s);
}

// Shows a part of an OpenGL window's back buffer alone (GLX_MESA_copy_sub_buffer), the
// back buffer keeping what it holds. Looked up while the renderer's context is current;
// unusable where the extension is missing, as with EGL or another GLX.
class GlxPartShow {
public:
    void Find() {
        auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
        m_display = reinterpret_cast<DisplayFn>(get("glXGetCurrentDisplay"));
        m_drawable = reinterpret_cast<DrawableFn>(get("glXGetCurrentDrawable"));
        auto context = reinterpret_cast<ContextFn>(get("glXGetCurrentContext"));
        auto query = reinterpret_cast<QueryContextFn>(get("glXQueryContext"));
        auto extensions = reinterpret_cast<ExtensionsFn>(get("glXQueryExtensionsString"));
        m_readPixels = reinterpret_cast<ReadPixelsFn>(get("glReadPixels"));
        m_copy = reinterpret_cast<CopyFn>(get("glXCopySubBufferMESA"));
        if (!m_display || !m_drawable || !context || !query || !extensions || !m_readPixels || !m_copy) return Drop();
        void* display = m_display();
        void* current = context();
        constexpr int kGlxScreen = 0x800C;
        int screen = 0;
        if (!display || !current || query(display, current, kGlxScreen, &screen) != 0) return Drop();
        const char* names = extensions(display, screen);
        if (!names || !HasWord(names, "GLX_MESA_copy_sub_buffer")) Drop();
    }
    bool Usable() const { return m_copy != nullptr; }
    void Drop() { m_copy = nullptr; }
    // After a buffer swap: the back buffer's size is to be found again.
    void Swapped() { m_heldWidth = m_heldHeight = 0; }
    // Copies the rectangle r of a width x height window (top-down pixels) from the back
    // buffer to the window, once drawing into the back buffer has been flushed. False
    // when the back buffer is not (yet) the window's size: the driver learns a new size
    // at a buffer swap only, and a copy from beyond its back buffer is a fatal X error.
    // A size found once holds until the next swap (reading the back buffer makes the
    // driver finish its drawing: a second wait at every frame).
    bool Show(const SDL_Rect& r, int width, int height) {
        if (!m_copy) return false;
        if (width != m_heldWidth || height != m_heldHeight) {
            if (!Holds(width, height)) return false;
            m_heldWidth = width;
            m_heldHeight = height;
        }
        void* display = m_display();
        const unsigned long drawable = m_drawable();
        if (!display || !drawable) return false;
        m_copy(display, drawable, r.x, height - (r.y + r.h), r.w, r.h);
        return true;
    }

private:
    using DisplayFn = void* (*)();
    using DrawableFn = unsigned long (*)();
    using ContextFn = void* (*)();
    using QueryContextFn = int (*)(void*, void*, int, int*);
    using ExtensionsFn = const char* (*)(void*, int);
    using ReadPixelsFn = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
    using CopyFn = void (*)(void*, unsigned long, int, int, int, int);
    static bool HasWord(const char* list, const char* word) {
        const size_t n = std::strlen(word);
        for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word))
            if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
        return false;
    }
    // Whether the back buffer has the pixel (width - 1, height - 1): a read outside it
    // leaves the destination alone, so two reads over different values agree only when
    // the pixel is there.
    bool Holds(int width, int height) const {
        if (width <= 0 || height <= 0) return false;
        constexpr unsigned int kRgba = 0x1908, kUnsignedByte = 0x1401;
        uint32_t a = 0, b = ~0u;
        m_readPixels(width - 1, height - 1, 1, 1, kRgba, kUnsignedByte, &a);
        m_readPixels(width - 1, height - 1, 1, 1, kRgba, kUnsignedByte, &b);
        return a == b;
    }
    DisplayFn m_display = nullptr;
    DrawableFn m_drawable = nullptr;
    ReadPixelsFn m_readPixels = nullptr;
    CopyFn m_copy = nullptr;
    int m_heldWidth = 0, m_heldHeight = 0;  // the back buffer's size, found since the last swap
};

// Copies parts of the frame texture into the back buffer as they are, through a framebuffer
// holding the texture (glBlitFramebuffer at one to one): on a software rasteriser a copy of
// memory, where drawing the texture runs the renderer's shader over every pixel (about ten
// times the cost). The driver stores a window's buffer top row first, as the frame comes,
// so a copy that turns the rows over in OpenGL's bottom-up terms moves no row. The OpenGL
// state SDL keeps track of (framebuffer bindings, scissor test) is put back after a copy.
class GlFrameCopy {
public:
    // Looks the functions up and makes the framebuffer, with the renderer's context current.
    void Find() {
        auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
        m_genFramebuffers = reinterpret_cast<GenFn>(get("glGenFramebuffers"));
        m_bindFramebuffer = reinterpret_cast<BindFn>(get("glBindFramebuffer"));
        m_attach = reinterpret_cast<AttachFn>(get("glFramebufferTexture2D"));
        m_status = reinterpret_cast<StatusFn>(get("glCheckFramebufferStatus"));
        m_blit = reinterpret_cast<BlitFn>(get("glBlitFramebuffer"));
        m_getIntegerv = reinterpret_cast<GetIntegervFn>(get("glGetIntegerv"));
        m_isEnabled = reinterpret_cast<IsEnabledFn>(get("glIsEnabled"));
        m_enable = reinterpret_cast<CapFn>(get("glEnable"));
        m_disable = reinterpret_cast<CapFn>(get("glDisable"));
        m_getError = reinterpret_cast<GetErrorFn>(get("glGetError"));
        if (!m_genFramebuffers || !m_bindFramebuffer || !m_attach || !m_status || !m_blit || !m_getIntegerv ||
            !m_isEnabled || !m_enable || !m_disable || !m_getError)
            return;
        m_context = SDL_GL_GetCurrentContext();
        if (m_context) m_genFramebuffers(1, &m_framebuffer);
        if (m_getError() != 0) m_framebuffer = 0;
    }
    // Attaches the 2D texture bound now (SDL_GL_BindTexture); false leaves copies unusable
    // until the next attach.
    bool Attach() {
        m_attached = false;
        if (!m_framebuffer) return false;
        int texture = 0, read = 0;
        m_getIntegerv(kTextureBinding2D, &texture);
        m_getIntegerv(kReadFramebufferBinding, &read);
        m_bindFramebuffer(kReadFramebuffer, m_framebuffer);
        m_attach(kReadFramebuffer, kColorAttachment0, kTexture2D, unsigned(texture), 0);
        const bool complete = texture != 0 && m_status(kReadFramebuffer) == kFramebufferComplete;
        m_bindFramebuffer(kReadFramebuffer, unsigned(read));
        m_attached = m_getError() == 0 && complete;
        return m_attached;
    }
    void Detach() { m_attached = false; }
    bool Usable() const { return m_attached && SDL_GL_GetCurrentContext() == m_context; }
    // Copies rectangle from of the texture (top-down pixels) to the same size at to in a
    // window height pixels high (top-down pixels), once SDL's drawing has been flushed.
    bool Copy(const SDL_Rect& from, const SDL_Rect& to, int height) {
        if (!Usable()) return false;
        int read = 0;
        m_getIntegerv(kReadFramebufferBinding, &read);
        const bool scissor = m_isEnabled(kScissorTest) != 0;
        if (scissor) m_disable(kScissorTest);
        m_bindFramebuffer(kReadFramebuffer, m_framebuffer);
        m_blit(from.x, from.y, from.x + from.w, from.y + from.h, to.x, height - to.y, to.x + to.w,
               height - (to.y + to.h), kColorBufferBit, kNearest);
        m_bindFramebuffer(kReadFramebuffer, unsigned(read));
        if (scissor) m_enable(kScissorTest);
        return m_getError() == 0;
    }

private:
    static constexpr unsigned kTexture2D = 0x0DE1, kTextureBinding2D = 0x8069, kReadFramebuffer = 0x8CA8,
                              kReadFramebufferBinding = 0x8CAA, kColorAttachment0 = 0x8CE0,
                              kFramebufferComplete = 0x8CD5, kScissorTest = 0x0C11, kColorBufferBit = 0x4000,
                              kNearest = 0x2600;
    using GenFn = void (*)(int, unsigned*);
    using BindFn = void (*)(unsigned, unsigned);
    using AttachFn = void (*)(unsigned, unsigned, unsigned, unsigned, int);
    using StatusFn = unsigned (*)(unsigned);
    using BlitFn = void (*)(int, int, int, int, int, int, int, int, unsigned, unsigned);
    using GetIntegervFn = void (*)(unsigned, int*);
    using IsEnabledFn = unsigned char (*)(unsigned);
    using CapFn = void (*)(unsigned);
    using GetErrorFn = unsigned (*)();
    GenFn m_genFramebuffers = nullptr;
    BindFn m_bindFramebuffer = nullptr;
    AttachFn m_attach = nullptr;
    StatusFn m_status = nullptr;
    BlitFn m_blit = nullptr;
    GetIntegervFn m_getIntegerv = nullptr;
    IsEnabledFn m_isEnabled = nullptr;
    CapFn m_enable = nullptr, m_disable = nullptr;
    GetErrorFn m_getError = nullptr;
    SDL_GLContext m_context = nullptr;
    unsigned m_framebuffer = 0;
    bool m_attached = false;
};

bool SameRect(const ScreenRect& a, const ScreenRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SdlPresenter;
std::map<HWND, SdlPresenter*>& Presenters() {
    static std::map<HWND, SdlPresenter*> presenters;
    return presenters;
}

class SdlPresenter final : public Presenter {
public:
    SdlPresenter(HWND hwnd, SDL_Window* window, SDL_Renderer* renderer, bool accelerated)
        : m_hwnd(hwnd), m_window(window), m_renderer(renderer), m_accelerated(accelerated) {
        Presenters()[hwnd] = this;
        DescribeRenderer(renderer, &m_name, &m_glRenderer);
        m_onSoftwareRasteriser = accelerated && IsSoftwareRasteriserName(m_glRenderer);
        // On a software rasteriser the back buffer's pixels are copied into the window at
        // every flip: copying only the part that changed is the same flip, smaller. The back
        // buffer then always holds the window's picture, so a changed part can be drawn
        // into it alone. A graphics card flips (and waits for the display) as it is.
        if (m_onSoftwareRasteriser) {
            m_partShow.Find();
            if (m_partShow.Usable() && m_name == "opengl") m_copy.Find();
        }
    }
    std::string RendererName() const override {
        std::string n = m_name.empty() ? (m_accelerated ? "accelerated" : "software") : m_name;
        if (!m_glRenderer.empty()) n += ": " + m_glRenderer;
        return n;
    }
    // A renderer the user named (SDL_RENDER_DRIVER) is kept whatever draws it.
    bool IsSoftwareRasteriser() const override {
        return m_onSoftwareRasteriser && !SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    }
    ~SdlPresenter() override {
        if (auto it = Presenters().find(m_hwnd); it != Presenters().end() && it->second == this) Presenters().erase(it);
        if (WindowOverlay* overlay = GetWindowOverlay(m_hwnd)) overlay->RendererGone(m_renderer);
        if (m_texture) SDL_DestroyTexture(m_texture);
        SDL_DestroyRenderer(m_renderer);
    }
    bool IsAccelerated() const override { return m_accelerated; }
    bool SetFrameSize(int32_t width, int32_t height) override {
        m_kept = false;
        m_copy.Detach();
        if (m_texture) SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
        m_width = width;
        m_height = height;
        if (width <= 0 || height <= 0) return false;
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture) return false;
        // The frame's pixels replace what lies under them: their alpha byte means nothing (the
        // sprite kernels write 0 there), so no blending may look at it. A changed part inside
        // the frame then needs no black drawn under it first (a second draw, which costs a
        // software rasteriser as much as the first).
        if (SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE) != 0) return false;
        if (m_onSoftwareRasteriser) KeepTextureAsUploaded();
        return true;
    }
    // SDL's OpenGL renderer gives the frame texture the sized RGBA8 format, which Mesa's
    // software rasterisers keep in R, G, B, A byte order: every upload of the frame's
    // B, G, R, A pixels is then converted pixel by pixel (four to five times the cost of a
    // copy). Given the unsized RGBA format with the pixels' own format and type, the driver
    // keeps the texture in the order the pixels come in, and an upload is a copy. Left as
    // it is when the texture is not a plain 2D one of the frame's size; a call the driver
    // refuses leaves the texture as it was.
    void KeepTextureAsUploaded() {
        if (m_name != "opengl") return;
        using TexImageFn = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
        using GetErrorFn = unsigned (*)();
        auto texImage = reinterpret_cast<TexImageFn>(SDL_GL_GetProcAddress("glTexImage2D"));
        auto getError = reinterpret_cast<GetErrorFn>(SDL_GL_GetProcAddress("glGetError"));
        if (!texImage || !getError) return;
        float w = 0, h = 0;
        if (SDL_GL_BindTexture(m_texture, &w, &h) != 0) return;
        if (w == 1.0f && h == 1.0f) {  // GL_TEXTURE_2D, not a rectangle texture nor a padded one
            constexpr unsigned kTexture2D = 0x0DE1, kRgba = 0x1908, kBgra = 0x80E1, kUnsignedInt8888Rev = 0x8367;
            texImage(kTexture2D, 0, int(kRgba), m_width, m_height, 0, kBgra, kUnsignedInt8888Rev, nullptr);
            getError();  // a refusal is not left for SDL's own checks
            m_copy.Attach();
        }
        SDL_GL_UnbindTexture(m_texture);
    }
    void GetFrameSize(int32_t* width, int32_t* height) const override {
        *width = m_width;
        *height = m_height;
    }
    bool Upload(const uint32_t* pixels, int32_t pitch, const ScreenRect& r) override {
        if (!m_texture || m_lost) return false;
        SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (rect.w <= 0 || rect.h <= 0) return true;
        return SDL_UpdateTexture(m_texture, &rect, pixels, pitch) == 0;
    }
    bool Present(const ScreenRect& s, const ScreenRect& d, bool linear) override {
        if (!m_texture || m_lost) return false;
        if (x11::WindowGone(m_window)) return true;  // nothing goes to a window system that is gone
        m_kept = false;                              // until the window shows this frame
        m_last.src = s;
        m_last.dst = d;
        m_last.linear = linear;
        m_last.white = false;
        m_last.valid = true;
        SDL_SetTextureScaleMode(m_texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        SDL_Rect src{s.left, s.top, s.right - s.left, s.bottom - s.top};
        // The client area starts below the window's menu bar.
        const int32_t top = m_hwnd->GetClientTop();
        SDL_Rect dst{d.left, d.top + top, d.right - d.left, d.bottom - d.top};
        if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0 && SDL_RenderCopy(m_renderer, m_texture, &src, &dst) != 0)
            return false;
        DrawOverlay();
        m_kept = Flip() || !m_accelerated;
        m_keptTop = top;
        SDL_GetRendererOutputSize(m_renderer, &m_keptW, &m_keptH);
        return true;
    }
    // Shows the whole back buffer; true when it still holds the frame shown.
    bool Flip() {
        m_lastShow = SDL_GetTicks64();
        ++m_shown.whole;
        if (m_partShow.Usable()) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(m_renderer, &w, &h);
            SDL_RenderFlush(m_renderer);
            if (m_partShow.Show(SDL_Rect{0, 0, w, h}, w, h)) return true;
        }
        // A swap: the driver takes the window's size again, and the back buffer's pixels
        // are undefined after it.
        SDL_RenderPresent(m_renderer);
        m_partShow.Swapped();
        return false;
    }
    bool PresentChanged(const ScreenRect& s, const ScreenRect& d, bool linear, const std::vector<ScreenRect>& changed,
                        bool overlayChanged) override {
        if (x11::WindowGone(m_window)) return true;
        // The software renderer draws into the window's surface, which keeps the last frame,
        // and so does an OpenGL back buffer shown by copying: at one to one, the parts that
        // changed are drawn and shown alone. An overlay reaching into one, or changed itself,
        // is drawn again whole, over its own area (and the one it drew last) drawn again first.
        const int32_t top = m_hwnd->GetClientTop();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        const bool same = m_kept && SameRect(m_last.src, s) && SameRect(m_last.dst, d) && m_last.linear == linear &&
                          m_keptTop == top && m_keptW == w && m_keptH == h && s.right - s.left == d.right - d.left &&
                          s.bottom - s.top == d.bottom - d.top;
        if (!same) return Present(s, d, linear);
        const ScreenRect window{0, 0, w, h};
        const ScreenRect dstShown{d.left, d.top + top, d.right, d.bottom + top};  // the frame's place
        std::vector<SDL_Rect> parts;
        auto add = [&](const ScreenRect& r) {
            const ScreenRect c = Clip(r, window);
            if (c.left >= c.right || c.top >= c.bottom) return;
            parts.push_back(SDL_Rect{c.left, c.top, c.right - c.left, c.bottom - c.top});
        };
        for (const ScreenRect& r : changed)
            add(Clip(ScreenRect{r.left, r.top + top, r.right, r.bottom + top}, dstShown));
        // An overlay that changed is drawn again whole, over its area (and the one it drew
        // last) drawn again first. One that changed parts reach into only where they reach
        // into it: within the bounds of those places, drawn again under it first (nothing of
        // it blended twice); the rest of it on the screen stands as it is.
        WindowOverlay* overlay = GetWindowOverlay(m_hwnd);
        bool drawOverlay = overlay && overlayChanged;
        ScreenRect within = window;
        if (overlayChanged) add(m_overlayDrawn);
        if (drawOverlay) {
            add(overlay->DrawnArea());
        } else if (overlay) {
            const ScreenRect area = overlay->DrawnArea();
            for (const SDL_Rect& p : parts) {
                const ScreenRect r{p.x, p.y, p.x + p.w, p.y + p.h};
                const ScreenRect c = Clip(r, area);
                if (c.left >= c.right || c.top >= c.bottom || !overlay->Touches(r)) continue;
                within = drawOverlay ? Bounds(within, c) : c;
                drawOverlay = true;
            }
            if (drawOverlay) add(within);
        }
        if (parts.empty()) return Present(s, d, linear);
        const SDL_Rect src{s.left, s.top, s.right - s.left, s.bottom - s.top};
        const SDL_Rect dst{dstShown.left, dstShown.top, dstShown.right - dstShown.left, dstShown.bottom - dstShown.top};
        bool flushed = false;
        uint32_t copied = 0;
        for (const SDL_Rect& part : parts) {
            const ScreenRect p{part.x, part.y, part.x + part.w, part.y + part.h};
            const ScreenRect in = Clip(p, dstShown);
            const bool whollyInFrame = SameRect(in, p);
            if (m_accelerated && whollyInFrame && m_copy.Usable()) {
                // The frame's own pixels, copied (at one to one, what drawing it gives).
                if (!flushed) SDL_RenderFlush(m_renderer);
                flushed = true;
                const SDL_Rect from{s.left + (part.x - dstShown.left), s.top + (part.y - dstShown.top), part.w, part.h};
                if (m_copy.Copy(from, part, h)) {
                    ++copied;
                    continue;
                }
                m_copy.Detach();  // drawn from now on
            }
            if (m_accelerated) {
                // The whole frame drawn as Present draws it, clipped to the part: the same pixels.
                SDL_RenderSetClipRect(m_renderer, &part);
                if (!whollyInFrame) {
                    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
                    SDL_RenderFillRect(m_renderer, &part);
                }
                const bool drawn = SDL_RenderCopy(m_renderer, m_texture, &src, &dst) == 0;
                SDL_RenderSetClipRect(m_renderer, nullptr);
                if (!drawn) {
                    m_kept = false;
                    return false;
                }
                continue;
            }
            // Over black, as the whole frame is drawn.
            SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
            SDL_RenderFillRect(m_renderer, &part);
            if (in.left >= in.right || in.top >= in.bottom) continue;
            const SDL_Rect from{s.left + (in.left - d.left), s.top + (in.top - dstShown.top), in.right - in.left,
                                in.bottom - in.top};
            const SDL_Rect to{in.left, in.top, in.right - in.left, in.bottom - in.top};
            if (SDL_RenderCopy(m_renderer, m_texture, &from, &to) != 0) {
                m_kept = false;
                return false;
            }
        }
        if (drawOverlay) DrawOverlay(&within);
        SDL_RenderFlush(m_renderer);
        if (m_accelerated) {
            for (const SDL_Rect& part : parts)
                if (!m_partShow.Show(part, w, h)) return Present(s, d, linear);
        } else if (SDL_UpdateWindowSurfaceRects(m_window, parts.data(), int(parts.size())) != 0) {
            return false;
        }
        ScreenRect shown{parts[0].x, parts[0].y, parts[0].x + parts[0].w, parts[0].y + parts[0].h};
        for (const SDL_Rect& part : parts)
            shown = Bounds(shown, ScreenRect{part.x, part.y, part.x + part.w, part.y + part.h});
        CountPart(shown);
        m_shown.copied += copied;
        return true;
    }
    static ScreenRect Clip(const ScreenRect& a, const ScreenRect& b) {
        return ScreenRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                          std::min(a.bottom, b.bottom)};
    }
    static ScreenRect Bounds(const ScreenRect& a, const ScreenRect& b) {
        return ScreenRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom)};
    }
    void CountPart(const ScreenRect& part) {
        m_lastShow = SDL_GetTicks64();
        ++m_shown.parts;
        m_shown.lastPart = part;
    }
    Shown GetShown() const override { return m_shown; }
    // Drawing a whole frame costs a software rasteriser several milliseconds, and the
    // software renderer puts every frame it is given into the window (nothing waits for
    // the display): both show no more frames than a display refreshes (60 a second), the
    // frame step going on at its pace. A graphics card's flip waits for the display itself.
    bool MayShowNow() const override {
        return (m_accelerated && !m_partShow.Usable()) || SDL_GetTicks64() - m_lastShow >= kShowEveryMs;
    }
    bool PresentWhite() override {
        if (x11::WindowGone(m_window)) return true;
        m_kept = false;
        m_last.white = true;
        m_last.valid = true;
        SDL_SetRenderDrawColor(m_renderer, 255, 255, 255, 255);
        SDL_RenderClear(m_renderer);
        DrawOverlay();
        Flip();
        return true;
    }
    bool PresentAgain() {
        if (!m_last.valid) return false;
        if (m_last.white) return PresentWhite();
        return Present(m_last.src, m_last.dst, m_last.linear);
    }
    // Draws the overlay, within the rectangle alone when one is given (window pixels).
    void DrawOverlay(const ScreenRect* within = nullptr) {
        WindowOverlay* overlay = GetWindowOverlay(m_hwnd);
        m_overlayDrawn = overlay ? overlay->DrawnArea() : ScreenRect{};
        if (!overlay) return;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        overlay->Draw(m_renderer, w, h, within ? *within : ScreenRect{0, 0, w, h});
    }
    void MarkDeviceLost() override {
        m_lost = true;
        m_kept = false;
    }
    bool IsDeviceLost() const override { return m_lost; }
    bool Reset() override {
        if (WindowOverlay* overlay = GetWindowOverlay(m_hwnd)) overlay->RendererGone(m_renderer);
        if (!SetFrameSize(m_width, m_height)) return false;
        m_lost = false;
        return true;
    }
    bool ReadPixels(std::vector<uint32_t>* out, int32_t* width, int32_t* height) override {
        ShowKeptFrame();
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
        out->assign(size_t(w) * size_t(h), 0);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->data(), w * 4) != 0) return false;
        *width = w;
        *height = h;
        return true;
    }

private:
    HWND m_hwnd;
    SDL_Window* m_window;
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture = nullptr;
    bool m_accelerated;
    bool m_onSoftwareRasteriser = false;  // OpenGL drawn by a software rasteriser (Mesa's llvmpipe and kin)
    std::string m_name, m_glRenderer;
    bool m_lost = false;
    int32_t m_width = 0, m_height = 0;
    ScreenRect m_overlayDrawn{};  // the area the overlay drew in at the last present (window pixels)
    GlxPartShow m_partShow;       // usable: every flip copies from a back buffer that keeps its pixels
    GlFrameCopy m_copy;           // usable: a changed part is copied from the texture, not drawn
    Shown m_shown;
    static constexpr uint64_t kShowEveryMs = 16;
    uint64_t m_lastShow = 0;
    // The window's surface holds the frame of m_last (software renderer), at this menu
    // bar height and output size.
    bool m_kept = false;
    int32_t m_keptTop = 0;
    int m_keptW = 0, m_keptH = 0;
    struct {
        ScreenRect src, dst;
        bool linear = false;
        bool white = false;  // the last was PresentWhite
        bool valid = false;
    } m_last;
};

}  // namespace

std::unique_ptr<Presenter> CreatePresenter(HWND window, bool accelerated) {
    if (!window || !VideoAvailable()) return nullptr;
    SDL_Window* w = static_cast<SDL_Window*>(window->GetNativeHandle());
    if (!w) return nullptr;
    // The software renderer draws into the window's surface. Left to itself, SDL backs
    // that surface with a hidden accelerated renderer (an OpenGL context, a software
    // rasteriser where there is no graphics card) whose start costs far more than the
    // frames it saves: the surface goes to the window system directly instead. The
    // setting (an environment variable included) still wins when the user made it.
    if (!accelerated && !SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL runs every drawing call at once when a renderer was named (SDL_RENDER_DRIVER),
    // in case the program draws with the graphics library itself: this one does so only
    // after SDL_RenderFlush, and a software rasteriser pays dearly for each separate draw.
    if (!SDL_GetHint(SDL_HINT_RENDER_BATCHING)) SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // A renderer of another kind than the window was made for makes the X window anew,
    // and SDL shows a new window that was shown by waiting for its map without a limit:
    // the window is hidden for it and shown again as the window layer shows it.
    const bool shown = window->IsVisible();
    if (shown) window->Show(false);
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, accelerated ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE);
    // SDL writes the new window's legacy title again its own way.
    x11::SetLegacyTitle(w, SDL_GetWindowTitle(w));
    if (shown) window->Show(true);
    if (!r) return nullptr;
    return std::make_unique<SdlPresenter>(window, w, r, accelerated);
}

bool IsSoftwareRasteriserName(const std::string& glRenderer) {
    std::string s = glRenderer;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (s.find(name) != std::string::npos) return true;
    return false;
}

bool HasPresenter(HWND window) { return Presenters().count(window) != 0; }

bool PresentAgain(HWND window) {
    auto it = Presenters().find(window);
    return it != Presenters().end() && it->second->PresentAgain();
}

void SetWindowOverlay(HWND window, WindowOverlay* overlay) {
    if (overlay)
        Overlays()[window] = overlay;
    else
        Overlays().erase(window);
}

WindowOverlay* GetWindowOverlay(HWND window) {
    auto it = Overlays().find(window);
    return it == Overlays().end() ? nullptr : it->second;
}

std::vector<VideoMode> ListVideoModes(int32_t display) {
    std::vector<VideoMode> modes;
    if (!VideoAvailable()) return modes;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        // Depth as the engine counts it: 32 for 8-bit channels, 16 or 15 for the packed forms.
        int32_t bpp = int32_t(SDL_BYTESPERPIXEL(m.format)) * 8;
        if (m.format == SDL_PIXELFORMAT_RGB555) bpp = 15;
        modes.push_back(VideoMode{m.w, m.h, bpp, m.refresh_rate});
    }
    return modes;
}

}  // namespace platform
