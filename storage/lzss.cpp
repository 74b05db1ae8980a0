/*
 * Packs bytes into groups of eight literals or back-references and expands them again. The
 * decoding calls share one loop, RunDecoder, and judge its end status each in their own way; the
 * encoding calls share RunEncoder, which slides a window over the source and takes matches from
 * binary trees of ring positions. Inserting a position also searches for its longest match, so the
 * encoder's loop depends on the order of inserts and deletes. UnpackLZSS and PackLZSS wrap both
 * directions in reference-counted buffers.
 */
#include "storage/lzss.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Masking stands for mod 4096, which works because the ring size is a power of two.
constexpr uint32_t kRingMask = QLibLZSS::kRingSize - 1;

// No coded stream expands by more than this factor: a full group of 17 bytes
// (a flag byte and eight pairs) gives at most 144 bytes.
constexpr uint64_t kMaxExpansion = 9;

// How a run ended: kDone at an item boundary, kFlagAtEnd just after a flag byte, kTruncated with
// one byte of a pair left, kFull with the output full. The callers differ in which of these they
// accept.
struct DecodeRun {
    enum Status { kDone, kFlagAtEnd, kTruncated, kFull };
    Status status;
    uint64_t produced;
    uint32_t consumed;
};

// The decoder loop shared by Decode, GetDecodeSize and DecodeToBuffer.
// fillMode: stop with kFull as soon as capacity bytes are out (DecodeToBuffer);
// otherwise kFull means the output ran full while the source had more items.
//
// The ring is not kept: it always holds the last 4096 bytes of the output (and zeros
// where nothing was written yet), so a pair reads the output itself. Output byte j
// went to ring index (0xFEE + j) mod 4096; a pair at ring position p, read when P
// bytes are out, starts d = (0xFEE + P - p) mod 4096 bytes back (4096 for 0), and
// each byte it copies moves the read and the write index on together.
template <bool kWrite>
DecodeRun RunDecoder(const uint8_t* src, uint32_t n, uint8_t* out, uint64_t capacity, bool fillMode) {
    // The low byte holds the flag bits still to use; the 0xFF00 set at each load counts them.
    // After eight shifts bit 8 is clear, which asks for the next flag byte, and the 0 here asks
    // for the first.
    uint32_t flags = 0;
    uint32_t i = 0;
    uint64_t produced = 0;
    for (;;) {
        // Tested before the end of the source, so a stream that ends just as the output fills
        // gives kFull in fill mode, the one status DecodeToBuffer accepts, and kDone otherwise.
        if (fillMode && produced == capacity) return {DecodeRun::kFull, produced, i};
        if (i == n) return {DecodeRun::kDone, produced, i};
        if (produced == capacity) return {DecodeRun::kFull, produced, i};
        if constexpr (kWrite) {
            // Fast path for a whole group: a flag byte and up to 16 more source
            // bytes are there, and room for its largest output (8 * 18 bytes), so no
            // item needs a bound check and a pair may copy 18 bytes whatever its
            // length (the surplus is overwritten by what follows).
            if (!((flags >> 1) & 0x100) && n - i >= 17 && capacity - produced >= 144) {
                // The test above looks at flags as the shift further down would leave it, so this
                // path starts only where a new flag byte is due.
                uint32_t f = src[i++];
                for (int item = 0; item < 8; ++item, f >>= 1) {
                    if (f & 1) {
                        out[produced++] = src[i++];
                        continue;
                    }
                    // Bytes EE FF give position 0xFEE and length 18 - 15 = 3. With 3 bytes out, d
                    // is 3, so the pair repeats the first three output bytes.
                    const uint32_t position = src[i] | ((src[i + 1] & 0xF0u) << 4);
                    const uint32_t length = QLibLZSS::kMaxMatch - (src[i + 1] & 0x0Fu);
                    i += 2;
                    // Cutting produced to 32 bits does no harm: 2^32 is a multiple of 4096, so the
                    // masked distance stays the same.
                    uint32_t d = (QLibLZSS::kRingStart + static_cast<uint32_t>(produced) - position) & kRingMask;
                    if (d == 0) d = QLibLZSS::kRingSize;
                    uint8_t* dst = out + produced;
                    // With d of at least 18 the two ranges cannot overlap, as memcpy requires.
                    if (produced >= d && d >= QLibLZSS::kMaxMatch) {
                        std::memcpy(dst, dst - d, QLibLZSS::kMaxMatch);
                    } else {
                        // Going byte by byte lets a pair read what it has just written: d = 1
                        // repeats the last byte length times.
                        for (uint32_t k = 0; k < length; ++k)
                            dst[k] = (produced + k >= d) ? dst[static_cast<int64_t>(k) - d] : 0;
                    }
                    produced += length;
                }
                // The flag byte is used up; zero marks a group boundary for the next round.
                flags = 0;
                continue;
            }
        }
        flags >>= 1;
        if (!(flags & 0x100)) {
            flags = src[i++] | 0xFF00u;
            // The check at the top of the loop ensures there is a flag byte to read, but an item
            // need not follow it.
            if (i == n) return {DecodeRun::kFlagAtEnd, produced, i};
        }
        if (flags & 1) {
            const uint8_t c = src[i++];
            if constexpr (kWrite) out[produced] = c;
            ++produced;
            continue;
        }
        // The lone byte counts as consumed, hence n rather than i.
        if (n - i < 2) return {DecodeRun::kTruncated, produced, n};
        const uint32_t b0 = src[i];
        const uint32_t b1 = src[i + 1];
        i += 2;
        const uint32_t position = b0 | ((b1 & 0xF0) << 4);
        const uint32_t length = QLibLZSS::kMaxMatch - (b1 & 0x0F);
        const uint64_t room = capacity - produced;
        // A pair may be cut by the end of the output: with 2 bytes of room and length 5 it writes
        // 2 and ends as kFull, both of its source bytes consumed.
        const uint32_t take = room < length ? static_cast<uint32_t>(room) : length;
        if constexpr (kWrite) {
            uint32_t d = (QLibLZSS::kRingStart + static_cast<uint32_t>(produced) - position) & kRingMask;
            if (d == 0) d = QLibLZSS::kRingSize;
            uint8_t* dst = out + produced;
            if (produced >= d && d >= take) {
                std::memcpy(dst, dst - d, take);
            } else {
                // Overlapping (the copy repeats the bytes it writes) or reaching back
                // before the first output byte, where the ring still held zeros.
                for (uint32_t k = 0; k < take; ++k) dst[k] = (produced + k >= d) ? dst[static_cast<int64_t>(k) - d] : 0;
            }
        }
        produced += take;
        if (take < length) return {DecodeRun::kFull, produced, i};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding

uint32_t QLibLZSS::GetDecodeSize(const uint8_t* source, uint32_t sourceLength) {
    if (!source || sourceLength == 0) return 0;
    // Nothing is written, so the null output is fine, and the 64-bit count lets a size beyond 32
    // bits be reported as 0 instead of wrapping.
    DecodeRun run = RunDecoder<false>(source, sourceLength, nullptr, UINT64_MAX, false);
    if (run.status != DecodeRun::kDone || run.produced > UINT32_MAX) return 0;
    return static_cast<uint32_t>(run.produced);
}

HRESULT QLibLZSS::Decode(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t* outputLength,
                         bool allocate) {
    if (!source || sourceLength == 0 || !output || !outputLength) return QLIB_E_FAIL;
    uint32_t capacity = *outputLength;
    if (capacity == 0) {
        if (!allocate) return QLIB_E_FAIL;
        capacity = GetDecodeSize(source, sourceLength);
        // A stream ending right after a flag byte measures as 0 and fails here, though it decodes
        // when the caller gives the capacity.
        if (capacity == 0) return QLIB_E_FAIL;
    }
    if (allocate) {
        // A size that no stream of this length could fill comes from bad data:
        // refuse it before allocating.
        if (capacity > static_cast<uint64_t>(sourceLength) * kMaxExpansion) {
            *outputLength = 0;
            return QLIB_E_FAIL;
        }
        *output = new uint8_t[capacity];
    } else if (!*output) {
        return QLIB_E_FAIL;
    }
    DecodeRun run = RunDecoder<true>(source, sourceLength, *output, capacity, false);
    *outputLength = static_cast<uint32_t>(run.produced);
    // Output shorter than the capacity is still a success; a caller that expects an exact size has
    // to compare *outputLength, as UnpackLZSS does.
    if (run.status == DecodeRun::kDone || run.status == DecodeRun::kFlagAtEnd) return QLIB_S_OK;
    if (allocate) {
        delete[] * output;
        *output = nullptr;
        *outputLength = 0;
    }
    return QLIB_E_FAIL;
}

HRESULT QLibLZSS::DecodeToBuffer(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t outputSize,
                                 bool allocate, uint32_t* consumed) {
    if (consumed) *consumed = 0;
    if (outputSize == 0) return kNothing;
    if (!output || (!source && sourceLength > 0)) return QLIB_E_FAIL;
    if (allocate) {
        if (outputSize > static_cast<uint64_t>(sourceLength) * kMaxExpansion) return QLIB_E_FAIL;
        *output = new uint8_t[outputSize];
    } else if (!*output) {
        return QLIB_E_FAIL;
    }
    DecodeRun run = RunDecoder<true>(source, sourceLength, *output, outputSize, true);
    // Set before the status is judged, so a failed run reports its count too.
    if (consumed) *consumed = run.consumed;
    if (run.status == DecodeRun::kFull) return QLIB_S_OK;
    if (allocate) {
        delete[] * output;
        *output = nullptr;
    }
    return QLIB_E_FAIL;
}

// ---------------------------------------------------------------------------
// Search tree (ring positions; roots of the 256 trees at kRingSize + 1 + byte)

void QLibLZSS::InitTree() {
    // The roots have just a right child, since InsertNode first steps right. Left links need no
    // reset because InsertNode sets both links of a node; a parent of kNil means the position is
    // in no tree.
    for (uint32_t i = kRingSize + 1; i <= kRingSize + 256; ++i) m_right[i] = kNil;
    for (uint32_t i = 0; i < kRingSize; ++i) m_parent[i] = kNil;
}

// Adds the string at r to the tree of its first byte and leaves the longest match met on the way
// down in m_matchPosition and m_matchLength. The 18 bytes from r must already be in the ring.
void QLibLZSS::InsertNode(uint32_t r) {
    int cmp = 1;
    const uint8_t* key = &m_ring[r];
    uint32_t p = kRingSize + 1 + key[0];
    m_right[r] = m_left[r] = kNil;
    m_matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (m_right[p] != kNil) {
                p = m_right[p];
            } else {
                m_right[p] = r;
                m_parent[r] = p;
                return;
            }
        } else {
            if (m_left[p] != kNil) {
                p = m_left[p];
            } else {
                m_left[p] = r;
                m_parent[r] = p;
                return;
            }
        }
        // Byte 0 is equal for all strings in this tree, so comparing starts at 1.
        uint32_t i = 1;
        const uint8_t* other = &m_ring[p];
        for (; i < kMaxMatch; ++i) {
            cmp = static_cast<int>(key[i]) - static_cast<int>(other[i]);
            if (cmp != 0) break;
        }
        // On equal lengths the match found first stays. A full 18-byte match ends the search, as
        // the two strings have the same place in the order.
        if (i > m_matchLength) {
            m_matchPosition = p;
            m_matchLength = i;
            if (i >= kMaxMatch) break;
        }
    }
    // r replaces p, which leaves the tree.
    m_parent[r] = m_parent[p];
    // A missing child is kNil, 4096, and m_parent has a slot for that index, so the parent writes
    // below need no test.
    m_left[r] = m_left[p];
    m_right[r] = m_right[p];
    m_parent[m_left[p]] = r;
    m_parent[m_right[p]] = r;
    // The right link is tested first: a root has no entry in m_left, and a node directly under a
    // root is its right child.
    if (m_right[m_parent[p]] == p)
        m_right[m_parent[p]] = r;
    else
        m_left[m_parent[p]] = r;
    // Marks p as absent, so that a later DeleteNode(p) does nothing.
    m_parent[p] = kNil;
}

void QLibLZSS::DeleteNode(uint32_t p) {
    // Positions never inserted, or replaced by an equal string, are in no tree.
    if (m_parent[p] == kNil) return;
    uint32_t q;
    if (m_right[p] == kNil) {
        q = m_left[p];
    } else if (m_left[p] == kNil) {
        q = m_right[p];
    } else {
        // With two children, p's place goes to the largest node of its left subtree, which keeps
        // the order. That node has no right child, so its left child can move up into the gap.
        q = m_left[p];
        if (m_right[q] != kNil) {
            do {
                q = m_right[q];
            } while (m_right[q] != kNil);
            m_right[m_parent[q]] = m_left[q];
            m_parent[m_left[q]] = m_parent[q];
            m_left[q] = m_left[p];
            m_parent[m_left[p]] = q;
        }
        m_right[q] = m_right[p];
        m_parent[m_right[p]] = q;
    }
    // For a leaf q is kNil, and this writes the spare slot.
    m_parent[q] = m_parent[p];
    if (m_right[m_parent[p]] == p)
        m_right[m_parent[p]] = q;
    else
        m_left[m_parent[p]] = q;
    m_parent[p] = kNil;
}

// ---------------------------------------------------------------------------
// Encoding

QLibLZSS::EncodeStatus QLibLZSS::RunEncoder(const uint8_t* source, uint32_t sourceLength, uint8_t* out,
                                            uint64_t capacity, bool failAtCapacity, uint64_t* codedSize) {
    *codedSize = 0;
    InitTree();
    // The zeros must match what the decoder assumes before its first output byte, since matches
    // may reach into them.
    std::memset(m_ring, 0, sizeof(m_ring));
    uint32_t s = 0;
    uint32_t r = kRingStart;
    uint32_t len = std::min(sourceLength, kMaxMatch);
    if (len == 0 || !source) return EncodeStatus::kEmpty;
    std::memcpy(&m_ring[r], source, len);
    uint32_t next = len;  // next source byte to read
    // Enters the zero-filled positions before the text, so leading zeros can be coded as a match.
    // r comes last because each insert overwrites the match fields that the loop reads next.
    for (uint32_t i = 1; i <= kMaxMatch; ++i) InsertNode(r - i);
    InsertNode(r);

    uint8_t group[1 + 2 * 8];
    uint32_t groupSize = 1;
    uint32_t mask = 1;
    uint64_t coded = 0;
    group[0] = 0;
    // Writes out the finished group, or returns false with coded still at the size before it. With
    // failAtCapacity an exact fit fails too: one source byte codes to 2 bytes, which reaches a
    // capacity of 2.
    auto flush = [&]() {
        const uint64_t total = coded + groupSize;
        if (failAtCapacity ? total >= capacity : total > capacity) return false;
        if (out) std::memcpy(out + coded, group, groupSize);
        coded = total;
        group[0] = 0;
        groupSize = 1;
        mask = 1;
        return true;
    };

    do {
        // Near the end a match can run on into old ring bytes past the text, so it is cut to what
        // is left.
        if (m_matchLength > len) m_matchLength = len;
        if (m_matchLength <= kThreshold) {
            m_matchLength = 1;
            group[0] |= static_cast<uint8_t>(mask);
            group[groupSize++] = m_ring[r];
        } else {
            // Position 0xFEE with length 3 becomes EE FF; length 18 gives a low nibble of 0.
            group[groupSize++] = static_cast<uint8_t>(m_matchPosition & 0xFF);
            group[groupSize++] =
                static_cast<uint8_t>(((m_matchPosition >> 4) & 0xF0) | ((m_matchLength - (kThreshold + 1)) ^ 15));
        }
        mask <<= 1;
        if (mask == 0x100 && !flush()) {
            *codedSize = coded;
            return EncodeStatus::kOverflow;
        }
        // Copied because the inserts below change m_matchLength.
        const uint32_t last = m_matchLength;
        uint32_t i = 0;
        for (; i < last && next < sourceLength; ++i) {
            // s must leave the tree before its byte changes, since the order of the tree rests on
            // the ring's contents.
            DeleteNode(s);
            const uint8_t c = source[next++];
            m_ring[s] = c;
            // The first 17 bytes are mirrored past the end, so a string starting at 4095 can be
            // compared over 18 bytes without wrapping.
            if (s < kMaxMatch - 1) m_ring[s + kRingSize] = c;
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            // Positions inside a match are entered as well, so later matches can start there; the
            // last insert finds the match for the next item.
            InsertNode(r);
        }
        // The source has run out: the window slides on without new bytes and len shrinks until no
        // text is left to code.
        for (; i < last; ++i) {
            DeleteNode(s);
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    // A group holding just its flag byte has no items and is not written.
    if (groupSize > 1 && !flush()) {
        *codedSize = coded;
        return EncodeStatus::kOverflow;
    }
    *codedSize = coded;
    return EncodeStatus::kOk;
}

uint32_t QLibLZSS::GetEncodeSize(const uint8_t* source, uint32_t sourceLength) {
    uint64_t coded = 0;
    if (RunEncoder(source, sourceLength, nullptr, UINT64_MAX, false, &coded) != EncodeStatus::kOk) return 0;
    return coded > UINT32_MAX ? 0 : static_cast<uint32_t>(coded);
}

HRESULT QLibLZSS::Encode(const uint8_t* source, uint32_t sourceLength, uint8_t** output, uint32_t* outputLength,
                         bool allocate) {
    if (!output || !outputLength) return QLIB_E_FAIL;
    if (!source || sourceLength == 0) return kNothing;
    uint64_t capacity = *outputLength;
    if (allocate) {
        // Twice the source length holds the worst case, one flag byte per eight literals, unless
        // the 32-bit limit cuts it.
        if (capacity == 0) capacity = std::min<uint64_t>(2ull * sourceLength, UINT32_MAX);
        *output = new uint8_t[capacity];
    } else if (!*output) {
        return QLIB_E_FAIL;
    }
    uint64_t coded = 0;
    // An exact fit is allowed here, which lets PackLZSS pass the measured size as the capacity. On
    // failure *outputLength keeps the caller's value.
    if (RunEncoder(source, sourceLength, *output, capacity, false, &coded) != EncodeStatus::kOk) {
        if (allocate) {
            delete[] * output;
            *output = nullptr;
        }
        return QLIB_E_FAIL;
    }
    *outputLength = static_cast<uint32_t>(coded);
    return QLIB_S_OK;
}

HRESULT QLibLZSS::EncodeToBuffer(const uint8_t* source, uint8_t** output, uint32_t sourceLength, uint32_t* outputLength,
                                 bool allocate) {
    if (outputLength) *outputLength = 0;
    if (!source || sourceLength == 0) return kNothing;
    uint8_t* out = nullptr;
    if (allocate) {
        if (!output) return QLIB_E_FAIL;
        // The coded size never exceeds n + ceil(n / 8), which is within the
        // capacity of 2n that decides success.
        const size_t worst = static_cast<size_t>(sourceLength) + (static_cast<size_t>(sourceLength) + 7) / 8;
        out = new uint8_t[worst];
        *output = out;
    }
    uint64_t coded = 0;
    // Without allocate out is null and the run just measures. If it stops early, coded holds the
    // size of the groups completed before the stop.
    EncodeStatus status = RunEncoder(source, sourceLength, out, 2ull * sourceLength, true, &coded);
    if (outputLength) *outputLength = static_cast<uint32_t>(std::min<uint64_t>(coded, UINT32_MAX));
    return status == EncodeStatus::kOk ? QLIB_S_OK : kNothing;
}

// ---------------------------------------------------------------------------

ref_ptr<IQBuffer> UnpackLZSS(const uint8_t* source, uint32_t sourceLength, uint32_t decodedSize) {
    if (!source || sourceLength == 0) return {};
    auto coder = std::make_unique<QLibLZSS>();
    if (decodedSize == 0) {
        decodedSize = coder->GetDecodeSize(source, sourceLength);
        if (decodedSize == 0) return {};
    }
    // Checked here as well because Decode applies this bound only when it allocates, and the
    // buffer is made before that call.
    if (decodedSize > static_cast<uint64_t>(sourceLength) * kMaxExpansion) return {};
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    buffer->Allocate(decodedSize);
    uint8_t* out = buffer->GetData();
    uint32_t produced = decodedSize;
    // Decode fails when the stream holds more than decodedSize bytes; the comparison catches one
    // that holds fewer.
    if (coder->Decode(source, sourceLength, &out, &produced, false) != QLIB_S_OK || produced != decodedSize) return {};
    return buffer;
}

ref_ptr<IQBuffer> PackLZSS(const uint8_t* source, uint32_t sourceLength) {
    auto coder = std::make_unique<QLibLZSS>();
    // Encodes twice, first to measure and then to write. One coder serves both, as each run resets
    // the ring and the trees.
    const uint32_t size = coder->GetEncodeSize(source, sourceLength);
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    buffer->Allocate(size);
    // Size 0 for a source length above 0 means a null source or a coded size beyond 32 bits, and
    // gives an empty reference instead of an empty buffer.
    if (size == 0) return sourceLength == 0 ? buffer : ref_ptr<IQBuffer>();
    uint8_t* out = buffer->GetData();
    uint32_t coded = size;
    if (coder->Encode(source, sourceLength, &out, &coded, false) != QLIB_S_OK || coded != size) return {};
    return buffer;
}
