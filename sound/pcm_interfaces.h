// The sound interfaces: the common sound operations (IQPcmBase) of in-memory sounds
// (IQPcmMem) and streamed sounds (IQPcmStream), the device that makes them
// (IQPcmDevice), the PCM decoder contract (IQPcmDecoder), the level record and the
// volume rule of the whole subsystem.
//
// Volumes are attenuations in hundredths of a decibel, -10000 (silent) .. 0 (full).
// Pan runs -10000 (left only) .. 10000 (right only). Frequencies are in Hz.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/guid.h"
#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class IQStream;
class IQWindow;
class QLibJob;
namespace platform {
class AudioBuffer;
}

constexpr HRESULT QLIB_S_FALSE = 1;

// Two attenuations combined: ((a + 10000) * (b + 10000)) / 10000 - 10000 in signed 32-bit
// arithmetic, the division truncating toward zero.
constexpr int32_t QLibCombineVolume(int32_t a, int32_t b) { return ((a + 10000) * (b + 10000)) / 10000 - 10000; }
// The attenuation of a user volume step (clamped to -10..0): -50 * s * s.
constexpr int32_t QLibVolumeStepLevel(int32_t step) {
    const int32_t s = step > 0 ? 0 : step < -10 ? -10 : step;
    return -50 * s * s;
}

// The PCM wave format record. Its fields lie at the offsets of the 18-byte record that
// files store (little-endian); the struct itself is padded to 20 bytes, so a stored
// record is read from at least 20 bytes (zero-filled past the file's).
struct QLibWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};
static_assert(offsetof(QLibWaveFormat, extraSize) == 16 && sizeof(QLibWaveFormat) == 20);

constexpr uint16_t QLIB_WAVE_FORMAT_PCM = 1;
constexpr uint16_t QLIB_WAVE_FORMAT_MS_ADPCM = 2;
constexpr uint16_t QLIB_WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t QLIB_WAVE_FORMAT_ALAW = 6;
constexpr uint16_t QLIB_WAVE_FORMAT_MULAW = 7;
constexpr uint16_t QLIB_WAVE_FORMAT_IMA_ADPCM = 0x11;
constexpr uint16_t QLIB_WAVE_FORMAT_MPEGLAYER3 = 0x55;
constexpr uint16_t QLIB_WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The level record of GetLevels: the caller zero-fills it and sets the flags.
struct PcmLevelInfo {
    static constexpr uint32_t kPosition = 0x01;
    static constexpr uint32_t kChannels = 0x02;
    static constexpr uint32_t kCurrent = 0x04;
    static constexpr uint32_t kAverages = 0x08;
    static constexpr uint32_t kPeaks = 0x10;

    uint32_t flags = 0;
    int32_t position = 0;  // milliseconds
    int16_t channels = 0;  // at most 8
    int32_t current[8] = {};
    int32_t average10[8] = {};
    int32_t average50[8] = {};
    int32_t average100[8] = {};
    int32_t peak10[8] = {};
    int32_t peak50[8] = {};
    int32_t peak100[8] = {};
};

// The decoder contract: PCM out of a stream (WAVE, Ogg Vorbis).
class IQPcmDecoder : public IUnknown {
public:
    // Prepares decoding of the stream's contents; negative on failure.
    virtual HRESULT Open(IQStream* stream) = 0;
    // Opens the name through the stream manager, then Open.
    virtual HRESULT OpenFile(const char* name) = 0;
    // Releases the source and every conversion resource; only Open is meaningful after it.
    virtual HRESULT Close() = 0;
    // Loop flag; the loop start becomes the decoder's own default.
    virtual HRESULT SetLoop(bool loop) = 0;
    virtual HRESULT SetLoopFrom(bool loop, uint32_t startSample) = 0;
    // Moves the read position to the sample, as exactly as the format allows.
    virtual HRESULT Seek(uint32_t sample) = 0;
    // PCM bytes in the output format; looping wraps to the loop start, otherwise fewer
    // bytes than asked (at last 0) mean the end.
    virtual int32_t Read(void* buffer, int32_t bytes) = 0;
    // The output format; valid while open.
    virtual const QLibWaveFormat* GetFormat() = 0;
    virtual uint32_t GetLength() = 0;
    virtual uint32_t BytesForSeconds(uint32_t seconds) = 0;
};

class IQPcmBase : public IUnknown {
public:
    virtual HRESULT Play(bool loop) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetFrequency(uint32_t hz) = 0;
    virtual HRESULT SetPan(int32_t pan) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool IsPlaying() = 0;
    virtual uint32_t GetFrequency() = 0;
    virtual int32_t GetPan() = 0;
    virtual HRESULT GetLevels(PcmLevelInfo* info) = 0;
    // decoder null: "OggS" at the start selects the Ogg Vorbis decoder, else WAVE.
    virtual HRESULT Load(IQStream* stream, IQPcmDecoder* decoder) = 0;
    virtual HRESULT LoadByName(const char* name, IQPcmDecoder* decoder) = 0;
};

class IQPcmMem : public IQPcmBase {
public:
    virtual HRESULT Unload() = 0;
    virtual uint32_t GetSize() = 0;
    // A new sound with a copy of the samples (out untouched on failure).
    virtual HRESULT Duplicate(ref_ptr<IQPcmMem>* out) = 0;
};

class IQPcmStream : public IQPcmBase {
public:
    virtual HRESULT Seek(uint32_t sample) = 0;
    // start -1: the decoder's own loop start.
    virtual HRESULT PlayFrom(bool loop, int32_t start) = 0;
    virtual HRESULT StopNow() = 0;
    virtual HRESULT SetFadeTimes(uint32_t fadeInMs, uint32_t fadeOutMs) = 0;
    virtual HRESULT SetFadeIn(uint32_t ms) = 0;
    virtual HRESULT SetFadeOut(uint32_t ms) = 0;
    virtual uint32_t GetLength() = 0;
};

// Description of a sound buffer (the flags say which controls a buffer asks for; the
// mixer gives every buffer all of them).
struct QLibSoundBufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0;
    const QLibWaveFormat* format = nullptr;
};

class IQPcmDevice : public IUnknown {
public:
    static constexpr GUID IID = IID_IQPcmDevice;

    // Opens the audio output; with a window, the refill tick arrives as its WM_TIMER.
    virtual HRESULT Init(IQWindow* window) = 0;
    virtual HRESULT Shutdown() = 0;
    virtual HRESULT SetPrimaryFormat(uint32_t bits, uint32_t rate, uint32_t channels) = 0;
    virtual HRESULT SetMasterVolume(int32_t volume) = 0;
    virtual int32_t GetMasterVolume() = 0;
    // A real sound while the device is open, else a silent one. S_OK.
    virtual HRESULT CreatePcmMem(ref_ptr<IQPcmMem>* out) = 0;
    virtual HRESULT CreatePcmStream(ref_ptr<IQPcmStream>* out) = 0;
    virtual HRESULT CreateSoundBuffer(const QLibSoundBufferDesc& desc, std::shared_ptr<platform::AudioBuffer>* out) = 0;
    // The private job root in which streamed sounds refill (no reference added).
    virtual QLibJob* GetJobRoot() = 0;
    // Takes a sound out of the master-volume registry (its destructor calls this).
    virtual void Unregister(IQPcmBase* sound) = 0;
    // Whether sounds made now are real sounds.
    virtual bool IsAvailable() = 0;
};
