// LZSS coder: a 4096-byte ring that starts zero-filled with the write index at 0xFEE,
// one flag byte per eight items (bit set = literal byte), pairs of two bytes holding
// a 12-bit absolute ring position and the match length 3..18 as (length - 3) XOR 15
// in the low nibble of the second byte. The coded form has no header: whoever stores
// it stores the decoded size too.
#pragma once
#include <cstdint>

#include "core/buffer.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/result.h"

// A coder holds no data between calls; it is large (ring and search tree, about
// 50 KB), so callers make one on the heap per operation.
class QLibLZSS : public QLibObject {
public:
    static constexpr uint32_t kRingSize = 4096;
    static constexpr uint32_t kMaxMatch = 18;
    static constexpr uint32_t kThreshold = 2;  // matches of this length or shorter are literals
    static constexpr uint32_t kNil = kRingSize;
    static constexpr uint32_t kRingStart = kRingSize - kMaxMatch;  // 0xFEE
    // Result of the coder when there is nothing to do or the output would not fit.
    static constexpr HRESULT kNothing = 1;

    // Expands a whole coded stream. *outputLength is the capacity; when it is 0 it
    // is measured first (GetDecodeSize), which needs allocate. With allocate,
    // *output receives a new[] block of the capacity that the caller delete[]s (it
    // is freed and set to null again when the call fails). Fails (0x80004005) on an
    // empty source, a stream that ends inside a pair, output that is full before the
    // source ends, and a capacity that no stream of this length could fill. On
    // return *outputLength is the number of bytes produced.
    HRESULT Decode(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t* outputLength,
                   bool allocate);
    // The decoded length; 0 for a stream that ends inside a pair or right after a
    // flag byte.
    uint32_t GetDecodeSize(const uint8_t* source, uint32_t sourceLength);
    // Expands exactly outputSize bytes (stopping inside a pair when the output is
    // full), reading at most sourceLength bytes of the source. Returns 1 for
    // outputSize 0, 0 when the output was filled, 0x80004005 when the source ends
    // first. consumed receives the source bytes used. With allocate, *output
    // receives a new[] block of outputSize bytes that the caller delete[]s.
    HRESULT DecodeToBuffer(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t outputSize,
                           bool allocate, uint32_t* consumed = nullptr);

    // Compresses into a capacity of *outputLength bytes (or twice sourceLength when
    // allocate is set and *outputLength is 0; with allocate the block is made here).
    // 0 on success with *outputLength = the coded size; 0x80004005 when the coded
    // data would not fit (an allocated block is then freed and *output set to null);
    // 1 for an empty source.
    HRESULT Encode(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t* outputLength,
                   bool allocate);
    // The coded size; 0 for an empty source.
    uint32_t GetEncodeSize(const uint8_t* source, uint32_t sourceLength);
    // One pass into a capacity of twice sourceLength. The output is written only with
    // allocate (a new[] block the caller delete[]s whatever the result). 0 on success,
    // 1 when the coded size reaches the capacity or the source is empty.
    HRESULT EncodeToBuffer(const uint8_t* source, uint8_t** output, uint32_t sourceLength, uint32_t* outputLength,
                           bool allocate);

    // The encoder's search tree over ring positions.
    void InitTree();
    void InsertNode(uint32_t r);
    void DeleteNode(uint32_t p);

private:
    enum class EncodeStatus { kOk, kEmpty, kOverflow };
    // Runs the encoder. out may be null (measure only). A group that would make the
    // coded size exceed capacity (or reach it, when failAtCapacity) stops the run.
    EncodeStatus RunEncoder(const uint8_t* source, uint32_t sourceLength, uint8_t* out, uint64_t capacity,
                            bool failAtCapacity, uint64_t* codedSize);

    uint8_t m_ring[kRingSize + kMaxMatch - 1];
    uint32_t m_parent[kRingSize + 1];
    uint32_t m_left[kRingSize + 1];
    uint32_t m_right[kRingSize + 257];
    uint32_t m_matchPosition = 0;
    uint32_t m_matchLength = 0;
};

// A new buffer holding the expansion of a coded stream: decodedSize bytes, or the
// measured size when decodedSize is 0. Empty when the stream does not decode to
// exactly that many bytes (a failed or short decode) or when decodedSize is more
// than a stream of sourceLength bytes could produce (checked before allocating).
ref_ptr<IQBuffer> UnpackLZSS(const uint8_t* source, uint32_t sourceLength, uint32_t decodedSize);
// A new buffer holding the coded form, sized exactly (0 bytes for an empty source).
ref_ptr<IQBuffer> PackLZSS(const uint8_t* source, uint32_t sourceLength);
