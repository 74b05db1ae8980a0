// QLibPcmMem: a whole sound decoded at load time into one buffer and played from there,
// once or looping. Duplicate copies the samples into a new buffer without decoding.
#pragma once
#include <cstdint>
#include <memory>

#include "sound/pcm_sound_base.h"

class QLibPcmMem : public QLibPcmSoundBase<IQPcmMem> {
public:
    // Decoded sounds above this size do not load (a hostile or huge file).
    static constexpr uint32_t kMaxBytes = 128u << 20;
    static constexpr uint32_t kReadPiece = 10000;

    QLibPcmMem(IQPcmDevice* device, bool registered) : QLibPcmSoundBase(device, registered) {}
    ~QLibPcmMem() override;

    HRESULT Play(bool loop) override;
    HRESULT Stop() override;
    HRESULT SetVolume(int32_t volume) override;
    int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override;
    HRESULT GetLevels(PcmLevelInfo*) override { return QLIB_S_OK; }
    HRESULT Load(IQStream* stream, IQPcmDecoder* decoder) override;
    HRESULT Unload() override;
    uint32_t GetSize() override { return m_size; }
    HRESULT Duplicate(ref_ptr<IQPcmMem>* out) override;

private:
    uint32_t m_size = 0;
    int32_t m_volume = 0;
};
