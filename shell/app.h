// The engine's application object: it creates the shell's components at start-up
// (frame clock, main window, display with the root job, input, mouse), paces the frames,
// pumps the window messages and hooks the main window, where keys, window commands and
// system commands become screen-mode changes and quit requests.
//
// Frame pacing: the frame event is a deadline. DoFrame waits for it while pumping
// messages (at most 20 s per wait), then sets the next deadline 5 ms (active) or 20 ms
// (inactive) ahead (SetFramePeriods changes them); the first frame does not wait. A
// period of 0 gives frames back to back, and every frame still pumps the messages. Every message of the thread goes
// through ProcessMessage, which runs the accelerator (Alt+Enter: command 10004) and
// turns WM_QUIT into a quit request, so no pump can lose a quit.
//
// The block-screen-saver setting holds the screen saver off while the window has the
// input focus (the system asks the foreground window only); it is allowed again when the
// focus goes and at Terminate.
//
// Components whose creation fails are logged and left out; the frame step checks each
// before use. The image manager is created and published at start-up (stand files
// load their layers through it); the root job is made by class (the sprite library
// registers it) and gets the mouse and the keyboard. The sound device, the music and
// effect managers and the font maker belong to later libraries and are not created
// here.
#pragma once
#include <cstdint>
#include <memory>

#include "core/app_base.h"
#include "core/counter.h"
#include "core/ref_ptr.h"
#include "image/bg_mng.h"
#include "platform/window.h"
#include "shell/app_settings.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "shell/special_folder.h"
#include "shell/window.h"

// What the frame step asks of the system; tests replace it.
class QLibAppPlatform {
public:
    virtual ~QLibAppPlatform() = default;
    virtual uint32_t Now();
    virtual void Sleep(uint32_t ms);
    virtual bool WaitMessage(uint32_t timeoutMs);
    virtual bool PeekMessage(platform::Message* message, bool remove);
    virtual LRESULT DispatchMessage(const platform::Message& message);
    virtual bool IsAltDown();
    virtual bool TakeQuitPosted();
    virtual void AllowScreenSaver(bool allow);
};

constexpr uint32_t QLIB_CMD_FULL16 = 10000;
constexpr uint32_t QLIB_CMD_FULL32 = 10002;
constexpr uint32_t QLIB_CMD_WINDOW = 10003;
constexpr uint32_t QLIB_CMD_TOGGLE = 10004;

class QLibApp : public QLibAppBase {
public:
    QLibApp();
    ~QLibApp() override;

    bool IsActive() override;
    void DoFrame() override;
    void Initialize() override;
    void Terminate() override;

    virtual void ProcessMessage(const platform::Message& message);
    virtual LRESULT OnWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    QLibWindowCallbackInfo& info);

    HRESULT SetAppInfo(const AppInfo* info, const ScreenSettings* screen);
    HRESULT FindConfigFile(bool copyTemplate, ConfigFileLocation* location);
    HRESULT LoadScreenSettings(const char* path);
    HRESULT SaveScreenSettings(std::string* why = nullptr);
    // The folder of the settings file: the special folder keeps it and the log files go there.
    void SetSettingsFolder(const char* folder);

    IQDisplay* GetDisplay() { return m_display.Get(); }
    // Called after every frame step of every application (null: nothing): how a check
    // program's watchdog sees that the frames advance. Any thread may read what it counts.
    static void SetFrameObserver(void (*observer)());
    QLibSpecialFolder* GetSpecialFolder() { return m_specialFolder.get(); }
    IQWindow* GetWindow() { return m_window.Get(); }
    IQMouse* GetMouse() { return m_mouse.Get(); }
    IQInput* GetInput() { return m_input.Get(); }
    const AppInfo& GetAppInfo() const { return m_appInfo; }
    const ScreenSettings& GetScreenSettings() const { return m_screen; }
    ConfigInfo& GetConfig() { return m_config; }
    // Replaces the system calls of the frame step (the app keeps it); null restores them.
    void SetPlatform(std::unique_ptr<QLibAppPlatform> platform);
    // The delays of the frame timer while the window is active and while it is not (ms).
    void SetFramePeriods(uint32_t activeMs, uint32_t inactiveMs) {
        m_activePeriod = activeMs;
        m_inactivePeriod = inactiveMs;
    }
    uint32_t GetActivePeriod() const { return m_activePeriod; }
    uint32_t GetInactivePeriod() const { return m_inactivePeriod; }
    // Drains the message queue through ProcessMessage.
    void PumpMessages();

protected:
    // Keeps the display's requested mode (colour depth, full screen) in the screen
    // settings, so that SaveScreenSettings writes the mode in force; nothing without a
    // display.
    void KeepScreenMode();

    ref_ptr<IQDisplay> m_display;
    QLibFrameRoot* m_rootJob = nullptr;
    ref_ptr<IUnknown> m_rootHolder;
    ref_ptr<IQBgMng> m_bgMng;
    ref_ptr<IQCounter> m_clock;
    ref_ptr<IQWindow> m_window;
    ref_ptr<IQInput> m_input;
    ref_ptr<IQMouse> m_mouse;
    uint32_t m_activePeriod = 5;
    uint32_t m_inactivePeriod = 20;
    AppInfo m_appInfo;
    ScreenSettings m_screen;
    ConfigInfo m_config;
    std::unique_ptr<QLibSpecialFolder> m_specialFolder;
    std::unique_ptr<QLibTimeCounter> m_activity;
    ref_ptr<QLibWindowHook> m_windowHook;

private:
    void CreateImageManager();
    void CreateRootJob();
    bool IsFullScreen();
    void Command(uint32_t id);
    void UpdateScreenSaver(bool release);

    std::unique_ptr<QLibAppPlatform> m_platform;
    bool m_frameSignalled = true;  // the first frame does not wait
    bool m_inFrameWork = false;    // the display or the root job is stepping the frame
    uint32_t m_deadline = 0;
    int m_screenSaverBlocked = -1;  // unknown until the first frame
};
