// Class and interface identifiers.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "core/object.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};

namespace qlib_detail {
constexpr uint32_t HexDigit(char c) {
    return (c >= '0' && c <= '9')   ? uint32_t(c - '0')
           : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
           : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                    : throw "bad hex digit in GUID";
}
constexpr uint32_t Hex(const char* s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
    return v;
}
}  // namespace qlib_detail

// Builds a GUID from its text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (braces optional).
constexpr GUID MakeGUID(const char* s) {
    if (s[0] == '{') ++s;
    using qlib_detail::Hex;
    GUID g{Hex(s, 8), uint16_t(Hex(s + 9, 4)), uint16_t(Hex(s + 14, 4)), {}};
    g.Data4[0] = uint8_t(Hex(s + 19, 2));
    g.Data4[1] = uint8_t(Hex(s + 21, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(Hex(s + 24 + 2 * i, 2));
    return g;
}

// The 32-bit map key of a GUID: Data1 + (Data2 << 16 | Data3) + the two halves of Data4 read big-endian.
constexpr uint32_t GUIDKey(const GUID& g) {
    uint32_t hi =
        (uint32_t(g.Data4[0]) << 24) | (uint32_t(g.Data4[1]) << 16) | (uint32_t(g.Data4[2]) << 8) | g.Data4[3];
    uint32_t lo =
        (uint32_t(g.Data4[4]) << 24) | (uint32_t(g.Data4[5]) << 16) | (uint32_t(g.Data4[6]) << 8) | g.Data4[7];
    return g.Data1 + ((uint32_t(g.Data2) << 16) | g.Data3) + hi + lo;
}

// A GUID together with its key. Maps hash on the key; equality also compares the
// 16 bytes, so two GUIDs whose keys collide never stand for each other.
class QLibGUID : public QLibObject {
public:
    QLibGUID() : m_guid{}, m_key(0) {}
    QLibGUID(const GUID& g) { Set(g); }  // NOLINT: implicit on purpose
    void Set(const GUID& g) {
        m_guid = g;
        m_key = GUIDKey(g);
    }
    const GUID& Get() const { return m_guid; }
    uint32_t Key() const { return m_key; }
    std::string ToString() const;

    friend bool operator==(const QLibGUID& a, const QLibGUID& b) { return a.m_key == b.m_key && a.m_guid == b.m_guid; }

    struct Hash {
        size_t operator()(const QLibGUID& g) const { return g.m_key; }
    };

private:
    GUID m_guid;
    uint32_t m_key;
};
