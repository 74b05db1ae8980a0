#include "sound/pcm_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"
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

// WAVE_FORMAT_EXTENSIBLE whose sub-format is integer PCM.
bool IsExtensiblePcm(const uint8_t* block, uint32_t size) {
    return size >= 40 && block[0] == 0xFE && block[1] == 0xFF && block[24] == 1 && block[25] == 0;
}

}  // namespace

QLibPcmDecorder::~QLibPcmDecorder() { Close(); }

HRESULT QLibPcmDecorder::OpenFile(const char* name) {
    ref_ptr<IQStream> s = OpenStream(name);
    if (!s) return QLIB_E_FAIL;
    return Open(s.Get());
}

HRESULT QLibPcmDecorder::Open(IQStream* stream) {
    Close();
    if (!stream) return QLIB_E_FAIL;
    m_view = MakeRef<QLibWavStream>();
    m_view->Open(stream);
    if (!m_view->HasFormat()) {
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
            QLibSystemLog().Printf("再生できないPCM形式です(%uch %ubit %uHz)", unsigned(m_output.channels),
                                   unsigned(m_output.bitsPerSample), unsigned(m_output.samplesPerSec));
            Close();
            return QLIB_E_FAIL;
        }
        m_passthrough = true;
        m_view->TrimData(m_output.blockAlign);
        m_totalSamples = m_view->GetSize() / m_output.blockAlign;
        return QLIB_S_OK;
    }
    m_passthrough = false;
    m_output = QLibWaveFormat{};
    m_output.formatTag = QLIB_WAVE_FORMAT_PCM;
    m_converter = QLibOpenPcmConverter(block, blockSize, &m_output);
    if (!m_converter || m_output.blockAlign == 0 || m_source->blockAlign == 0) {
        Close();
        return QLIB_E_FAIL;
    }
    m_samplesPerBlock = m_converter->SamplesPerBlock();
    // Samples the data holds: whole blocks, then what a short last block holds.
    const uint32_t data = m_view->GetSize();
    const uint32_t align = m_source->blockAlign;
    uint64_t held = uint64_t(data / align) * m_samplesPerBlock;
    if (const uint32_t rest = data % align) {
        // What a short last block gives: convert a block of that length.
        std::vector<uint8_t> probe(rest, 0);
        std::vector<uint8_t> out(size_t(m_samplesPerBlock) * m_output.blockAlign);
        held += m_converter->Convert(probe.data(), rest, out.data(), uint32_t(out.size())) / m_output.blockAlign;
    }
    m_totalSamples = uint32_t(std::min<uint64_t>(held, 0xFFFFFFFFu));
    if (m_view->HasFact()) m_totalSamples = std::min(m_totalSamples, m_view->GetFactSamples());
    const uint32_t sourceBlock = m_converter->SourceSize(kDestinationBlock);
    const uint32_t destBlock = m_converter->DestSize(sourceBlock);
    m_sourceBlock.assign(sourceBlock, 0);
    m_destBlock.assign(destBlock, 0);
    m_ring = std::make_unique<QLibRingBuffer>(int32_t(2 * destBlock));
    return QLIB_S_FALSE;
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
    if (m_loopReported) return;
    m_loopReported = true;
    QLibSystemLog().Printf("ループ開始位置(%u)が音の長さ(%u)を超えています", unsigned(m_loopStart),
                           unsigned(m_totalSamples));
}

HRESULT QLibPcmDecorder::Seek(uint32_t sample) {
    if (!m_source || !m_view) return QLIB_S_OK;
    if (m_passthrough) {
        const uint64_t align = m_output.blockAlign;
        if (align) m_view->Seek(uint32_t(std::min<uint64_t>(sample * align, 0xFFFFFFFFu)));
        return QLIB_S_OK;
    }
    SeekConverted(sample);
    return QLIB_S_OK;
}

void QLibPcmDecorder::SeekConverted(uint32_t sample) {
    m_ring->Clear();
    const uint64_t block = sample / m_samplesPerBlock;
    m_view->Seek(uint32_t(std::min<uint64_t>(block * m_source->blockAlign, 0xFFFFFFFFu)));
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
        done += int32_t(got);
        if (done >= bytes) break;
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

int32_t QLibPcmDecorder::ConvertNext(bool* end, uint32_t skipSamples) {
    const uint32_t align = m_source->blockAlign;
    const uint32_t firstBlock = m_view->Tell() / align;
    const uint32_t got = m_view->Read(m_sourceBlock.data(), uint32_t(m_sourceBlock.size()));
    if (got < m_sourceBlock.size()) *end = true;
    // Samples of the sound that these blocks may still give.
    const uint64_t before = uint64_t(firstBlock) * m_samplesPerBlock;
    const uint64_t left = m_totalSamples > before ? m_totalSamples - before : 0;
    if (got == 0) return 0;
    const uint32_t written =
        m_converter->Convert(m_sourceBlock.data(), got, m_destBlock.data(), uint32_t(m_destBlock.size()));
    if (written == 0 && got >= align) return -1;
    const uint32_t frame = m_output.blockAlign;
    uint64_t kept = written / frame;
    if (kept >= left) {
        kept = left;
        *end = true;
    }
    if (skipSamples >= kept) return 0;
    const uint32_t from = skipSamples * frame;
    const uint32_t to = uint32_t(kept) * frame;
    return m_ring->AddData(m_destBlock.data() + from, int32_t(to - from));
}

int32_t QLibPcmDecorder::ReadConverted(uint8_t* out, int32_t bytes) {
    int32_t owed = bytes;
    bool end = false, wrapped = false;
    uint32_t skip = 0;
    while (owed > 0) {
        if (m_ring->GetCount() > 0) {
            const int32_t k = m_ring->Read(out + (bytes - owed), owed);
            owed -= k;
            continue;
        }
        if (end) {
            if (!m_loop || wrapped) break;
            if (m_loopStart >= m_totalSamples) {
                ReportLoopStart();
                break;
            }
            SeekConverted(m_loopStart);
            skip = m_loopStart % m_samplesPerBlock;
            end = false;
            wrapped = true;
            continue;
        }
        const int32_t added = ConvertNext(&end, skip);
        skip = 0;
        if (added < 0) return 0;
        if (added > 0)
            wrapped = false;
        else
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
