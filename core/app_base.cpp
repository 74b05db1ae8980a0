#include "core/app_base.h"

#include "core/interface_mng.h"

namespace {

// The registered manager, or null. The interface manager owns it; it is asked every
// time rather than cached, so that a manager torn down with its interface manager is
// never used afterwards.
ref_ptr<IQAppManager> FindManager() {
    ref_ptr<IQAppManager> mng;
    if (IQInterfaceMng* ifm = QLibGetInterfaceMng()) {
        IUnknown** slot = mng.OutPtr();
        if (QLibFailed(ifm->GetInstance(IQAppManager::IID, slot))) mng = nullptr;
    }
    return mng;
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
    ref_ptr<IQAppManager> mng = FindManager();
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
