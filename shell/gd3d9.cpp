/*
 * Owns the accelerated presenter and tracks the display state: 0 before a switch, 1 in a window, 2
 * in full screen. A presenter must first be accepted by InitWith, which also builds the mode list;
 * the depths found there decide which full-screen requests can succeed. Both kinds of switch pass
 * through MakeFrame and change the state only once the frame size is accepted, so a failed one
 * keeps the old state.
 */
#include "shell/gd3d9.h"

#include "core/diagnostics.h"

GD3D9::~GD3D9() { ReleaseDevice(); }

void GD3D9::ReleaseDevice() { m_presenter.reset(); }

bool GD3D9::Init(platform::HWND window) {
    m_window = window;
    // The old presenter goes before a new one is made for the window, so this object never holds
    // two.
    ReleaseDevice();
    m_state = 0;
    auto presenter = platform::CreatePresenter(window, true);
    if (!presenter) return InitWith(nullptr, {});
    return InitWith(std::move(presenter), platform::ListVideoModes(0));
}

bool GD3D9::InitWith(std::unique_ptr<platform::Presenter> presenter, const std::vector<platform::VideoMode>& modes) {
    if (!presenter) {
        QLibDeviceLog().Printf("・SDLレンダラー(アクセラレーション)の初期化...失敗");
        return false;
    }
    if (presenter->IsSoftwareRasteriser()) {
        // OpenGL without a graphics card: the software presenter starts sooner, is
        // smaller and draws the same frames.
        QLibDeviceLog().Printf("・SDLレンダラー(%s)の初期化...中止: ソフトウェアラスタライザ",
                               presenter->RendererName().c_str());
        // Returning here destroys the refused presenter, as the parameter owns it, and leaves
        // m_presenter untouched.
        return false;
    }
    m_presenter = std::move(presenter);
    // The renderer is named as SDL and the graphics driver name it ("opengl: AMD Radeon ...").
    QLibDeviceLog().Printf("・SDLレンダラー(%s)の初期化...完了", m_presenter->RendererName().c_str());
    QLibDeviceLog().Printf("・画面モードの列挙");
    BuildModeList(modes);
    return true;
}

void GD3D9::BuildModeList(const std::vector<platform::VideoMode>& modes) {
    m_has15 = m_has16 = m_has32 = false;
    m_modes.clear();
    for (int32_t depth : {15, 16, 32}) {
        for (const auto& m : modes) {
            // Modes of other depths, such as 24, are left out of the list and set no flag.
            if (m.bitsPerPixel != depth) continue;
            (depth == 15 ? m_has15 : depth == 16 ? m_has16 : m_has32) = true;
            AddDisplayMode(m_modes, uint32_t(m.width), uint32_t(m.height), depth, uint32_t(m.refreshRate));
        }
    }
    SortDisplayModes(m_modes);
}

bool GD3D9::MakeFrame(int32_t width, int32_t height) {
    if (!m_presenter) return false;
    if (!m_presenter->SetFrameSize(width, height)) {
        QLibDeviceLog().Printf("×バックバッファ作成失敗(0)[%d,%d](%08X)", width, height, 0x80004005u);
        return false;
    }
    QLibDeviceLog().Printf("○バックバッファ作成完了)[%d,%d]", width, height);
    return true;
}

bool GD3D9::SetFullScreen(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate) {
    m_frameWidth = width;
    m_frameHeight = height;
    QLibDeviceLog().Printf("・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", width, height, bitsPerPixel, refreshRate);
    // A missing depth falls back to a listed one by calling again: 24 or 32 tries 15 first, then
    // 16. The new call finds its flag set, so the recursion is one step deep. The depth only
    // decides whether the switch is allowed; MakeFrame gets just the size.
    switch (bitsPerPixel) {
        case 15:
            if (!m_has15) {
                if (m_has16) return SetFullScreen(width, height, 16, refreshRate);
                if (m_has32) return SetFullScreen(width, height, 32, refreshRate);
                return false;
            }
            break;
        case 16:
            if (!m_has16) {
                if (m_has15) return SetFullScreen(width, height, 15, refreshRate);
                if (m_has32) return SetFullScreen(width, height, 32, refreshRate);
                return false;
            }
            break;
        case 24:
        case 32:
            if (!m_has32) {
                if (m_has15) return SetFullScreen(width, height, 15, refreshRate);
                if (m_has16) return SetFullScreen(width, height, 16, refreshRate);
                return false;
            }
            break;
        default: return false;
    }
    if (!MakeFrame(width, height)) return false;
    m_state = 2;
    QLibDeviceLog().Printf("・フルスクリーンモードへ変更完了");
    return true;
}

bool GD3D9::SetWindowed(int32_t width, int32_t height, int32_t) {
    m_frameWidth = width;
    m_frameHeight = height;
    QLibDeviceLog().Printf("・Windowモードへ変更");
    if (!MakeFrame(width, height)) return false;
    QLibDeviceLog().Printf("・Windowモードへ変更完了");
    m_state = 1;
    return true;
}

void GD3D9::ResetWindowed() {
    if (m_state == 1) SetWindowed(m_frameWidth, m_frameHeight, 32);
}

bool GD3D9::CheckDevice() {
    if (!m_presenter) return false;
    // Tested before the loss of the device, so no reset is tried while the window is minimised. A
    // reset that fails is tried again at the next call.
    if (m_window && m_window->IsMinimized()) return false;
    if (m_presenter->IsDeviceLost()) {
        if (!m_presenter->Reset()) {
            QLibSystemLog().Printf("DeviceResetError(%08X)", 0x80004005u);
            return false;
        }
    }
    return true;
}
