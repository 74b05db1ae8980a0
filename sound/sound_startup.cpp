#include "sound/sound_startup.h"

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"

namespace {

template <class I>
ref_ptr<I> Create(const GUID& clsid) {
    ref_ptr<I> out;
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return out;
    ref_ptr<IUnknown> obj;
    if (QLibFailed(mng->CreateInstance(clsid, obj.OutPtr()))) return out;
    if (I* p = dynamic_cast<I*>(obj.Get())) out.Reset(p);
    return out;
}

}  // namespace

HRESULT QLibStartSound(IQWindow* window) {
    ref_ptr<IQPcmDevice> device = Create<IQPcmDevice>(QLibPcmDevice::CLSID);
    ref_ptr<IQMusicMng> music = Create<IQMusicMng>(QLibMusicMng::CLSID);
    ref_ptr<IQSeMng> se = Create<IQSeMng>(QLibSeMng::CLSID);
    if (!device || !music || !se) return QLIB_E_FAIL;
    const HRESULT r = device->Init(window);
    music->Attach(device.Get());
    se->Attach(device.Get());
    QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, device.Get());
    QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, music.Get());
    QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, se.Get());
    return r;
}

void QLibUpdateSound() {
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) se->Update();
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Update();
}

void QLibStopSound() {
    if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) se->Clear();
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID)) music->Clear();
    if (IQPcmDevice* device = QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID)) device->Shutdown();
    QLibIfSingleton<IQSeMng>::Set(IQSeMng::IID, nullptr);
    QLibIfSingleton<IQMusicMng>::Set(IQMusicMng::IID, nullptr);
    QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, nullptr);
}
