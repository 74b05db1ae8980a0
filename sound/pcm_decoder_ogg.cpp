/*
 * Feeds libvorbisfile from an engine stream through four callbacks and hands out the decoded
 * samples. Open keeps the stream, lets the library parse the headers and derives the output
 * format. After that, Read pulls decoded bytes, while Seek and GetLength work in samples. m_open
 * tells whether the library state is live: it gates those three calls and decides whether Close
 * has anything to clear. Loop settings are kept apart from the open file, so they survive Close
 * and a new Open.
 */
#include "sound/pcm_decoder_ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "sound/pcm_load.h"
#include "storage/stream_mng.h"

struct QLibPcmDecorderOgg::Vorbis {
    OggVorbis_File file;
};

namespace {

// Consecutive decoding errors after which a read gives up on the rest of the data.
constexpr int kMaxErrors = 32;

// Follows the fread contract: the result counts items, not bytes, hence the division by size. The
// request is multiplied in 64 bits and capped at 0x7FFFFFFF before it is narrowed for the stream.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    const uint64_t want = uint64_t(size) * count;
    if (!buffer || want == 0) return 0;
    auto* s = static_cast<IQStream*>(source);
    return s->Read(buffer, uint32_t(std::min<uint64_t>(want, 0x7FFFFFFFu))) / (size ? size : 1);
}

// The target is computed in signed 64 bits so a negative result can be refused. With a 1000-byte
// stream, SEEK_END and -200 give 800, while 1001 answers -1. The end position itself must be
// accepted, because the library seeks there to learn the size.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<IQStream*>(source);
    int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = int64_t(s->Tell()) + offset; break;
        case SEEK_END: target = int64_t(s->GetSize()) + offset; break;
        default: return -1;
    }
    if (target < 0 || target > int64_t(s->GetSize())) return -1;
    s->Seek(uint32_t(target));
    return 0;
}

// ov_clear calls this, but the stream belongs to m_source, so nothing is closed here.
int CloseCallback(void*) { return 0; }

long TellCallback(void* source) { return long(static_cast<IQStream*>(source)->Tell()); }

// Why libvorbisfile did not open a stream, by its result.
const char* WhyNotOpened(int error) {
    switch (error) {
        case OV_ENOTVORBIS: return "Vorbisのデータではありません";
        case OV_EVERSION: return "対応していないVorbisの版です";
        case OV_EBADHEADER: return "ヘッダーが壊れています";
        case OV_EREAD: return "データを読み込めません";
        default: return "データが壊れています";
    }
}

const ov_callbacks kCallbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};

}  // namespace

QLibPcmDecorderOgg::QLibPcmDecorderOgg() : m_vf(std::make_unique<Vorbis>()) {
    std::memset(&m_vf->file, 0, sizeof m_vf->file);
}

QLibPcmDecorderOgg::~QLibPcmDecorderOgg() { Close(); }

HRESULT QLibPcmDecorderOgg::OpenFile(const char* name) {
    ref_ptr<IQStream> s = OpenStream(name);
    if (!s) return QLIB_E_FAIL;
    QLibLoadingSoundScope loading(name);
    return Open(s.Get());
}

HRESULT QLibPcmDecorderOgg::Open(IQStream* stream) {
    Close();
    if (!stream) return QLIB_E_FAIL;
    m_check.Start(QLibLoadingSoundName());
    // The library keeps only the bare stream pointer, so m_source must hold the stream for as long
    // as the file is open.
    m_source.Reset(stream);
    if (const int error = ov_open_callbacks(stream, &m_vf->file, nullptr, 0, kCallbacks); error != 0) {
        std::memset(&m_vf->file, 0, sizeof m_vf->file);  // a failed open has cleared itself
        Close();
        m_check.Tell(QLibFormatString("Ogg Vorbisのデータを開けません(%s)", WhyNotOpened(error)));
        return QLIB_E_FAIL;
    }
    // Set before the format check, so that Close on the rejection path also runs ov_clear.
    m_open = true;
    vorbis_info* info = ov_info(&m_vf->file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 100 || info->rate > 200000) {
        // The text is built before Close, because info points into library state that ov_clear
        // frees.
        const std::string why = info ? QLibFormatString("再生できないOgg Vorbis形式です(%dch %luHz)", info->channels,
                                                        static_cast<unsigned long>(info->rate))
                                     : std::string("再生できないOgg Vorbis形式です");
        Close();
        m_check.Tell(why);
        return QLIB_E_FAIL;
    }
    m_format.formatTag = QLIB_WAVE_FORMAT_PCM;
    m_format.channels = uint16_t(info->channels);
    m_format.samplesPerSec = uint32_t(info->rate);
    m_format.bitsPerSample = 16;
    // Each sample takes two bytes: stereo at 44100 Hz gives a blockAlign of 4 and 176400 bytes per
    // second.
    m_format.blockAlign = uint16_t(info->channels * 2);
    m_format.avgBytesPerSec = m_format.blockAlign * m_format.samplesPerSec;
    m_format.extraSize = 18;
    m_reported = false;
    m_damageReported = false;
    return QLIB_S_OK;
}

HRESULT QLibPcmDecorderOgg::Close() {
    if (m_open) ov_clear(&m_vf->file);
    std::memset(&m_vf->file, 0, sizeof m_vf->file);
    m_open = false;
    m_source.Release();
    m_format = QLibWaveFormat{};
    return QLIB_S_OK;
}

HRESULT QLibPcmDecorderOgg::SetLoop(bool loop) { return SetLoopFrom(loop, 0); }

HRESULT QLibPcmDecorderOgg::SetLoopFrom(bool loop, uint32_t startSample) {
    // The start is stored unchecked, since no file need be open yet; Seek and Read compare it with
    // the length.
    m_loop = loop;
    m_loopStart = startSample;
    return QLIB_S_OK;
}

uint32_t QLibPcmDecorderOgg::GetLength() {
    if (!m_open) return 0;
    const ogg_int64_t n = ov_pcm_total(&m_vf->file, -1);
    // The library answers a negative code when it cannot tell the length, for example on an
    // unseekable source; that becomes 0.
    return n < 0 ? 0 : uint32_t(n);
}

uint32_t QLibPcmDecorderOgg::BytesForSeconds(uint32_t seconds) {
    // Close zeroes the format, so a closed decoder answers 0.
    return uint32_t(m_format.blockAlign) * m_format.samplesPerSec * seconds;
}

HRESULT QLibPcmDecorderOgg::Seek(uint32_t sample) {
    if (!m_open) return QLIB_S_OK;
    const uint32_t n = GetLength();
    // A position past the end is folded into the loop. With length 1000, loop start 200 and sample
    // 1900, the result is 200 + 1700 % 800 = 300. Requiring the start to lie below the length also
    // keeps the divisor above zero. A sample equal to the length stays there, and the next Read
    // does the wrapping.
    if (sample > n) {
        if (m_loop && m_loopStart < n)
            sample = m_loopStart + (sample - m_loopStart) % (n - m_loopStart);
        else
            sample = n;
    }
    m_check.Seeked(sample);
    ov_pcm_seek(&m_vf->file, ogg_int64_t(sample));
    return QLIB_S_OK;
}

int32_t QLibPcmDecorderOgg::Read(void* buffer, int32_t bytes) {
    if (!m_open || !buffer || bytes <= 0) return 0;
    auto* out = static_cast<char*>(buffer);
    int32_t total = 0;
    int errors = 0;
    bool wrapped = false;
    while (bytes > 0) {
        int section = 0;
        // Asks for little-endian, 16-bit, signed samples. One call may return far less than
        // requested, so the loop continues until the buffer is full or the data ends.
        const long r = ov_read(&m_vf->file, out, bytes, 0, 2, 1, &section);
        if (r > 0) {
            m_check.Delivered(out, int32_t(r));
            out += r;
            total += int32_t(r);
            bytes -= int32_t(r);
            errors = 0;
            wrapped = false;
            continue;
        }
        if (r < 0) {
            // A hole or a damaged page: skip it, but not forever. What is skipped is told
            // (once), as is a read that gives up.
            if (!m_damageReported) m_check.Tell("Ogg Vorbisのデータが壊れています");
            m_damageReported = true;
            // Only consecutive errors count, as decoded bytes reset the counter; the 32nd in a row
            // falls through and is treated as the end.
            if (++errors < kMaxErrors) continue;
        }
        // The end of the data (or of what can be decoded).
        m_check.AtEnd();
        // wrapped is still set if nothing was decoded since the last jump to the loop start.
        // Stopping then keeps a loop that yields no samples from spinning forever.
        if (!m_loop || wrapped) break;
        if (m_loopStart >= GetLength()) {
            // A sound without samples has been named for that already.
            if (!m_reported && GetLength() != 0)
                m_check.Tell(QLibFormatString("ループ開始位置(%u)が音の長さ(%u)を超えています", unsigned(m_loopStart),
                                              unsigned(GetLength())));
            m_reported = true;
            break;
        }
        if (ov_pcm_seek(&m_vf->file, ogg_int64_t(m_loopStart)) != 0) break;
        wrapped = true;
        errors = 0;
    }
    return total;
}
