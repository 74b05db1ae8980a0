/*
 * Reads archives held in a stream: finds entries by a hash of their name and hands them out as
 * streams, with zlib helpers for buffers. Open checks the header, deciphers and inflates the index
 * and builds the bucket tables that FindEntry and GetEntry search. OpenEntry then returns either a
 * QLibArchiveStream, which goes on reading the source, or a memory stream with the inflated data.
 * The archive and its entry streams share one source and its position, so they move it under the
 * ArchiveSource lock.
 */
#include "storage/archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "storage/archive_cipher.h"

namespace {

// zlib never expands more than about 1032:1; a recorded size beyond that bound (plus a
// little slack for tiny streams) cannot be right and is refused before allocating.
uint64_t MaxInflatedSize(uint64_t compressed) { return compressed * 1032u + 1024u; }

// The amount Verify reads between two progress calls.
constexpr uint32_t kCrcChunk = 1048576;

}  // namespace

// ---------------------------------------------------------------------------
// Buffer helpers

ref_ptr<IQBuffer> MakeArchiveBuffer(uint32_t size) {
    ref_ptr<IQBuffer> b = MakeRef<QLibBuffer>();
    // A size too large for memory becomes a null result, which the callers turn into an ordinary
    // failure.
    try {
        b->Allocate(size);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return b;
}

// Without a target the data is inflated twice, first to learn the size and then into a buffer of
// just that size. A given target must match the inflated size exactly; on failure it may already
// hold part of the output.
ref_ptr<IQBuffer> InflateBuffer(const void* data, uint32_t size, ref_ptr<IQBuffer> target) {
    if (!data && size) return {};
    if (!target) {
        // Measure first.
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return {};
        z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z.avail_in = size;
        std::vector<uint8_t> window(65536);
        uint64_t total = 0;
        int ret;
        for (;;) {
            // The window is overwritten on each pass, as only the byte count matters and zlib
            // keeps its own history. 150000 bytes take three passes: 65536, 65536 and 18928.
            z.next_out = window.data();
            z.avail_out = static_cast<uInt>(window.size());
            ret = inflate(&z, Z_FINISH);
            total += window.size() - z.avail_out;
            if (ret == Z_STREAM_END) break;
            // Z_BUF_ERROR with input left over means the window was full; anything
            // else (the input ended early, corrupt data) ends the measurement.
            if ((ret != Z_OK && ret != Z_BUF_ERROR) || z.avail_out != 0 || total > 0xFFFFFFFFull) {
                inflateEnd(&z);
                return {};
            }
        }
        inflateEnd(&z);
        if (total > 0xFFFFFFFFull) return {};
        target = MakeArchiveBuffer(static_cast<uint32_t>(total));
        if (!target) return {};
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = size;
    z.next_out = target->GetData();
    z.avail_out = target->GetSize();
    int ret = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    inflateEnd(&z);
    // Both tests are needed: data longer than the target stops without Z_STREAM_END, while shorter
    // data reaches it with too few bytes produced.
    if (ret != Z_STREAM_END || produced != target->GetSize()) return {};
    return target;
}

ref_ptr<IQBuffer> InflateBuffer(ref_ptr<IQBuffer> source, ref_ptr<IQBuffer> target) {
    if (!source) return {};
    return InflateBuffer(source->GetData(), source->GetSize(), std::move(target));
}

// Compresses into a scratch buffer first, because the final size is known only afterwards. A given
// target is filled only if its size equals that result.
ref_ptr<IQBuffer> DeflateBuffer(const void* data, uint32_t size, ref_ptr<IQBuffer> target) {
    if (!data && size) return {};
    uLong bound = compressBound(size);
    std::vector<uint8_t> out;
    try {
        out.resize(bound);
    } catch (const std::bad_alloc&) {
        return {};
    }
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = size;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The output has compressBound bytes, the worst case for these settings, so a single call has
    // to finish the stream.
    int ret = deflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    deflateEnd(&z);
    if (ret != Z_STREAM_END || produced > 0xFFFFFFFFull) return {};
    if (!target) {
        target = MakeArchiveBuffer(static_cast<uint32_t>(produced));
        if (!target) return {};
    } else if (target->GetSize() != produced) {
        return {};
    }
    if (produced) std::memcpy(target->GetData(), out.data(), produced);
    return target;
}

ref_ptr<IQBuffer> DeflateBuffer(const void* data, uint32_t size) {
    return DeflateBuffer(data, size, ref_ptr<IQBuffer>());
}

ref_ptr<IQBuffer> DeflateBuffer(ref_ptr<IQBuffer> source) {
    if (!source) return {};
    return DeflateBuffer(source->GetData(), source->GetSize(), ref_ptr<IQBuffer>());
}

// ---------------------------------------------------------------------------
// QLibArchive

bool QLibArchive::ReadAt(IQStream* s, uint64_t position, void* buffer, uint32_t count) {
    // Seek takes 32 bits, and a larger position would wrap round to another place. Tell confirms
    // that the stream really went there, and a short read counts as failure.
    if (position > 0xFFFFFFFFull) return false;
    s->Seek(static_cast<uint32_t>(position));
    if (s->Tell() != position) return false;
    return s->Read(buffer, count) == count;
}

HRESULT QLibArchive::Open(IQStream* source) {
    if (!source) return QLIB_E_FAIL;
    // Opening again on the same stream keeps its lock, which entry streams handed out
    // earlier still use.
    auto shared = (m_source && m_source->stream.Get() == source) ? m_source : std::make_shared<ArchiveSource>(source);
    std::lock_guard<std::mutex> lock(shared->lock);
    // The archive begins where the stream stands now, which need not be 0; m_start is the base for
    // the index and entry positions.
    const uint32_t start = source->Tell();
    m_source = shared;
    m_start = start;
    // The results of an earlier Open are dropped before the first check, so a failure does not
    // leave the old index in use. m_source stays set, and m_version too once the magic is known,
    // which Verify uses to choose its return code.
    m_header = QLibArchiveHeader110{};
    m_version = kArchiveVersionUnknown;
    m_opened = false;
    m_index.Reset();
    m_buckets.clear();
    m_bucketStarts.clear();
    m_entryCount = m_bucketCount = 0;

    // Every failure from here on leaves the stream where Open found it.
    auto fail = [&]() {
        source->Seek(start);
        return QLIB_E_FAIL;
    };

    const uint64_t streamSize = source->GetSize();
    uint8_t raw[kArchiveHeaderSize120];
    // Only the magic tells the header's size, so the shortest form is read first and a longer one
    // is then read again whole from start.
    if (source->Read(raw, kArchiveHeaderSize100) != kArchiveHeaderSize100) return fail();
    const int32_t version = ArchiveVersionOfMagic(raw);
    if (version == 0) return fail();
    const uint32_t headerSize = ArchiveHeaderSize(version);
    if (headerSize > kArchiveHeaderSize100 && !ReadAt(source, start, raw, headerSize)) return fail();
    m_version = version;
    QLibArchiveHeader120 header;
    DecodeArchiveHeader(raw, version, &header);

    uint64_t pos = uint64_t(start) + headerSize;
    if (version == kArchiveVersion120) pos += header.fillerLength;  // skipped unread
    // The stored index must lie inside the stream.
    if (pos > streamSize || header.indexSize > streamSize - pos) return fail();
    // Counts within the format's limits and an index size that the stored bytes can
    // inflate to.
    if (header.bucketCount > kArchiveMaxBuckets || header.entryCount > kArchiveMaxEntries) return fail();
    // Computed in 64 bits so that large counts cannot wrap to a small size. An index of 100 stored
    // bytes, for example, may claim at most 104224 plain bytes.
    const uint64_t plainSize =
        uint64_t(header.bucketCount) * kArchiveBucketSize + uint64_t(header.entryCount) * kArchiveEntrySize;
    if (plainSize > MaxInflatedSize(header.indexSize)) return fail();

    ref_ptr<IQBuffer> stored = MakeArchiveBuffer(header.indexSize);
    if (!stored || !ReadAt(source, pos, stored->GetData(), header.indexSize)) return fail();
    // The cipher lies over the compressed bytes, so it has to come off before inflating. Inflating
    // into a buffer of plainSize also proves that the counts in the header fit the index.
    ArchiveCipher(GetArchiveIndexKey(), stored->GetData(), header.indexSize, false);
    ref_ptr<IQBuffer> plain = MakeArchiveBuffer(static_cast<uint32_t>(plainSize));
    if (!plain) return fail();
    plain = InflateBuffer(stored, plain);
    if (!plain) return fail();

    // Buckets must point inside the entry array.
    std::unordered_map<uint16_t, DataIndex> buckets;
    std::vector<std::pair<uint32_t, uint16_t>> starts;
    const uint8_t* p = plain->GetData();
    for (uint32_t i = 0; i < header.bucketCount; ++i) {
        ArchiveBucket b = DecodeArchiveBucket(p + uint64_t(i) * kArchiveBucketSize);
        // FindEntry relies on this check and does not test the result of GetEntry.
        if (uint64_t(b.first) + b.count > header.entryCount) return fail();
        // If a key occurs twice, the later bucket replaces the earlier one for lookups by name.
        buckets[b.key] = DataIndex{b.first, b.count};
        // An empty bucket can have the same first entry as its neighbour and would give GetEntry a
        // wrong key, so it is left out.
        if (b.count) starts.emplace_back(b.first, b.key);
    }
    std::sort(starts.begin(), starts.end());
    // Counted from start, not from the beginning of the stream: header, filler and stored index
    // together.
    const uint64_t dataOffset = pos + header.indexSize - start;
    if (dataOffset > 0xFFFFFFFFull) return fail();

    // Nothing parsed from the index reaches the members until all checks have passed. Only the
    // QLibArchiveHeader110 part is kept, as the filler length has done its work.
    static_cast<QLibArchiveHeader110&>(m_header) = header;
    m_dataOffset = static_cast<uint32_t>(dataOffset);
    m_index = plain;
    m_buckets = std::move(buckets);
    m_bucketStarts = std::move(starts);
    m_entryCount = header.entryCount;
    m_bucketCount = header.bucketCount;
    m_info = CreateEngineObject<IQCDBNode, QLibCDBNode>();
    m_opened = true;
    source->Seek(start);
    return QLIB_S_OK;
}

HRESULT QLibArchive::GetInfo(IQCDBNode** out) {
    if (!out || !m_opened || !m_info) return QLIB_E_FAIL;
    // The caller gets a reference of its own and has to release it.
    m_info->AddRef();
    *out = m_info.Get();
    return QLIB_S_OK;
}

// Decodes an entry by its position in the index. On request the full name hash is put together
// again: the bucket key as bits 0 to 15, hash0 from bit 16 and the low half of hash1 from bit 48.
bool QLibArchive::GetEntry(uint32_t index, ArchiveEntry* out, uint64_t* hash) const {
    if (!m_opened || index >= m_entryCount || !out) return false;
    const uint8_t* entries = m_index->GetData() + uint64_t(m_bucketCount) * kArchiveBucketSize;
    *out = DecodeArchiveEntry(entries + uint64_t(index) * kArchiveEntrySize);
    if (hash) {
        // The bucket whose entries include this one holds the low 16 bits.
        uint16_t key = 0;
        // Finds the first bucket that starts after index; the one before it holds the entry. With
        // buckets starting at 0, 3 and 7, index 5 stops at 7 and steps back to 3. The 0xFFFF makes
        // a bucket starting exactly at index count as not after it.
        auto it =
            std::upper_bound(m_bucketStarts.begin(), m_bucketStarts.end(), std::make_pair(index, uint16_t(0xFFFF)));
        if (it != m_bucketStarts.begin()) key = std::prev(it)->second;
        *hash = uint64_t(key) | (uint64_t(out->hash0) << 16) | (uint64_t(out->hash1 & 0xFFFF) << 48);
    }
    return true;
}

bool QLibArchive::FindEntry(const char* name, ArchiveEntry* out) const {
    if (!m_opened || !name) return false;
    // The seed from this archive's header goes into the hash, so a hash made for one archive need
    // not fit another.
    const uint64_t h = HashArchiveName(name, m_header.seed);
    // The low 16 bits choose the bucket, whose entries are then compared in turn; the first match
    // wins.
    auto it = m_buckets.find(static_cast<uint16_t>(h));
    if (it == m_buckets.end()) return false;
    for (uint32_t i = 0; i < it->second.count; ++i) {
        ArchiveEntry e;
        GetEntry(it->second.first + i, &e);
        if (ArchiveEntryMatches(e, h)) {
            if (out) *out = e;
            return true;
        }
    }
    return false;
}

bool QLibArchive::EntryInside(const ArchiveEntry& e, uint64_t streamSize) const {
    const uint64_t origin = GetDataStart() + e.offset;
    // The first test keeps the subtraction from wrapping. In a stream of 1000 bytes, 200 bytes at
    // 900 are refused because only 100 remain.
    return origin <= streamSize && e.storedSize <= streamSize - origin;
}

// Takes the lock itself, and std::mutex is not recursive, so code that already holds it calls
// EntryInside instead.
bool QLibArchive::EntryInsideSource(const ArchiveEntry& e) {
    if (!m_opened) return false;
    std::lock_guard<std::mutex> lock(m_source->lock);
    return EntryInside(e, m_source->stream->GetSize());
}

// Checks the index only: that each entry lies in the stream, has a known mode and claims a
// possible size. No entry data is read; comparing the checksum is left to Verify.
bool QLibArchive::CheckIntegrity() {
    if (!m_opened) return false;
    std::lock_guard<std::mutex> lock(m_source->lock);
    const uint64_t streamSize = m_source->stream->GetSize();
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        ArchiveEntry e;
        if (!GetEntry(i, &e) || !EntryInside(e, streamSize)) return false;
        if (e.mode != kArchiveEntryStored && e.mode != kArchiveEntryCompressed) return false;
        if (e.mode == kArchiveEntryCompressed && e.sizeField > MaxInflatedSize(e.storedSize)) return false;
    }
    return true;
}

HRESULT QLibArchive::OpenStream(const char* name, IQStream** out) {
    if (!out) return QLIB_E_FAIL;
    ArchiveEntry e;
    if (!FindEntry(name, &e)) return QLIB_E_FAIL;
    // The hash goes along because OpenEntry derives the key of a stored entry's head from it.
    return OpenEntry(e, HashArchiveName(name, m_header.seed), out);
}

HRESULT QLibArchive::OpenEntry(const ArchiveEntry& e, uint64_t h, IQStream** out) {
    if (!out || !m_opened) return QLIB_E_FAIL;
    std::lock_guard<std::mutex> lock(m_source->lock);
    IQStream* source = m_source->stream.Get();
    if (!EntryInside(e, source->GetSize())) return QLIB_E_FAIL;
    const uint64_t origin = GetDataStart() + e.offset;

    // sizeField has two meanings: for a stored entry it is the length of the enciphered head, for
    // a compressed one the inflated size.
    if (e.mode == kArchiveEntryStored) {
        // Create reads the head from the source and relies on the lock taken above.
        QLibArchiveStream* s = QLibArchiveStream::Create(m_source, origin, static_cast<uint32_t>(h),
                                                         static_cast<uint32_t>(h >> 32), e.storedSize, e.sizeField);
        source->Seek(m_start);
        if (!s) return QLIB_E_FAIL;
        s->AddRef();
        *out = s;
        return QLIB_S_OK;
    }
    if (e.mode != kArchiveEntryCompressed) return QLIB_E_FAIL;
    if (e.sizeField > MaxInflatedSize(e.storedSize)) return QLIB_E_FAIL;
    ref_ptr<IQBuffer> stored = MakeArchiveBuffer(e.storedSize);
    bool read = stored && ReadAt(source, origin, stored->GetData(), e.storedSize);
    source->Seek(m_start);
    if (!read) return QLIB_E_FAIL;
    ref_ptr<IQBuffer> plain = MakeArchiveBuffer(e.sizeField);
    if (!plain) return QLIB_E_FAIL;
    plain = InflateBuffer(stored, plain);
    if (!plain) return QLIB_E_FAIL;
    ref_ptr<QLibMemStream> mem = MakeRef<QLibMemStream>();
    if (mem->Write(plain->GetData(), plain->GetSize()) != plain->GetSize()) return QLIB_E_FAIL;
    // Writing left the position at the end; the caller expects to read from the first byte.
    mem->Seek(0);
    // mem drops its reference on return, so the caller needs its own.
    mem->AddRef();
    *out = mem.Get();
    return QLIB_S_OK;
}

// Compares the checksum of everything from the data start to the end of the stream with the
// header's. Returns 0 for a match, 1 for a difference, -1 for a version before kArchiveVersion110,
// -2 when no archive is properly open and -3 when progress stops it.
int32_t QLibArchive::Verify(const ArchiveVerifyProgress& progress) {
    if (!m_source || m_version == kArchiveVersionNone) return -2;
    if (m_version < kArchiveVersion110) return -1;
    if (!m_opened) return -2;  // the last Open failed after the header
    std::lock_guard<std::mutex> lock(m_source->lock);
    IQStream* source = m_source->stream.Get();
    const uint32_t remembered = source->Tell();
    const uint64_t regionStart = uint64_t(m_start) + m_dataOffset;
    const uint64_t size = source->GetSize();
    uint32_t total = size > regionStart ? static_cast<uint32_t>(size - regionStart) : 0;
    uint32_t done = 0;
    uLong crc = crc32(0, nullptr, 0);
    if (total > 0) {
        source->Seek(static_cast<uint32_t>(regionStart));
        std::vector<uint8_t> chunk(std::min<uint32_t>(total, kCrcChunk));
        while (done < total) {
            uint32_t want = std::min<uint32_t>(total - done, kCrcChunk);
            uint32_t got = source->Read(chunk.data(), want);
            // The source gave out early: the checksum of what was read so far is compared.
            if (got == 0) break;
            crc = crc32(crc, chunk.data(), got);
            done += got;
            if (progress) {
                uint32_t d = done, t = total;
                // Runs with the source's lock held, so progress must not call anything that takes
                // it, such as OpenEntry or CheckIntegrity.
                if (!progress(d, t)) {
                    source->Seek(remembered);
                    return -3;
                }
            }
        }
    }
    source->Seek(remembered);
    return static_cast<uint32_t>(crc) != m_header.crc ? 1 : 0;
}

// Works on a bare stream without an opened archive, and only for kArchiveVersion100. The position
// is put back either way, and out is written only on success.
bool QLibArchive::ReadTimeStamp(IQStream* stream, uint64_t* out) {
    if (!stream || !out) return false;
    const uint32_t remembered = stream->Tell();
    uint8_t raw[kArchiveHeaderSize100];
    bool ok = stream->Read(raw, sizeof raw) == sizeof raw && ArchiveVersionOfMagic(raw) == kArchiveVersion100;
    if (ok) {
        QLibArchiveHeader120 h;
        DecodeArchiveHeader(raw, kArchiveVersion100, &h);
        *out = h.timeStamp;
    }
    stream->Seek(remembered);
    return ok;
}

// ---------------------------------------------------------------------------
// QLibArchiveStream

QLibArchiveStream* QLibArchiveStream::Create(std::shared_ptr<ArchiveSource> source, uint64_t origin, uint32_t hashLow,
                                             uint32_t hashHigh, uint32_t size, uint32_t headLength) {
    auto* s = new (std::nothrow) QLibArchiveStream();
    if (!s) return nullptr;
    s->m_source = std::move(source);
    s->m_origin = origin;
    s->m_size = size;
    // A head length beyond the entry covers all of it: 1024 for an entry of 300 bytes becomes 300.
    s->m_headLength = std::min(headLength, size);
    if (s->m_headLength) {
        // The caller holds the source's lock.
        IQStream* src = s->m_source->stream.Get();
        ref_ptr<IQBuffer> head = MakeArchiveBuffer(s->m_headLength);
        bool ok = head && origin <= 0xFFFFFFFFull;
        if (ok) {
            src->Seek(static_cast<uint32_t>(origin));
            ok = src->Tell() == origin && src->Read(head->GetData(), s->m_headLength) == s->m_headLength;
        }
        if (!ok) {
            // No reference has been handed out yet, so the object can be deleted directly.
            delete s;
            return nullptr;
        }
        ArchiveCipher(ArchiveEntryKey(hashLow, hashHigh), head->GetData(), s->m_headLength, false);
        s->m_head = head;
    }
    return s;
}

// Serves the deciphered head from memory and the rest from the source. With a head of 1024 bytes,
// reading 100 from position 1000 copies 24 and then reads 76 at m_origin + 1024.
uint32_t QLibArchiveStream::Read(void* buffer, uint32_t count) {
    if (!buffer || count == 0 || m_position >= m_size) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t want = std::min<uint32_t>(count, m_size - m_position);
    uint32_t done = 0;
    if (m_position < m_headLength) {
        uint32_t k = std::min(want, m_headLength - m_position);
        std::memcpy(out, m_head->GetData() + m_position, k);
        m_position += k;
        done = k;
        want -= k;
    }
    if (want > 0) {
        // Held across Seek and Read together, as the archive and other entry streams move the same
        // position.
        std::lock_guard<std::mutex> lock(m_source->lock);
        IQStream* src = m_source->stream.Get();
        const uint64_t at = m_origin + m_position;
        if (at <= 0xFFFFFFFFull) {
            src->Seek(static_cast<uint32_t>(at));
            if (src->Tell() == at) {
                // The position moves by what the source gave, so a short read is
                // never passed on as data.
                uint32_t got = src->Read(out + done, want);
                m_position += got;
                done += got;
            }
        }
    }
    return done;
}

uint32_t QLibArchiveStream::Seek(uint32_t position) {
    // A position past the end becomes the end, where Read returns 0; the result tells the caller
    // where the stream really stands.
    m_position = std::min(position, m_size);
    return m_position;
}
