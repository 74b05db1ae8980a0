// The application base and the application manager.
//
// QLibAppBase fixes the order of one program run (register as the current application,
// Initialize, Main, Terminate) and provides the frame step that ends the run once a
// quit has been requested: there is no central frame loop, every wait obtains the
// current application through GetCurrentApp and calls DoFrame once per frame, and once
// a quit is requested every DoFrame throws QLibAppQuitException, so each nested wait
// unwinds up to Run. The application manager is the registered process-wide instance
// that keeps the current application. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/exception.h"
#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class IQApp : public IUnknown {
public:
    virtual int32_t Run() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    virtual void DoFrame() = 0;
    virtual void RequestQuit(int32_t code) = 0;
    virtual bool SetFlag(bool flag) = 0;
    virtual bool GetFlag() = 0;
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;
    virtual void Main() = 0;
    virtual void SetCommandLine(const char* commandLine) = 0;
};

class QLibAppBase : public QLibUnknown<IQApp> {
public:
    QLibAppBase() = default;
    ~QLibAppBase() override = default;

    // Runs the program: register as current, Initialize, Main (a QLibAppQuitException
    // ends it quietly), Terminate, unregister. Returns 0. Any other exception passes out
    // unchanged and skips the later steps.
    int32_t Run() override;
    bool IsRunning() override { return m_running; }
    bool IsActive() override { return true; }
    // One frame step: throws QLibAppQuitException once a quit has been requested.
    // Derived classes do their frame first, then call this.
    void DoFrame() override;
    // Marks the application for ending (the argument is not used).
    void RequestQuit(int32_t code) override;
    bool SetFlag(bool flag) override { return m_flag = flag; }
    bool GetFlag() override { return m_flag; }
    void Initialize() override {}
    void Terminate() override {}
    void Main() override {}
    void SetCommandLine(const char* commandLine) override { m_commandLine = commandLine ? commandLine : ""; }

    const std::string& GetCommandLine() const { return m_commandLine; }
    bool IsQuitRequested() const { return m_quitRequested; }

private:
    std::string m_commandLine;
    bool m_running = false;
    bool m_flag = true;
    bool m_quitRequested = false;
};

class IQAppManager : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{6ab09ae0-de07-4b5d-b257-575987e7cfe3}");
    // Keeps app (one reference) as the current application; null clears it.
    virtual void SetCurrent(IQApp* app) = 0;
    // The current application, no reference added.
    virtual IQApp* GetCurrent() = 0;
};

class QLibAppManager : public QLibUnknown<IQAppManager> {
public:
    void SetCurrent(IQApp* app) override;
    IQApp* GetCurrent() override { return m_current.Get(); }

private:
    ref_ptr<IQApp> m_current;
};

// Makes app the current application. A previous application that is still running is
// asked to quit (it ends at its next frame step). The application manager is created
// and registered with the interface manager on first use.
void RegisterCurrentApp(IQApp* app);
// The current application (no reference added), or null. Creates nothing.
IQApp* GetCurrentApp();
