// The display's accelerated presenter (the engine's "Direct3D 9" presenter): it starts
// SDL's accelerated renderer, lists the display modes, follows window and full-screen
// switches, and reports every step to "device.log", naming the renderer SDL started and
// the graphics driver that draws it. A device that lost its textures is reset at the
// next CheckDevice or Present.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"
#include "platform/presenter.h"
#include "shell/display_math.h"

class GD3D9 : public QLibObject {
public:
    GD3D9() = default;
    ~GD3D9() override;

    bool Init(platform::HWND window);
    // For tests: a presenter made elsewhere and the mode list it should report.
    bool InitWith(std::unique_ptr<platform::Presenter> presenter, const std::vector<platform::VideoMode>& modes);
    void ReleaseDevice();
    const std::vector<DisplayMode>& GetModeList() const { return m_modes; }
    bool SetFullScreen(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate);
    bool SetWindowed(int32_t width, int32_t height, int32_t bitsPerPixel);
    void ResetWindowed();
    // Whether frames can go through the device now (present, not minimised, not lost).
    bool CheckDevice();
    platform::Presenter* GetPresenter() { return m_presenter.get(); }
    int32_t GetState() const { return m_state; }

private:
    void BuildModeList(const std::vector<platform::VideoMode>& modes);
    bool MakeFrame(int32_t width, int32_t height);

    int32_t m_state = 0;
    bool m_has15 = false, m_has16 = false, m_has32 = false;
    platform::HWND m_window = nullptr;
    int32_t m_frameWidth = 0, m_frameHeight = 0;
    std::unique_ptr<platform::Presenter> m_presenter;
    std::vector<DisplayMode> m_modes;
};
