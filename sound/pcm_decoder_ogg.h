// The Ogg Vorbis decoder: libvorbisfile reading through callbacks on an engine stream
// (so sounds inside archives play), 16-bit signed little-endian PCM out.
//
// Damaged data never hangs a read: a run of decoding errors ends the data, and a
// looping read whose loop start lies at or past the end stops instead of seeking back
// forever.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "sound/pcm_interfaces.h"
#include "sound/pcm_load.h"
#include "storage/stream.h"

class QLibPcmDecorderOgg : public QLibUnknown<IQPcmDecoder> {
public:
    static constexpr GUID CLSID = MakeGUID("{70928966-9680-43b0-b013-60b370465dba}");

    QLibPcmDecorderOgg();
    ~QLibPcmDecorderOgg() override;

    HRESULT Open(IQStream* stream) override;
    HRESULT OpenFile(const char* name) override;
    HRESULT Close() override;
    HRESULT SetLoop(bool loop) override;
    HRESULT SetLoopFrom(bool loop, uint32_t startSample) override;
    HRESULT Seek(uint32_t sample) override;
    int32_t Read(void* buffer, int32_t bytes) override;
    const QLibWaveFormat* GetFormat() override { return &m_format; }
    uint32_t GetLength() override;
    uint32_t BytesForSeconds(uint32_t seconds) override;

    bool IsOpen() const { return m_open; }

private:
    struct Vorbis;
    std::unique_ptr<Vorbis> m_vf;
    bool m_open = false;
    QLibWaveFormat m_format{};
    bool m_loop = false;
    uint32_t m_loopStart = 0;
    bool m_reported = false;        // the loop start past the end was told
    bool m_damageReported = false;  // damaged data was told
    QLibDecodedSoundCheck m_check;  // what is told of the file, and whether it gave anything
    ref_ptr<IQStream> m_source;
};
