// Counts the pictures a window shows: it stands in for the window's overlay (the menus
// and dialogs drawn over the picture), which every present draws, and hands every call
// on to it. The overlay it stood in for is put back when it goes.
#pragma once
#include "platform/presenter.h"

namespace qlibtest {

class CountingOverlay : public platform::WindowOverlay {
public:
    explicit CountingOverlay(platform::HWND window) : m_window(window), m_inner(platform::GetWindowOverlay(window)) {
        platform::SetWindowOverlay(window, this);
    }
    ~CountingOverlay() override { platform::SetWindowOverlay(m_window, m_inner); }
    CountingOverlay(const CountingOverlay&) = delete;
    CountingOverlay& operator=(const CountingOverlay&) = delete;

    bool Prepare() override { return m_inner && m_inner->Prepare(); }
    void Draw(void* renderer, int32_t width, int32_t height, const platform::ScreenRect& within) override {
        ++shown;
        if (m_inner) m_inner->Draw(renderer, width, height, within);
    }
    void RendererGone(void* renderer) override {
        if (m_inner) m_inner->RendererGone(renderer);
    }
    bool Touches(const platform::ScreenRect& rect) const override { return !m_inner || m_inner->Touches(rect); }
    platform::ScreenRect DrawnArea() const override {
        return m_inner ? m_inner->DrawnArea() : platform::WindowOverlay::DrawnArea();
    }

    int shown = 0;  // pictures shown while it stood in

private:
    platform::HWND m_window;
    platform::WindowOverlay* m_inner;
};

}  // namespace qlibtest
