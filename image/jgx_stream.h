// JPEGStream: a read-only stream over the joined payloads of every segment of one
// marker kind that comes before the scan of a JPEG stream (the APP3 segments of a
// JGX file carry its PGX stream this way).
//
// The scan walks from SOI: every code up to SOS is taken to carry a 2-byte length.
// It ends at SOS, at the end of the data, at a length below 2 and at a segment that
// runs past the end of the source. The source's position is the same after every
// operation as before it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/stream.h"

class JPEGStream : public QLibUnknown<IQStream> {
public:
    struct Segment {
        uint32_t offset;  // of the payload in the source
        uint32_t length;
    };

    JPEGStream() = default;
    // Takes a reference to the source and scans it for segments of marker code
    // (its low byte selects the segments, e.g. 0xE3 for APP3).
    JPEGStream(IQStream* source, uint16_t marker);
    ~JPEGStream() override = default;
    JPEGStream(const JPEGStream&) = delete;
    JPEGStream& operator=(const JPEGStream&) = delete;

    // Reads from the joined payloads; stops early where the source delivers less.
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // The smaller of position and the total length; returns it.
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_total; }
    uint32_t Tell() override { return m_position; }

    const std::vector<Segment>& GetSegments() const { return m_segments; }

private:
    void Scan();

    ref_ptr<IQStream> m_source;
    uint16_t m_marker = 0;
    uint32_t m_position = 0;
    std::vector<Segment> m_segments;
    uint32_t m_total = 0;
};
