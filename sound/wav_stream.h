// QLibWavStream: a RIFF/WAVE file walked once, then presented as a stream over its data
// chunk, with the fmt chunk (zero-padded to at least 20 bytes, the size of QLibWaveFormat), the fact sample count
// and the cue points named by "labl" entries of a LIST "adtl" chunk.
//
// Every size of the file is checked against the chunk and the file: a chunk that claims
// more than the file holds is cut at the file's end, cue counts are bounded by their
// chunk, and the walk never wraps around or runs past the end.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/stream.h"

class QLibWavStream : public QLibUnknown<IQStream> {
public:
    static constexpr uint32_t kNoMarker = 0xFFFFFFFFu;

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_dataSize; }
    uint32_t Tell() override { return m_readPos; }

    // Walks the file. True when the walk reached the RIFF end cleanly; a format block
    // read before a damaged or short part stays usable (HasFormat). The view is at 0.
    bool Open(IQStream* source);
    // Releases the source and the format block.
    void Close();
    uint32_t FindMarker(const char* name) const;

    bool HasFormat() const { return !m_format.empty(); }
    const uint8_t* GetFormatBlock() const { return m_format.data(); }
    uint32_t GetFormatSize() const { return uint32_t(m_format.size()); }
    bool HasFact() const { return m_hasFact; }
    uint32_t GetFactSamples() const { return m_factSamples; }
    bool HasData() const { return m_hasData; }
    // Cuts the data to whole units of align bytes (a chunk cut inside a frame).
    void TrimData(uint32_t align) {
        if (align) m_dataSize -= m_dataSize % align;
    }

private:
    bool Walk();
    uint32_t ReadAt(uint64_t position, void* buffer, uint32_t count);

    std::map<std::string, uint32_t> m_markers;
    std::vector<uint8_t> m_format;
    ref_ptr<IQStream> m_source;
    uint64_t m_sourceSize = 0;
    uint32_t m_readPos = 0;
    uint32_t m_dataStart = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_factSamples = 0;
    bool m_hasFact = false;
    bool m_hasData = false;
};
