// What in-memory and streamed sounds share: the device that made them, their buffer,
// the stored pan, frequency control and opening a file by name with the extension
// fallbacks.
#pragma once
#include <memory>
#include <string>

#include "platform/audio_device.h"
#include "sound/pcm_interfaces.h"
#include "sound/pcm_load.h"

template <class I>
class QLibPcmSoundBase : public QLibUnknown<I> {
public:
    // registered: the device keeps the sound in its master-volume registry.
    QLibPcmSoundBase(IQPcmDevice* device, bool registered) : m_registered(registered) { m_device.Reset(device); }

    HRESULT SetPan(int32_t pan) override {
        m_pan = pan;
        if (m_buffer) m_buffer->SetPan(pan);
        return QLIB_S_OK;
    }
    int32_t GetPan() override { return m_pan; }
    HRESULT SetFrequency(uint32_t hz) override {
        if (!m_buffer) return QLIB_S_OK;
        return m_buffer->SetFrequency(hz) ? QLIB_S_OK : QLIB_E_FAIL;
    }
    uint32_t GetFrequency() override { return m_buffer ? m_buffer->GetFrequency() : 0; }
    HRESULT LoadByName(const char* name, IQPcmDecoder* decoder) override {
        std::string opened;
        ref_ptr<IQStream> s = QLibOpenSoundStream(name, &opened);
        if (!s) return QLIB_E_FAIL;
        // The decoders name the file they refuse: the candidate that opened.
        QLibLoadingSoundScope loading(opened.c_str());
        return this->Load(s.Get(), decoder);
    }

    platform::AudioBuffer* GetBuffer() { return m_buffer.get(); }

protected:
    // Run by the destructor of the sound.
    void LeaveRegistry() {
        if (m_device && m_registered) m_device->Unregister(this);
    }

    ref_ptr<IQPcmDevice> m_device;
    std::shared_ptr<platform::AudioBuffer> m_buffer;
    int32_t m_pan = 0;
    bool m_registered;
};
