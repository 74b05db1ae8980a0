/*
 * Splits "|"-separated text into names and adds them to, or removes them from, one ordered set
 * that the lookups read by position or by name.
 */
#include "sprite/sprite_parts.h"

#include "core/sjis.h"

QLibSpriteParts::QLibSpriteParts() { SetFlags(JobFlags::Sprite); }
QLibSpriteParts::~QLibSpriteParts() = default;

template <class F>
void QLibSpriteParts::ForEachName(const char* pattern, F&& apply) {
    if (!pattern) return;
    std::string name;
    for (const char* p = pattern;;) {
        if (*p == '\0' || *p == '|') {
            // The last name has no separator after it, so the terminator hands it over too before
            // the loop ends.
            if (!name.empty()) apply(name);
            name.clear();
            if (*p == '\0') break;
            ++p;
            continue;
        }
        // Takes a whole character at a time: in the pair 0x83 0x7C the second byte equals '|' but
        // is copied with its lead byte.
        const char* next = sjis::NextCharPtr(p);
        name.append(p, size_t(next - p));
        p = next;
    }
}

HRESULT QLibSpriteParts::SetParts(const char* pattern) {
    m_parts.clear();
    return AddParts(pattern);
}

HRESULT QLibSpriteParts::AddParts(const char* pattern) {
    ForEachName(pattern, [this](const std::string& n) { m_parts.insert(n); });
    return QLIB_S_OK;
}

HRESULT QLibSpriteParts::RemoveParts(const char* pattern) {
    ForEachName(pattern, [this](const std::string& n) { m_parts.erase(n); });
    return QLIB_S_OK;
}

// The pointer refers to the string inside the set, so it dangles once that name is removed or
// SetParts empties the set.
const char* QLibSpriteParts::GetPart(int32_t index) {
    if (index < 0 || size_t(index) >= m_parts.size()) return nullptr;
    auto it = m_parts.begin();
    std::advance(it, index);
    return it->c_str();
}

bool QLibSpriteParts::HasPart(const char* name) { return name && m_parts.count(name) != 0; }

int32_t QLibSpriteParts::GetPartCount() { return int32_t(m_parts.size()); }
