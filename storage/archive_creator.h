// Archive creators: write QArc archives. A caller begins an archive on an output
// stream, adds files one at a time under a name and a storage mode, and finishes; the
// stored bytes wait in a work stream (memory by default) until Finish writes the
// header, the compressed and enciphered index and the data region to the output.
//
//   QLibArchiveCreator     "QArc1.00" (not registered; the base of the others)
//   QLibArchiveCreator110  "QArc1.10": adds the header size and a CRC-32 of the data
//   QLibArchiveCreator120  "QArc1.20": adds 120-179 filler bytes before the index
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/buffer.h"
#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/archive_format.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

// Storage modes of AddStream / AddMemory.
enum ArchiveStoreMode : int32_t {
    kArchiveStoreAuto = 0,        // by the name's extension
    kArchiveStoreCompressed = 1,  // zlib
    kArchiveStoreEnciphered = 2,  // stored, whole entry enciphered (also any unknown mode)
    kArchiveStoreHead1K = 3,      // stored, first 1024 bytes enciphered
    kArchiveStoreHead10K = 4,     // stored, first 10240 bytes enciphered
    kArchiveStoreHead100K = 5,    // stored, first 102400 bytes enciphered
};

// The mode automatic storage chooses for a name: by the extension of the normalised
// name (from its last '.'): .PNG .PSX .JPG .BMP -> 4; .TXT .CSV .BCS .CDB -> 1;
// anything else -> 2.
int32_t ArchiveAutoMode(const std::string& name);

// Result record of Finish.
struct ArchiveCreateInfo {
    uint32_t bucketsSeen = 0;
    uint32_t filesAdded = 0;  // AddStream calls, failed ones included
    bool allDistinct = true;  // no two names had the same 64-bit hash
};

class IQArchiveCreator : public IUnknown {
public:
    // Starts an archive at the output's position. The work stream may be null (a
    // memory stream is used). Returns 0 or 0x80004005.
    virtual HRESULT Begin(IQStream* output, IQStream* work, uint32_t seed) = 0;
    // Adds the caller's bytes under a name.
    virtual HRESULT AddMemory(const char* name, const void* data, uint32_t size, int32_t mode) = 0;
    // Adds the whole stream, whatever its position (restored after a full read).
    virtual HRESULT AddStream(const char* name, IQStream* stream, int32_t mode) = 0;
    // Writes the archive; info may be null. 0 on success; 0x80004005 when a step or a
    // write failed, or when two names had the same hash (the archive is then written
    // in full all the same, and a reader finds the entry added first).
    virtual HRESULT Finish(ArchiveCreateInfo* info) = 0;
};

class QLibArchiveCreator : public QLibUnknown<IQArchiveCreator> {
public:
    QLibArchiveCreator() = default;
    HRESULT Begin(IQStream* output, IQStream* work, uint32_t seed) override;
    HRESULT AddMemory(const char* name, const void* data, uint32_t size, int32_t mode) override;
    HRESULT AddStream(const char* name, IQStream* stream, int32_t mode) override;
    HRESULT Finish(ArchiveCreateInfo* info) override;

    int32_t GetVersion() const { return m_version; }

protected:
    explicit QLibArchiveCreator(int32_t version) : m_version(version) {}

    // The steps, in the order Begin, AddStream and Finish call them.
    virtual HRESULT Init(IQStream* output, IQStream* work, uint32_t seed);
    virtual HRESULT WriteHeader(IQStream* output, IQStream* work, uint32_t seed);
    virtual HRESULT Classify(const char* name, IQStream* stream, int32_t mode, uint64_t* hash, bool* compress,
                             uint32_t* headLength);
    virtual HRESULT Store(const char* name, IQStream* stream, int32_t mode, uint64_t* hash, bool* compress,
                          uint32_t* headLength, ref_ptr<IQBuffer>* stored);
    virtual HRESULT AppendData(const char* name, IQStream* stream, int32_t mode, uint64_t* hash, bool* compress,
                               uint32_t* headLength, ref_ptr<IQBuffer>* stored);
    virtual HRESULT BuildIndex(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index);
    virtual HRESULT WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index);

    // Pieces of WriteArchive shared by the versions.
    HRESULT ComputeDataCrc();
    bool WriteHeaderBytes();
    bool WriteFiller();
    HRESULT WriteIndexAndData(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index, bool ok);

    int32_t m_version = kArchiveVersion100;
    uint32_t m_bucketsSeen = 0;
    uint32_t m_filesAdded = 0;
    bool m_allDistinct = true;
    bool m_hasHeader = false;
    QLibArchiveHeader120 m_header{};
    uint32_t m_start = 0;
    ref_ptr<IQStream> m_output;
    ref_ptr<IQStream> m_work;
    ref_ptr<IQCDBNode> m_info;  // made with the header; not written anywhere
    // Entries by bucket key; equal keys keep the order of addition.
    std::multimap<uint16_t, ArchiveEntry> m_entries;
    std::map<uint64_t, uint32_t> m_hashCounts;
    // Stores the entry that Store prepared (AppendData adds it once its bytes are in).
    ArchiveEntry m_pending{};
};

class QLibArchiveCreator110 : public QLibArchiveCreator {
public:
    static constexpr GUID CLSID = MakeGUID("{df568595-8b8a-4a10-8f82-6126d117433f}");
    QLibArchiveCreator110() : QLibArchiveCreator(kArchiveVersion110) {}

protected:
    explicit QLibArchiveCreator110(int32_t version) : QLibArchiveCreator(version) {}
    HRESULT WriteHeader(IQStream* output, IQStream* work, uint32_t seed) override;
    HRESULT WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index) override;
};

class QLibArchiveCreator120 : public QLibArchiveCreator110 {
public:
    static constexpr GUID CLSID = MakeGUID("{23329ec4-770d-47b6-9641-f0aea7192ee8}");
    QLibArchiveCreator120() : QLibArchiveCreator110(kArchiveVersion120) {}

protected:
    HRESULT WriteHeader(IQStream* output, IQStream* work, uint32_t seed) override;
    HRESULT WriteArchive(ArchiveCreateInfo* info, ref_ptr<IQBuffer>* index) override;
};

// The process's pseudo-random generator of the creators: values 0 to 32767.
uint32_t ArchiveRandom();
void ArchiveRandomSeed(uint32_t seed);
