// QLibPcmStream: a long sound played from a 4-second ring that loops endlessly while
// its job (in the device's job root) refills the part already played from the decoder,
// applies the fade-in, steady or fade-out volume and detects the end of a sound that
// does not loop by counting bytes.
//
// The job points at its stream without holding it: releasing the last reference to a
// stream ends its playback at once (StopNow) and the job closes itself.
#pragma once
#include <cstdint>
#include <memory>

#include "core/job.h"
#include "sound/pcm_sound_base.h"

class QLibPcmStream;

class QLibPcmStreamJob : public QLibJob {
public:
    explicit QLibPcmStreamJob(QLibPcmStream* stream) : m_stream(stream) {}
    void OnStart() override;
    void Update() override;
    void OnEnd() override;
    void Forget() { m_stream = nullptr; }

private:
    QLibPcmStream* m_stream;
};

class QLibPcmStream : public QLibPcmSoundBase<IQPcmStream> {
public:
    static constexpr uint32_t kRingSeconds = 4;
    // Bytes the play cursor must pass before a refill, and the least refill worth doing.
    static constexpr uint32_t kPumpThreshold = 10240;
    static constexpr uint32_t kMinRefill = 1024;

    QLibPcmStream(IQPcmDevice* device, bool registered) : QLibPcmSoundBase(device, registered) {}
    ~QLibPcmStream() override;

    HRESULT Play(bool loop) override { return PlayFrom(loop, -1); }
    HRESULT Stop() override;
    HRESULT SetVolume(int32_t volume) override;
    int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override { return m_playing; }
    HRESULT GetLevels(PcmLevelInfo* info) override;
    HRESULT Load(IQStream* stream, IQPcmDecoder* decoder) override;
    HRESULT Seek(uint32_t sample) override;
    HRESULT PlayFrom(bool loop, int32_t start) override;
    HRESULT StopNow() override;
    HRESULT SetFadeTimes(uint32_t fadeIn, uint32_t fadeOut) override;
    HRESULT SetFadeIn(uint32_t ms) override;
    HRESULT SetFadeOut(uint32_t ms) override;
    uint32_t GetLength() override;

    uint32_t GetWritePosition() const { return m_writePos; }
    // Run by the job.
    bool Begin();
    bool Step();
    bool End();

    // For tests and measurements.
    uint32_t GetRingBytes() const { return m_ringBytes; }
    uint64_t GetWritten() const { return m_written; }
    uint64_t GetPlayed() const { return m_played; }
    int32_t GetFadeState() const { return m_fadeState; }

private:
    bool CreateBuffer(uint32_t seconds);
    void Prefill();
    bool Pump();
    bool Refill(int64_t n);
    bool SilenceRange(uint32_t start, uint32_t count);
    int64_t Queued() const { return m_written > m_played ? int64_t(m_written - m_played) : 0; }
    void DropJob();

    ref_ptr<IQPcmDecoder> m_decoder;
    bool m_stopRequested = false;
    int32_t m_fadeState = 0;  // 0 fading in, 1 steady, 2 fading out
    uint32_t m_fadeStart = 0;
    bool m_loaded = false;
    bool m_loop = false;
    int32_t m_volume = 0;
    uint32_t m_fadeIn = 0, m_fadeOut = 0;
    bool m_playing = false;
    QLibWaveFormat m_format{};
    uint64_t m_written = 0;
    uint64_t m_played = 0;
    uint32_t m_lastCursor = 0;
    uint32_t m_carry = 0;
    uint32_t m_writePos = 0;
    uint32_t m_ringBytes = 0;
    ref_ptr<QLibPcmStreamJob> m_job;
    uint32_t m_lastPump = 0;
    bool m_pumped = false;
};
