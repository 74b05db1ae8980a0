/*
 * Brings the three sound services up, steps them each frame and takes them down again, finding
 * them through their process-wide registrations. Stepping and stopping skip a service that is not
 * registered, so both may be called after a failed start.
 */
#include "sound/sound_startup.h"

#include "core/if_singleton.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"

HRESULT QLibStartSound(IQWindow* window) {
    // The first Get of each makes the service by its class and registers it.
    IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID, QLibPcmDevice::CLSID);
    IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID, QLibMusicMng::CLSID);
    IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID, QLibSeMng::CLSID);
    if (!device || !music || !se) return QLIB_E_FAIL;
    // The result is kept until both managers are attached, so a failed Init does not leave them
    // without a device.
    const HRESULT r = device->Init(window);
    music->Attach(device);
    se->Attach(device);
    return r;
}

void QLibUpdateSound() {
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) se->Update();
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Update();
}

void QLibStopSound() {
    // The managers are cleared while the device is still up, and the registrations go last because
    // the calls above look the services up through them.
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) se->Clear();
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Clear();
    if (IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID)) device->Shutdown();
    QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, nullptr);
    QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, nullptr);
    QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, nullptr);
}
