#include "core/app_base.h"

#include "core/interface_mng.h"

namespace {

// The registered manager, or null. The interface manager owns it.
ref_ptr<IQAppManager> FindManager() {
    ref_ptr<IQAppManager> mng;
    if (IQInterfaceMng* ifm = QLibGetInterfaceMng()) {
        IUnknown** slot = mng.OutPtr();
        if (QLibFailed(ifm->GetInstance(IQAppManager::IID, slot))) mng = nullptr;
    }
    return mng;
}

// The answer of the last lookup (null too) with the interface manager and the instance
// serial it was made at. While both are the same the registration has not changed, so
// the manager is still the registered one and alive (the registration holds it); any
// change of registrations, and the interface manager torn down or replaced, sends the
// next call to the lookup again. Kept per thread, so that a thread that asks too (a
// service callback) never races the main thread's frames over it.
struct KnownManager {
    IQInterfaceMng* ifm = nullptr;
    uint64_t serial = 0;
    IQAppManager* mng = nullptr;  // borrowed from the registration
};
thread_local KnownManager g_known;

IQAppManager* RegisteredManager() {
    IQInterfaceMng* ifm = QLibGetInterfaceMng();
    if (!ifm) return nullptr;
    const uint64_t serial = QLibInstanceSerial();
    if (g_known.ifm == ifm && g_known.serial == serial) return g_known.mng;
    ref_ptr<IQAppManager> mng = FindManager();
    g_known = KnownManager{ifm, serial, mng.Get()};
    return mng.Get();
}

// Asks the current application to quit when it is still running (and is not app).
void QuitRunning(IQApp* current, IQApp* app) {
    if (current && current != app && current->IsRunning()) current->RequestQuit(0);
}

}  // namespace

void QLibAppManager::SetCurrent(IQApp* app) {
    if (app)
        m_current.Reset(app);
    else
        m_current = nullptr;
}

void RegisterCurrentApp(IQApp* app) {
    ref_ptr<IQAppManager> mng = FindManager();
    if (mng) {
        QuitRunning(mng->GetCurrent(), app);
        mng->SetCurrent(nullptr);
    } else if (IQInterfaceMng* ifm = QLibGetInterfaceMng()) {
        mng.Reset(new QLibAppManager);
        ifm->RegisterInstance(IQAppManager::IID, mng.Get());  // the registration holds it from now on
    }
    if (mng) mng->SetCurrent(app);
}

IQApp* GetCurrentApp() {
    IQAppManager* mng = RegisteredManager();
    return mng ? mng->GetCurrent() : nullptr;
}

int32_t QLibAppBase::Run() {
    m_running = true;
    RegisterCurrentApp(this);
    Initialize();
    try {
        Main();
    } catch (QLibAppQuitException&) {}
    Terminate();
    if (IQApp* current = GetCurrentApp(); current && current->IsRunning()) current->RequestQuit(0);
    if (ref_ptr<IQAppManager> mng = FindManager()) mng->SetCurrent(nullptr);
    m_running = false;
    return 0;
}

void QLibAppBase::DoFrame() {
    if (m_quitRequested) throw QLibAppQuitException();
}

void QLibAppBase::RequestQuit(int32_t) { m_quitRequested = true; }
