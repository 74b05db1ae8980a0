/*
 * Plays a long sound through a looping ring buffer that a job keeps topped up. Load opens the
 * decoder, PlayFrom attaches the job, the job's start runs Begin (create, prefill, play), and each
 * Update runs Step until it returns false. Step sets the volume and calls Pump, which silences
 * what has played, counts it in m_played and has Refill decode more into m_written. The difference
 * of those two totals is what is still queued, and it drives both the refill size and the
 * detection of the end. Stop only asks for a fade-out; StopNow ends everything and drops the
 * decoder, so another Load is needed.
 */
#include "sound/pcm_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "sound/pcm_load.h"

namespace {
constexpr uint32_t kRingFlags = 0x80AA;
// A ring is never made larger than this, whatever the decoder claims per second.
constexpr uint32_t kMaxRing = 64u << 20;
}  // namespace

void QLibPcmStreamJob::OnStart() {
    // The result is not needed: a failed Begin clears m_loaded, and the next Step then ends
    // playback and closes the job.
    if (m_stream) m_stream->Begin();
}

void QLibPcmStreamJob::Update() {
    if (!m_stream || !m_stream->Step()) Close();
}

void QLibPcmStreamJob::OnEnd() {
    if (m_stream) m_stream->End();
    // Cleared so that nothing run after this reaches the stream again.
    m_stream = nullptr;
    QLibJob::OnEnd();
}

QLibPcmStream::~QLibPcmStream() {
    StopNow();
    LeaveRegistry();
}

HRESULT QLibPcmStream::Load(IQStream* stream, IQPcmDecoder* decoder) {
    // Comes before any check, so a failed Load leaves the stream empty rather than with its old
    // sound.
    StopNow();
    if (!stream) return QLIB_E_FAIL;
    ref_ptr<IQPcmDecoder> dec;
    if (decoder)
        dec.Reset(decoder);
    else
        dec = QLibChooseDecoder(stream);
    if (!dec || QLibFailed(dec->Open(stream))) return QLIB_E_FAIL;
    m_decoder = dec;
    m_loaded = true;
    return QLIB_S_OK;
}

void QLibPcmStream::DropJob() {
    if (!m_job) return;
    End();
    // Must come before Close, otherwise OnEnd would call back into a stream that may be in its
    // destructor.
    m_job->Forget();
    if (m_job->IsAttached()) m_job->Close();
    m_job.Release();
}

HRESULT QLibPcmStream::PlayFrom(bool loop, int32_t start) {
    if (!m_loaded || !m_decoder || !m_device || !m_device->GetJobRoot()) return QLIB_E_FAIL;
    // One job drives a stream: a running playback ends before the new one starts.
    DropJob();
    m_loop = loop;
    m_stopRequested = false;
    // Set before the job has started, so IsPlaying is true at once and the first Step does not
    // take the sound for ended.
    m_playing = true;
    if (start == -1)
        m_decoder->SetLoop(loop);
    else
        m_decoder->SetLoopFrom(loop, uint32_t(start));
    m_fadeState = 0;
    m_job = MakeRef<QLibPcmStreamJob>(this);
    m_job->SetResident();
    m_device->GetJobRoot()->AddChild(m_job.Get(), 0);
    return QLIB_S_OK;
}

bool QLibPcmStream::Begin() {
    m_played = 0;
    m_lastCursor = 0;
    m_ringBytes = 0;
    m_fadeState = 0;
    if (!CreateBuffer(kRingSeconds)) {
        m_loaded = false;
        return false;
    }
    Prefill();
    m_fadeStart = platform::MilliSeconds();
    // Silent until the Step below sets the real level, so no full-volume start is heard before the
    // fade-in.
    m_buffer->SetVolume(-10000);
    m_buffer->SetPan(m_pan);
    m_buffer->Play(true);
    m_playing = true;
    Step();
    return true;
}

bool QLibPcmStream::CreateBuffer(uint32_t seconds) {
    m_carry = 0;
    m_writePos = 0;
    if (!m_decoder) return false;
    m_format = *m_decoder->GetFormat();
    if (m_format.blockAlign == 0) return false;
    uint32_t ring = std::min(m_decoder->BytesForSeconds(seconds), kMaxRing);
    // A ring of whole frames keeps a frame from being split where the ring wraps.
    ring -= ring % m_format.blockAlign;
    m_ringBytes = ring;
    m_buffer.reset();
    if (ring == 0) return false;
    QLibSoundBufferDesc desc{kRingFlags, ring, &m_format};
    if (QLibFailed(m_device->CreateSoundBuffer(desc, &m_buffer)) || !m_buffer) return false;
    return SilenceRange(0, ring);
}

void QLibPcmStream::Prefill() {
    m_buffer->SetCurrentPosition(0);
    m_carry = 0;
    m_writePos = 0;
    m_lastCursor = 0;
    m_written = 0;
    m_played = 0;
    // Half the ring, about two of its four seconds, is decoded before playback starts; Pump brings
    // the rest later.
    Refill(m_ringBytes / 2);
    m_lastPump = platform::MilliSeconds();
    m_pumped = true;
}

bool QLibPcmStream::Step() {
    if (!m_playing) return false;
    if (!m_loaded || !m_buffer) {
        End();
        return false;
    }
    const uint32_t now = platform::MilliSeconds();
    // Unsigned subtraction, so the difference stays right when the millisecond counter wraps.
    const uint32_t since = now - m_fadeStart;
    int32_t level = m_volume;
    if (m_fadeState == 0 || m_fadeState == 2) {
        const uint32_t fade = m_fadeState == 0 ? m_fadeIn : m_fadeOut;
        const uint32_t e = std::min(since, fade);
        const float t = fade ? float(e) / float(fade) : 1.0f;
        // The fades move between 60 and 100 percent of the level measured up from -10000. With
        // volume 0 and a 1000 ms fade-in, 500 ms gives f = 0.8 and a level of -2000. A fade-out
        // ends at 0.6, or -4000, and playback is then cut. A fade of 0 ms goes straight to its end
        // value.
        float f;
        if (m_fadeState == 0)
            f = e >= fade ? 1.0f : 0.6f + 0.4f * t;
        else
            f = e >= fade ? 0.6f : 1.0f - 0.4f * t;
        level = int32_t(float(m_volume + 10000) * f - 10000.0f);
        if (m_fadeState == 0 && since > m_fadeIn) m_fadeState = 1;
        if (m_fadeState == 2 && since > m_fadeOut) {
            End();
            return false;
        }
    }
    m_buffer->SetVolume(QLibCombineVolume(m_device->GetMasterVolume(), level));
    if (!Pump()) {
        End();
        return false;
    }
    // m_stopRequested stays set, so without the state test each Step would restart the fade-out
    // and it would never finish.
    if (m_stopRequested && m_fadeState != 2) {
        m_fadeStart = now;
        m_fadeState = 2;
    }
    return true;
}

bool QLibPcmStream::Pump() {
    const uint32_t cursor = m_buffer->GetCurrentPosition();
    if (cursor == m_lastCursor) return true;
    // Distance modulo the ring, so pumps must come less than one full turn apart. With a ring of
    // 705600, a cursor going from 700000 to 6000 has moved 11600: 5600 bytes are silenced at the
    // end and 6000 at the start.
    const uint32_t d = cursor > m_lastCursor ? cursor - m_lastCursor : m_ringBytes - m_lastCursor + cursor;
    if (d < kPumpThreshold) return true;
    if (m_lastCursor + d <= m_ringBytes) {
        SilenceRange(m_lastCursor, d);
    } else {
        SilenceRange(m_lastCursor, m_ringBytes - m_lastCursor);
        SilenceRange(0, cursor);
    }
    m_played += d;
    m_lastPump = platform::MilliSeconds();
    m_pumped = true;
    m_lastCursor = cursor;
    const int64_t ring = m_ringBytes, queued = Queued();
    // At most a quarter of the ring per pump, and never past 90 percent queued. With a ring of
    // 705600 and 600000 queued, 35040 is left to fill. The result can be negative, hence the
    // signed type.
    const int64_t n = std::min({ring / 4, 9 * ring / 10 - queued, ring - ring / 10 - queued});
    if (n > int64_t(kMinRefill)) Refill(n);
    // Once the decoder is dry m_written stands still while the cursor runs on into silence, so the
    // sound ends only after its last byte has played.
    if (!m_loop && m_played > m_written) return false;
    return true;
}

// Decodes up to n bytes at m_writePos in one unbroken piece. What cannot be written now goes to
// m_carry and is added to the next request. The result is false when nothing was decoded, but the
// end of a sound is found by the totals in Pump.
bool QLibPcmStream::Refill(int64_t n) {
    const int64_t ring = m_ringBytes;
    const uint32_t align = m_format.blockAlign;
    if (align == 0 || ring == 0) return false;
    // The carry joins before the cap, so a refill never fills the ring past 90 percent
    // and never reaches bytes that have not played yet.
    n += m_carry;
    m_carry = 0;
    n = std::min(n, 9 * ring / 10 - Queued());
    if (n <= 0) return true;
    // Only whole frames are requested; the odd bytes wait in the carry.
    m_carry = uint32_t(n % align);
    n -= m_carry;
    if (n == 0) return true;
    if (m_writePos + n > ring) {
        // The part beyond the ring's end waits for the next refill. With a ring of 705600,
        // m_writePos 600000 and n 176400, 105600 bytes are written now and 70800 carried.
        m_carry += uint32_t(n - (ring - m_writePos));
        n = ring - m_writePos;
    }
    void* p = nullptr;
    uint32_t len = 0;
    if (!m_buffer->Lock(m_writePos, uint32_t(n), &p, &len, nullptr, nullptr)) {
        m_buffer->Stop();
        return false;
    }
    int32_t got = m_decoder->Read(p, int32_t(len));
    // A negative result counts as no data.
    got = std::clamp(got, 0, int32_t(len));
    if (got < int32_t(len)) std::memset(static_cast<uint8_t*>(p) + got, QLibSilenceByte(m_format), len - uint32_t(got));
    if (!m_buffer->Unlock()) {
        m_buffer->Stop();
        return false;
    }
    // Moves by the decoded bytes only, so the next refill overwrites the silence padded after a
    // short read.
    m_writePos = uint32_t((m_writePos + uint32_t(got)) % m_ringBytes);
    if (uint32_t(got) < len) m_carry += len - uint32_t(got);
    m_written += uint32_t(got);
    return got != 0;
}

// The range must not cross the ring's end, since only one piece is locked; Pump splits it at the
// wrap.
bool QLibPcmStream::SilenceRange(uint32_t start, uint32_t count) {
    if (count == 0) return true;
    void* p = nullptr;
    uint32_t len = 0;
    if (!m_buffer->Lock(start, count, &p, &len, nullptr, nullptr)) return false;
    std::memset(p, QLibSilenceByte(m_format), len);
    return m_buffer->Unlock();
}

bool QLibPcmStream::End() {
    if (m_playing) {
        if (m_buffer) m_buffer->Stop();
        m_buffer.reset();
        m_playing = false;
    }
    return true;
}

HRESULT QLibPcmStream::StopNow() {
    DropJob();
    // Covers playback left without a job, for which DropJob returns early.
    End();
    if (m_decoder) {
        m_decoder->Close();
        m_decoder.Release();
    }
    m_buffer.reset();
    m_loaded = false;
    m_playing = false;
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::Stop() {
    m_stopRequested = true;
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::SetVolume(int32_t volume) {
    // Reaches the buffer at the next Step, which works out the level anew each time.
    m_volume = volume;
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::Seek(uint32_t sample) {
    // Moves only the decoder: what is already queued in the ring is heard first.
    if (m_loaded && m_decoder) m_decoder->Seek(sample);
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::SetFadeTimes(uint32_t fadeIn, uint32_t fadeOut) {
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::SetFadeIn(uint32_t ms) {
    m_fadeIn = ms;
    return QLIB_S_OK;
}

HRESULT QLibPcmStream::SetFadeOut(uint32_t ms) {
    m_fadeOut = ms;
    return QLIB_S_OK;
}

uint32_t QLibPcmStream::GetLength() { return m_decoder ? m_decoder->GetLength() : 0; }

// Measures up to 100 frames from the play cursor and fills only the fields named in info->flags.
// If the buffer cannot be locked, the level fields keep their old values.
HRESULT QLibPcmStream::GetLevels(PcmLevelInfo* info) {
    if (!info || !m_decoder) return QLIB_S_FALSE;
    const QLibWaveFormat& f = *m_decoder->GetFormat();
    const uint32_t channels = std::min<uint32_t>(f.channels, 8);
    const uint32_t bytesPerSample = f.bitsPerSample / 8;
    if (info->flags & PcmLevelInfo::kChannels) info->channels = int16_t(channels);
    if (m_buffer && channels && bytesPerSample) {
        const uint32_t cursor = m_buffer->GetCurrentPosition();
        const uint32_t frameBytes = f.blockAlign ? f.blockAlign : bytesPerSample * channels;
        const uint32_t want = std::min(frameBytes * 100, m_buffer->GetSize());
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (m_buffer->Lock(cursor, want, &p1, &n1, &p2, &n2)) {
            std::vector<uint8_t> block(n1 + n2);
            std::memcpy(block.data(), p1, n1);
            // The range may wrap round the ring's end; joining both pieces lets frames be indexed
            // straight through.
            if (n2) std::memcpy(block.data() + n1, p2, n2);
            m_buffer->Unlock();
            const uint32_t frames = uint32_t(block.size()) / frameBytes;
            auto sample = [&](uint32_t frame, uint32_t c) -> int32_t {
                const uint8_t* s = block.data() + size_t(frame) * frameBytes + size_t(c) * bytesPerSample;
                // 8-bit samples are unsigned around 128 and are scaled to the 16-bit range: 255
                // becomes 32512 and 0 becomes -32768. Wider samples use their top two bytes.
                if (bytesPerSample == 1) return (int32_t(s[0]) - 128) * 256;
                return int16_t(uint16_t(s[bytesPerSample - 2] | (s[bytesPerSample - 1] << 8)));
            };
            if ((info->flags & PcmLevelInfo::kCurrent) && frames > 0)
                for (uint32_t c = 0; c < channels; ++c) info->current[c] = sample(0, c);
            const bool avg = info->flags & PcmLevelInfo::kAverages, peak = info->flags & PcmLevelInfo::kPeaks;
            if (avg || peak) {
                for (uint32_t c = 0; c < 8; ++c) {
                    if (avg) info->average10[c] = info->average50[c] = info->average100[c] = 0;
                    if (peak) info->peak10[c] = info->peak50[c] = info->peak100[c] = 0;
                }
                for (uint32_t fr = 0; fr < std::min<uint32_t>(frames, 100); ++fr) {
                    for (uint32_t c = 0; c < channels; ++c) {
                        const int32_t a = std::abs(sample(fr, c));
                        if (avg) {
                            if (fr < 10) info->average10[c] += a;
                            if (fr < 50) info->average50[c] += a;
                            info->average100[c] += a;
                        }
                        if (peak) {
                            if (fr < 10) info->peak10[c] = std::max(info->peak10[c], a);
                            if (fr < 50) info->peak50[c] = std::max(info->peak50[c], a);
                            info->peak100[c] = std::max(info->peak100[c], a);
                        }
                    }
                }
                if (avg)
                    for (uint32_t c = 0; c < 8; ++c) {
                        // The divisors are fixed, so with fewer frames the missing ones count as
                        // silence.
                        info->average10[c] /= 10;
                        info->average50[c] /= 50;
                        info->average100[c] /= 100;
                    }
            }
        }
    }
    if (info->flags & PcmLevelInfo::kPosition) {
        // Time played since Begin, not the place in the file: loops add up and a Seek does not
        // change it. At 176400 bytes per second, 352800 bytes give 2000 ms. m_played moves in
        // steps of at least kPumpThreshold, about 58 ms at that rate, so the clock fills in
        // between.
        uint32_t ms = f.avgBytesPerSec ? uint32_t(double(m_played) / double(f.avgBytesPerSec) * 1000.0) : 0;
        // The time since the last pump counts only while the sound plays.
        if (m_pumped && m_playing) ms += platform::MilliSeconds() - m_lastPump;
        info->position = int32_t(ms);
    }
    return QLIB_S_OK;
}
