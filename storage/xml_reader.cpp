/*
 * Manages the byte blocks behind strings and formatted text, and builds a tree of elements from
 * markup by recursive descent. The reader's methods look ahead by noting Tell, reading, and
 * seeking back, so the stream must be seekable. An element reads its start tag and attributes,
 * then peeks at what follows to decide whether it is closed, was never closed, or has another
 * child to parse from the same stream. The stream position is the only state parent and child
 * share while parsing; a failure at any depth fails the whole parse.
 */
#include "storage/xml_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// QLibData / QLibString

QLibData::~QLibData() { delete[] m_data; }

void* QLibData::Allocate(uint32_t n) {
    delete[] m_data;
    // A request for 0 bytes still gets a one-byte block, so the result is not null although the
    // size is 0.
    m_data = new uint8_t[n ? n : 1];
    m_size = n;
    return m_data;
}

void QLibData::Resize(uint32_t n) {
    auto* data = new uint8_t[n ? n : 1];
    if (m_data) std::memcpy(data, m_data, std::min(n, m_size));
    delete[] m_data;
    m_data = data;
    m_size = n;
}

void QLibData::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_size = m_length = m_extra = 0;
}

void QLibData::CopyFrom(const QLibData& other) {
    // Copying from itself must stop here: the block is deleted below before the other's bytes are
    // read.
    if (&other == this) return;
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    if (other.m_size > 0) {
        m_data = new uint8_t[other.m_size];
        std::memcpy(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    }
    m_length = other.m_length;
    m_extra = other.m_extra;
}

void* QLibString::Allocate(uint32_t n) {
    SetLength(n);
    return m_data;
}

void QLibString::SetLength(uint32_t n) {
    m_length = n;
    // The capacity must exceed n + 1, not just reach it: n = 2 gives 4, but n = 3 gives 8, since 4
    // <= 4 doubles once more. Counting in 64 bits keeps n + 1 and the doubling from wrapping.
    uint64_t capacity = 2;
    while (capacity <= static_cast<uint64_t>(n) + 1) capacity <<= 1;
    // Resize is skipped while the capacity stays the same, so small changes of length keep the
    // block and its address.
    if (capacity != m_size) Resize(static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX)));
    m_data[n] = 0;
}

// Measures first, then writes. The first pass uses up args, so the second needs its own copy.
// Arguments must not point into target's own block, because Allocate may free it before the second
// pass reads them. On a formatting error the target stays as it was.
void Format(QLibData* target, const char* format, ...) {
    if (!target || !format) return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int m = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (m < 0) {
        va_end(again);
        return;
    }
    auto* block = static_cast<char*>(target->Allocate(static_cast<uint32_t>(m) + 1));
    std::vsnprintf(block, static_cast<size_t>(m) + 1, format, again);
    va_end(again);
}

// ---------------------------------------------------------------------------
// XML_Reader

namespace {

bool IsXmlLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool InSet(const std::string& ch, const char* set) {
    // strchr also finds the terminating NUL of set, so a NUL character is ruled out first. The
    // size test keeps two-byte characters from matching by their first byte.
    return set && ch.size() == 1 && ch[0] != '\0' && std::strchr(set, ch[0]) != nullptr;
}

}  // namespace

int32_t XML_Reader::ReadChar(IQStream* stream, std::string& out) {
    uint8_t b[2];
    if (stream->Read(b, 1) != 1) return 0;
    // A lead byte that is the last byte of the stream is handed out alone as one character.
    if (IsXmlLead(b[0]) && stream->Read(b + 1, 1) == 1) {
        out.assign(reinterpret_cast<char*>(b), 2);
        return 2;
    }
    out.assign(1, static_cast<char>(b[0]));
    return 1;
}

int32_t XML_Reader::SkipBlanks(IQStream* stream, const char* extra) {
    std::string ch;
    for (;;) {
        const uint32_t pos = stream->Tell();
        if (ReadChar(stream, ch) == 0) return -1;
        if ((ch.size() == 1 && IsBlank(ch[0])) || InSet(ch, extra)) continue;
        stream->Seek(pos);
        return 0;
    }
}

// Appends without clearing out, so callers pass an empty string. A delimiter at the very start
// gives 0 with nothing appended; the caller has to step over it to get on.
int32_t XML_Reader::ReadToken(IQStream* stream, std::string& out, const char* delimiters) {
    std::string ch;
    for (;;) {
        const uint32_t pos = stream->Tell();
        if (ReadChar(stream, ch) == 0) return -1;
        if ((ch.size() == 1 && IsBlank(ch[0])) || InSet(ch, delimiters)) {
            stream->Seek(pos);
            return 0;
        }
        out += ch;
    }
}

int32_t XML_Reader::PeekTag(IQStream* stream, std::string& out) {
    const uint32_t start = stream->Tell();
    out.clear();
    int32_t result = -1;
    if (SkipBlanks(stream) == 0) {
        std::string ch;
        // The first byte fixes the kind. Text stops before '<', so "ab<c>" gives "ab" and can
        // never compare equal to an end tag.
        const bool tag = PeekByte(stream) == '<';
        for (;;) {
            const uint32_t pos = stream->Tell();
            if (ReadChar(stream, ch) == 0) break;
            if (!tag && ch == "<") {
                stream->Seek(pos);
                result = 0;
                break;
            }
            out += ch;
            if (ch == ">") {
                result = 0;
                break;
            }
        }
    }
    // Goes back to before the blanks, on failure too, so the caller can parse the same node
    // afresh.
    stream->Seek(start);
    return result;
}

int8_t XML_Reader::PeekByte(IQStream* stream) {
    const uint32_t pos = stream->Tell();
    uint8_t b = 0;
    if (stream->Read(&b, 1) != 1) return -1;
    stream->Seek(pos);
    return static_cast<int8_t>(b);
}

// ---------------------------------------------------------------------------
// XML_Element

namespace {

// Reads through the next '>'; false at the end of the stream.
bool SkipThroughGreater(XML_Reader* reader, IQStream* stream) {
    std::string ch;
    while (reader->ReadChar(stream, ch) != 0)
        if (ch == ">") return true;
    return false;
}

void StepByte(IQStream* stream) {
    uint8_t b;
    stream->Read(&b, 1);
}

}  // namespace

XML_Element::XML_Element(XML_Reader* reader) : m_reader(reader) {
    // A reader passed in is not owned and must outlive the element.
    if (!m_reader) {
        m_ownReader = std::make_unique<XML_Reader>();
        m_reader = m_ownReader.get();
    }
}

XML_Element::~XML_Element() = default;

const std::string* XML_Element::FindAttribute(const std::string& name) const {
    for (const auto& a : m_attributes)
        if (a->GetName() == name) return &a->GetValue();
    return nullptr;
}

int32_t XML_Element::SkipXmlDecl(IQStream* stream) {
    const uint32_t pos = stream->Tell();
    char head[5];
    // Fewer than five bytes can still be a tag, such as "<a>"; ParseAt goes on with it, as it
    // treats only 0 as a declaration.
    if (stream->Read(head, 5) != 5) {
        stream->Seek(pos);
        return -1;
    }
    if (std::memcmp(head, "<?xml", 5) != 0) {
        stream->Seek(pos);
        return 1;
    }
    SkipThroughGreater(m_reader, stream);
    return 0;
}

int32_t XML_Element::ParseAttributes(IQStream* stream) {
    // Returns 0 to go on with another attribute, or the final result of ParseAttributes. The '/'
    // is not stepped over separately: the skip through '>' takes it along.
    auto endOfTag = [&](int8_t b) -> int32_t {
        if (b == '>') {
            StepByte(stream);
            m_state = kContent;
            return kResultComplete;
        }
        if (b == '/') {
            if (!SkipThroughGreater(m_reader, stream)) return kResultFailed;
            m_state = kEmpty;
            return kResultComplete;
        }
        return 0;  // not the end of the tag
    };
    const int8_t first = m_reader->PeekByte(stream);
    if (first == -1) return kResultFailed;
    if (int32_t r = endOfTag(first)) return r;
    for (;;) {
        std::string name, value;
        // Stopping at '>' as well as '=' allows an attribute without a value: "<a checked>" yields
        // the name "checked" and an empty value.
        if (m_reader->ReadToken(stream, name, "=>") != 0) return kResultFailed;
        if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
        if (m_reader->PeekByte(stream) == '=') {
            StepByte(stream);
            if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
            // A quoted value may contain blanks and '>'; an unquoted one ends at the first of
            // either.
            if (m_reader->PeekByte(stream) == '"') {
                StepByte(stream);
                std::string ch;
                for (;;) {
                    if (m_reader->ReadChar(stream, ch) == 0) return kResultFailed;
                    if (ch == "\"") break;
                    if (ch == "\r") {
                        value += "\n";  // a CR LF (or CR and any byte) becomes one LF
                        StepByte(stream);
                        continue;
                    }
                    value += ch;
                }
            } else if (m_reader->ReadToken(stream, value, ">") != 0) {
                return kResultFailed;
            }
        }
        m_attributes.push_back(MakeRef<XML_Param>(std::move(name), std::move(value)));
        if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
        const int8_t next = m_reader->PeekByte(stream);
        if (next == -1) return kResultFailed;
        if (int32_t r = endOfTag(next)) return r;
    }
}

int32_t XML_Element::Parse(IQStream* stream, const std::string& parentName) {
    if (!stream) return kResultFailed;
    // Nothing read earlier is cleared, and names, text and children are appended to, so each
    // element should be parsed once.
    return ParseAt(stream, parentName, 0);
}

int32_t XML_Element::ParseAt(IQStream* stream, const std::string& parentName, int depth) {
    if (depth > kMaxDepth) return kResultFailed;
    if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
    if (m_reader->PeekByte(stream) != '<') {
        // Leading blanks are already gone but trailing ones stay: "  hi </a>" gives "hi ". The '<'
        // is left for the parent to peek at.
        m_state = kText;
        std::string ch;
        for (;;) {
            const uint32_t pos = stream->Tell();
            if (m_reader->ReadChar(stream, ch) == 0) return kResultFailed;
            if (ch == "<") {
                stream->Seek(pos);
                return kResultComplete;
            }
            m_text += ch;
        }
    }
    // The same element takes the node after the declaration. Counting this as a level keeps a long
    // row of declarations within the depth limit.
    if (SkipXmlDecl(stream) == 0) return ParseAt(stream, std::string(), depth + 1);

    m_state = kContent;
    StepByte(stream);  // '<'
    if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
    if (m_reader->ReadToken(stream, m_name, ">") != 0) return kResultFailed;
    if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
    const int32_t attributes = ParseAttributes(stream);
    if (attributes != kResultComplete) return attributes;
    if (m_state == kEmpty) return kResultComplete;

    const std::string endTag = "</" + m_name + ">";
    const std::string parentEndTag = "</" + parentName + ">";
    const uint32_t afterStartTag = stream->Tell();
    for (;;) {
        if (m_reader->SkipBlanks(stream) != 0) return kResultFailed;
        std::string peeked;
        if (m_reader->PeekTag(stream, peeked) != 0) return kResultFailed;
        // The element's own end tag is tested before the parent's, so in "<a><a></a></a>" the
        // inner element takes the first "</a>".
        if (peeked == endTag) {
            SkipThroughGreater(m_reader, stream);
            if (m_children.empty()) m_state = kEmpty;
            return kResultComplete;
        }
        if (peeked == parentEndTag) {
            // Never closed: what was read as children belongs to the parent.
            m_state = kEmpty;
            m_children.clear();
            // In "<p><br>text</p>", br first reads "text" as its child, then meets "</p>".
            // Rewinding to just after "<br>" lets p read "text" again as its own child and then
            // find its end tag.
            stream->Seek(afterStartTag);
            return kResultComplete;
        }
        ref_ptr<XML_Element> child = MakeRef<XML_Element>(nullptr);
        const int32_t r = child->ParseAt(stream, m_name, depth + 1);
        // Added before the result is checked, so a failed parse leaves the partly read child in
        // the tree.
        m_children.push_back(child);
        if (r != kResultComplete) return kResultFailed;
    }
}
