/*
 * Formats a GUID as lower-case hex in braces: 38 characters plus the terminator, within the
 * 40-byte buffer.
 */
#include "core/guid.h"

#include <cstdio>

std::string QLibGUID::ToString() const {
    char buf[40];
    const GUID& g = m_guid;
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}
