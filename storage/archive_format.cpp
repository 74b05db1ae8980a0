#include "storage/archive_format.h"

#include <cstdio>
#include <cstring>

#include "core/sjis.h"

const char kArchiveIndexKey[] = "MossyWrenPlankO";

namespace {

const char kMagic100[12] = {'Q', 'A', 'r', 'c', '1', '.', '0', '0', 0, 0, 0, 0};
const char kMagic110[12] = {'Q', 'A', 'r', 'c', '1', '.', '1', '0', 0, 0, 0, 0};
const char kMagic120[12] = {'Q', 'A', 'r', 'c', '1', '.', '2', '0', 0, 0, 0, 0};

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The entry key's format pattern, kept scrambled: even positions raised by 0x1D,
// odd ones by 0x33. Two arguments: the hash's low half, then its high half.
constexpr uint8_t kScrambledKeyPattern[19] = {0x63, 0x98, 0x8B, 0x58, 0x4D, 0x6B, 0x75, 0x56, 0x42, 0x63,
                                              0x55, 0x8B, 0x8A, 0xA2, 0x90, 0xA6, 0x7B, 0xB1, 0x3E};

}  // namespace

const char* ArchiveMagic(int32_t version) {
    switch (version) {
    case kArchiveVersion100: return kMagic100;
    case kArchiveVersion110: return kMagic110;
    case kArchiveVersion120: return kMagic120;
    default: return nullptr;
    }
}

int32_t ArchiveVersionOfMagic(const uint8_t* bytes) {
    if (std::memcmp(bytes, kMagic100, 12) == 0) return kArchiveVersion100;
    if (std::memcmp(bytes, kMagic110, 12) == 0) return kArchiveVersion110;
    if (std::memcmp(bytes, kMagic120, 12) == 0) return kArchiveVersion120;
    return 0;
}

uint32_t ArchiveHeaderSize(int32_t version) {
    switch (version) {
    case kArchiveVersion100: return kArchiveHeaderSize100;
    case kArchiveVersion110: return kArchiveHeaderSize110;
    case kArchiveVersion120: return kArchiveHeaderSize120;
    default: return 0;
    }
}

void DecodeArchiveHeader(const uint8_t* b, int32_t version, QLibArchiveHeader120* out) {
    std::memcpy(out->magic, b, 12);
    out->timeStamp = uint64_t(Get32(b + 12)) | (uint64_t(Get32(b + 16)) << 32);
    out->entryCount = Get32(b + 20);
    out->bucketCount = Get32(b + 24);
    out->indexSize = Get32(b + 28);
    out->seed = Get32(b + 32);
    if (version >= kArchiveVersion110) {
        out->headerSize = Get32(b + 36);
        out->crc = Get32(b + 40);
    }
    if (version >= kArchiveVersion120) out->fillerLength = Get32(b + 44);
}

void EncodeArchiveHeader(const QLibArchiveHeader120& h, int32_t version, uint8_t* b) {
    std::memcpy(b, h.magic, 12);
    Put32(b + 12, uint32_t(h.timeStamp));
    Put32(b + 16, uint32_t(h.timeStamp >> 32));
    Put32(b + 20, h.entryCount);
    Put32(b + 24, h.bucketCount);
    Put32(b + 28, h.indexSize);
    Put32(b + 32, h.seed);
    if (version >= kArchiveVersion110) {
        Put32(b + 36, h.headerSize);
        Put32(b + 40, h.crc);
    }
    if (version >= kArchiveVersion120) Put32(b + 44, h.fillerLength);
}

ArchiveBucket DecodeArchiveBucket(const uint8_t* p) {
    ArchiveBucket b;
    b.key = Get16(p);
    b.count = Get16(p + 2);
    b.first = Get32(p + 4);
    return b;
}

void EncodeArchiveBucket(const ArchiveBucket& b, uint8_t* p) {
    Put16(p, b.key);
    Put16(p + 2, b.count);
    Put32(p + 4, b.first);
}

ArchiveEntry DecodeArchiveEntry(const uint8_t* p) {
    ArchiveEntry e;
    e.hash0 = Get32(p);
    e.hash1 = Get32(p + 4);
    e.mode = Get32(p + 8);
    e.sizeField = Get32(p + 12);
    e.offset = Get32(p + 16);
    e.storedSize = Get32(p + 20);
    return e;
}

void EncodeArchiveEntry(const ArchiveEntry& e, uint8_t* p) {
    Put32(p, e.hash0);
    Put32(p + 4, e.hash1);
    Put32(p + 8, e.mode);
    Put32(p + 12, e.sizeField);
    Put32(p + 16, e.offset);
    Put32(p + 20, e.storedSize);
}

void NormalizeArchiveName(std::string& name) {
    size_t n = name.size();
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (sjis::IsLeadByte(c)) {
            if (i + 1 >= n) break;
            ++i;  // the trail byte is never taken for a letter or a separator
            continue;
        }
        if (c >= 'a' && c <= 'z') name[i] = static_cast<char>(c - 'a' + 'A');
        else if (c == '\\') name[i] = '/';
    }
}

uint64_t HashArchiveName(const std::string& name, uint32_t seed) {
    std::string n = name;
    NormalizeArchiveName(n);
    uint64_t h = 0;
    for (char c : n) h = h * 104729u + seed + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    return h;
}

std::string ArchiveEntryKey(uint32_t hashLow, uint32_t hashHigh) {
    // Unscrambled into a fresh string for each use.
    char pattern[sizeof kScrambledKeyPattern + 1];
    for (size_t i = 0; i < sizeof kScrambledKeyPattern; ++i)
        pattern[i] = static_cast<char>(kScrambledKeyPattern[i] - ((i % 2 == 0) ? 0x1D : 0x33));
    pattern[sizeof kScrambledKeyPattern] = 0;
    char key[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(key, sizeof key, pattern, hashLow, hashHigh);
#pragma GCC diagnostic pop
    return std::string(key, n > 0 ? static_cast<size_t>(n) : 0);
}
