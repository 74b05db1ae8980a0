// Audio output: a software mixer of sound buffers and the device that plays it.
//
// AudioMixer holds the buffers that sounds write decoded PCM into. Each buffer has its
// own format (integer PCM of 8, 16, 24 or 32 bits, 1 to 8 channels, any rate), memory,
// play and write cursors, volume in hundredths of a decibel (0 full, -10000 silent),
// pan (-10000 left only .. 10000 right only, the louder side stays at full level),
// playback frequency (resampled linearly to the mixer's rate), a looping flag and a
// playing status. Mix renders frames of 16-bit stereo at the mixer's rate; tests call
// it directly, AudioOutput calls it from the audio thread.
//
// Locking: every buffer operation takes the mixer's lock, which the audio thread holds
// while it mixes. Lock hands out copies of the requested regions and Unlock writes them
// back under the lock, so the audio thread never reads memory the main thread writes.
// A buffer object (held by shared_ptr) may be dropped at any time from the main thread:
// its destructor takes it out of the mixer under the lock.
//
// AudioOutput opens the system's audio device (SDL2) at the mixer's format. Open fails
// (null) when no device opens or when the driver is SDL's "dummy" driver, which plays
// nothing: callers then treat sound as unavailable.
//
// PeriodicMessage posts one message to a window at a fixed period from a timer thread;
// a message is posted again only after the receiver took the last one (Acknowledge), so
// a busy main thread never finds a backlog of ticks; one left unacknowledged for a second
// is posted again.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// Integer PCM layout of a buffer.
struct AudioFormat {
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t BlockAlign() const { return uint16_t(channels * (bits / 8)); }
    bool IsValid() const;
};

class AudioMixer;
struct AudioBufferState;

class AudioBuffer {
public:
    static constexpr uint32_t kStatusPlaying = 0x1;
    static constexpr uint32_t kStatusLooping = 0x4;

    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    uint32_t GetSize() const;
    const AudioFormat& GetFormat() const;
    // Up to two regions covering bytes from offset (wrapping at the end of the buffer),
    // holding the current contents; bytes 0 takes the whole buffer. False when the range
    // is not inside the buffer or another lock is open.
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2);
    // Writes the locked regions back. False without an open lock.
    bool Unlock();
    void Play(bool loop);
    void Stop();
    // Play cursor (bytes, whole frames) and the write cursor (one mixer period ahead).
    uint32_t GetCurrentPosition(uint32_t* write = nullptr) const;
    bool SetCurrentPosition(uint32_t position);
    void SetVolume(int32_t volume);  // clamped to -10000..0
    int32_t GetVolume() const;
    void SetPan(int32_t pan);  // clamped to -10000..10000
    int32_t GetPan() const;
    // 0 means the format's own rate. False outside 100..200000 Hz.
    bool SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;
    uint32_t GetStatus() const;

private:
    friend class AudioMixer;
    AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioBufferState> state);
    std::shared_ptr<AudioMixer> m_mixer;
    std::shared_ptr<AudioBufferState> m_state;
    std::vector<uint8_t> m_lockCopy;
    uint32_t m_lockOffset = 0, m_lockFirst = 0, m_lockSecond = 0;
    bool m_locked = false;
};

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
public:
    // Output of Mix: 16-bit stereo at this rate.
    explicit AudioMixer(uint32_t rate = 44100);
    ~AudioMixer();
    static std::shared_ptr<AudioMixer> Create(uint32_t rate = 44100) { return std::make_shared<AudioMixer>(rate); }

    // A silent, stopped buffer; null for an invalid format or a size that is 0, not whole
    // frames or above 256 MB.
    std::unique_ptr<AudioBuffer> CreateBuffer(const AudioFormat& format, uint32_t bytes);
    // Renders frames of interleaved stereo into out, advancing every playing buffer.
    void Mix(int16_t* out, uint32_t frames);
    uint32_t GetRate() const { return m_rate; }
    // Frames the output renders per callback; the write cursor runs this far ahead.
    void SetPeriod(uint32_t frames) { m_period = frames; }
    size_t GetBufferCount();

private:
    friend class AudioBuffer;
    void Remove(AudioBufferState* state);
    void MixLocked(int16_t* out, uint32_t frames);

    mutable std::mutex m_lock;
    uint32_t m_rate;
    uint32_t m_period = 1024;
    std::vector<std::shared_ptr<AudioBufferState>> m_buffers;
    std::vector<float> m_accumulator;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the default device at the mixer's rate, 16-bit stereo, and starts playing the
    // mixer through it; null when sound is unavailable.
    static std::unique_ptr<AudioOutput> Open(std::shared_ptr<AudioMixer> mixer);
    // Why the last Open returned null, in UTF-8 (empty after one that opened).
    static std::string LastOpenError();
    // The name of the driver in use ("pulseaudio", "alsa", "disk", ...).
    virtual const char* GetDriverName() = 0;
};

class PeriodicMessage {
public:
    // Posts message (wParam = id) to window every periodMs until destroyed.
    PeriodicMessage(HWND window, uint32_t message, uintptr_t id, uint32_t periodMs);
    ~PeriodicMessage();
    PeriodicMessage(const PeriodicMessage&) = delete;
    PeriodicMessage& operator=(const PeriodicMessage&) = delete;
    // The receiver took the message: the next tick may post again.
    void Acknowledge();
    bool IsRunning() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
