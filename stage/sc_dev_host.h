// The developer host of the running game: what the player's developer tools (the
// script check, the debug window) show and ask through the screen's services. Texts
// are text sprites under the root job; input is the input service's logical buttons;
// pictures load through the picture manager; the window is the game window. The
// sound library is not below this one: the program hands over how its music stops.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "scenario/dev_host.h"

class QLibScDevHostImpl : public QLibUnknown<IQScDevHost> {
public:
    // title: the game window's title as the program set it (the window keeps no copy
    // the host could read back).
    QLibScDevHostImpl(std::string title, std::function<void()> stopMusic)
        : m_title(std::move(title)), m_stopMusic(std::move(stopMusic)) {}

    ref_ptr<IQScDevText> CreateText(int32_t width, int32_t height, int32_t priority, bool grow) override;
    bool AnyChanged() override;
    bool AnyPressed() override;
    bool IsReleased(int32_t button) override;
    bool LoadPicture(const char* name) override;
    std::string GetWindowTitle() override { return m_title; }
    void SetWindowTitle(const char* title) override;
    void SetWindowOnTop(bool onTop) override;
    void StopMusic() override {
        if (m_stopMusic) m_stopMusic();
    }

private:
    std::string m_title;
    std::function<void()> m_stopMusic;
    // The desktop window that was active when the game window went on top (0: none known).
    uint64_t m_previousActive = 0;
};

// Makes the host and registers it for the player's developer tools.
void RegisterScDevHost(const std::string& windowTitle, std::function<void()> stopMusic);
