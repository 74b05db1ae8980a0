// Character rules of code page 932 (Shift-JIS) text, shared by every text parser of
// the engine: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one
// character, so a trail byte that equals '\\', '>' or ',' is never taken for one.
// All functions work on NUL-terminated text and never step past the NUL.
#pragma once
#include <cstdint>

#include "core/result.h"

namespace sjis {

constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsLeadByte(char c) { return IsLeadByte(static_cast<uint8_t>(c)); }
constexpr bool IsLeadByte(int b) { return IsLeadByte(static_cast<uint8_t>(b)); }

// Blanks are space and tab; line ends are LF and CR.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Folds single-byte a..z onto A..Z; every other byte is left as it is.
constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Code of the character at p: (lead << 8) | trail for a two-byte character, the byte
// otherwise (0 at the terminating NUL). A lead byte right before the NUL gives
// (lead << 8), as its trail is the NUL.
uint16_t CharCodeAt(const char* p);

// Pointer past the character at p: 2 bytes after a lead byte, 1 when the byte after
// the lead byte is the NUL, 1 for any other byte; p itself at the terminating NUL.
const char* NextCharPtr(const char* p);
inline char* NextCharPtr(char* p) { return const_cast<char*>(NextCharPtr(static_cast<const char*>(p))); }

// Skips blanks, and line ends too unless lineMode is set. Returns QLIB_E_FAIL when it
// stopped at the terminating NUL, QLIB_S_OK otherwise; p is left where skipping stopped.
HRESULT SkipBlanks(const char*& p, bool lineMode);
// As SkipBlanks, with the comma also counted as a blank.
HRESULT SkipBlanksAndCommas(const char*& p, bool lineMode);

inline HRESULT SkipBlanks(char*& p, bool lineMode) {
    const char* q = p;
    HRESULT r = SkipBlanks(q, lineMode);
    p += q - p;
    return r;
}
inline HRESULT SkipBlanksAndCommas(char*& p, bool lineMode) {
    const char* q = p;
    HRESULT r = SkipBlanksAndCommas(q, lineMode);
    p += q - p;
    return r;
}

}  // namespace sjis
