// The WAVE decoder: PCM data passes through unchanged (looping from the cue labelled
// "loop"); other format tags go through a converter of the registry into 16-bit PCM,
// with a byte ring between the converter's block output and the caller's reads.
// Seeking and looping: ADPCM data starts again at the block that holds the sample (a
// loop then skips to the sample itself); data a stream converter decodes (MPEG) starts
// again from the beginning and skips to the sample. A format nobody converts does not
// open; it is logged once per format tag and file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/pcm_converter.h"
#include "sound/pcm_interfaces.h"
#include "sound/pcm_load.h"
#include "sound/wav_stream.h"

// A byte ring of fixed capacity.
class QLibRingBuffer : public QLibObject {
public:
    explicit QLibRingBuffer(int32_t capacity);
    // Appends up to the free room; 0 (and an error report) when the ring is full.
    int32_t AddData(const void* bytes, int32_t n);
    int32_t Read(void* bytes, int32_t n);
    void Clear();
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return int32_t(m_data.size()); }

private:
    std::vector<uint8_t> m_data;
    int32_t m_readPos = 0;
    int32_t m_count = 0;
};

class QLibPcmDecorder : public QLibUnknown<IQPcmDecoder> {
public:
    static constexpr GUID CLSID = MakeGUID("{8962ba1f-a7df-42c0-84ac-88a60a449ec9}");
    // Output bytes one conversion aims at.
    static constexpr uint32_t kDestinationBlock = 100000;

    ~QLibPcmDecorder() override;

    HRESULT Open(IQStream* stream) override;
    HRESULT OpenFile(const char* name) override;
    HRESULT Close() override;
    HRESULT SetLoop(bool loop) override;
    HRESULT SetLoopFrom(bool loop, uint32_t startSample) override;
    HRESULT Seek(uint32_t sample) override;
    int32_t Read(void* buffer, int32_t bytes) override;
    const QLibWaveFormat* GetFormat() override { return &m_output; }
    uint32_t GetLength() override;
    uint32_t BytesForSeconds(uint32_t seconds) override;

    bool IsPassthrough() const { return m_passthrough; }
    // Sample frames of the whole sound (0 when closed; kUnknownLength when only decoding
    // to the end could tell: MPEG data without a fact chunk).
    uint32_t GetTotalSamples() const { return m_totalSamples; }
    static constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

private:
    int32_t ReadPassthrough(uint8_t* out, int32_t bytes);
    int32_t ReadConverted(uint8_t* out, int32_t bytes);
    // Converts the next source block into the ring; returns the bytes added, -1 when the
    // converter refused. Sets *end at the end of the data, and *progress when it took
    // source data or gave samples (some may have been skipped).
    int32_t ConvertNext(bool* end, bool* progress);
    // Moves to the sample: to its block (exact: and skips to it) or, for a stream
    // converter, to the beginning with a skip to it.
    void SeekConverted(uint32_t sample, bool exact);
    // The end of a successful Open: names a sound without data.
    HRESULT Opened(HRESULT result);
    void ReportUnconverted(uint16_t tag);
    // A block of blockAlign bytes that declares too few samples for its size.
    void ReportBadBlock(uint32_t blockAlign, uint32_t samplesPerBlock);
    uint64_t LoopStartBytes() const;
    void ReportLoopStart();

    ref_ptr<QLibWavStream> m_view;
    const QLibWaveFormat* m_source = nullptr;
    QLibWaveFormat m_output{};
    bool m_passthrough = false;
    bool m_loop = false;
    uint32_t m_loopStart = 0;
    bool m_loopReported = false;
    std::unique_ptr<QLibPcmConverter> m_converter;
    uint32_t m_samplesPerBlock = 0;
    bool m_blockSeek = true;        // the converter decodes every block on its own
    uint64_t m_decodedSamples = 0;  // stream converters: samples since the beginning
    uint32_t m_skip = 0;            // samples still to drop before the ring takes more
    QLibDecodedSoundCheck m_check;  // what is told of the file, and whether it gave anything
    uint32_t m_totalSamples = 0;
    std::vector<uint8_t> m_sourceBlock;
    std::vector<uint8_t> m_destBlock;
    std::unique_ptr<QLibRingBuffer> m_ring;
};
