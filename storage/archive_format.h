// The QArc archive format shared by the reader and the creators: headers of the
// three versions, the index records, name normalisation and hashing, the keys.
//
// Layout of an archive (all numbers little-endian):
//   header (36 bytes for 1.00, 44 for 1.10, 48 for 1.20)
//   filler (1.20 only, the header's filler length; never read)
//   stored index (zlib, then Blowfish under the index key)
//   data region (the stored entries, one after the other)
#pragma once
#include <cstdint>
#include <string>

// Versions as the reader reports them.
constexpr int32_t kArchiveVersionNone = -1;    // never opened
constexpr int32_t kArchiveVersionUnknown = 0;  // last Open recognised no magic
constexpr int32_t kArchiveVersion100 = 100;
constexpr int32_t kArchiveVersion110 = 110;
constexpr int32_t kArchiveVersion120 = 120;

constexpr uint32_t kArchiveHeaderSize100 = 36;
constexpr uint32_t kArchiveHeaderSize110 = 44;
constexpr uint32_t kArchiveHeaderSize120 = 48;
constexpr uint32_t kArchiveBucketSize = 8;
constexpr uint32_t kArchiveEntrySize = 24;

// Format limits: 16-bit bucket keys; the entry index of a bucket is kept in 24 bits.
constexpr uint32_t kArchiveMaxBuckets = 65536;
constexpr uint32_t kArchiveMaxEntries = 16777215;

// Entry modes as stored in the index.
constexpr uint32_t kArchiveEntryStored = 0;      // stored, head enciphered
constexpr uint32_t kArchiveEntryCompressed = 1;  // one zlib stream

// The default text under which the index is enciphered (its bytes, no terminator).
extern const char kArchiveIndexKey[];

// The two keys of the format are settings. Their defaults are the values every
// archive of this program is written with; a game whose archives were packed with
// other keys sets them before it opens any archive.
std::string GetArchiveIndexKey();
// An empty key restores the default.
void SetArchiveIndexKey(const std::string& key);
// The printf pattern that makes an entry's key from its hash halves (low, then
// high). Only patterns with exactly two unsigned conversions (%u, %x or %X with
// optional flags and width; "%%" for a percent sign) whose keys fit 56 bytes are
// taken; anything else is refused and the pattern in use stays. An empty pattern
// restores the default.
bool SetArchiveEntryKeyPattern(const std::string& pattern);

struct QLibArchiveHeader {
    char magic[12] = {};
    uint64_t timeStamp = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
    uint32_t entryCount = 0;
    uint32_t bucketCount = 0;
    uint32_t indexSize = 0;  // stored (compressed and enciphered) index size
    uint32_t seed = 0;       // name-hash seed
};
struct QLibArchiveHeader110 : QLibArchiveHeader {
    uint32_t headerSize = 0;  // 44 or 48; the filler is not counted
    uint32_t crc = 0;         // CRC-32 of the data region
};
struct QLibArchiveHeader120 : QLibArchiveHeader110 {
    uint32_t fillerLength = 0;
};

// The magic of a version ("QArc1.00" ... followed by NULs to 12 bytes); null for
// any other version.
const char* ArchiveMagic(int32_t version);
// The version whose 12-byte magic the bytes hold, or 0.
int32_t ArchiveVersionOfMagic(const uint8_t* bytes);
// Header size of a version (0 for an unknown one).
uint32_t ArchiveHeaderSize(int32_t version);
// Reads the fields of a header of the given version from its bytes (as many as
// ArchiveHeaderSize says); fields the version lacks are left as they are.
void DecodeArchiveHeader(const uint8_t* bytes, int32_t version, QLibArchiveHeader120* out);
// Writes a header of the given version (ArchiveHeaderSize bytes).
void EncodeArchiveHeader(const QLibArchiveHeader120& header, int32_t version, uint8_t* out);

struct ArchiveBucket {
    uint16_t key = 0;    // low 16 bits of the name hash
    uint16_t count = 0;  // entries with this key
    uint32_t first = 0;  // index of the bucket's first entry
};
struct ArchiveEntry {
    uint32_t hash0 = 0;       // bits 16-47 of the name hash
    uint32_t hash1 = 0;       // bits 48-63 of the name hash
    uint32_t mode = 0;        // kArchiveEntryStored or kArchiveEntryCompressed
    uint32_t sizeField = 0;   // stored: head length; compressed: uncompressed size
    uint32_t offset = 0;      // from the data region's first byte
    uint32_t storedSize = 0;  // bytes in the data region
};

ArchiveBucket DecodeArchiveBucket(const uint8_t* bytes);
void EncodeArchiveBucket(const ArchiveBucket& b, uint8_t* out);
ArchiveEntry DecodeArchiveEntry(const uint8_t* bytes);
void EncodeArchiveEntry(const ArchiveEntry& e, uint8_t* out);

// True when the entry's hash words match the name hash h.
inline bool ArchiveEntryMatches(const ArchiveEntry& e, uint64_t h) {
    return e.hash0 == static_cast<uint32_t>(h >> 16) && e.hash1 == static_cast<uint32_t>(h >> 48);
}

// In place: ASCII a-z to upper case and '\' to '/'. Shift-JIS double-byte
// characters are skipped whole (a lead byte at the very end stops the walk).
void NormalizeArchiveName(std::string& name);
// The 64-bit hash of the normalised name: h = h * 104729 + seed + (signed) byte.
uint64_t HashArchiveName(const std::string& name, uint32_t seed);

// The Blowfish key text of a stored entry, built from its name hash halves.
std::string ArchiveEntryKey(uint32_t hashLow, uint32_t hashHigh);
