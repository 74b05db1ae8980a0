// The YWDB form of a configuration tree and its text dump.
//
// YWDB, little-endian: a 16-byte header ("YWDB", record count R, table size =
// R * 24 + name area size, data size), R records of 24 bytes {name offset,
// reserved 0, parent index (-1 for the saved node), type (-1 for a node), data
// offset, data size} in pre-order, the name area (NUL-terminated names), the data
// area (values at their offsets).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "storage/cdb_node.h"
#include "storage/le_bytes.h"
#include "storage/stream.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kRecordSize = 24;
constexpr int32_t kNodeType = -1;
// Largest block that Load reads into memory.
constexpr uint64_t kMaxImageSize = 1ull << 30;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}
void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

struct Record {
    uint32_t nameOffset = 0;
    int32_t parent = -1;
    int32_t type = kNodeType;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
};

// Reads a value out of the data area; a read past the area's end is short.
struct ValueReader {
    const uint8_t* p;
    size_t left;
    size_t consumed = 0;
    bool short_ = false;

    bool U32(uint32_t& v) {
        if (left < 4) return Short();
        v = le_bytes::Load32(p);
        Skip(4);
        return true;
    }
    bool Bytes(uint32_t n, const uint8_t*& out) {
        if (left < n) return Short();
        out = p;
        Skip(n);
        return true;
    }
    bool Short() {
        consumed += left;
        left = 0;
        short_ = true;
        return false;
    }
    void Skip(size_t n) {
        p += n;
        left -= n;
        consumed += n;
    }
};

// The types an item may have.
bool IsKnownType(int32_t type) {
    return type == QLIB_CDB_LONG || type == QLIB_CDB_STRING || type == QLIB_CDB_BINARY || type == QLIB_CDB_LONG_ARRAY ||
           type == QLIB_CDB_STRING_ARRAY;
}

std::string TextUpToNul(const uint8_t* p, uint32_t n) {
    auto* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

}  // namespace

// Writes the YWDB form of a subtree.
struct QLibCDBImage {
    std::vector<Record> records;
    std::vector<uint8_t> names;
    std::vector<uint8_t> values;

    void AddName(Record& r, const std::string& name) {
        r.nameOffset = uint32_t(names.size());
        PutBytes(names, name.data(), name.size());
        names.push_back(0);
    }

    void AddValue(Record& r, IQCDBData* item) {
        r.dataOffset = uint32_t(values.size());
        switch (item->GetType()) {
            case QLIB_CDB_LONG: PutU32(values, uint32_t(static_cast<IQCDBDataLong*>(item)->Get())); break;
            case QLIB_CDB_STRING: {
                const char* s = static_cast<IQCDBDataString*>(item)->Get();
                size_t n = std::strlen(s);
                PutU32(values, uint32_t(n));
                PutBytes(values, s, n);
                break;
            }
            case QLIB_CDB_BINARY: {
                auto* b = static_cast<IQCDBDataBinary*>(item);
                uint32_t n = b->GetSize();
                PutU32(values, n);
                if (n) PutBytes(values, b->GetPtr(), n);
                break;
            }
            case QLIB_CDB_LONG_ARRAY: {
                auto* a = static_cast<IQCDBDataLongArray*>(item);
                int32_t n = a->GetCount();
                PutU32(values, uint32_t(n));
                for (int32_t i = 0; i < n; ++i) PutU32(values, uint32_t(a->Get(i)));
                break;
            }
            case QLIB_CDB_STRING_ARRAY: {
                auto* a = static_cast<IQCDBDataStringArray*>(item);
                int32_t n = a->GetCount();
                PutU32(values, uint32_t(n));
                for (int32_t i = 0; i < n; ++i) {
                    const char* s = a->Get(i);
                    size_t len = std::strlen(s);
                    PutU32(values, uint32_t(len));
                    PutBytes(values, s, len);
                }
                break;
            }
            default: break;  // no other item class exists
        }
        r.dataSize = uint32_t(values.size() - r.dataOffset);
    }

    // Records in pre-order: a node, its items, then each child's subtree. The walk
    // keeps its own stack, so that no depth of the tree can overflow the call stack.
    void Build(QLibCDBNode* root) {
        struct Pending {
            QLibCDBNode* node;
            int32_t parent;
        };
        std::vector<Pending> stack{{root, -1}};
        std::vector<Pending> children;
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            const int32_t index = int32_t(records.size());
            Record self;
            self.parent = next.parent;
            AddName(self, next.node->m_name.Text());
            records.push_back(self);
            for (auto& [key, item] : next.node->m_items) {
                Record r;
                r.parent = index;
                r.type = item->GetType();
                AddName(r, key.Text());
                AddValue(r, item);
                records.push_back(r);
            }
            // Pushed in reverse, so that the first child comes off the stack first.
            children.clear();
            for (auto& [key, child] : next.node->m_children) children.push_back({child, index});
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    std::vector<uint8_t> Write() const {
        uint64_t table = uint64_t(records.size()) * kRecordSize + names.size();
        uint64_t total = kHeaderSize + table + values.size();
        if (total > 0xFFFFFFFFull) return {};
        std::vector<uint8_t> out;
        out.reserve(size_t(total));
        PutBytes(out, "YWDB", 4);
        PutU32(out, uint32_t(records.size()));
        PutU32(out, uint32_t(table));
        PutU32(out, uint32_t(values.size()));
        for (const Record& r : records) {
            PutU32(out, r.nameOffset);
            PutU32(out, 0);
            PutU32(out, uint32_t(r.parent));
            PutU32(out, uint32_t(r.type));
            PutU32(out, r.dataOffset);
            PutU32(out, r.dataSize);
        }
        PutBytes(out, names.data(), names.size());
        PutBytes(out, values.data(), values.size());
        return out;
    }
};

std::vector<uint8_t> QLibCDBNode::BuildImage() {
    QLibCDBImage image;
    image.Build(this);
    return image.Write();
}

namespace {

// Where the parts of a YWDB block lie, from its header.
struct ImageLayout {
    uint32_t count = 0;     // records
    uint32_t dataSize = 0;  // bytes of the data area
    uint64_t total = 0;     // bytes of the whole block
    const uint8_t* records = nullptr;
    const uint8_t* names = nullptr;
    size_t namesSize = 0;
    const uint8_t* values = nullptr;
};

// False when the bytes do not start with a whole block whose records fit its table.
bool ReadImageLayout(const uint8_t* data, size_t size, ImageLayout& out) {
    if (!data || size < kHeaderSize || std::memcmp(data, "YWDB", 4) != 0) return false;
    const uint32_t count = le_bytes::Load32(data + 4);
    const uint32_t tableSize = le_bytes::Load32(data + 8);
    const uint32_t dataSize = le_bytes::Load32(data + 12);
    const uint64_t total = uint64_t(kHeaderSize) + tableSize + dataSize;
    const uint64_t recordBytes = uint64_t(count) * kRecordSize;
    // The whole block must be there, and the records must fit in the table.
    if (total > size || recordBytes > tableSize) return false;
    out.count = count;
    out.dataSize = dataSize;
    out.total = total;
    out.records = data + kHeaderSize;
    out.names = data + kHeaderSize + recordBytes;
    out.namesSize = size_t(tableSize - recordBytes);
    out.values = data + kHeaderSize + tableSize;
    return true;
}

// The types a record may have; any other is reported (into *problem when the caller
// tells the player itself, else through the error channel) and refuses the block.
bool IsKnownRecordType(int32_t type, std::string* problem) {
    // A node, a record of type 0 (skipped) or an item.
    if (type == kNodeType || type == 0 || IsKnownType(type)) return true;
    // A type that no item has: the file is refused, the process goes on.
    if (problem)
        *problem = QLibFormatString("QLibCDBNode::Load 存在してはいけないデータタイプ %08x", uint32_t(type));
    else
        QLibErrorChannel().Printf("QLibCDBNode::Load 存在してはいけないデータタイプ %08x", uint32_t(type));
    return false;
}

// Reads and checks every record before anything changes: names inside the name area
// and NUL-terminated there, parents that are earlier node records, known types.
bool ReadRecords(const ImageLayout& image, std::vector<Record>& records, std::string* problem) {
    records.assign(image.count, Record{});
    for (uint32_t i = 0; i < image.count; ++i) {
        const uint8_t* p = image.records + uint64_t(i) * kRecordSize;
        Record& r = records[i];
        r.nameOffset = le_bytes::Load32(p);
        r.parent = int32_t(le_bytes::Load32(p + 8));
        r.type = int32_t(le_bytes::Load32(p + 12));
        r.dataOffset = le_bytes::Load32(p + 16);
        r.dataSize = le_bytes::Load32(p + 20);
        if (r.nameOffset >= image.namesSize ||
            !std::memchr(image.names + r.nameOffset, 0, image.namesSize - r.nameOffset))
            return false;
        if (i == 0) {
            if (r.parent != -1 || r.type != kNodeType) return false;
        } else {
            if (r.parent < 0 || uint32_t(r.parent) >= i || records[size_t(r.parent)].type != kNodeType) return false;
        }
        if (!IsKnownRecordType(r.type, problem)) return false;
        // Names from records name one node or item each; a separator in one would
        // make it a path that reaches outside the loaded subtree.
        if (i > 0 && !keyName::IsValid(reinterpret_cast<const char*>(image.names + r.nameOffset))) return false;
    }
    return true;
}

// An array's element count; false when it is missing, or above the limit (the value
// then counts as cut short).
bool ReadArrayCount(ValueReader& in, uint32_t& n) {
    if (!in.U32(n)) return false;
    if (n <= uint32_t(QLIB_CDB_ARRAY_LIMIT)) return true;
    in.Short();
    return false;
}

void ReadLongArray(IQCDBDataLongArray* item, ValueReader& in) {
    uint32_t n = 0;
    if (!ReadArrayCount(in, n)) return;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t v = 0;
        if (!in.U32(v)) break;
        item->Set(int32_t(v), int32_t(k));
    }
}

void ReadStringArray(IQCDBDataStringArray* item, ValueReader& in) {
    uint32_t n = 0;
    if (!ReadArrayCount(in, n)) return;
    const uint8_t* bytes = nullptr;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t len = 0;
        if (!in.U32(len) || !in.Bytes(len, bytes)) break;
        item->Set(TextUpToNul(bytes, len).c_str(), int32_t(k));
    }
}

// Creates the item of a record under its parent and reads its value into it, as far
// as the data goes (type 0: nothing is read).
void ReadItem(QLibCDBNode* parent, const char* name, int32_t type, ValueReader& in) {
    uint32_t n = 0;
    const uint8_t* bytes = nullptr;
    switch (type) {
        case QLIB_CDB_LONG: {
            IQCDBDataLong* item = parent->CreateLong(name);
            if (in.U32(n)) item->Set(int32_t(n));
            break;
        }
        case QLIB_CDB_STRING: {
            IQCDBDataString* item = parent->CreateString(name);
            if (in.U32(n) && in.Bytes(n, bytes)) item->Set(TextUpToNul(bytes, n).c_str());
            break;
        }
        case QLIB_CDB_BINARY: {
            IQCDBDataBinary* item = parent->CreateBinary(name);
            item->SetBuffer(nullptr);
            if (in.U32(n)) {
                if (in.Bytes(n, bytes))
                    item->SetData(bytes, n);
                else
                    item->SetData(nullptr, 0);
            }
            break;
        }
        case QLIB_CDB_LONG_ARRAY: ReadLongArray(parent->CreateLongArray(name), in); break;
        case QLIB_CDB_STRING_ARRAY: ReadStringArray(parent->CreateStringArray(name), in); break;
        default: break;
    }
}

// Reads the items of the records into their nodes, in record order. False when a
// value does not take exactly its record's size: the load ends at that item.
bool ReadItems(const ImageLayout& image, const std::vector<Record>& records, const std::vector<QLibCDBNode*>& nodes) {
    for (const Record& r : records) {
        if (r.type == kNodeType) continue;
        const char* name = reinterpret_cast<const char*>(image.names + r.nameOffset);
        const uint64_t at = std::min<uint64_t>(r.dataOffset, image.dataSize);
        ValueReader in{image.values + at, size_t(image.dataSize - at)};
        ReadItem(nodes[size_t(r.parent)], name, r.type, in);
        if (in.short_ || in.consumed != r.dataSize) return false;
    }
    return true;
}

}  // namespace

uint32_t QLibCDBNode::LoadImage(const uint8_t* data, size_t size, bool* complete, std::string* problem) {
    if (complete) *complete = false;
    ImageLayout image;
    std::vector<Record> records;
    if (!ReadImageLayout(data, size, image) || !ReadRecords(image, records, problem)) return 0;

    // Build into a fresh node, so that this node keeps its content when the block
    // is rejected above, and takes the new content in one step below. The nodes are
    // all made before the items.
    ref_ptr<QLibCDBNode> fresh = MakeRef<QLibCDBNode>();
    std::vector<QLibCDBNode*> nodes(image.count, nullptr);
    for (uint32_t i = 0; i < image.count; ++i) {
        if (records[i].type != kNodeType) continue;
        if (i == 0)
            nodes[i] = fresh.Get();
        else
            nodes[i] = nodes[size_t(records[i].parent)]->GetChildNode(
                reinterpret_cast<const char*>(image.names + records[i].nameOffset));
    }
    const bool whole = ReadItems(image, records, nodes);

    DetachAll();
    TakeContentOf(*fresh.Get());
    if (complete) *complete = whole;
    return uint32_t(image.total);
}

uint32_t QLibCDBNode::Save(IQStream* stream) {
    if (!stream) return 0;
    std::vector<uint8_t> image = BuildImage();
    if (image.empty()) return 0;
    return stream->Write(image.data(), uint32_t(image.size()));
}

uint32_t QLibCDBNode::SaveToBuffer(IUnknown** out) {
    if (out) *out = nullptr;
    std::vector<uint8_t> image = BuildImage();
    if (image.empty()) return 0;
    ref_ptr<IQBuffer> buffer = CreateBuffer();
    if (!buffer) return 0;
    buffer->Allocate(uint32_t(image.size()));
    std::memcpy(buffer->GetData(), image.data(), image.size());
    if (out) {
        buffer->AddRef();
        *out = buffer.Get();
    }
    return uint32_t(image.size());
}

uint32_t QLibCDBNode::Load(IQStream* stream) { return Load(stream, nullptr); }

uint32_t QLibCDBNode::Load(IQStream* stream, bool* complete) {
    if (complete) *complete = false;
    if (!stream) return 0;
    const uint32_t start = stream->Tell();
    const uint32_t size = stream->GetSize();
    const uint64_t available = size > start ? size - start : 0;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, "YWDB", 4) != 0) return 0;
    const uint64_t total = uint64_t(kHeaderSize) + le_bytes::Load32(header + 8) + le_bytes::Load32(header + 12);
    if (total > available || total > kMaxImageSize) return 0;  // checked before allocating
    std::vector<uint8_t> image(static_cast<size_t>(total));
    std::memcpy(image.data(), header, kHeaderSize);
    const uint32_t rest = uint32_t(total - kHeaderSize);
    if (stream->Read(image.data() + kHeaderSize, rest) != rest) return 0;
    const uint32_t result = LoadImage(image.data(), image.size(), complete);
    if (result) stream->Seek(uint32_t(start + total));
    return result;
}

uint32_t QLibCDBNode::LoadFromBuffer(IQBuffer* buffer) {
    if (!buffer || !buffer->GetData()) return 0;
    return LoadImage(buffer->GetData(), buffer->GetSize());
}

// ---- text dump ----

namespace {

constexpr const char* kIndent = "      ";  // one indentation unit: six spaces

template <class T>
std::vector<std::pair<const std::string*, T*>> SortedByName(const QLibCDBTable<T>& table) {
    std::vector<std::pair<const std::string*, T*>> out;
    out.reserve(table.size());
    for (auto& [key, value] : table) out.emplace_back(&key.Text(), value);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    return out;
}

void AppendValue(std::string& line, IQCDBData* item) {
    char hex[4];
    switch (item->GetType()) {
        case QLIB_CDB_LONG: line += std::to_string(static_cast<IQCDBDataLong*>(item)->Get()); break;
        case QLIB_CDB_STRING:
            line += '"';
            line += static_cast<IQCDBDataString*>(item)->Get();
            line += '"';
            break;
        case QLIB_CDB_BINARY: {
            auto* b = static_cast<IQCDBDataBinary*>(item);
            const uint8_t* p = b->GetPtr();
            uint32_t n = p ? b->GetSize() : 0;
            for (uint32_t i = 0; i < n; ++i) {
                std::snprintf(hex, sizeof hex, "%02x", p[i]);
                line += hex;
                line += ' ';
            }
            break;
        }
        case QLIB_CDB_LONG_ARRAY: {
            auto* a = static_cast<IQCDBDataLongArray*>(item);
            for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                if (i) line += ',';
                line += std::to_string(a->Get(i));
            }
            break;
        }
        case QLIB_CDB_STRING_ARRAY: {
            auto* a = static_cast<IQCDBDataStringArray*>(item);
            for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                if (i) line += ',';
                line += '"';
                line += a->Get(i);
                line += '"';
            }
            break;
        }
        default: break;
    }
}

}  // namespace

void QLibCDBNode::Dump(IQStream* stream, int32_t depth) {
    if (!stream) return;
    if (depth < 1) depth = 1;
    // Children in name order, each subtree before the next sibling; an explicit stack
    // keeps deep trees off the call stack.
    std::vector<std::pair<QLibCDBNode*, int32_t>> stack{{this, depth}};
    std::string text;
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        text.clear();
        for (int32_t i = 1; i < level; ++i) text += kIndent;
        text += "+/";
        text += node->m_name.Text();
        text += '\n';
        for (auto& [name, item] : SortedByName(node->m_items)) {
            if (!IsKnownType(item->GetType())) continue;
            for (int32_t i = 0; i < level; ++i) text += kIndent;
            text += "- ";
            text += *name;
            text += '=';
            AppendValue(text, item);
            text += '\n';
        }
        stream->Write(text.data(), uint32_t(text.size()));
        const auto children = SortedByName(node->m_children);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(it->second, level + 1);
    }
}
