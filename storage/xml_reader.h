// A heap data block and a growable string on it (with printf-style Format), and a
// small non-validating XML reader: tags, attributes and text over CP932 text from a
// stream. It knows no comments, entities, CDATA or namespaces.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/ref_ptr.h"
#include "storage/stream.h"

class QLibData {
public:
    QLibData() = default;
    QLibData(const QLibData&) = delete;
    QLibData& operator=(const QLibData&) = delete;
    // Virtual, so that a derived object deleted through this class frees what it owns.
    virtual ~QLibData();

    // Frees the old block and allocates n bytes (content undefined); the new block.
    virtual void* Allocate(uint32_t n);
    // n bytes keeping the first min(n, size) of the old block.
    virtual void Resize(uint32_t n);
    // Frees the block; size, length and extra become 0.
    virtual void Free();
    // A copy of other's block (none when it is empty), its length and extra.
    virtual void CopyFrom(const QLibData& other);

    uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetExtra() const { return m_extra; }
    void SetExtra(uint32_t extra) { m_extra = extra; }

protected:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_length = 0;
    uint32_t m_extra = 0;
};

class QLibString : public QLibData {
public:
    QLibString() = default;
    // Allocate of a string is SetLength.
    void* Allocate(uint32_t n) override;
    // length = n; the block becomes the smallest power of two above n + 1 (old bytes
    // kept) and data[n] = NUL.
    void SetLength(uint32_t n);
    const char* c_str() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
};

// Formats into target: Allocate(m + 1) for a result of m characters (so a string's
// length counts the NUL), then the text and its NUL.
void Format(QLibData* target, const char* format, ...) __attribute__((format(printf, 2, 3)));

class XML_Reader {
public:
    virtual ~XML_Reader() = default;
    // One character (two bytes after a lead byte 0x81-0x9F, 0xE0-0xEF); the bytes
    // read, 0 at the end of the stream.
    virtual int32_t ReadChar(IQStream* stream, std::string& out);
    // Skips blanks (space, tab, CR, LF) and characters of extra; 0, or -1 at the end.
    virtual int32_t SkipBlanks(IQStream* stream, const char* extra = nullptr);
    // Appends characters up to a blank or a delimiter (left in the stream); 0, or -1
    // at the end.
    virtual int32_t ReadToken(IQStream* stream, std::string& out, const char* delimiters);
    // Looks at the next tag ("<...>") or text (up to '<', or through '>') after the
    // blanks without consuming anything; 0, or -1 at the end.
    virtual int32_t PeekTag(IQStream* stream, std::string& out);
    // The next byte without consuming it; -1 at the end.
    virtual int8_t PeekByte(IQStream* stream);
};

class XML_Param : public QLibData {
public:
    XML_Param(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}
    ~XML_Param() override = default;
    const std::string& GetName() const { return m_name; }
    const std::string& GetValue() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
};

class XML_Element : public QLibData {
public:
    enum State : uint32_t { kEmpty = 0, kText = 1, kContent = 2, kPlaceholder = 3 };
    static constexpr int kResultComplete = 4;
    static constexpr int kResultFailed = 1;
    // Deeper documents fail instead of exhausting the stack.
    static constexpr int kMaxDepth = 256;

    // reader: the reader to use, or null for one of the element's own.
    explicit XML_Element(XML_Reader* reader = nullptr);
    ~XML_Element() override;

    // Reads one node: 4 when it is complete, 1 when the stream ended, a token was
    // missing or the nesting went too deep.
    int32_t Parse(IQStream* stream, const std::string& parentName);
    // Reads a start tag's attributes through '>' or "/>": 4, or 1.
    virtual int32_t ParseAttributes(IQStream* stream);
    // 0 when "<?xml" follows (skipped through '>'), 1 for anything else, -1 when fewer
    // than five bytes remain; the stream is put back unless 0.
    virtual int32_t SkipXmlDecl(IQStream* stream);

    uint32_t GetChildCount() const { return m_state == kContent ? static_cast<uint32_t>(m_children.size()) : 0; }
    const std::string& GetName() const { return m_name; }
    uint32_t GetState() const { return m_state; }
    const std::string& GetText() const { return m_text; }
    const std::deque<ref_ptr<XML_Param>>& GetAttributes() const { return m_attributes; }
    const std::deque<ref_ptr<XML_Element>>& GetChildren() const { return m_children; }
    // The value of the first attribute of that name, or null.
    const std::string* FindAttribute(const std::string& name) const;

private:
    int32_t ParseAt(IQStream* stream, const std::string& parentName, int depth);

    std::string m_name;
    std::deque<ref_ptr<XML_Param>> m_attributes;
    std::deque<ref_ptr<XML_Element>> m_children;
    uint32_t m_state = kEmpty;
    std::string m_text;
    XML_Reader* m_reader = nullptr;
    std::unique_ptr<XML_Reader> m_ownReader;
};
