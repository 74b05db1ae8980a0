/*
 * Reads and steps over Shift-JIS characters; both public skips share one template that advances
 * the caller's pointer.
 */
#include "core/sjis.h"

namespace sjis {

uint16_t CharCodeAt(const char* p) {
    uint8_t b = static_cast<uint8_t>(p[0]);
    // Without the cast, a signed trail byte such as 0xA0 would sign-extend over the lead's bits.
    if (IsLeadByte(b)) return static_cast<uint16_t>((b << 8) | static_cast<uint8_t>(p[1]));
    return b;
}

const char* NextCharPtr(const char* p) {
    if (*p == '\0') return p;
    // Stepping two bytes from a cut-off lead byte would jump the NUL.
    if (IsLeadByte(*p) && p[1] != '\0') return p + 2;
    return p + 1;
}

namespace {
template <bool Commas>
HRESULT Skip(const char*& p, bool lineMode) {
    for (;;) {
        char c = *p;
        if (IsBlank(c) || (!lineMode && IsLineEnd(c)) || (Commas && c == ',')) {
            ++p;
            continue;
        }
        return c == '\0' ? QLIB_E_FAIL : QLIB_S_OK;
    }
}
}  // namespace

HRESULT SkipBlanks(const char*& p, bool lineMode) { return Skip<false>(p, lineMode); }
HRESULT SkipBlanksAndCommas(const char*& p, bool lineMode) { return Skip<true>(p, lineMode); }

}  // namespace sjis
