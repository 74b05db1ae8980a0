/*
 * Presents scattered marker payloads as one continuous stream without copying them. The
 * constructor scans once from the source's current position, where the SOI code must stand, and
 * records the offset and length of each matching payload. Read then maps the joined position onto
 * that table and fetches the bytes from the source, which must therefore stay unchanged while this
 * stream is in use.
 */
#include "image/jgx_stream.h"

#include "image/bg_loader.h"

namespace {

bool ReadCode(IQStream* s, uint16_t* code) {
    uint8_t b[2];
    if (s->Read(b, 2) != 2) return false;
    *code = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

}  // namespace

JPEGStream::JPEGStream(IQStream* source, uint16_t marker) : m_marker(marker) {
    m_source.Reset(source);
    Scan();
}

void JPEGStream::Scan() {
    IQStream* src = m_source.Get();
    if (!src) return;
    const uint32_t start = src->Tell();
    const uint64_t size = src->GetSize();
    const uint16_t target = static_cast<uint16_t>(0xFF00 | (m_marker & 0xFF));
    uint16_t code = 0;
    if (ReadCode(src, &code) && code == 0xFFD8) {
        while (ReadCode(src, &code)) {
            if (code == 0xFFDA) break;  // SOS: the entropy-coded data follows
            uint16_t length = 0;
            // A segment's length counts its own two bytes; anything shorter (or a length
            // that cannot be read) means the walk has lost its way.
            if (!ReadCode(src, &length) || length < 2) break;
            const uint32_t payload = length - 2u;
            const uint64_t offset = src->Tell();
            if (offset + payload > size) break;
            if (code == target) {
                // Positions and sizes in the joined stream are 32-bit, so the scan stops before
                // their total could wrap.
                if (static_cast<uint64_t>(m_total) + payload > 0xFFFFFFFFu) break;
                m_segments.push_back({static_cast<uint32_t>(offset), payload});
                m_total += payload;
            }
            src->Seek(static_cast<uint32_t>(offset + payload));
        }
    }
    src->Seek(start);
}

uint32_t JPEGStream::Seek(uint32_t position) {
    m_position = position < m_total ? position : m_total;
    return m_position;
}

uint32_t JPEGStream::Read(void* buffer, uint32_t count) {
    IQStream* src = m_source.Get();
    if (!src || m_segments.empty() || count == 0) return 0;
    const uint32_t saved = src->Tell();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    // Find the segment holding the position.
    size_t index = 0;
    uint32_t segStart = 0;
    // Segments ending at or before the position are passed over: with lengths 10 and 20, position
    // 12 gives index 1 and within 2. At the end of the joined data, index runs past the table and
    // the read returns 0.
    while (index < m_segments.size() && segStart + m_segments[index].length <= m_position) {
        segStart += m_segments[index].length;
        ++index;
    }
    uint32_t within = m_position - segStart;
    while (count > 0 && index < m_segments.size()) {
        const Segment& seg = m_segments[index];
        const uint32_t left = seg.length - within;
        const uint32_t chunk = left < count ? left : count;
        src->Seek(seg.offset + within);
        // An empty segment gives chunk 0 and is stepped over without a read.
        const uint32_t got = chunk ? src->Read(out + done, chunk) : 0;
        done += got;
        m_position += got;
        count -= got;
        if (got < chunk) break;  // the source delivered less than it holds: stop here
        ++index;
        within = 0;
    }
    src->Seek(saved);
    return done;
}
