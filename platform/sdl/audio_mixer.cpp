// The software mixer behind AudioBuffer: plain C++, no audio library involved, so tests
// can render frames without any device.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio_device.h"

namespace platform {

bool AudioFormat::IsValid() const {
    return channels >= 1 && channels <= 8 && (bits == 8 || bits == 16 || bits == 24 || bits == 32) && rate >= 100 &&
           rate <= 200000;
}

// What an AudioBuffer and its mixer share. The mixing thread changes position and playing, so both
// sides take the mixer's lock for the playback fields and the sample bytes; format and the size of
// data stay fixed after CreateBuffer.
struct AudioBufferState {
    AudioFormat format;
    std::vector<uint8_t> data;
    uint32_t frames = 0;
    // Frame 1 and a half is 0x180000000: index 1 above, half of 2^32 below.
    uint64_t position = 0;  // frame index in the upper 32 bits, fraction in the lower
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;  // 0: the format's rate
    bool playing = false;
    bool looping = false;
    float gainLeft = 1.0f, gainRight = 1.0f;

    // Volume and pan are hundredths of a decibel, hence the division by 2000: volume -600 gives
    // 10^-0.3, about half the amplitude. Pan only weakens the opposite side and never boosts the
    // near one. The extreme values give exact silence, where the formula would leave a small
    // remainder. The gains are cached, so each change of volume or pan has to be followed by this
    // call.
    void UpdateGains() {
        const double level = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
        double left = level, right = level;
        if (pan > 0) left *= std::pow(10.0, -pan / 2000.0);
        if (pan < 0) right *= std::pow(10.0, pan / 2000.0);
        if (pan >= 10000) left = 0.0;
        if (pan <= -10000) right = 0.0;
        gainLeft = float(left);
        gainRight = float(right);
    }
    uint32_t Rate() const { return frequency ? frequency : format.rate; }
};

namespace {

// One sample as a value on the 16-bit scale.
template <int Bits>
inline float Sample(const uint8_t* p) {
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    if constexpr (Bits == 8) {
        return float((int(p[0]) - 128) * 256);
    } else if constexpr (Bits == 16) {
        return float(int16_t(uint16_t(p[0] | (p[1] << 8))));
    } else if constexpr (Bits == 24) {
        // The three bytes go to the top of the word so that the shift back down carries the sign:
        // FF FF FF becomes -1, not 16777215.
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) * (1.0f / 256.0f);
    } else {
        const int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        return float(v) * (1.0f / 65536.0f);
    }
}

// Reads the frame at index, which must be below s.frames. Mono goes to both sides; of more than
// two channels only the first two are heard.
template <int Bits>
inline void Frame(const AudioBufferState& s, uint32_t index, float* left, float* right) {
    const uint32_t bytes = Bits / 8;
    const uint8_t* p = s.data.data() + size_t(index) * s.format.channels * bytes;
    *left = Sample<Bits>(p);
    *right = s.format.channels >= 2 ? Sample<Bits>(p + bytes) : *left;
}

// Adds frames of one buffer into the accumulator; stops the buffer at the end of a
// sound that does not loop.
template <int Bits>
void MixOne(AudioBufferState& s, float* acc, uint32_t frames, uint32_t outRate) {
    // Source frames per output frame in the same 32.32 form as position: a 22050 Hz sound in a
    // 44100 Hz mix steps by 0x80000000, half a frame.
    const uint64_t step = (uint64_t(s.Rate()) << 32) / outRate;
    const uint64_t end = uint64_t(s.frames) << 32;
    const float gl = s.gainLeft, gr = s.gainRight;
    uint64_t pos = s.position;
    uint32_t i = 0;
    // A position with a fraction, left by an earlier change of frequency, must go through the
    // interpolating loop even at equal rates. Here the step is one whole frame, so the fraction
    // stays zero throughout.
    if (step == (uint64_t(1) << 32) && (pos & 0xFFFFFFFFu) == 0) {
        // Same rate: no interpolation, whole runs up to the end of the buffer.
        while (i < frames) {
            uint32_t index = uint32_t(pos >> 32);
            const uint32_t run = std::min(frames - i, s.frames - index);
            const uint32_t ch = s.format.channels;
            const uint8_t* p = s.data.data() + size_t(index) * ch * (Bits / 8);
            float* a = acc + size_t(i) * 2;
            // Reads the samples in place, which matches Sample<16> on a little-endian machine.
            if (Bits == 16 && ch == 2) {
                const int16_t* q = reinterpret_cast<const int16_t*>(p);
                for (uint32_t k = 0; k < run; ++k) {
                    a[2 * k] += float(q[2 * k]) * gl;
                    a[2 * k + 1] += float(q[2 * k + 1]) * gr;
                }
            } else {
                for (uint32_t k = 0; k < run; ++k) {
                    float l, r;
                    Frame<Bits>(s, index + k, &l, &r);
                    a[2 * k] += l * gl;
                    a[2 * k + 1] += r * gr;
                }
            }
            i += run;
            pos += uint64_t(run) << 32;
            // The run was cut at the buffer's end, so pos can reach end but not pass it, and the
            // subtraction below gives exactly 0.
            if (pos >= end) {
                if (!s.looping) {
                    s.playing = false;
                    // Rewound so that the next Play starts from the beginning; the rest of the
                    // output gets nothing from this buffer.
                    pos = 0;
                    break;
                }
                pos -= end;
            }
        }
        s.position = pos;
        return;
    }
    for (; i < frames; ++i) {
        const uint32_t index = uint32_t(pos >> 32);
        uint32_t next = index + 1;
        // The last frame blends towards frame 0 in a loop, so the seam is smooth, and otherwise
        // towards itself, which holds its value.
        if (next >= s.frames) next = s.looping ? 0 : index;
        // The cast drops the frame index and keeps the fraction, scaled to between 0 and 1.
        const float t = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        float l0, r0, l1, r1;
        Frame<Bits>(s, index, &l0, &r0);
        Frame<Bits>(s, next, &l1, &r1);
        acc[2 * i] += (l0 + (l1 - l0) * t) * gl;
        acc[2 * i + 1] += (r0 + (r1 - r0) * t) * gr;
        pos += step;
        if (pos >= end) {
            if (!s.looping) {
                s.playing = false;
                pos = 0;
                break;
            }
            // A single step can be longer than a very short buffer, so one subtraction might not
            // bring pos back inside: with 2 frames and a step of 4.5, position 1 goes to 5.5 and
            // wraps to 1.5.
            pos %= end;
        }
    }
    s.position = pos;
}

}  // namespace

// The rate divides in MixOne and GetCurrentPosition, so zero is replaced.
AudioMixer::AudioMixer(uint32_t rate) : m_rate(rate ? rate : 44100) {}
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioBuffer> AudioMixer::CreateBuffer(const AudioFormat& format, uint32_t bytes) {
    // Only whole frames are accepted, and at least one, so the later divisions by s.frames and the
    // frame indexing hold.
    if (!format.IsValid() || bytes == 0 || bytes % format.BlockAlign() != 0 || bytes > (256u << 20)) return nullptr;
    auto state = std::make_shared<AudioBufferState>();
    state->format = format;
    try {
        // Silence is the midpoint 0x80 in unsigned 8-bit samples and zero in the signed widths.
        state->data.assign(bytes, format.bits == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    state->frames = bytes / format.BlockAlign();
    state->UpdateGains();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_buffers.push_back(state);
    }
    // The buffer holds a reference to the mixer, which therefore outlives it; shared_from_this
    // needs the mixer itself to be owned by a shared_ptr.
    return std::unique_ptr<AudioBuffer>(new AudioBuffer(shared_from_this(), state));
}

void AudioMixer::Remove(AudioBufferState* state) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(),
                                   [state](const std::shared_ptr<AudioBufferState>& b) { return b.get() == state; }),
                    m_buffers.end());
}

size_t AudioMixer::GetBufferCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_buffers.size();
}

void AudioMixer::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    MixLocked(out, frames);
}

// The caller must hold m_lock. Writes frames stereo pairs to out, silence where nothing plays.
void AudioMixer::MixLocked(int16_t* out, uint32_t frames) {
    if (m_accumulator.size() < size_t(frames) * 2) m_accumulator.resize(size_t(frames) * 2);
    float* acc = m_accumulator.data();
    std::fill(acc, acc + size_t(frames) * 2, 0.0f);
    for (auto& b : m_buffers) {
        AudioBufferState& s = *b;
        // A stopped buffer is skipped whole, so its position stays where it was.
        if (!s.playing || s.frames == 0) continue;
        switch (s.format.bits) {
            case 8: MixOne<8>(s, acc, frames, m_rate); break;
            case 16: MixOne<16>(s, acc, frames, m_rate); break;
            case 24: MixOne<24>(s, acc, frames, m_rate); break;
            // Only 32 is left here, since CreateBuffer refuses formats that IsValid does not
            // accept.
            default: MixOne<32>(s, acc, frames, m_rate); break;
        }
    }
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        const float v = acc[i];
        // Limited once, after all buffers are summed, so loud sounds that cancel each other are
        // not clipped on the way.
        out[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : int16_t(std::lrint(v));
    }
}

AudioBuffer::AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioBufferState> state)
    : m_mixer(std::move(mixer)), m_state(std::move(state)) {}

// Waits for a mix in progress, as that holds the lock; afterwards the mixer no longer lists the
// state.
AudioBuffer::~AudioBuffer() { m_mixer->Remove(m_state.get()); }

uint32_t AudioBuffer::GetSize() const { return uint32_t(m_state->data.size()); }
const AudioFormat& AudioBuffer::GetFormat() const { return m_state->format; }

// Hands out a copy of the range, not the live samples, so the caller can take its time without
// holding up the mixer; Unlock writes it back. One lock at a time: a second call fails until then.
bool AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
    const uint32_t size = GetSize();
    // Zero bytes asks for the whole buffer from its start, whatever the offset.
    if (bytes == 0) bytes = size, offset = 0;
    if (m_locked || offset >= size || bytes > size) return false;
    m_lockOffset = offset;
    // A range past the end goes on at the start: in a buffer of 1000 bytes, offset 900 with 300
    // bytes gives parts of 100 and 200.
    m_lockFirst = std::min(bytes, size - offset);
    m_lockSecond = bytes - m_lockFirst;
    m_lockCopy.resize(bytes);
    {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        // Filled with the present samples because Unlock writes back the whole range, including
        // bytes the caller left alone.
        std::memcpy(m_lockCopy.data(), m_state->data.data() + offset, m_lockFirst);
        if (m_lockSecond) std::memcpy(m_lockCopy.data() + m_lockFirst, m_state->data.data(), m_lockSecond);
    }
    m_locked = true;
    if (p1) *p1 = m_lockCopy.data();
    if (n1) *n1 = m_lockFirst;
    if (p2) *p2 = m_lockSecond ? m_lockCopy.data() + m_lockFirst : nullptr;
    if (n2) *n2 = m_lockSecond;
    return true;
}

bool AudioBuffer::Unlock() {
    if (!m_locked) return false;
    {
        // Both parts are written under one lock, so a mix hears either the old range or the new
        // one.
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        std::memcpy(m_state->data.data() + m_lockOffset, m_lockCopy.data(), m_lockFirst);
        if (m_lockSecond) std::memcpy(m_state->data.data(), m_lockCopy.data() + m_lockFirst, m_lockSecond);
    }
    m_locked = false;
    return true;
}

void AudioBuffer::Play(bool loop) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // The position is left alone: a stopped sound goes on from where it was, while one that ran
    // out starts at 0.
    m_state->playing = true;
    m_state->looping = loop;
}

void AudioBuffer::Stop() {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_state->playing = false;
}

uint32_t AudioBuffer::GetCurrentPosition(uint32_t* write) const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    const AudioBufferState& s = *m_state;
    const uint32_t block = s.format.BlockAlign();
    const uint32_t frame = uint32_t(s.position >> 32);
    if (write) {
        // The write position lies one mixing period ahead, converted to this buffer's rate, plus
        // one frame for the rounding: a period of 441 at 22050 Hz in a 44100 Hz mix gives 220 + 1
        // frames.
        const uint64_t ahead = uint64_t(m_mixer->m_period) * s.Rate() / m_mixer->m_rate + 1;
        *write = uint32_t((frame + ahead) % s.frames) * block;
    }
    return frame * block;
}

bool AudioBuffer::SetCurrentPosition(uint32_t position) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    AudioBufferState& s = *m_state;
    // Rounds down to the start of a frame: with 4-byte frames, byte 10 means frame 2.
    const uint32_t frame = position / s.format.BlockAlign();
    if (frame >= s.frames) return false;
    s.position = uint64_t(frame) << 32;
    return true;
}

void AudioBuffer::SetVolume(int32_t volume) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_state->volume = std::clamp(volume, -10000, 0);
    m_state->UpdateGains();
}

int32_t AudioBuffer::GetVolume() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_state->volume;
}

void AudioBuffer::SetPan(int32_t pan) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_state->pan = std::clamp(pan, -10000, 10000);
    m_state->UpdateGains();
}

int32_t AudioBuffer::GetPan() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_state->pan;
}

bool AudioBuffer::SetFrequency(uint32_t hz) {
    // Zero is let through: it returns the buffer to its format's rate, which GetFrequency then
    // reports.
    if (hz != 0 && (hz < 100 || hz > 200000)) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_state->frequency = hz;
    return true;
}

uint32_t AudioBuffer::GetFrequency() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_state->Rate();
}

uint32_t AudioBuffer::GetStatus() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // A stopped buffer reports no looping either, although the flag is kept.
    if (!m_state->playing) return 0;
    return kStatusPlaying | (m_state->looping ? kStatusLooping : 0);
}

}  // namespace platform
