/*
 * Converts archive headers and index records between bytes and structs, hashes entry names, and
 * holds the two key settings. To read a header, ArchiveVersionOfMagic picks the version,
 * ArchiveHeaderSize gives the byte count and DecodeArchiveHeader fills the struct. A name's hash
 * then leads to a bucket by its low 16 bits and to an entry by the other 48. The codecs go field
 * by field at fixed offsets, so struct padding never reaches the format, and they check no
 * lengths: the caller supplies buffers of the full record size. The key settings share one mutex
 * and are handed out as copies.
 */
#include "storage/archive_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/sjis.h"
#include "storage/le_bytes.h"

const char kArchiveIndexKey[] = "MossyWrenPlankO";

namespace {

// All 12 bytes take part in the comparison, so a header with the right text but a non-zero byte
// among the last four is not recognised.
const char kMagic100[12] = {'Q', 'A', 'r', 'c', '1', '.', '0', '0', 0, 0, 0, 0};
const char kMagic110[12] = {'Q', 'A', 'r', 'c', '1', '.', '1', '0', 0, 0, 0, 0};
const char kMagic120[12] = {'Q', 'A', 'r', 'c', '1', '.', '2', '0', 0, 0, 0, 0};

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

// Needs 12 readable bytes; the caller checks the length first.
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
    // The time stamp is joined from two 32-bit words, low word first.
    out->timeStamp = uint64_t(le_bytes::Load32(b + 12)) | (uint64_t(le_bytes::Load32(b + 16)) << 32);
    out->entryCount = le_bytes::Load32(b + 20);
    out->bucketCount = le_bytes::Load32(b + 24);
    out->indexSize = le_bytes::Load32(b + 28);
    out->seed = le_bytes::Load32(b + 32);
    // The version tests build on each other: 120 passes both this one and the next, so a later
    // version only appends fields.
    if (version >= kArchiveVersion110) {
        out->headerSize = le_bytes::Load32(b + 36);
        out->crc = le_bytes::Load32(b + 40);
    }
    if (version >= kArchiveVersion120) out->fillerLength = le_bytes::Load32(b + 44);
}

// The version argument alone decides how many bytes are written. The magic, headerSize and crc are
// copied from h as they are, so the caller must have filled them to suit that version.
void EncodeArchiveHeader(const QLibArchiveHeader120& h, int32_t version, uint8_t* b) {
    std::memcpy(b, h.magic, 12);
    le_bytes::Store32(b + 12, uint32_t(h.timeStamp));
    le_bytes::Store32(b + 16, uint32_t(h.timeStamp >> 32));
    le_bytes::Store32(b + 20, h.entryCount);
    le_bytes::Store32(b + 24, h.bucketCount);
    le_bytes::Store32(b + 28, h.indexSize);
    le_bytes::Store32(b + 32, h.seed);
    if (version >= kArchiveVersion110) {
        le_bytes::Store32(b + 36, h.headerSize);
        le_bytes::Store32(b + 40, h.crc);
    }
    if (version >= kArchiveVersion120) le_bytes::Store32(b + 44, h.fillerLength);
}

ArchiveBucket DecodeArchiveBucket(const uint8_t* p) {
    ArchiveBucket b;
    b.key = le_bytes::Load16(p);
    b.count = le_bytes::Load16(p + 2);
    b.first = le_bytes::Load32(p + 4);
    return b;
}

void EncodeArchiveBucket(const ArchiveBucket& b, uint8_t* p) {
    le_bytes::Store16(p, b.key);
    le_bytes::Store16(p + 2, b.count);
    le_bytes::Store32(p + 4, b.first);
}

ArchiveEntry DecodeArchiveEntry(const uint8_t* p) {
    ArchiveEntry e;
    e.hash0 = le_bytes::Load32(p);
    e.hash1 = le_bytes::Load32(p + 4);
    e.mode = le_bytes::Load32(p + 8);
    e.sizeField = le_bytes::Load32(p + 12);
    e.offset = le_bytes::Load32(p + 16);
    e.storedSize = le_bytes::Load32(p + 20);
    return e;
}

void EncodeArchiveEntry(const ArchiveEntry& e, uint8_t* p) {
    le_bytes::Store32(p, e.hash0);
    le_bytes::Store32(p + 4, e.hash1);
    le_bytes::Store32(p + 8, e.mode);
    le_bytes::Store32(p + 12, e.sizeField);
    le_bytes::Store32(p + 16, e.offset);
    le_bytes::Store32(p + 20, e.storedSize);
}

void NormalizeArchiveName(std::string& name) {
    size_t n = name.size();
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        // A trail byte can have the value of a letter or a backslash: in the pair 0x83 0x5C the
        // second byte equals '\\', and turning it into '/' would change the character and the
        // hash.
        if (sjis::IsLeadByte(c)) {
            if (i + 1 >= n) break;
            ++i;  // the trail byte is never taken for a letter or a separator
            continue;
        }
        if (c >= 'a' && c <= 'z')
            name[i] = static_cast<char>(c - 'a' + 'A');
        else if (c == '\\')
            name[i] = '/';
    }
}

// Hashes a normalised copy, so "a\b" and "A/B" give the same value. The seed must be the one in
// the archive's header. An empty name hashes to 0 under every seed.
uint64_t HashArchiveName(const std::string& name, uint32_t seed) {
    std::string n = name;
    NormalizeArchiveName(n);
    uint64_t h = 0;
    // Unsigned arithmetic wraps modulo 2^64. The signed char cast fixes the sign on every
    // platform: byte 0x83 adds -125. With seed 5, "ab" becomes "AB": 5 + 65 = 70, then 70 * 104729
    // + 5 + 66 = 7331101.
    for (char c : n) h = h * 104729u + seed + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    return h;
}

namespace {

struct ArchiveKeySettings {
    std::mutex lock;
    // Never empty, because SetArchiveIndexKey puts the default in place of an empty key.
    std::string indexKey = kArchiveIndexKey;
    std::string entryPattern;  // empty: the built-in scrambled pattern
};
ArchiveKeySettings& KeySettings() {
    // Built on the first call, so the settings can be used even while other static objects are
    // being constructed.
    static ArchiveKeySettings settings;
    return settings;
}

// Two conversions %u/%x/%X (flags '-', '0', '#', ' ', '+' and a width up to 16), "%%" otherwise.
bool IsEntryKeyPattern(const std::string& p) {
    // An accepted pattern becomes the format of the snprintf call in ArchiveEntryKey, which passes
    // just two 32-bit values; a third conversion would read an argument that is not there.
    int conversions = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        if (++i >= p.size()) return false;
        // The index already stands on the second percent sign, so the loop steps past it and does
        // not take it for the start of a conversion.
        if (p[i] == '%') continue;
        while (i < p.size() && std::strchr("-0# +", p[i])) ++i;
        int width = 0;
        while (i < p.size() && p[i] >= '0' && p[i] <= '9') width = width * 10 + (p[i++] - '0');
        if (width > 16 || i >= p.size() || !std::strchr("uxX", p[i])) return false;
        ++conversions;
    }
    // The length limit bounds the literal text: "%16x%16x" takes 8 characters and leaves 16 for
    // literals, which makes a key of 32 + 16 = 48 bytes.
    return conversions == 2 && p.size() <= 24;
}

}  // namespace

std::string GetArchiveIndexKey() {
    auto& s = KeySettings();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.indexKey;
}

void SetArchiveIndexKey(const std::string& key) {
    auto& s = KeySettings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.indexKey = key.empty() ? std::string(kArchiveIndexKey) : key;
}

bool SetArchiveEntryKeyPattern(const std::string& pattern) {
    // The empty pattern has to bypass the check, which would refuse it for having no conversions.
    if (!pattern.empty() && !IsEntryKeyPattern(pattern)) return false;
    auto& s = KeySettings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.entryPattern = pattern;
    return true;
}

std::string ArchiveEntryKey(uint32_t hashLow, uint32_t hashHigh) {
    std::string pattern;
    {
        auto& s = KeySettings();
        std::lock_guard<std::mutex> guard(s.lock);
        // Only the copy is made under the lock; the formatting below works on the local string, so
        // a change of pattern meanwhile does not affect it.
        pattern = s.entryPattern;
    }
    if (pattern.empty()) {
        // The built-in pattern, unscrambled into a fresh string for each use.
        pattern.resize(sizeof kScrambledKeyPattern);
        // The two offsets alternate by index and must stay in step with the table.
        for (size_t i = 0; i < sizeof kScrambledKeyPattern; ++i)
            pattern[i] = static_cast<char>(kScrambledKeyPattern[i] - ((i % 2 == 0) ? 0x1D : 0x33));
    }
    char key[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(key, sizeof key, pattern.c_str(), hashLow, hashHigh);
#pragma GCC diagnostic pop
    // snprintf returns the length the full text would have, so a result of 64 or more is cut to
    // the 63 characters the buffer holds; an error gives an empty key.
    return std::string(key, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof key - 1) : 0);
}
