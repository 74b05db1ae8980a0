// IQArchive / QLibArchive: the reader of QArc archives (versions 1.00, 1.10, 1.20).
// It is opened on a stream, keeps the plain index in memory and hands out each entry
// by name as a stream: a stored entry as a QLibArchiveStream that reads the source on
// demand (the enciphered head deciphered in memory), a compressed entry as a memory
// stream with the whole inflated file.
//
// Everything read from the archive is checked before use: sizes and offsets must lie
// inside the stream (64-bit arithmetic), buckets inside the entry array, compressed
// data must inflate to exactly the recorded size. A damaged archive fails to open or
// fails the one entry; it never makes the reader read or allocate out of bounds.
//
// The archive and its entry streams share the source stream. Every use of it (seek
// plus read) happens under one lock that they share, so entries of one archive may be
// read from several threads.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/buffer.h"
#include "core/guid.h"
#include "core/interface_mng.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/archive_format.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

// A new object of class T as interface I: through the interface manager by T's class
// GUID, or constructed directly when no manager runs or the class is not registered
// there (tools, tests). Empty when neither works.
template <class I, class T>
ref_ptr<I> CreateEngineObject() {
    ref_ptr<I> p;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        IUnknown* raw = nullptr;
        if (QLibSucceeded(mng->CreateInstance(T::CLSID, &raw)) && raw) {
            p.Reset(static_cast<I*>(raw));
            raw->Release();
            return p;
        }
    }
    p = MakeRef<T>();
    return p;
}

// Progress of Verify: (bytes checked so far, bytes to check); false cancels.
using ArchiveVerifyProgress = std::function<bool(uint32_t& done, uint32_t& total)>;

class IQArchive : public IUnknown {
public:
    // Reads the archive that begins at the source's position. 0 or 0x80004005; the
    // source stands at that position again afterwards.
    virtual HRESULT Open(IQStream* source) = 0;
    // 0 and a new stream for the entry (one reference for the caller) in *out, or
    // 0x80004005 with *out untouched.
    virtual HRESULT OpenStream(const char* name, IQStream** out) = 0;
    // The information node with one reference added; 0x80004005 before a successful
    // Open. The reader puts nothing into it.
    virtual HRESULT GetInfo(IQCDBNode** out) = 0;
    // -1 never opened, 0 the last Open recognised no magic, else 100, 110 or 120.
    virtual int32_t GetVersion() = 0;
    // Checks the data region against the header's CRC-32: 0 equal, 1 different, -1 a
    // version without CRC, -2 never opened, -3 cancelled by the progress callable.
    virtual int32_t Verify(const ArchiveVerifyProgress& progress) = 0;
    // Reads a header at the stream's position and copies its time stamp (FILETIME
    // ticks) when it is a 1.00 header. The position is kept; the archive is not used.
    virtual bool ReadTimeStamp(IQStream* stream, uint64_t* out) = 0;
};

// The source stream with the lock that its users share.
struct ArchiveSource {
    explicit ArchiveSource(IQStream* s) : stream(s) {}
    std::mutex lock;
    ref_ptr<IQStream> stream;
};

class QLibArchive : public QLibUnknown<IQArchive> {
public:
    static constexpr GUID CLSID = MakeGUID("{9125b0ff-5004-40de-8449-d3e52e0c6f95}");

    // Bucket of the index: its entries are first .. first + count - 1.
    struct DataIndex {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    QLibArchive() = default;
    HRESULT Open(IQStream* source) override;
    HRESULT OpenStream(const char* name, IQStream** out) override;
    HRESULT GetInfo(IQCDBNode** out) override;
    int32_t GetVersion() override { return m_version; }
    int32_t Verify(const ArchiveVerifyProgress& progress) override;
    bool ReadTimeStamp(IQStream* stream, uint64_t* out) override;

    // Header fields of the last successful Open (the fields of 1.00 archives only up
    // to the seed; the filler length is not kept).
    const QLibArchiveHeader110& GetHeader() const { return m_header; }
    uint32_t GetEntryCount() const { return m_entryCount; }
    // The index entry of a name, or false.
    bool FindEntry(const char* name, ArchiveEntry* out) const;
    // Every index entry in index order (for listing tools); *hash (optional) receives
    // the entry's full 64-bit name hash.
    bool GetEntry(uint32_t index, ArchiveEntry* out, uint64_t* hash = nullptr) const;
    // Opens an index entry (as FindEntry or GetEntry gave it, with its name hash) the
    // way OpenStream opens a name.
    HRESULT OpenEntry(const ArchiveEntry& entry, uint64_t hash, IQStream** out);
    // Position of the data region's first byte in the source stream.
    uint64_t GetDataStart() const { return uint64_t(m_start) + m_dataOffset; }
    // True when the entry's stored bytes lie inside the source stream; a cut archive
    // still opens, but the entries whose data is gone fail here (and in OpenEntry).
    bool EntryInsideSource(const ArchiveEntry& entry);
    // The cheap checks of the entry table, for a program that is about to rely on the
    // archive: every entry's stored bytes inside the source, a storage mode the reader
    // knows and (compressed) a size its stored bytes can inflate to. The data region is
    // not read, so the cost follows the number of entries, not the archive's size;
    // damaged data shows when its entry is opened (OpenEntry fails) and in Verify. True
    // when the table is whole.
    bool CheckIntegrity();

private:
    bool ReadAt(IQStream* s, uint64_t position, void* buffer, uint32_t count);
    // The same with the source's lock held.
    bool EntryInside(const ArchiveEntry& entry, uint64_t streamSize) const;

    std::shared_ptr<ArchiveSource> m_source;
    uint32_t m_start = 0;
    uint32_t m_dataOffset = 0;
    QLibArchiveHeader110 m_header{};
    int32_t m_version = kArchiveVersionNone;
    bool m_opened = false;  // the last Open succeeded
    ref_ptr<IQBuffer> m_index;
    ref_ptr<IQCDBNode> m_info;
    uint32_t m_entryCount = 0;
    uint32_t m_bucketCount = 0;
    std::unordered_map<uint16_t, DataIndex> m_buckets;
    std::vector<std::pair<uint32_t, uint16_t>> m_bucketStarts;  // (first entry, key) by first
};

// A stored entry: reads its bytes from the shared source on demand; its deciphered
// head is kept in memory. Holds the source, not the archive.
class QLibArchiveStream : public QLibUnknown<IQStream> {
public:
    // Reads and deciphers the head at origin. Fails (null) when the head cannot be
    // read whole.
    static QLibArchiveStream* Create(std::shared_ptr<ArchiveSource> source, uint64_t origin, uint32_t hashLow,
                                     uint32_t hashHigh, uint32_t size, uint32_t headLength);

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_size; }
    uint32_t Tell() override { return m_position; }

private:
    QLibArchiveStream() = default;

    std::shared_ptr<ArchiveSource> m_source;
    ref_ptr<IQBuffer> m_head;
    uint64_t m_origin = 0;
    uint32_t m_size = 0;
    uint32_t m_headLength = 0;
    uint32_t m_position = 0;
};

// Inflates one zlib stream. With an empty target the inflated size is measured first
// and a buffer of that size made. Returns the target when exactly its size came out,
// else an empty reference.
ref_ptr<IQBuffer> InflateBuffer(const void* data, uint32_t size, ref_ptr<IQBuffer> target);
ref_ptr<IQBuffer> InflateBuffer(ref_ptr<IQBuffer> source, ref_ptr<IQBuffer> target);
// Compresses into one zlib stream (default level). With an empty target a buffer of
// the compressed size is made. Empty reference on failure.
ref_ptr<IQBuffer> DeflateBuffer(const void* data, uint32_t size, ref_ptr<IQBuffer> target);
ref_ptr<IQBuffer> DeflateBuffer(const void* data, uint32_t size);
ref_ptr<IQBuffer> DeflateBuffer(ref_ptr<IQBuffer> source);

// A new heap buffer of the given size (empty reference when it cannot be had).
ref_ptr<IQBuffer> MakeArchiveBuffer(uint32_t size);
