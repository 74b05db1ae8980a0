// A sound-effect manager for tests that does nothing and plays nothing; fakes derive
// from it and override what they watch.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "sound/se_mng.h"

namespace qlibtest {

// Accepts sound calls and keeps nothing of them: a play succeeds but yields the handle -1, and the
// playing queries then say that nothing sounds. Volumes, pans, the enabled state and the attached
// device are not remembered, so the getters give the same answers whatever was set before.
class NullSeMng : public QLibUnknown<IQSeMng> {
public:
    HRESULT Attach(IQPcmDevice*) override { return QLIB_S_OK; }
    HRESULT Clear() override { return QLIB_S_OK; }
    // Fails even after Attach and leaves the pointer it was given unwritten.
    HRESULT GetDevice(ref_ptr<IQPcmDevice>*) override { return QLIB_E_FAIL; }
    HRESULT Register(int32_t, const char*, int32_t) override { return QLIB_S_OK; }
    HRESULT Update() override { return QLIB_S_OK; }
    HRESULT PlayByName(const char*, bool, int32_t* handle) override {
        // The handle is optional; -1 is written so that the caller's variable does not keep an old
        // value.
        if (handle) *handle = -1;
        return QLIB_S_OK;
    }
    HRESULT Play(int32_t, bool, int32_t* handle) override {
        if (handle) *handle = -1;
        return QLIB_S_OK;
    }
    HRESULT StopHandle(int32_t) override { return QLIB_S_OK; }
    // A caller that waits for a sound to end finds it over at the first look.
    bool IsPlayingHandle(int32_t) override { return false; }
    HRESULT StopId(int32_t) override { return QLIB_S_OK; }
    bool IsPlayingId(int32_t) override { return false; }
    HRESULT StopAll() override { return QLIB_S_OK; }
    HRESULT SetEnabled(bool) override { return QLIB_S_OK; }
    HRESULT SetVolume(int32_t) override { return QLIB_S_OK; }
    HRESULT SetVolume2(int32_t) override { return QLIB_S_OK; }
    // Stays true after SetEnabled(false).
    bool IsEnabled() override { return true; }
    int32_t GetVolume() override { return 0; }
    int32_t GetVolume2() override { return 0; }
    HRESULT SetHandleVolume(int32_t, int32_t) override { return QLIB_S_OK; }
    int32_t GetHandleVolume(int32_t) override { return 0; }
    HRESULT SetHandlePan(int32_t, int32_t) override { return QLIB_S_OK; }
    int32_t GetHandlePan(int32_t) override { return 0; }
};

}  // namespace qlibtest
