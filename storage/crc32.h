// StreamCrc32: the standard CRC-32 (reflected polynomial 0xEDB88320, as zlib and PNG
// use it) of a byte range of a stream, read block by block so that callers can show
// progress over large files.
#pragma once
#include <cstdint>

#include "core/buffer.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/stream.h"

class StreamCrc32 : public QLibObject {
public:
    static constexpr uint32_t kDefaultBlockSize = 1048576;

    // Covers count bytes from the stream's position (0 or more than the rest: up to
    // the end), blockSize bytes per Step. A null stream covers nothing.
    StreamCrc32(IQStream* stream, uint32_t count, uint32_t blockSize);

    void SetBlockSize(uint32_t size);
    // Reads the next block and folds it in; the bytes read, 0 when done (or when the
    // stream gives nothing more).
    uint32_t Step();
    // Steps to the end and returns the CRC.
    uint32_t Finish();

    // The CRC-32 of what was read so far.
    uint32_t GetCrc() const { return m_crc; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetRemaining() const { return m_remaining; }
    uint32_t GetBlockSize() const { return m_blockSize; }

    // The CRC-32 of a memory block, continuing from crc (0 to start).
    static uint32_t Update(uint32_t crc, const void* data, size_t length);

private:
    ref_ptr<IQStream> m_stream;
    uint32_t m_start = 0;
    uint32_t m_length = 0;
    uint32_t m_blockSize = 0;
    uint32_t m_remaining = 0;
    uint32_t m_crc = 0;
    ref_ptr<IQBuffer> m_buffer;
};
