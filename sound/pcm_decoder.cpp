#include "sound/pcm_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "sound/pcm_load.h"
#include "storage/stream_mng.h"

QLibRingBuffer::QLibRingBuffer(int32_t capacity) : m_data(size_t(std::max(capacity, 1)), 0) {}

int32_t QLibRingBuffer::AddData(const void* bytes, int32_t n) {
    const int32_t capacity = GetCapacity();
    const int32_t room = capacity - m_count;
    if (room <= 0) {
        QLibErrorChannel().Printf("QLibRingBuffer::AddData :Buffer Overflow");
        return 0;
    }
    n = std::clamp(n, 0, room);
    const int32_t at = (m_readPos + m_count) % capacity;
    const int32_t first = std::min(n, capacity - at);
    std::memcpy(m_data.data() + at, bytes, size_t(first));
    std::memcpy(m_data.data(), static_cast<const uint8_t*>(bytes) + first, size_t(n - first));
    m_count += n;
    return n;
}

int32_t QLibRingBuffer::Read(void* bytes, int32_t n) {
    const int32_t capacity = GetCapacity();
    n = std::clamp(n, 0, m_count);
    const int32_t first = std::min(n, capacity - m_readPos);
    std::memcpy(bytes, m_data.data() + m_readPos, size_t(first));
    std::memcpy(static_cast<uint8_t*>(bytes) + first, m_data.data(), size_t(n - first));
    m_readPos = (m_readPos + n) % capacity;
    m_count -= n;
    return n;
}

void QLibRingBuffer::Clear() {
    // The bytes stay: nothing reads past the count, and a looping short sound empties
    // the ring at every wrap.
    m_readPos = 0;
    m_count = 0;
}

namespace {

bool IsPlayablePcm(const QLibWaveFormat& f) {
    return f.channels >= 1 && f.channels <= 8 &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32) &&
           f.blockAlign == f.channels * (f.bitsPerSample / 8) && f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

// One conversion reads at most this many source bytes (but always one whole block), and
// never more than the data chunk holds: the format block's sizes only say how the data
// is cut, not how much there is.
constexpr uint32_t kMaxSourceBlock = 1u << 20;
// A stream converter is fed at least this much at once (or the whole data).
constexpr uint32_t kMinStreamSource = 4096;
// The most source bytes a block may spend on one byte of PCM: 64-bit float spends 4;
// a block that declares fewer samples than that is refused.
constexpr uint64_t kMaxSourcePerPcmByte = 4;

// WAVE_FORMAT_EXTENSIBLE whose sub-format is integer PCM.
bool IsExtensiblePcm(const uint8_t* block, uint32_t size) {
    return size >= 40 && block[0] == 0xFE && block[1] == 0xFF && block[24] == 1 && block[25] == 0;
}

// "RIFF" and "WAVE" at the start of the stream, where the WAVE view reads its header.
bool StartsAsWave(IQStream* stream) {
    const uint32_t at = stream->Tell();
    uint8_t head[12] = {};
    stream->Seek(0);
    const bool wave =
        stream->Read(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    stream->Seek(at);
    return wave;
}

}  // namespace

QLibPcmDecorder::~QLibPcmDecorder() { Close(); }

HRESULT QLibPcmDecorder::OpenFile(const char* name) {
    ref_ptr<IQStream> s = OpenStream(name);
    if (!s) return QLIB_E_FAIL;
    QLibLoadingSoundScope loading(name);
    return Open(s.Get());
}

void QLibPcmDecorder::ReportUnconverted(uint16_t tag) {
    m_check.Tell(QLibFormatString("変換できないWAVE形式です(形式タグ 0x%04X)", unsigned(tag)));
}

void QLibPcmDecorder::ReportBadBlock(uint32_t blockAlign, uint32_t samplesPerBlock) {
    m_check.Tell(QLibFormatString("WAVEのブロック指定が不正です(%uバイトのブロックに%uサンプル)", unsigned(blockAlign),
                                  unsigned(samplesPerBlock)));
}

HRESULT QLibPcmDecorder::Open(IQStream* stream) {
    Close();
    m_check.Start(QLibLoadingSoundName());
    if (!stream) return QLIB_E_FAIL;
    m_view = MakeRef<QLibWavStream>();
    m_view->Open(stream);
    // A walk that produced a format goes on, whether or not it reached the RIFF's end
    // cleanly: without a data chunk the sound opens and gives nothing.
    if (!m_view->HasFormat()) {
        m_check.Tell(!StartsAsWave(stream) ? "音声ファイルの形式ではありません(WAVEでもOgg Vorbisでもありません)"
                                           : "WAVEのfmtチャンクがないか壊れています");
        Close();
        return QLIB_E_FAIL;
    }
    m_source = reinterpret_cast<const QLibWaveFormat*>(m_view->GetFormatBlock());
    const uint8_t* block = m_view->GetFormatBlock();
    const uint32_t blockSize = m_view->GetFormatSize();
    if (m_source->formatTag == QLIB_WAVE_FORMAT_PCM || IsExtensiblePcm(block, blockSize)) {
        std::memcpy(&m_output, m_source, sizeof m_output);
        m_output.formatTag = QLIB_WAVE_FORMAT_PCM;
        if (!IsPlayablePcm(m_output)) {
            m_check.Tell(QLibFormatString("再生できないPCM形式です(%uch %ubit %uHz)", unsigned(m_output.channels),
                                          unsigned(m_output.bitsPerSample), unsigned(m_output.samplesPerSec)));
            Close();
            return QLIB_E_FAIL;
        }
        m_passthrough = true;
        m_view->TrimData(m_output.blockAlign);
        m_totalSamples = m_view->GetSize() / m_output.blockAlign;
        return Opened(QLIB_S_OK);
    }
    m_passthrough = false;
    m_output = QLibWaveFormat{};
    m_output.formatTag = QLIB_WAVE_FORMAT_PCM;
    m_converter = QLibOpenPcmConverter(block, blockSize, &m_output);
    m_blockSeek = !m_converter || m_converter->DecodesBlocksAlone();
    m_samplesPerBlock = m_converter ? m_converter->SamplesPerBlock() : 0;
    if (!m_converter || m_output.blockAlign == 0 ||
        (m_blockSeek && (m_source->blockAlign == 0 || !m_samplesPerBlock))) {
        ReportUnconverted(QLibConversionTag(block, blockSize));
        Close();
        return QLIB_E_FAIL;
    }
    if (m_blockSeek &&
        m_source->blockAlign > kMaxSourcePerPcmByte * uint64_t(m_samplesPerBlock) * m_output.blockAlign) {
        // A block of many bytes that gives next to nothing: every conversion would need
        // thousands of them.
        ReportBadBlock(m_source->blockAlign, m_samplesPerBlock);
        Close();
        return QLIB_E_FAIL;
    }
    m_skip = 0;
    m_decodedSamples = 0;
    if (m_blockSeek) {
        // Samples the data holds: whole blocks, then what a short last block holds.
        const uint32_t data = m_view->GetSize();
        const uint32_t align = m_source->blockAlign;
        uint64_t held = uint64_t(data / align) * m_samplesPerBlock;
        if (const uint32_t rest = data % align) {
            // What a short last block gives: convert a block of that length.
            std::vector<uint8_t> probe(rest, 0);
            std::vector<uint8_t> out(size_t(m_samplesPerBlock) * m_output.blockAlign);
            uint32_t used = 0;
            held +=
                m_converter->Convert(probe.data(), rest, out.data(), uint32_t(out.size()), &used) / m_output.blockAlign;
        }
        m_totalSamples = uint32_t(std::min<uint64_t>(held, 0xFFFFFFFFu));
        if (m_view->HasFact()) m_totalSamples = std::min(m_totalSamples, m_view->GetFactSamples());
    } else {
        // Only the fact chunk tells the length before the data is decoded.
        m_totalSamples = m_view->HasFact() && m_view->GetFactSamples() != 0 ? m_view->GetFactSamples() : kUnknownLength;
    }
    // The blocks of one conversion: for about kDestinationBlock bytes of PCM, bounded by
    // the data there is.
    const uint32_t data = std::max<uint32_t>(m_view->GetSize(), 1);
    uint32_t sourceBlock, destBlock;
    if (m_blockSeek) {
        const uint32_t align = m_source->blockAlign;
        const uint32_t most = std::max(align, kMaxSourceBlock - kMaxSourceBlock % align);
        sourceBlock = std::min({m_converter->SourceSize(kDestinationBlock), most, data});
        destBlock = m_converter->DestSize(sourceBlock);
    } else {
        sourceBlock =
            std::min(std::clamp(m_converter->SourceSize(kDestinationBlock), kMinStreamSource, kMaxSourceBlock), data);
        destBlock = kDestinationBlock;
    }
    m_sourceBlock.assign(sourceBlock, 0);
    m_destBlock.assign(destBlock, 0);
    m_ring = std::make_unique<QLibRingBuffer>(int32_t(2 * destBlock));
    return Opened(QLIB_S_FALSE);
}

HRESULT QLibPcmDecorder::Opened(HRESULT result) {
    m_check.SetSilence(QLibSilenceByte(m_output));
    if (!m_view->HasData()) m_check.Tell("WAVEにdataチャンクがありません");
    return result;
}

HRESULT QLibPcmDecorder::Close() {
    m_converter.reset();
    if (m_view) m_view->Close();
    m_source = nullptr;
    m_sourceBlock.clear();
    m_destBlock.clear();
    m_ring.reset();
    m_totalSamples = 0;
    m_samplesPerBlock = 0;
    return QLIB_S_OK;
}

HRESULT QLibPcmDecorder::SetLoop(bool loop) {
    const uint32_t marker = m_view ? m_view->FindMarker("loop") : QLibWavStream::kNoMarker;
    return SetLoopFrom(loop, marker == QLibWavStream::kNoMarker ? 0 : marker);
}

HRESULT QLibPcmDecorder::SetLoopFrom(bool loop, uint32_t startSample) {
    m_loop = loop;
    m_loopStart = startSample;
    m_loopReported = false;
    return QLIB_S_OK;
}

uint64_t QLibPcmDecorder::LoopStartBytes() const {
    const uint64_t align = m_output.blockAlign;
    return uint64_t(m_loopStart) * align;
}

void QLibPcmDecorder::ReportLoopStart() {
    // A sound without samples has been named for that already.
    if (m_loopReported || m_totalSamples == 0) return;
    m_loopReported = true;
    m_check.Tell(QLibFormatString("ループ開始位置(%u)が音の長さ(%u)を超えています", unsigned(m_loopStart),
                                  unsigned(m_totalSamples)));
}

HRESULT QLibPcmDecorder::Seek(uint32_t sample) {
    if (!m_source || !m_view) return QLIB_S_OK;
    m_check.Seeked(sample);
    if (m_passthrough) {
        const uint64_t align = m_output.blockAlign;
        if (align) m_view->Seek(uint32_t(std::min<uint64_t>(sample * align, 0xFFFFFFFFu)));
        return QLIB_S_OK;
    }
    SeekConverted(sample, false);
    return QLIB_S_OK;
}

void QLibPcmDecorder::SeekConverted(uint32_t sample, bool exact) {
    m_ring->Clear();
    if (m_blockSeek) {
        const uint64_t block = sample / m_samplesPerBlock;
        m_view->Seek(uint32_t(std::min<uint64_t>(block * m_source->blockAlign, 0xFFFFFFFFu)));
        m_skip = exact ? sample % m_samplesPerBlock : 0;
    } else {
        m_converter->Reset();
        m_view->Seek(0);
        m_decodedSamples = 0;
        m_skip = sample;
    }
}

int32_t QLibPcmDecorder::Read(void* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0 || !m_source || !m_view) return 0;
    // Whole output frames only.
    bytes -= bytes % m_output.blockAlign;
    auto* out = static_cast<uint8_t*>(buffer);
    return m_passthrough ? ReadPassthrough(out, bytes) : ReadConverted(out, bytes);
}

int32_t QLibPcmDecorder::ReadPassthrough(uint8_t* out, int32_t bytes) {
    int32_t done = 0;
    bool wrapped = false;
    while (done < bytes) {
        const uint32_t got = m_view->Read(out + done, uint32_t(bytes - done));
        m_check.Delivered(out + done, int32_t(got));
        done += int32_t(got);
        if (done >= bytes) break;
        m_check.AtEnd();
        if (!m_loop || (wrapped && got == 0)) break;
        const uint64_t start = LoopStartBytes();
        if (start >= m_view->GetSize()) {
            ReportLoopStart();
            break;
        }
        m_view->Seek(uint32_t(start));
        wrapped = true;
    }
    return done;
}

int32_t QLibPcmDecorder::ConvertNext(bool* end, bool* progress) {
    const uint32_t align = m_source->blockAlign;
    const uint32_t at = m_view->Tell();
    const uint32_t got = m_view->Read(m_sourceBlock.data(), uint32_t(m_sourceBlock.size()));
    // Samples of the sound before this conversion's first.
    uint64_t before = m_decodedSamples;
    if (m_blockSeek) {
        // The last read of the data: short, or up to its end (the source block may be
        // the whole data, shorter than a block).
        if (got < m_sourceBlock.size() || uint64_t(at) + got >= m_view->GetSize()) *end = true;
        if (got == 0) return 0;
        before = uint64_t(at / align) * m_samplesPerBlock;
    }
    // A stream converter is called at the end of the data too: it gives what it holds.
    uint32_t used = 0;
    const uint32_t written =
        m_converter->Convert(m_sourceBlock.data(), got, m_destBlock.data(), uint32_t(m_destBlock.size()), &used);
    if (used < got) m_view->Seek(at + used);
    if (m_blockSeek) {
        if (written == 0 && got >= align) return -1;
    } else if (written == 0) {
        // Nothing taken and nothing given: the data is over, or the codec gave up on it.
        if (used == 0) *end = true;
        *progress = used > 0;
        return 0;
    }
    *progress = true;
    const uint32_t frame = m_output.blockAlign;
    uint64_t kept = written / frame;
    const uint64_t left = m_totalSamples > before ? m_totalSamples - before : 0;
    if (kept >= left) {
        kept = left;
        *end = true;
    }
    m_decodedSamples = before + kept;
    const uint64_t skip = std::min<uint64_t>(m_skip, kept);
    m_skip -= uint32_t(skip);
    if (skip >= kept) return 0;
    return m_ring->AddData(m_destBlock.data() + skip * frame, int32_t((kept - skip) * frame));
}

int32_t QLibPcmDecorder::ReadConverted(uint8_t* out, int32_t bytes) {
    int32_t owed = bytes;
    bool end = false, wrapped = false;
    while (owed > 0) {
        if (m_ring->GetCount() > 0) {
            const int32_t k = m_ring->Read(out + (bytes - owed), owed);
            m_check.Delivered(out + (bytes - owed), k);
            owed -= k;
            continue;
        }
        if (end) {
            m_check.AtEnd();
            if (!m_loop || wrapped) break;
            if (m_loopStart >= m_totalSamples) {
                ReportLoopStart();
                break;
            }
            SeekConverted(m_loopStart, true);
            end = false;
            wrapped = true;
            continue;
        }
        bool progress = false;
        const int32_t added = ConvertNext(&end, &progress);
        if (added < 0) return 0;
        if (added > 0)
            wrapped = false;
        else if (!progress)
            end = true;  // no progress: treat as the end of the data
    }
    return bytes - owed;
}

uint32_t QLibPcmDecorder::GetLength() {
    if (!m_source || !m_view || m_source->avgBytesPerSec == 0 || m_source->channels == 0) return 0;
    const double ms = double(m_view->GetSize()) / double(m_source->avgBytesPerSec) * 1000.0;
    return uint32_t(ms) / m_source->channels;
}

uint32_t QLibPcmDecorder::BytesForSeconds(uint32_t seconds) {
    if (!m_source) return 0;
    const uint64_t n64 = uint64_t(m_output.blockAlign) * m_output.samplesPerSec * seconds;
    const uint32_t n = uint32_t(std::min<uint64_t>(n64, 0x7FFFFFFFu));
    if (m_passthrough) return n;
    return m_converter->DestSize(m_converter->SourceSize(n));
}
