/*
 * Walks a cursor through double-byte text and offers matching, searching and number reading on top
 * of it. SetText or SetStream sets the start, cursor and end pointers, which the other methods
 * share. Find and ReadUntil advance through StepFrom and test each position with MatchAt, so they
 * compare only at character boundaries. This relies on the cursor itself standing on such a
 * boundary, and on a NUL following the text.
 */
#include "storage/text_scanner.h"

#include <cstring>

#include "core/sjis.h"

uint16_t QLibTextScanner::CharCodeAt(const char* p) { return sjis::CharCodeAt(p); }
const char* QLibTextScanner::NextCharPtr(const char* p) { return sjis::NextCharPtr(p); }
HRESULT QLibTextScanner::SkipBlanks(const char*& p, bool lineMode) { return sjis::SkipBlanks(p, lineMode); }
HRESULT QLibTextScanner::SkipBlanksAndCommas(const char*& p, bool lineMode) {
    return sjis::SkipBlanksAndCommas(p, lineMode);
}

HRESULT QLibTextScanner::SetText(const char* text, bool copy) {
    // The old copy is let go before text is read, so text must not point into a copy that only
    // this scanner holds.
    m_own.reset();
    if (!text) {
        m_cursor = m_start = m_end = nullptr;
        return QLIB_S_OK;
    }
    const size_t length = std::strlen(text);
    if (copy) {
        m_own.reset(new char[length + 1]);
        std::memcpy(m_own.get(), text, length + 1);
        text = m_own.get();
    }
    m_cursor = m_start = text;
    m_end = text + length;
    return QLIB_S_OK;
}

HRESULT QLibTextScanner::SetStream(IQStream* stream) {
    m_own.reset();
    m_cursor = m_start = m_end = nullptr;
    if (!stream) return QLIB_S_OK;
    const uint32_t size = stream->GetSize();
    const uint32_t pos = stream->Tell();
    // A position at or past the size gives length 0 rather than a wrapped huge number: size 10 at
    // position 4 reads 6 bytes.
    const uint32_t length = size > pos ? size - pos : 0;
    m_own.reset(new char[static_cast<size_t>(length) + 1]);
    const uint32_t got = length ? stream->Read(m_own.get(), length) : 0;
    // The end follows the bytes actually read, so a short read leaves a shorter, still terminated
    // text.
    m_own[got] = '\0';
    m_cursor = m_start = m_own.get();
    m_end = m_start + got;
    return QLIB_S_OK;
}

void QLibTextScanner::Release() {
    m_own.reset();
    m_cursor = m_start = m_end = nullptr;
}

uint16_t QLibTextScanner::PeekChar() const {
    if (!m_cursor || m_cursor == m_end) return 0;
    return sjis::CharCodeAt(m_cursor);
}

std::string QLibTextScanner::GetChar() const {
    if (!m_cursor || m_cursor == m_end) return {};
    // A lead byte with only the terminator after it is returned alone, keeping the NUL out of the
    // string.
    if (sjis::IsLeadByte(*m_cursor) && m_cursor[1] != '\0') return std::string(m_cursor, 2);
    return std::string(m_cursor, 1);
}

const char* QLibTextScanner::StepFrom(const char* p) const {
    if (p >= m_end) return m_end;
    p += sjis::IsLeadByte(*p) ? 2 : 1;
    // A lone lead byte as the last byte would step to m_end + 1; the clamp keeps loops that
    // compare with m_end from running past it.
    return p > m_end ? m_end : p;
}

bool QLibTextScanner::Next() {
    if (!m_cursor || m_cursor == m_end) return false;
    const bool lead = sjis::IsLeadByte(*m_cursor);
    m_cursor = StepFrom(m_cursor);
    return lead;
}

void QLibTextScanner::Prev() {
    if (!m_cursor || m_cursor == m_start) return;
    // Where a character starts cannot be told from one byte, since a trail byte may
    // lie in the lead range. The run of lead-range bytes before a point is what
    // decides: a run starts at a character boundary and its bytes pair up.
    auto runBefore = [this](const char* p) {  // lead-range bytes ending just before p
        size_t n = 0;
        while (p - n > m_start && sjis::IsLeadByte(*(p - n - 1))) ++n;
        return n;
    };
    // For 83 41 the byte before the cursor is 41 with a run of one before it, so the step is two
    // bytes. For 83 83 41 the run is two, a full pair, so 41 stands alone and the step is one.
    const char* c = m_cursor;
    if (sjis::IsLeadByte(*(c - 1))) {
        // c-1 closes a run: an even run ends with a full pair, an odd one with a
        // lone lead byte (one that stood before the end of the text).
        m_cursor = (runBefore(c) % 2 == 0) ? c - 2 : c - 1;
    } else {
        // c-1 is a single-byte character or the trail of a pair led from c-2.
        m_cursor = (c - 1 > m_start && runBefore(c - 1) % 2 == 1) ? c - 2 : c - 1;
    }
}

HRESULT QLibTextScanner::SkipSpace() {
    if (!m_cursor) return QLIB_E_FAIL;
    return sjis::SkipBlanks(m_cursor, m_lineMode);
}

bool QLibTextScanner::SkipNewLine() {
    if (!m_cursor) return false;
    const char* p = m_cursor;
    while (p < m_end && sjis::IsLineEnd(*p)) ++p;
    const bool skipped = p != m_cursor;
    m_cursor = p;
    return skipped;
}

bool QLibTextScanner::MatchAt(const char* p, const char* keyword, bool exact, const char** after) {
    const char* k = keyword;
    while (*k) {
        const uint16_t kc = sjis::CharCodeAt(k);
        const uint16_t tc = sjis::CharCodeAt(p);
        bool same = kc == tc;
        // Folding is limited to single-byte codes, so 8341 and 8361 stay different although their
        // trail bytes are the letters A and a.
        if (!same && !exact && kc < 0x100 && tc < 0x100)
            same = sjis::FoldCase(static_cast<char>(kc)) == sjis::FoldCase(static_cast<char>(tc));
        if (!same) return false;
        k = sjis::NextCharPtr(k);
        p = sjis::NextCharPtr(p);
    }
    *after = p;
    return true;
}

bool QLibTextScanner::Match(const char* keyword, bool exact) {
    if (!keyword) return false;
    // An empty keyword matches even when the scanner holds no text, hence the test before the
    // cursor check.
    if (!*keyword) return true;
    if (!m_cursor) return false;
    const char* after = nullptr;
    if (!MatchAt(m_cursor, keyword, exact, &after)) return false;
    m_cursor = after > m_end ? m_end : after;
    return true;
}

HRESULT QLibTextScanner::Find(const char* keyword, bool exact) {
    if (!keyword || !m_cursor) return QLIB_E_FAIL;
    const char* after = nullptr;
    // The match is tried before the end test, so an empty keyword is found even at the end of the
    // text, where ReadUntil fails.
    for (const char* p = m_cursor;; p = StepFrom(p)) {
        if (MatchAt(p, keyword, exact, &after)) {
            m_cursor = p;
            return QLIB_S_OK;
        }
        if (p >= m_end) return QLIB_E_FAIL;
    }
}

HRESULT QLibTextScanner::ReadUntil(const char* keyword, std::string& out, bool exact) {
    out.clear();
    if (!keyword || !m_cursor || m_cursor == m_end) return QLIB_E_FAIL;
    const char* after = nullptr;
    for (const char* p = m_cursor; p < m_end; p = StepFrom(p)) {
        if (MatchAt(p, keyword, exact, &after)) {
            // Only the text before the keyword is copied; a caller that wants to go past the
            // keyword must follow with Match.
            out.append(m_cursor, p);
            m_cursor = p;
            return QLIB_S_OK;
        }
    }
    return QLIB_E_FAIL;
}

std::string QLibTextScanner::GetUntil(const char* keyword, bool exact) {
    std::string out;
    // A failure and a keyword standing right at the cursor both give an empty string; ReadUntil
    // tells them apart.
    if (ReadUntil(keyword, out, exact) != QLIB_S_OK) out.clear();
    return out;
}

HRESULT QLibTextScanner::ReadInt(int32_t* value) {
    if (SkipSpace() != QLIB_S_OK) return QLIB_E_FAIL;
    // Unsigned arithmetic makes overflow wrap with a defined result: 4294967297 reads as 1.
    uint32_t v = 0;
    *value = 0;
    bool negative = false;
    if (*m_cursor == '+' || *m_cursor == '-') {
        negative = *m_cursor == '-';
        ++m_cursor;
    }
    bool digits = false;
    // There is no test against m_end; the terminating NUL is not a digit and stops the loop.
    while (*m_cursor >= '0' && *m_cursor <= '9') {
        v = v * 10 + static_cast<uint32_t>(*m_cursor - '0');
        ++m_cursor;
        digits = true;
    }
    // The value is 0 here, and blanks and a sign already read stay consumed.
    if (!digits) return QLIB_E_FAIL;
    if (negative) v = 0u - v;
    *value = static_cast<int32_t>(v);
    return QLIB_S_OK;
}

QLibTextScanner QLibTextScanner::Begin() const {
    // The copy shares the text and line mode but has its own cursor, so moving it leaves this
    // scanner where it is.
    QLibTextScanner copy(*this);
    copy.m_cursor = m_start;
    return copy;
}

QLibTextScanner QLibTextScanner::End() const {
    QLibTextScanner copy(*this);
    copy.m_cursor = m_end;
    return copy;
}

QLibTextScanner QLibTextScanner::operator++(int) {
    QLibTextScanner copy(*this);
    Next();
    return copy;
}

void QLibTextScanner::SetPtr(const char* ptr) {
    if (!m_start) return;
    // Only the range is enforced; the caller must pass a pointer to the first byte of a character,
    // or later steps pair bytes wrongly.
    if (ptr < m_start) ptr = m_start;
    if (ptr > m_end) ptr = m_end;
    m_cursor = ptr;
}
