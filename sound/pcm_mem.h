// QLibPcmMem: a whole sound decoded at load time into one buffer and played from there,
// once or looping. Duplicate copies the samples into a new buffer without decoding.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio_device.h"
#include "sound/pcm_interfaces.h"

class QLibPcmMem : public QLibUnknown<IQPcmMem> {
public:
    // Decoded sounds above this size do not load (a hostile or huge file).
    static constexpr uint32_t kMaxBytes = 128u << 20;
    static constexpr uint32_t kReadPiece = 10000;

    // registered: the device keeps the sound in its master-volume registry.
    QLibPcmMem(IQPcmDevice* device, bool registered);
    ~QLibPcmMem() override;

    HRESULT Play(bool loop) override;
    HRESULT Stop() override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetFrequency(uint32_t hz) override;
    HRESULT SetPan(int32_t pan) override;
    int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override;
    uint32_t GetFrequency() override;
    int32_t GetPan() override { return m_pan; }
    HRESULT GetLevels(PcmLevelInfo*) override { return QLIB_S_OK; }
    HRESULT Load(IQStream* stream, IQPcmDecoder* decoder) override;
    HRESULT LoadByName(const char* name, IQPcmDecoder* decoder) override;
    HRESULT Unload() override;
    uint32_t GetSize() override { return m_size; }
    HRESULT Duplicate(ref_ptr<IQPcmMem>* out) override;

    platform::AudioBuffer* GetBuffer() { return m_buffer.get(); }

private:
    ref_ptr<IQPcmDevice> m_device;
    std::shared_ptr<platform::AudioBuffer> m_buffer;
    uint32_t m_size = 0;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    bool m_registered;
};
