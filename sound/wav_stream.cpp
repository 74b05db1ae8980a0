/*
 * Finds the parts of a RIFF WAVE source and then presents its data chunk as a stream of its own.
 * Opening resets the state, walks the chunks once and places the source at the start of the data;
 * the walk collects the format, the data range, the fact count and the named markers. Reading and
 * seeking then use positions relative to the data and stay inside it. The walk moves the same
 * source position that Read relies on, so a Seek has to follow it.
 */
#include "sound/wav_stream.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"
#include "sound/pcm_interfaces.h"

namespace {

// Puts the bytes together low byte first, whatever the host's byte order or the pointer's
// alignment: 2C 01 00 00 gives 300.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kMaxFormatBlock = 65536;  // a fmt chunk is a few dozen bytes
constexpr uint32_t kMaxLabel = 4096;

}  // namespace

uint32_t QLibWavStream::ReadAt(uint64_t position, void* buffer, uint32_t count) {
    if (!m_source || position >= m_sourceSize) return 0;
    count = uint32_t(std::min<uint64_t>(count, m_sourceSize - position));
    m_source->Seek(uint32_t(position));
    // Seek takes 32 bits; a position beyond that is cut by the cast, shows up here as a mismatch
    // and reads as nothing.
    if (m_source->Tell() != position) return 0;
    return m_source->Read(buffer, count);
}

uint32_t QLibWavStream::Read(void* buffer, uint32_t count) {
    if (!m_source || !buffer) return 0;
    // With 100 bytes of data and 90 read, a request for 64 gets 10. The inner min keeps the
    // subtraction from wrapping below zero.
    const uint32_t n = std::min(count, m_dataSize - std::min(m_readPos, m_dataSize));
    if (n == 0) return 0;
    const uint32_t got = m_source->Read(buffer, n);
    m_readPos += got;
    return got;
}

uint32_t QLibWavStream::Seek(uint32_t position) {
    m_readPos = std::min(position, m_dataSize);
    if (!m_source) return 0;
    return m_source->Seek(m_dataStart + m_readPos);
}

// The markers stay, so FindMarker still answers after a Close.
void QLibWavStream::Close() {
    m_source.Release();
    m_format.clear();
    m_format.shrink_to_fit();
}

uint32_t QLibWavStream::FindMarker(const char* name) const {
    auto it = m_markers.find(name ? name : "");
    return it == m_markers.end() ? kNoMarker : it->second;
}

bool QLibWavStream::Open(IQStream* source) {
    m_markers.clear();
    m_format.clear();
    m_source.Release();
    m_dataStart = m_dataSize = m_readPos = m_factSamples = 0;
    m_hasFact = m_hasData = false;
    if (!source) return false;
    m_source.Reset(source);
    m_sourceSize = source->GetSize();
    // Tells only whether the walk ran through; true does not mean that a format or data was found,
    // and false can still leave usable data.
    const bool clean = Walk();
    // Even a walk that stopped early leaves the view at the start of the data.
    Seek(0);
    return clean;
}

bool QLibWavStream::Walk() {
    uint8_t head[12];
    if (ReadAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size leaves out the first 8 bytes: a size field of 36 means the chunks end at 44.
    const uint64_t end = std::min<uint64_t>(uint64_t(U32(head + 4)) + 8, m_sourceSize);
    std::vector<std::pair<uint32_t, uint32_t>> cues;  // (cue id, position)
    std::map<uint32_t, std::string> labels;
    uint64_t pos = 12;
    bool clean = true;
    while (pos < end) {
        uint8_t ch[8];
        if (ReadAt(pos, ch, 8) != 8) {
            clean = false;
            break;
        }
        const uint32_t size = U32(ch + 4);
        const uint64_t start = pos + 8;
        // What of the chunk the file really holds.
        const uint32_t avail = uint32_t(std::min<uint64_t>(size, m_sourceSize - std::min(start, m_sourceSize)));
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            if (size < 14 || avail < 14) {
                clean = false;
                break;
            }
            // At least a whole QLibWaveFormat, filled with zeros, so the fields that a short chunk
            // lacks read as 0.
            std::vector<uint8_t> block(std::max<size_t>(std::min(avail, kMaxFormatBlock), sizeof(QLibWaveFormat)), 0);
            ReadAt(start, block.data(), std::min(avail, kMaxFormatBlock));
            m_format = std::move(block);
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (start <= 0xFFFFFFFFu) {
                m_dataStart = uint32_t(start);
                // A chunk that claims 1000 bytes where only 600 are left gives a data size of 600.
                m_dataSize = avail;
                m_hasData = true;
            }
        } else if (std::memcmp(ch, "fact", 4) == 0) {
            uint8_t v[4];
            // Counts only after a format chunk has been read.
            if (!m_format.empty() && size == 4 && ReadAt(start, v, 4) == 4) {
                m_factSamples = U32(v);
                m_hasFact = true;
            }
        } else if (std::memcmp(ch, "cue ", 4) == 0) {
            uint8_t v[4];
            if (avail >= 4 && ReadAt(start, v, 4) == 4) {
                // Each cue point takes 24 bytes. The count in the file is limited by the room in
                // the chunk: 10 claimed in 52 bytes gives (52 - 4) / 24 = 2.
                const uint32_t count = std::min<uint32_t>(U32(v), (avail - 4) / 24);
                std::vector<uint8_t> points(size_t(count) * 24);
                const uint32_t got = ReadAt(start + 4, points.data(), uint32_t(points.size()));
                for (uint32_t i = 0; i + 1 <= got / 24; ++i)
                    cues.emplace_back(U32(&points[size_t(i) * 24]), U32(&points[size_t(i) * 24 + 4]));
            }
        } else if (std::memcmp(ch, "LIST", 4) == 0) {
            uint8_t type[4];
            if (avail >= 4 && ReadAt(start, type, 4) == 4 && std::memcmp(type, "adtl", 4) == 0) {
                const uint64_t listEnd = start + avail;
                uint64_t sub = start + 4;
                while (sub + 8 <= listEnd) {
                    uint8_t sh[8];
                    if (ReadAt(sub, sh, 8) != 8) break;
                    const uint32_t subSize = U32(sh + 4);
                    const uint64_t subEnd = std::min<uint64_t>(sub + 8 + uint64_t(subSize), listEnd);
                    // The 8-byte header and the 4-byte cue id must fit before there can be any
                    // text.
                    if (std::memcmp(sh, "labl", 4) == 0 && subEnd >= sub + 12) {
                        const uint32_t textLen = uint32_t(std::min<uint64_t>(subEnd - sub - 12, kMaxLabel));
                        std::vector<char> text(size_t(textLen) + 4, 0);
                        const uint32_t got = ReadAt(sub + 8, text.data(), textLen + 4);
                        if (got >= 4) {
                            const uint32_t id = U32(reinterpret_cast<const uint8_t*>(text.data()));
                            const char* t = text.data() + 4;
                            // Stops at the terminator or at the last byte read, so text without a
                            // terminator is kept whole.
                            labels[id] = std::string(t, strnlen(t, got - 4));
                        }
                    }
                    // Chunks are padded to an even length: a size of 9 moves on by 8 + 9 + 1 = 18.
                    sub += 8 + uint64_t(subSize) + (subSize & 1);
                }
            }
        }
        pos = start + uint64_t(size) + (size & 1);
    }
    if (!m_format.empty()) {
        uint16_t tag;
        std::memcpy(&tag, m_format.data(), 2);
        // A missing fact chunk is only reported here; the result of the walk stays as it is.
        if (tag == QLIB_WAVE_FORMAT_IMA_ADPCM && !m_hasFact) QLibErrorChannel().Printf("異常なIMA ADPCMです");
    }
    // Joined after the walk because the cue and label chunks may come in either order. A cue
    // without a label, or with an empty one, gives no marker; if two cues share a text, the later
    // one wins.
    for (const auto& [id, position] : cues) {
        auto it = labels.find(id);
        if (it != labels.end() && !it->second.empty()) m_markers[it->second] = position;
    }
    return clean;
}
