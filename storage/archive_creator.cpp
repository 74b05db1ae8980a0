/*
 * Collects entries one at a time and writes the archive in a single pass at the end. For each
 * entry, AddStream runs Classify, Store and AppendData, which hand the hash, the storage choice
 * and the stored bytes on through pointers and the index record through m_pending. Stored bytes
 * gather in m_work while m_entries gathers the index. Finish then has BuildIndex complete the
 * header's counts and sizes before WriteArchive encodes them. Begin must come first, since the
 * later steps refuse to run without its header.
 */
#include "storage/archive_creator.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "storage/archive.h"
#include "storage/archive_cipher.h"

namespace {

// Guards the generator state, which all creators of the process share.
std::mutex g_randomLock;
uint32_t g_randomState = 1;

// Stands for a head length not yet known: Classify sets it, and Store replaces it with the entry's
// size once it has the stream.
constexpr uint32_t kWholeEntry = 0xFFFFFFFFu;
constexpr uint32_t kCrcChunk = 1048576;

}  // namespace

// Linear congruential step, wrapping modulo 2^32; the result is bits 16 to 30 of the new state.
// From state 1 the state becomes 2745024, and the call returns 41.
uint32_t ArchiveRandom() {
    std::lock_guard<std::mutex> lock(g_randomLock);
    g_randomState = g_randomState * 214013u + 2531011u;
    return (g_randomState >> 16) & 0x7FFF;
}

void ArchiveRandomSeed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(g_randomLock);
    g_randomState = seed;
}

int32_t ArchiveAutoMode(const std::string& name) {
    std::string n = name;
    NormalizeArchiveName(n);
    // The search covers the whole name, so a dot in a folder part counts too: the text after it
    // then matches no row and the entry is enciphered whole.
    size_t dot = n.rfind('.');
    if (dot == std::string::npos) return kArchiveStoreEnciphered;
    const std::string ext = n.substr(dot);
    static const struct {
        const char* ext;
        int32_t mode;
    } kTable[] = {{".PNG", kArchiveStoreHead10K},    {".TXT", kArchiveStoreCompressed},
                  {".CSV", kArchiveStoreCompressed}, {".BCS", kArchiveStoreCompressed},
                  {".CDB", kArchiveStoreCompressed}, {".PSX", kArchiveStoreHead10K},
                  {".JPG", kArchiveStoreHead10K},    {".BMP", kArchiveStoreHead10K}};
    for (const auto& row : kTable)
        if (ext == row.ext) return row.mode;
    return kArchiveStoreEnciphered;
}

// ---------------------------------------------------------------------------
// Public operations

HRESULT QLibArchiveCreator::Begin(IQStream* output, IQStream* work, uint32_t seed) {
    HRESULT r = Init(output, work, seed);
    if (QLibFailed(r)) return r;
    // Passes m_work, not work, because Init has put a memory stream there when the caller gave
    // none.
    WriteHeader(output, m_work.Get(), seed);
    return r;
}

HRESULT QLibArchiveCreator::AddMemory(const char* name, const void* data, uint32_t size, int32_t mode) {
    // Null data is accepted only together with size 0, which adds an empty entry.
    if (!data && size) return QLIB_E_FAIL;
    ref_ptr<QLibMemStream> view = MakeRef<QLibMemStream>(data, size);
    return AddStream(name, view.Get(), mode);
}

HRESULT QLibArchiveCreator::AddStream(const char* name, IQStream* stream, int32_t mode) {
    // Callers always name their entries; an empty name has no place in an archive.
    if (!name || !*name || !stream || !m_hasHeader) return QLIB_E_FAIL;
    uint64_t hash = 0;
    bool compress = false;
    uint32_t headLength = 0;
    ref_ptr<IQBuffer> stored;
    HRESULT r = Classify(name, stream, mode, &hash, &compress, &headLength);
    if (QLibFailed(r)) return r;
    // Store prepares the bytes and the index record without touching the work stream, so a failure
    // up to here leaves the data region as it was.
    r = Store(name, stream, mode, &hash, &compress, &headLength, &stored);
    if (QLibFailed(r)) return r;
    return AppendData(name, stream, mode, &hash, &compress, &headLength, &stored);
}

// When BuildIndex fails, nothing has been written to the output, info is untouched and the streams
// are still held.
HRESULT QLibArchiveCreator::Finish(ArchiveCreateInfo* info) {
    ref_ptr<IQBuffer> index;
    HRESULT r = BuildIndex(info, &index);
    if (QLibFailed(r)) return r;
    return WriteArchive(info, &index);
}

// ---------------------------------------------------------------------------
// Steps

HRESULT QLibArchiveCreator::Init(IQStream* output, IQStream* work, uint32_t /*seed*/) {
    if (!output) return QLIB_E_FAIL;
    m_bucketsSeen = 0;
    m_filesAdded = 0;
    m_allDistinct = true;
    m_entries.clear();
    m_hashCounts.clear();
    m_output.Reset(output);
    if (work)
        m_work.Reset(work);
    else
        m_work = MakeRef<QLibMemStream>();
    m_work->Seek(0);
    // The archive may begin in the middle of a stream; WriteHeaderBytes returns to this position.
    m_start = output->Tell();
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator::WriteHeader(IQStream*, IQStream*, uint32_t seed) {
    m_header = QLibArchiveHeader120{};
    std::memcpy(m_header.magic, ArchiveMagic(m_version), 12);
    m_header.seed = seed;
    m_hasHeader = true;
    m_info = CreateEngineObject<IQCDBNode, QLibCDBNode>();
    return QLIB_S_OK;
}

// The base version must run first: it resets the whole header and would wipe the fields set here.
HRESULT QLibArchiveCreator110::WriteHeader(IQStream* output, IQStream* work, uint32_t seed) {
    QLibArchiveCreator::WriteHeader(output, work, seed);
    m_header.headerSize = kArchiveHeaderSize110;
    m_header.crc = 0;
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator120::WriteHeader(IQStream* output, IQStream* work, uint32_t seed) {
    QLibArchiveCreator::WriteHeader(output, work, seed);
    m_header.headerSize = kArchiveHeaderSize120;
    m_header.crc = 0;
    // Gives 120 to 179: a random value of 41 makes 161 filler bytes.
    m_header.fillerLength = ArchiveRandom() % 60 + 120;
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator::Classify(const char* name, IQStream*, int32_t mode, uint64_t* hash, bool* compress,
                                     uint32_t* headLength) {
    // Counted before the stream is read, so an entry that Store or AppendData rejects is included.
    m_filesAdded += 1;
    *hash = HashArchiveName(name, m_header.seed);
    // The map creates a missing count as 0, so a value above 0 means that this hash came before.
    uint32_t& count = m_hashCounts[*hash];
    if (count > 0) m_allDistinct = false;
    count += 1;
    *compress = false;
    *headLength = kWholeEntry;
    // Only this local copy of the mode changes. The later steps get the caller's mode and ignore
    // it, relying on compress and headLength instead.
    if (mode == kArchiveStoreAuto) mode = ArchiveAutoMode(name);
    switch (mode) {
        case kArchiveStoreCompressed: *compress = true; break;
        case kArchiveStoreHead1K: *headLength = 1024; break;
        case kArchiveStoreHead10K: *headLength = 10240; break;
        case kArchiveStoreHead100K: *headLength = 102400; break;
        default: break;  // whole entry enciphered
    }
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator::Store(const char*, IQStream* stream, int32_t, uint64_t* hash, bool* compress,
                                  uint32_t* headLength, ref_ptr<IQBuffer>* stored) {
    const uint32_t size = stream->GetSize();
    ref_ptr<IQBuffer> buffer = MakeArchiveBuffer(size);
    if (!buffer) return QLIB_E_FAIL;
    const uint32_t remembered = stream->Tell();
    stream->Seek(0);
    if (stream->Read(buffer->GetData(), size) != size) return QLIB_E_FAIL;
    stream->Seek(remembered);

    // The size field has two meanings: for a compressed entry the original size, for a stored one
    // the length of the enciphered head.
    ArchiveEntry e;
    if (*compress) {
        e.mode = kArchiveEntryCompressed;
        e.sizeField = size;
        *stored = DeflateBuffer(buffer);
        if (!*stored) return QLIB_E_FAIL;
    } else {
        e.mode = kArchiveEntryStored;
        if (*headLength == kWholeEntry) *headLength = size;
        // The nominal head length is recorded even when the file is shorter. A 300-byte file with
        // a 10240-byte head records 10240, while the cipher gets 300 bytes and changes the 296
        // that form whole blocks.
        e.sizeField = *headLength;
        const uint32_t h = std::min(*headLength, size);
        // The key comes from both halves of the name's hash, so equal files under different hashes
        // are enciphered with different key input.
        ArchiveCipher(ArchiveEntryKey(static_cast<uint32_t>(*hash), static_cast<uint32_t>(*hash >> 32)),
                      buffer->GetData(), h, true);
        *stored = buffer;
    }
    // The record omits the low 16 bits of the hash, because AppendData uses them as the bucket
    // key. Hash 0x1122334455667788 splits into hash0 0x33445566, hash1 0x1122 and key 0x7788.
    e.hash0 = static_cast<uint32_t>(*hash >> 16);
    e.hash1 = static_cast<uint32_t>(*hash >> 48);
    // Offsets count from the start of the data region, not of the output. This needs the work
    // stream to stand at the region's end between additions.
    e.offset = m_work->Tell();
    e.storedSize = (*stored)->GetSize();
    m_pending = e;
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator::AppendData(const char*, IQStream*, int32_t, uint64_t* hash, bool*, uint32_t*,
                                       ref_ptr<IQBuffer>* stored) {
    // The data region is addressed with 32-bit offsets.
    if (uint64_t(m_pending.offset) + m_pending.storedSize > 0xFFFFFFFFull) return QLIB_E_FAIL;
    // The check above adds in 64 bits because a 32-bit sum would wrap: 0xFFFFFF00 + 0x200 would
    // come out as 0x100 and pass.
    const uint32_t size = (*stored)->GetSize();
    // An empty entry writes nothing but still gets its index record.
    const uint32_t written = size ? m_work->Write((*stored)->GetData(), size) : 0;
    if (written != size) {
        // Take back what part of the bytes went in, so the region stays consistent.
        m_work->Seek(m_pending.offset);
        return QLIB_E_FAIL;
    }
    const uint16_t key = static_cast<uint16_t>(*hash);
    // Must be tested before the emplace below, which would make the key present every time.
    if (m_entries.find(key) == m_entries.end()) m_bucketsSeen += 1;
    m_entries.emplace(key, m_pending);  // after the entries with the same key
    return QLIB_S_OK;
}

HRESULT QLibArchiveCreator::BuildIndex(ArchiveCreateInfo*, ref_ptr<IQBuffer>* index) {
    if (!m_hasHeader || !m_output) return QLIB_E_FAIL;
    if (m_entries.size() > kArchiveMaxEntries) return QLIB_E_FAIL;
    std::vector<ArchiveBucket> buckets;
    std::vector<ArchiveEntry> entries;
    entries.reserve(m_entries.size());
    // The multimap yields keys in ascending order with equal keys adjacent, so a new key opens a
    // new bucket. Keys 5, 5, 9 give bucket 5 with first 0 and count 2, then bucket 9 with first 2
    // and count 1.
    for (const auto& kv : m_entries) {
        if (buckets.empty() || buckets.back().key != kv.first)
            buckets.push_back(ArchiveBucket{kv.first, 0, static_cast<uint32_t>(entries.size())});
        buckets.back().count += 1;
        entries.push_back(kv.second);
    }
    m_header.entryCount = static_cast<uint32_t>(entries.size());
    m_header.bucketCount = static_cast<uint32_t>(buckets.size());
    // The plain index is the bucket table followed directly by the entry table, without padding;
    // the two loops below must write exactly this many bytes.
    const uint32_t plainSize = m_header.bucketCount * kArchiveBucketSize + m_header.entryCount * kArchiveEntrySize;
    std::vector<uint8_t> plain(plainSize);
    uint8_t* p = plain.data();
    for (const auto& b : buckets) {
        EncodeArchiveBucket(b, p);
        p += kArchiveBucketSize;
    }
    for (const auto& e : entries) {
        EncodeArchiveEntry(e, p);
        p += kArchiveEntrySize;
    }
    // Compression has to precede the cipher, since enciphered bytes hardly shrink.
    ref_ptr<IQBuffer> stored = DeflateBuffer(plain.data(), plainSize);
    if (!stored) return QLIB_E_FAIL;
    ArchiveCipher(GetArchiveIndexKey(), stored->GetData(), stored->GetSize(), true);
    // The cipher works in place and keeps the length, so this is the size of the index as it
    // stands in the output.
    m_header.indexSize = stored->GetSize();
    m_header.timeStamp = platform::FileTimeNow();
    *index = stored;
    return QLIB_S_OK;
}

// Reads the region from its start and leaves the work stream at its end; later users seek for
// themselves. The result goes into m_header, so this must run before WriteHeaderBytes.
HRESULT QLibArchiveCreator::ComputeDataCrc() {
    m_work->Seek(0);
    // This call returns zlib's starting value; feeding each result into the next call gives the
    // same CRC as one pass over the whole region.
    uLong crc = crc32(0, nullptr, 0);
    std::vector<uint8_t> chunk(kCrcChunk);
    for (;;) {
        uint32_t got = m_work->Read(chunk.data(), kCrcChunk);
        if (got == 0) break;
        crc = crc32(crc, chunk.data(), got);
    }
    m_header.crc = static_cast<uint32_t>(crc);
    return QLIB_S_OK;
}

bool QLibArchiveCreator::WriteHeaderBytes() {
    // Sized for the 1.20 header; the version's own size decides how many of the bytes are written.
    uint8_t raw[kArchiveHeaderSize120];
    const uint32_t size = ArchiveHeaderSize(m_version);
    EncodeArchiveHeader(m_header, m_version, raw);
    m_output->Seek(m_start);
    return m_output->Write(raw, size) == size;
}

bool QLibArchiveCreator::WriteFiller() {
    // Pieces of 4 to 23 bytes copied from pseudo-random places of the data region.
    // A region of 100 bytes or fewer has no room for that; the filler is then made of
    // pseudo-random bytes (the reader skips it unread either way).
    uint32_t remaining = m_header.fillerLength;
    const uint32_t workSize = m_work->GetSize();
    uint8_t piece[32];
    while (remaining > 0) {
        // Takes 4 to 23 bytes, cut to what is left, so the pieces add up to exactly fillerLength.
        const uint32_t chunk = std::min<uint32_t>(ArchiveRandom() % 20 + 4, remaining);
        const uint32_t r2 = ArchiveRandom();
        uint32_t got = 0;
        if (workSize > 100) {
            // Starting points stop 100 bytes before the end, leaving room for any piece. A region
            // of 150 bytes allows positions 0 to 49.
            m_work->Seek(r2 % (workSize - 100));
            got = m_work->Read(piece, chunk);
        }
        // Fills whatever the read did not deliver, which is the whole piece when the region is
        // small.
        for (uint32_t i = got; i < chunk; ++i) piece[i] = static_cast<uint8_t>(ArchiveRandom());
        if (m_output->Write(piece, chunk) != chunk) return false;
        remaining -= chunk;
    }
    return true;
}

// Runs to the end even when ok is already false: writing is skipped, but info is filled and both
// streams are released.
HRESULT QLibArchiveCreator::WriteIndexAndData(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index, bool ok) {
    const uint32_t indexSize = (*index)->GetSize();
    if (ok && indexSize) ok = m_output->Write((*index)->GetData(), indexSize) == indexSize;
    if (ok) {
        // The CRC pass and the filler both move the work stream, so the copy has to rewind first.
        m_work->Seek(0);
        const uint32_t dataSize = m_work->GetSize();
        ok = CopyStream(m_output.Get(), m_work.Get(), 0) == dataSize;
    }
    if (info) {
        info->bucketsSeen = m_bucketsSeen;
        info->filesAdded = m_filesAdded;
        info->allDistinct = m_allDistinct;
    }
    m_output.Reset();
    m_work.Reset();
    m_hasHeader = false;  // a creator is used once
    // A repeated hash turns the result into a failure only here, after all the bytes have been
    // written.
    return ok && m_allDistinct ? QLIB_S_OK : QLIB_E_FAIL;
}

HRESULT QLibArchiveCreator::WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index) {
    if (!m_hasHeader || !m_output) return QLIB_E_FAIL;
    bool ok = WriteHeaderBytes();
    return WriteIndexAndData(info, index, ok);
}

HRESULT QLibArchiveCreator110::WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index) {
    if (!m_hasHeader || !m_output) return QLIB_E_FAIL;
    ComputeDataCrc();
    bool ok = WriteHeaderBytes();
    return WriteIndexAndData(info, index, ok);
}

HRESULT QLibArchiveCreator120::WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index) {
    if (!m_hasHeader || !m_output) return QLIB_E_FAIL;
    ComputeDataCrc();
    // The pieces follow one another at the output's current position, so the filler must come
    // straight after the header and before the index. A failed header write skips the filler.
    bool ok = WriteHeaderBytes() && WriteFiller();
    return WriteIndexAndData(info, index, ok);
}
