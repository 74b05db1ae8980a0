// MPEG layer 3 data inside WAVE (format tag 0x55), decoded by libmpg123 in feed mode:
// the data chunk's bytes go in as they come, 16-bit PCM in the format block's rate and
// channel count comes out. The decoder's state runs across the whole data, so it is a
// stream converter: it starts again only from the beginning.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "sound/pcm_converter.h"

namespace {

class Mp3Converter final : public QLibPcmConverter {
public:
    ~Mp3Converter() override {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    // False when libmpg123 cannot be set up for the format.
    bool Init(const QLibWaveFormat& f) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
        if (!m_handle) return false;
        // Tags are skipped, not read: libmpg123 would otherwise allocate the size an ID3v2
        // header declares (up to 256 MB) before that much data is there.
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
        // Only the format the WAVE header names; the frames must agree with it.
        if (mpg123_format_none(m_handle) != MPG123_OK ||
            mpg123_format(m_handle, long(f.samplesPerSec), f.channels == 1 ? MPG123_MONO : MPG123_STEREO,
                          MPG123_ENC_SIGNED_16) != MPG123_OK)
            return false;
        m_frameBytes = 2u * f.channels;
        m_pcmPerSecond = m_frameBytes * f.samplesPerSec;
        // The header's byte rate, else that of 128 kbit/s.
        m_sourcePerSecond = f.avgBytesPerSec ? f.avgBytesPerSec : 16000;
        return mpg123_open_feed(m_handle) == MPG123_OK;
    }

    uint32_t Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCap, uint32_t* used) override {
        *used = 0;
        uint32_t written = 0;
        dstCap -= dstCap % m_frameBytes;
        // Feeds input only when the decoder asks for it, so that what it did not take can
        // be given again.
        while (written < dstCap && !m_failed) {
            size_t done = 0;
            const int r = mpg123_read(m_handle, dst + written, dstCap - written, &done);
            written += uint32_t(done);
            if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
                if (r == MPG123_NEW_FORMAT && !FormatAgrees()) m_failed = true;
                continue;
            }
            if (r == MPG123_NEED_MORE && *used < srcBytes) {
                if (mpg123_feed(m_handle, src + *used, srcBytes - *used) != MPG123_OK) {
                    m_failed = true;
                    break;
                }
                *used = srcBytes;
                continue;
            }
            if (r != MPG123_NEED_MORE && r != MPG123_DONE) m_failed = true;
            break;
        }
        return written - written % m_frameBytes;
    }
    uint32_t SourceSize(uint32_t dstBytes) override {
        const uint64_t bytes = std::max<uint64_t>(1, uint64_t(dstBytes) * m_sourcePerSecond / m_pcmPerSecond);
        return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    }
    uint32_t DestSize(uint32_t srcBytes) override {
        const uint64_t bytes = uint64_t(srcBytes) * m_pcmPerSecond / m_sourcePerSecond;
        return uint32_t(std::min<uint64_t>(bytes - bytes % m_frameBytes, 0x7FFFFFFFu));
    }
    uint32_t SamplesPerBlock() override { return 0; }
    bool DecodesBlocksAlone() override { return false; }
    void Reset() override {
        mpg123_close(m_handle);
        m_failed = mpg123_open_feed(m_handle) != MPG123_OK;
    }

private:
    bool FormatAgrees() {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(m_handle, &rate, &channels, &encoding) == MPG123_OK &&
               uint32_t(channels) * 2 == m_frameBytes && encoding == MPG123_ENC_SIGNED_16 &&
               uint32_t(rate) * m_frameBytes == m_pcmPerSecond;
    }

    mpg123_handle* m_handle = nullptr;
    uint32_t m_frameBytes = 2, m_pcmPerSecond = 1, m_sourcePerSecond = 1;
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<QLibPcmConverter> QLibOpenMp3Converter(const uint8_t* fmt, uint32_t, QLibWaveFormat* out) {
    QLibWaveFormat f;
    std::memcpy(&f, fmt, sizeof f);
    if (f.formatTag != QLIB_WAVE_FORMAT_MPEGLAYER3 || f.channels < 1 || f.channels > 2 || f.samplesPerSec < 8000 ||
        f.samplesPerSec > 48000)
        return nullptr;
    auto converter = std::make_unique<Mp3Converter>();
    if (!converter->Init(f)) return nullptr;
    QLibPcmOutputFormat(f, out);
    return converter;
}
