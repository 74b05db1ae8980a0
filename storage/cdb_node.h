// The configuration tree: named nodes holding named, typed data items and named
// child nodes, addressed by paths whose separators are '/' or '\'.
//
// Ownership: a node owns its children and its data items. Every node or item an
// operation returns is borrowed from the tree; a caller that keeps one beyond its
// stay in the tree takes its own reference (ref_ptr). Only GetBuffer and
// SaveToBuffer hand out a new reference.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/buffer.h"
#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class IQStream;

// Type codes of data items (also the codes of the YWDB file form).
enum : int32_t {
    QLIB_CDB_LONG = 1,
    QLIB_CDB_LONG_ARRAY = 2,
    QLIB_CDB_STRING = 0x10,
    QLIB_CDB_STRING_ARRAY = 0x20,
    QLIB_CDB_BINARY = 0x100,
};

// Key of the node tables: a name and its 32-bit hash.
class keyName {
public:
    keyName() { Set(std::string_view{}); }
    explicit keyName(std::string_view name) { Set(name); }
    virtual ~keyName() = default;
    keyName(const keyName&) = default;
    keyName& operator=(const keyName&) = default;

    // Stores the name and computes its hash. Returns false when the name holds a
    // '/' or '\' outside a double-byte character (the name is stored anyway).
    bool Set(std::string_view name);
    const std::string& Text() const { return m_text; }
    uint32_t Hash() const { return m_hash; }

    static uint32_t HashOf(std::string_view name);
    static bool IsValid(std::string_view name);

private:
    uint32_t m_hash = 0;
    std::string m_text;
};

// A name and its hash without a copy of the text: looks keys up without allocating.
struct keyNameView {
    explicit keyNameView(std::string_view name) : hash(keyName::HashOf(name)), text(name) {}
    uint32_t hash;
    std::string_view text;
};

// Order of the node tables (by hash, then bytes), also between keys and views.
struct keyNameLess {
    using is_transparent = void;
    static bool Less(uint32_t ha, std::string_view a, uint32_t hb, std::string_view b) {
        return ha != hb ? ha < hb : a < b;
    }
    bool operator()(const keyName& a, const keyName& b) const { return Less(a.Hash(), a.Text(), b.Hash(), b.Text()); }
    bool operator()(const keyName& a, const keyNameView& b) const { return Less(a.Hash(), a.Text(), b.hash, b.text); }
    bool operator()(const keyNameView& a, const keyName& b) const { return Less(a.hash, a.text, b.Hash(), b.Text()); }
};

template <class T>
using QLibCDBTable = std::map<keyName, T*, keyNameLess>;

class IQCDBData : public IUnknown {
public:
    virtual const char* GetName() = 0;
    // Stores the name; E_FAIL (after reporting it) when it holds a separator.
    virtual HRESULT SetName(const char* name) = 0;
    virtual int32_t GetType() = 0;
};

class IQCDBDataLong : public IQCDBData {
public:
    virtual HRESULT Set(int32_t value) = 0;
    virtual int32_t Get() = 0;
};

class IQCDBDataString : public IQCDBData {
public:
    virtual HRESULT Set(const char* text) = 0;  // copies the text
    virtual const char* Get() = 0;
};

class IQCDBDataBinary : public IQCDBData {
public:
    // Holds the given buffer itself (shared, not copied), or none.
    virtual HRESULT SetBuffer(IQBuffer* buffer) = 0;
    // Holds a new buffer with a copy of the bytes.
    virtual HRESULT SetData(const void* data, uint32_t size) = 0;
    // The held buffer with a reference added; E_FAIL and none without a buffer.
    virtual HRESULT GetBuffer(IUnknown** out) = 0;
    virtual HRESULT GetData(uint8_t** data, uint32_t* size) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint8_t* GetPtr() = 0;
};

// Arrays grow to index + 1 entries when Set or Get reaches at or past their end
// (filled with 0 or the empty string). Negative indices and indices at or above
// QLIB_CDB_ARRAY_LIMIT are refused: Set fails, Get gives the empty value.
constexpr int32_t QLIB_CDB_ARRAY_LIMIT = 1000001;  // indices 0 to 1,000,000

class IQCDBDataLongArray : public IQCDBData {
public:
    virtual HRESULT Set(int32_t value, int32_t index) = 0;
    virtual int32_t Get(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
};

class IQCDBDataStringArray : public IQCDBData {
public:
    virtual HRESULT Set(const char* text, int32_t index) = 0;
    virtual const char* Get(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
};

// Enumeration handle of BeginChild/BeginData (opaque to callers).
struct QLibCDBEnum;

class IQCDBNode : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual IQCDBNode* GetParent() = 0;
    virtual IQCDBNode* FindNode(const char* path) = 0;
    virtual IQCDBNode* GetNode(const char* path) = 0;
    virtual IQCDBNode* GetRoot() = 0;
    virtual HRESULT RemoveNode(const char* path) = 0;
    virtual HRESULT CopyFrom(IQCDBNode* source) = 0;
    virtual IQCDBData* GetData(const char* path) = 0;
    virtual HRESULT RemoveData(const char* path) = 0;
    virtual IQCDBDataLong* CreateLong(const char* path) = 0;
    virtual IQCDBDataString* CreateString(const char* path) = 0;
    virtual IQCDBDataBinary* CreateBinary(const char* path) = 0;
    virtual IQCDBDataLongArray* CreateLongArray(const char* path) = 0;
    virtual IQCDBDataStringArray* CreateStringArray(const char* path) = 0;
    virtual QLibCDBEnum* BeginChild() = 0;
    virtual IQCDBNode* NextChild(QLibCDBEnum* handle) = 0;
    virtual HRESULT EndChild(QLibCDBEnum* handle) = 0;
    virtual QLibCDBEnum* BeginData() = 0;
    virtual IQCDBData* NextData(QLibCDBEnum* handle) = 0;
    virtual HRESULT EndData(QLibCDBEnum* handle) = 0;
    // YWDB form (cdb_file.cpp). Byte counts; 0 when nothing could be written or read.
    virtual uint32_t SaveToBuffer(IUnknown** out) = 0;
    virtual uint32_t Save(IQStream* stream) = 0;
    virtual uint32_t LoadFromBuffer(IQBuffer* buffer) = 0;
    virtual uint32_t Load(IQStream* stream) = 0;
    virtual void Dump(IQStream* stream, int32_t depth) = 0;
    virtual IQCDBNode* FindChild(const char* name) = 0;
    virtual IQCDBNode* CreateChild(const char* name) = 0;
    virtual HRESULT RemoveChild(const char* name) = 0;
};

// Data item classes.
template <class I>
class QLibCDBData : public QLibUnknown<I> {
public:
    const char* GetName() override { return m_name.Text().c_str(); }
    HRESULT SetName(const char* name) override;
    const keyName& Key() const { return m_name; }

protected:
    keyName m_name;
};

class QLibCDBDataLong final : public QLibCDBData<IQCDBDataLong> {
public:
    int32_t GetType() override { return QLIB_CDB_LONG; }
    HRESULT Set(int32_t value) override {
        m_value = value;
        return QLIB_S_OK;
    }
    int32_t Get() override { return m_value; }

private:
    int32_t m_value = 0;
};

class QLibCDBDataString final : public QLibCDBData<IQCDBDataString> {
public:
    int32_t GetType() override { return QLIB_CDB_STRING; }
    HRESULT Set(const char* text) override {
        m_value = text ? text : "";
        return QLIB_S_OK;
    }
    const char* Get() override { return m_value.c_str(); }

private:
    std::string m_value;
};

class QLibCDBDataBinary final : public QLibCDBData<IQCDBDataBinary> {
public:
    ~QLibCDBDataBinary() override;
    int32_t GetType() override { return QLIB_CDB_BINARY; }
    HRESULT SetBuffer(IQBuffer* buffer) override;
    HRESULT SetData(const void* data, uint32_t size) override;
    HRESULT GetBuffer(IUnknown** out) override;
    HRESULT GetData(uint8_t** data, uint32_t* size) override;
    uint32_t GetSize() override;
    uint8_t* GetPtr() override;

private:
    IQBuffer* m_buffer = nullptr;  // one reference held
};

class QLibCDBDataLongArray final : public QLibCDBData<IQCDBDataLongArray> {
public:
    QLibCDBDataLongArray() { m_values.reserve(10); }
    int32_t GetType() override { return QLIB_CDB_LONG_ARRAY; }
    HRESULT Set(int32_t value, int32_t index) override;
    int32_t Get(int32_t index) override;
    int32_t GetCount() override { return int32_t(m_values.size()); }
    std::vector<int32_t>& Values() { return m_values; }

private:
    std::vector<int32_t> m_values;
};

class QLibCDBDataStringArray final : public QLibCDBData<IQCDBDataStringArray> {
public:
    QLibCDBDataStringArray() { m_values.reserve(10); }
    int32_t GetType() override { return QLIB_CDB_STRING_ARRAY; }
    HRESULT Set(const char* text, int32_t index) override;
    const char* Get(int32_t index) override;
    int32_t GetCount() override { return int32_t(m_values.size()); }
    std::vector<std::string>& Values() { return m_values; }

private:
    std::vector<std::string> m_values;
};

class QLibCDBNode final : public QLibUnknown<IQCDBNode> {
public:
    static constexpr GUID CLSID = MakeGUID("{8ce43e8d-0eb8-4aeb-8f04-f0654a681543}");

    QLibCDBNode() = default;  // the empty name
    explicit QLibCDBNode(std::string_view name) : m_name(name) {}
    ~QLibCDBNode() override;
    QLibCDBNode(const QLibCDBNode&) = delete;
    QLibCDBNode& operator=(const QLibCDBNode&) = delete;

    const char* GetName() override { return m_name.Text().c_str(); }
    IQCDBNode* GetParent() override { return m_parent; }
    IQCDBNode* FindNode(const char* path) override;
    IQCDBNode* GetNode(const char* path) override;
    IQCDBNode* GetRoot() override { return Root(); }
    HRESULT RemoveNode(const char* path) override;
    HRESULT CopyFrom(IQCDBNode* source) override;
    IQCDBData* GetData(const char* path) override;
    HRESULT RemoveData(const char* path) override;
    IQCDBDataLong* CreateLong(const char* path) override;
    IQCDBDataString* CreateString(const char* path) override;
    IQCDBDataBinary* CreateBinary(const char* path) override;
    IQCDBDataLongArray* CreateLongArray(const char* path) override;
    IQCDBDataStringArray* CreateStringArray(const char* path) override;
    QLibCDBEnum* BeginChild() override;
    IQCDBNode* NextChild(QLibCDBEnum* handle) override;
    HRESULT EndChild(QLibCDBEnum* handle) override;
    QLibCDBEnum* BeginData() override;
    IQCDBData* NextData(QLibCDBEnum* handle) override;
    HRESULT EndData(QLibCDBEnum* handle) override;
    uint32_t SaveToBuffer(IUnknown** out) override;
    uint32_t Save(IQStream* stream) override;
    uint32_t LoadFromBuffer(IQBuffer* buffer) override;
    uint32_t Load(IQStream* stream) override;
    void Dump(IQStream* stream, int32_t depth) override;
    IQCDBNode* FindChild(const char* name) override;
    IQCDBNode* CreateChild(const char* name) override;
    HRESULT RemoveChild(const char* name) override;

    // The YWDB form of this subtree as bytes (what Save writes); empty when the
    // subtree does not fit the form's 32-bit sizes.
    std::vector<uint8_t> BuildImage();
    // Replaces this node's items and children with the YWDB block at the start of
    // the bytes. Returns the block's size, or 0 (node unchanged) when the bytes are
    // not a well-formed YWDB block. Loading stops at an item whose value does not
    // match its record's size; what was read before it stays, the block still counts
    // as loaded, and complete (when given) is set false. Trees of any depth load,
    // save, copy, dump and release without recursion.
    // problem: when given, what is wrong with a refused image goes there instead of the
    // error channel (for callers that tell the player themselves, naming the file).
    uint32_t LoadImage(const uint8_t* data, size_t size, bool* complete = nullptr, std::string* problem = nullptr);
    // Load, telling through complete whether every item of the block was read.
    uint32_t Load(IQStream* stream, bool* complete);

private:
    struct Entry;  // internal helpers in cdb_node.cpp
    friend struct QLibCDBImage;

    QLibCDBNode* Root();
    // Node of a path, with or without creation; named is set when the last
    // component was a name (not a root component and not the empty path).
    QLibCDBNode* WalkPath(std::string_view path, bool create, bool* named = nullptr);
    QLibCDBNode* FindChildNode(std::string_view name) const;
    QLibCDBNode* CreateChildNode(std::string_view name);
    QLibCDBNode* GetChildNode(std::string_view name);  // existing or new
    IQCDBData* FindItem(std::string_view key) const;
    void PutItem(std::string_view key, IQCDBData* item);  // takes over one reference
    template <class T>
    T* CreateItem(const char* path, int32_t type);
    void DetachAll();
    void TakeContentOf(QLibCDBNode& other);
    // The item a path from this node led to, remembered while no node or item has
    // joined or left any tree since (the shape count below); null when unknown.
    // raw is the caller's text of the path: a caller that reads the same path every frame
    // mostly passes the same text, which finds its answer without hashing the path.
    IQCDBData* CachedItem(const char* raw, std::string_view path) const;
    void RememberItem(std::string_view path, IQCDBData* item) const;
    void ForgetPaths() const;

    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct CachedPath {
        uint64_t shape = 0;
        IQCDBData* item = nullptr;  // borrowed; valid while the shape count is unchanged
    };

    keyName m_name;
    QLibCDBNode* m_parent = nullptr;       // back-reference, not counted
    QLibCDBTable<IQCDBData> m_items;       // one reference each
    QLibCDBTable<QLibCDBNode> m_children;  // one reference each
    // Paths read through this node (GetData, the Create forms); the trees are used
    // from the main thread only.
    mutable std::unordered_map<std::string, CachedPath, PathHash, std::equal_to<>> m_pathCache;
    // Paths of m_pathCache found last, by the address of the text they were asked with
    // (made with the first remembered path). The text is compared too: an address may
    // hold another path at another time.
    struct PathByText {
        const char* raw = nullptr;
        const std::string* path = nullptr;  // a key of m_pathCache
        uint64_t shape = 0;
        IQCDBData* item = nullptr;
    };
    static constexpr size_t kPathByTextSlots = 32;
    mutable std::unique_ptr<PathByText[]> m_pathByText;
};

// A count that changes whenever a node or item joins or leaves any configuration
// tree (creation, removal, replacement, loading, release), so that a path resolved
// at one count leads to the same item for as long as the count stays.
uint64_t QLibCDBShapeCount();

// Typed lookups: the item at the path when it exists and has that type, else none.
// Nothing is created.
IQCDBDataString* GetCDBString(IQCDBNode* node, const char* path);
IQCDBDataLong* GetCDBLong(IQCDBNode* node, const char* path);

// A new, empty QLibBuffer, created by its class GUID through the interface manager
// (empty when there is no manager or the class is not registered).
ref_ptr<IQBuffer> CreateBuffer();
// A new root node with the empty name, created by class GUID through the interface
// manager (empty when there is no manager or the class is not registered).
ref_ptr<IQCDBNode> CreateCDBNode();

// Adds the configuration node's row (14) to the engine's factory table; call before
// the interface manager starts.
void RegisterCDBFactoryRows();
