/*
 * Computes a running CRC over a byte range of a stream, one block per Step, through a buffer held
 * only while bytes remain; Finish repeats Step until it returns 0.
 */
#include "storage/crc32.h"

#include <zlib.h>

#include <algorithm>

uint32_t StreamCrc32::Update(uint32_t crc, const void* data, size_t length) {
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

StreamCrc32::StreamCrc32(IQStream* stream, uint32_t count, uint32_t blockSize) {
    if (!stream) return;
    m_stream.Reset(stream);
    m_start = stream->Tell();
    const uint32_t size = stream->GetSize();
    // A position past the end gives 0 instead of a wrapped subtraction; size 100, start 40 and
    // count 80 give a length of 60.
    const uint32_t rest = size > m_start ? size - m_start : 0;
    m_length = (count == 0 || count > rest) ? rest : count;
    m_remaining = m_length;
    m_blockSize = std::min(blockSize, m_length);
}

void StreamCrc32::SetBlockSize(uint32_t size) {
    if (!m_stream) {
        m_blockSize = size;
        return;
    }
    const uint32_t total = m_stream->GetSize();
    m_blockSize = std::min(size, total > m_start ? total - m_start : 0u);
}

uint32_t StreamCrc32::Step() {
    if (!m_stream || m_remaining == 0 || m_blockSize == 0) return 0;
    const uint32_t want = std::min(m_remaining, m_blockSize);
    if (!m_buffer) m_buffer = MakeRef<QLibBuffer>();
    // SetBlockSize may have changed the size since the last step.
    if (m_buffer->GetSize() != m_blockSize) m_buffer->Allocate(m_blockSize);
    const uint32_t got = m_stream->Read(m_buffer->GetData(), want);
    // m_remaining stays above 0 here, which tells a stream that ran short from a finished range.
    if (got == 0) return 0;
    m_crc = Update(m_crc, m_buffer->GetData(), got);
    m_remaining -= std::min(got, m_remaining);
    if (m_remaining == 0) m_buffer.Reset();
    return got;
}

uint32_t StreamCrc32::Finish() {
    while (Step() != 0) {}
    return m_crc;
}
