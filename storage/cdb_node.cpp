/*
 * Implements a tree of named nodes that hold typed data items and child nodes, both kept in maps
 * ordered by name hash. A path call cuts its text into components, walks from the node it was
 * called on (or from the root after a leading separator) and then looks up the last component as a
 * data key. Items found by path are remembered per node and stamped with a shared change counter,
 * which is raised by code that adds or removes nodes or items before any pointer is released, so a
 * stale pointer is never handed out. Tables own one reference per entry, while parent links are
 * uncounted and must be cleared when a child leaves.
 */
#include "storage/cdb_node.h"

#include <atomic>
#include <cstring>

#include "core/diagnostics.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/sjis.h"

namespace {

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Length of the character at text[i]: 2 for a lead byte followed by another byte,
// else 1. A lead byte at the very end stands alone.
inline size_t CharLength(std::string_view text, size_t i) {
    // In Shift-JIS the second byte of a character may equal '\\', as in the pair 0x95 0x5C.
    // Stepping over both bytes keeps such a byte from being taken for a separator.
    return (sjis::IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// See QLibCDBShapeCount.
std::atomic<uint64_t> g_shape{1};
// Only a changed value matters to readers of the counter; it orders no other memory, so relaxed
// access is enough.
inline void ShapeChanged() { g_shape.fetch_add(1, std::memory_order_relaxed); }

// Paths remembered per node; a node asked for more distinct paths than this (paths
// built from numbers, say) starts again.
constexpr size_t kPathCacheLimit = 128;

void ReportBadKey(const char* name) { QLibErrorChannel().Printf("キー名として異常です %s", name ? name : ""); }

std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view{}; }

// One component of a path: its text (with the trailing separator, if any).
struct PathItem {
    // Borrows from the caller's path text, so an item must not outlive it.
    std::string_view text;
    bool root = false;       // a separator that begins the remaining text
    bool separated = false;  // ends in a separator
    std::string_view Name() const { return separated ? text.substr(0, text.size() - 1) : text; }
};

// Takes the next component off the front of rest.
PathItem NextPathItem(std::string_view& rest) {
    // The text must not be empty, since its first byte is read at once. A separator counts as root
    // wherever it begins the remaining text: "a//b" gives "a/", then a root item, then "b", so the
    // walk ends at b under the root and not under a.
    PathItem item;
    if (IsSeparator(rest[0])) {
        item.text = rest.substr(0, 1);
        item.root = item.separated = true;
        rest.remove_prefix(1);
        return item;
    }
    size_t i = 0;
    while (i < rest.size()) {
        if (IsSeparator(rest[i])) {
            item.separated = true;
            ++i;
            break;
        }
        i += CharLength(rest, i);
    }
    item.text = rest.substr(0, i);
    rest.remove_prefix(i);
    return item;
}

// Splits a data path into its node part and its key (the last component when it
// has no trailing separator; empty otherwise).
void SplitPath(std::string_view path, std::string_view* nodePart, std::string_view* key) {
    // Only the final component can lack a separator, so keyStart moves at most once. For "a/b" the
    // second item starts at 2, giving node part "a/" and key "b". For "a/" nothing moves it, so
    // the whole text is the node part and the key is empty, which is itself a usable key.
    std::string_view rest = path;
    size_t keyStart = path.size();
    while (!rest.empty()) {
        size_t at = path.size() - rest.size();
        PathItem item = NextPathItem(rest);
        if (!item.separated) keyStart = at;
    }
    *nodePart = path.substr(0, keyStart);
    *key = path.substr(keyStart);
}

template <class T>
void ReleaseAll(QLibCDBTable<T>& table) {
    // The table is emptied before the first Release, so code that runs during a release finds no
    // entry whose reference is already gone.
    QLibCDBTable<T> old;
    old.swap(table);
    for (auto& [k, v] : old) v->Release();
}

}  // namespace

uint64_t QLibCDBShapeCount() { return g_shape.load(std::memory_order_relaxed); }

// ---- keyName ----

uint32_t keyName::HashOf(std::string_view name) {
    // Arithmetic wraps at 32 bits, and each byte is sign-extended explicitly so the result does
    // not depend on whether char is signed. The empty name hashes to the start value; "a" gives
    // 81504169 * 97 - 32 + 97 = 7905904458, which wraps to 3610937162. Tables sort by this value
    // first, so changing it also changes the order of enumeration.
    uint32_t h = 81504169u;
    for (char c : name) h = h * 97u - 32u + uint32_t(int32_t(int8_t(c)));
    return h;
}

bool keyName::IsValid(std::string_view name) {
    for (size_t i = 0; i < name.size(); i += CharLength(name, i)) {
        if (IsSeparator(name[i])) return false;
    }
    return true;
}

bool keyName::Set(std::string_view name) {
    m_text.assign(name.data(), name.size());
    m_hash = HashOf(name);
    return IsValid(name);
}

// ---- data items ----

template <class I>
HRESULT QLibCDBData<I>::SetName(const char* name) {
    // Changes only the item's own copy of the name. The key in a node's table is separate, so an
    // item already in a tree is still found under its old key.
    if (!m_name.Set(View(name))) {
        ReportBadKey(m_name.Text().c_str());
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

// SetName is defined only in this source file, so each interface used with the template needs its
// instantiation here for other files to link.
template class QLibCDBData<IQCDBDataLong>;
template class QLibCDBData<IQCDBDataString>;
template class QLibCDBData<IQCDBDataBinary>;
template class QLibCDBData<IQCDBDataLongArray>;
template class QLibCDBData<IQCDBDataStringArray>;

QLibCDBDataBinary::~QLibCDBDataBinary() {
    if (m_buffer) m_buffer->Release();
}

HRESULT QLibCDBDataBinary::SetBuffer(IQBuffer* buffer) {
    // The new reference is taken before the old one is dropped, so passing the buffer already held
    // does not destroy it. Null leaves the item without a buffer.
    if (buffer) buffer->AddRef();
    if (m_buffer) m_buffer->Release();
    m_buffer = buffer;
    return QLIB_S_OK;
}

HRESULT QLibCDBDataBinary::SetData(const void* data, uint32_t size) {
    // SetBuffer adds the item's own reference, and the local one ends on return. A size of 0 still
    // installs a buffer, so the item then counts as having one.
    ref_ptr<IQBuffer> buffer = CreateBuffer();
    if (!buffer) return QLIB_E_FAIL;
    buffer->Allocate(size);
    if (size && data) std::memcpy(buffer->GetData(), data, size);
    return SetBuffer(buffer.Get());
}

HRESULT QLibCDBDataBinary::GetBuffer(IUnknown** out) {
    if (!out) return QLIB_E_FAIL;
    *out = m_buffer;
    if (!m_buffer) return QLIB_E_FAIL;
    m_buffer->AddRef();
    return QLIB_S_OK;
}

HRESULT QLibCDBDataBinary::GetData(uint8_t** data, uint32_t* size) {
    // The pointer is borrowed, with no reference added. Either output may be null; without a
    // buffer they receive null and 0 along with the failure code.
    if (data) *data = m_buffer ? m_buffer->GetData() : nullptr;
    if (size) *size = m_buffer ? m_buffer->GetSize() : 0;
    return m_buffer ? QLIB_S_OK : QLIB_E_FAIL;
}

uint32_t QLibCDBDataBinary::GetSize() { return m_buffer ? m_buffer->GetSize() : 0; }
uint8_t* QLibCDBDataBinary::GetPtr() { return m_buffer ? m_buffer->GetData() : nullptr; }

namespace {
// Grows the vector so that index exists; false for an index the arrays refuse.
template <class V>
bool GrowTo(V& values, int32_t index) {
    // The range is checked while the index is still signed, before the conversion to size_t could
    // turn a negative value into a huge one.
    if (index < 0 || index >= QLIB_CDB_ARRAY_LIMIT) return false;
    if (size_t(index) >= values.size()) values.resize(size_t(index) + 1);
    return true;
}
}  // namespace

HRESULT QLibCDBDataLongArray::Set(int32_t value, int32_t index) {
    if (!GrowTo(m_values, index)) return QLIB_E_FAIL;
    m_values[size_t(index)] = value;
    return QLIB_S_OK;
}

int32_t QLibCDBDataLongArray::Get(int32_t index) {
    // Reading grows the array too: Get(4) on a new array returns 0 and leaves GetCount at 5.
    if (!GrowTo(m_values, index)) return 0;
    return m_values[size_t(index)];
}

HRESULT QLibCDBDataStringArray::Set(const char* text, int32_t index) {
    if (!GrowTo(m_values, index)) return QLIB_E_FAIL;
    m_values[size_t(index)] = text ? text : "";
    return QLIB_S_OK;
}

const char* QLibCDBDataStringArray::Get(int32_t index) {
    if (!GrowTo(m_values, index)) return "";
    // The pointer belongs to the entry. Setting that entry again or growing the array, even
    // through Get, can invalidate it.
    return m_values[size_t(index)].c_str();
}

// ---- helpers ----

ref_ptr<IQBuffer> CreateBuffer() {
    ref_ptr<IQBuffer> buffer;
    CreateObject(QLibBuffer::CLSID, buffer);
    return buffer.Get() ? buffer : ref_ptr<IQBuffer>();
}

ref_ptr<IQCDBNode> CreateCDBNode() {
    ref_ptr<IQCDBNode> node;
    CreateObject(QLibCDBNode::CLSID, node);
    return node.Get() ? node : ref_ptr<IQCDBNode>();
}

void RegisterCDBFactoryRows() {
    static const QLibEngineFactoryRow rows[] = {QLibEngineRow<QLibCDBNode>(14)};
    QLibAddEngineFactoryRows(rows);
}

IQCDBDataString* GetCDBString(IQCDBNode* node, const char* path) {
    if (!node) return nullptr;
    IQCDBData* item = node->GetData(path);
    // The type code is what makes the cast valid, so every class must report the code that belongs
    // to its interface.
    return (item && item->GetType() == QLIB_CDB_STRING) ? static_cast<IQCDBDataString*>(item) : nullptr;
}

IQCDBDataLong* GetCDBLong(IQCDBNode* node, const char* path) {
    if (!node) return nullptr;
    IQCDBData* item = node->GetData(path);
    return (item && item->GetType() == QLIB_CDB_LONG) ? static_cast<IQCDBDataLong*>(item) : nullptr;
}

// ---- nodes ----

QLibCDBNode::~QLibCDBNode() { DetachAll(); }

// Empties the node. Children that live on through other references become roots
// of their own, so that they never reach back into a node that let them go.
// A child that this node holds the last reference to gives its own children up
// before it goes, so that releasing a tree of any depth takes no recursion.
void QLibCDBNode::DetachAll() {
    // The counter moves before anything is released, so paths remembered by other nodes stop
    // matching while their items still exist.
    ShapeChanged();
    ForgetPaths();
    ReleaseAll(m_items);
    // Work list that replaces recursion. Each pointer in it carries the reference its former table
    // held.
    std::vector<QLibCDBNode*> released;
    for (auto& [k, child] : m_children) released.push_back(child);
    m_children.clear();
    while (!released.empty()) {
        QLibCDBNode* child = released.back();
        released.pop_back();
        child->m_parent = nullptr;
        // A count of 1 means the list holds the last reference. The child's tables are emptied
        // here and its children join the list, so its destructor finds nothing left to descend
        // into. A child with other holders keeps its content and lives on as a root.
        if (child->GetRefCount() == 1) {
            ReleaseAll(child->m_items);
            for (auto& [k, grandchild] : child->m_children) released.push_back(grandchild);
            child->m_children.clear();
        }
        child->Release();
    }
}

// Moves the items and children of other into this node (which must be empty).
void QLibCDBNode::TakeContentOf(QLibCDBNode& other) {
    // If this node were not empty, the swap would hand its old children to other while their
    // parent links still pointed here.
    ShapeChanged();
    m_items.swap(other.m_items);
    m_children.swap(other.m_children);
    for (auto& [k, child] : m_children) child->m_parent = this;
}

QLibCDBNode* QLibCDBNode::Root() {
    QLibCDBNode* n = this;
    while (n->m_parent) n = n->m_parent;
    return n;
}

QLibCDBNode* QLibCDBNode::FindChildNode(std::string_view name) const {
    auto it = m_children.find(keyNameView(name));
    return it == m_children.end() ? nullptr : it->second;
}

QLibCDBNode* QLibCDBNode::CreateChildNode(std::string_view name) {
    // An existing name yields null, not the existing child; GetChildNode is the form that accepts
    // both.
    if (m_children.count(keyNameView(name))) return nullptr;
    ShapeChanged();
    auto* child = new QLibCDBNode(name);
    // This is the reference the parent's table holds; callers get a borrowed pointer.
    child->AddRef();
    child->m_parent = this;
    m_children.emplace(keyName(name), child);
    return child;
}

QLibCDBNode* QLibCDBNode::GetChildNode(std::string_view name) {
    QLibCDBNode* child = FindChildNode(name);
    return child ? child : CreateChildNode(name);
}

QLibCDBNode* QLibCDBNode::WalkPath(std::string_view path, bool create, bool* named) {
    // An empty path yields this node itself. There is no special name such as "..": it is looked
    // up like any other. With create set, nodes made along the way stay in the tree.
    QLibCDBNode* cur = this;
    if (named) *named = false;
    while (!path.empty()) {
        PathItem item = NextPathItem(path);
        if (item.root) {
            cur = Root();
            if (named) *named = false;
            continue;
        }
        QLibCDBNode* next = create ? cur->GetChildNode(item.Name()) : cur->FindChildNode(item.Name());
        if (!next) return nullptr;
        cur = next;
        if (named) *named = true;
    }
    return cur;
}

IQCDBNode* QLibCDBNode::FindNode(const char* path) { return WalkPath(View(path), false); }
IQCDBNode* QLibCDBNode::GetNode(const char* path) { return WalkPath(View(path), true); }

HRESULT QLibCDBNode::RemoveNode(const char* path) {
    bool named = false;
    QLibCDBNode* node = WalkPath(View(path), false, &named);
    if (!node) return QLIB_E_FAIL;
    // A path such as "" or "/" names no child, so nothing is removed and the call still succeeds.
    if (!named || !node->m_parent) return QLIB_S_OK;
    // The removed node may be this one: nothing touches this node afterwards.
    QLibCDBNode* parent = node->m_parent;
    auto it = parent->m_children.find(node->m_name);
    if (it != parent->m_children.end() && it->second == node) {
        ShapeChanged();
        // The entry leaves the table and the parent link is cleared before Release, which may
        // destroy the node or leave it living as a root.
        parent->m_children.erase(it);
        node->m_parent = nullptr;
        node->Release();
    }
    return QLIB_S_OK;
}

IQCDBData* QLibCDBNode::FindItem(std::string_view key) const {
    auto it = m_items.find(keyNameView(key));
    return it == m_items.end() ? nullptr : it->second;
}

void QLibCDBNode::PutItem(std::string_view key, IQCDBData* item) {
    ShapeChanged();
    auto it = m_items.find(keyNameView(key));
    if (it != m_items.end()) {
        IQCDBData* old = it->second;
        // The slot already holds the new item when the old one is released, so the table never
        // exposes a released pointer.
        it->second = item;
        old->Release();
    } else {
        m_items.emplace(keyName(key), item);
    }
}

IQCDBData* QLibCDBNode::CachedItem(const char* raw, std::string_view path) const {
    if (m_pathCache.empty()) return nullptr;
    const uint64_t shape = QLibCDBShapeCount();
    // The text's address picks one of 32 slots: address 4160 gives 4160 / 8 = 520, and 520 % 32 =
    // slot 8. Texts that share a slot simply replace each other.
    PathByText* byText =
        m_pathByText && raw ? &m_pathByText[(reinterpret_cast<uintptr_t>(raw) >> 3) % kPathByTextSlots] : nullptr;
    // The stored path pointer is followed only after address and count match. It cannot dangle,
    // because ForgetPaths clears the slots together with the map that owns the keys.
    if (byText && byText->raw == raw && byText->shape == shape && *byText->path == path) return byText->item;
    auto it = m_pathCache.find(path);
    if (it == m_pathCache.end() || it->second.shape != shape) return nullptr;
    // Keeping the key's address is sound because unordered_map does not move its elements when it
    // rehashes.
    if (byText) *byText = PathByText{raw, &it->first, shape, it->second.item};
    return it->second.item;
}

void QLibCDBNode::RememberItem(std::string_view path, IQCDBData* item) const {
    auto it = m_pathCache.find(path);
    if (it == m_pathCache.end()) {
        // Clearing invalidates the iterator, which the emplace below sets anew.
        if (m_pathCache.size() >= kPathCacheLimit) ForgetPaths();
        it = m_pathCache.emplace(std::string(path), CachedPath{}).first;
    }
    // Takes the current count, so this must run after any PutItem for the same path; an entry
    // stamped earlier would already be stale.
    it->second = CachedPath{QLibCDBShapeCount(), item};
    if (!m_pathByText) m_pathByText = std::make_unique<PathByText[]>(kPathByTextSlots);
}

void QLibCDBNode::ForgetPaths() const {
    m_pathCache.clear();
    if (m_pathByText)
        for (size_t i = 0; i < kPathByTextSlots; ++i) m_pathByText[i] = PathByText{};
}

IQCDBData* QLibCDBNode::GetData(const char* path) {
    const std::string_view full = View(path);
    if (IQCDBData* item = CachedItem(path, full)) return item;
    std::string_view nodePart, key;
    SplitPath(full, &nodePart, &key);
    QLibCDBNode* node = WalkPath(nodePart, false);
    IQCDBData* item = node ? node->FindItem(key) : nullptr;
    // Only hits are remembered. A path that leads nowhere is walked again on each call.
    if (item) RememberItem(full, item);
    return item;
}

HRESULT QLibCDBNode::RemoveData(const char* path) {
    std::string_view nodePart, key;
    SplitPath(View(path), &nodePart, &key);
    QLibCDBNode* node = WalkPath(nodePart, false);
    // A missing node, like a missing item, counts as success: the data is absent either way.
    if (!node) return QLIB_S_OK;
    auto it = node->m_items.find(keyNameView(key));
    if (it != node->m_items.end()) {
        ShapeChanged();
        IQCDBData* old = it->second;
        node->m_items.erase(it);
        old->Release();
    }
    return QLIB_S_OK;
}

template <class T>
T* QLibCDBNode::CreateItem(const char* path, int32_t type) {
    const std::string_view full = View(path);
    // An item of the same type is returned with its value intact. One of another type does not
    // match here or below, and PutItem then replaces it, dropping the old value.
    if (IQCDBData* cached = CachedItem(path, full); cached && cached->GetType() == type) return static_cast<T*>(cached);
    std::string_view nodePart, key;
    SplitPath(full, &nodePart, &key);
    QLibCDBNode* node = WalkPath(nodePart, true);
    if (!node) return nullptr;
    if (IQCDBData* existing = node->FindItem(key); existing && existing->GetType() == type) {
        RememberItem(full, existing);
        return static_cast<T*>(existing);
    }
    auto* item = new T;
    // PutItem takes over this reference.
    item->AddRef();
    item->SetName(std::string(key).c_str());  // keys from paths never hold separators
    node->PutItem(key, item);
    RememberItem(full, item);
    return item;
}

IQCDBDataLong* QLibCDBNode::CreateLong(const char* path) { return CreateItem<QLibCDBDataLong>(path, QLIB_CDB_LONG); }
IQCDBDataString* QLibCDBNode::CreateString(const char* path) {
    return CreateItem<QLibCDBDataString>(path, QLIB_CDB_STRING);
}
IQCDBDataBinary* QLibCDBNode::CreateBinary(const char* path) {
    return CreateItem<QLibCDBDataBinary>(path, QLIB_CDB_BINARY);
}
IQCDBDataLongArray* QLibCDBNode::CreateLongArray(const char* path) {
    return CreateItem<QLibCDBDataLongArray>(path, QLIB_CDB_LONG_ARRAY);
}
IQCDBDataStringArray* QLibCDBNode::CreateStringArray(const char* path) {
    return CreateItem<QLibCDBDataStringArray>(path, QLIB_CDB_STRING_ARRAY);
}

IQCDBNode* QLibCDBNode::FindChild(const char* name) {
    std::string_view n = View(name);
    // Takes a single name, not a path, so a separator is an error here and not a step down the
    // tree.
    if (!keyName::IsValid(n)) {
        ReportBadKey(name);
        return nullptr;
    }
    return FindChildNode(n);
}

IQCDBNode* QLibCDBNode::CreateChild(const char* name) {
    std::string_view n = View(name);
    if (!keyName::IsValid(n)) {
        ReportBadKey(name);
        return nullptr;
    }
    return CreateChildNode(n);
}

HRESULT QLibCDBNode::RemoveChild(const char* name) {
    std::string_view n = View(name);
    if (!keyName::IsValid(n)) {
        ReportBadKey(name);
        // A bad name is reported but still returns success, unlike SetName.
        return QLIB_S_OK;
    }
    auto it = m_children.find(keyNameView(n));
    if (it != m_children.end()) {
        ShapeChanged();
        QLibCDBNode* child = it->second;
        m_children.erase(it);
        child->m_parent = nullptr;
        child->Release();
    }
    return QLIB_S_OK;
}

// ---- enumeration ----

// A handle remembers the key of the entry that Next returns next, so the entry
// just returned may leave the table without disturbing the walk.
struct QLibCDBEnum {
    bool children = false;
    // Set as soon as the last entry is handed out, so entries added after that are not visited.
    bool atEnd = false;
    keyName next;
};

namespace {
template <class T>
QLibCDBEnum* BeginOf(const QLibCDBTable<T>& table, bool children) {
    auto* e = new QLibCDBEnum;
    e->children = children;
    if (table.empty())
        e->atEnd = true;
    else
        e->next = table.begin()->first;
    return e;
}

template <class T>
T* NextOf(const QLibCDBTable<T>& table, QLibCDBEnum* e) {
    if (!e || e->atEnd) return nullptr;
    // lower_bound instead of find: if the remembered entry has itself left the table, the walk
    // goes on with the one that follows it in hash order. Entries added before this position are
    // not visited.
    auto it = table.lower_bound(e->next);
    if (it == table.end()) {
        e->atEnd = true;
        return nullptr;
    }
    T* result = it->second;
    if (++it == table.end())
        e->atEnd = true;
    else
        e->next = it->first;
    return result;
}
}  // namespace

QLibCDBEnum* QLibCDBNode::BeginChild() { return BeginOf(m_children, true); }
IQCDBNode* QLibCDBNode::NextChild(QLibCDBEnum* handle) {
    // A handle from BeginData is refused, since its key refers to the other table.
    if (handle && !handle->children) return nullptr;
    return NextOf(m_children, handle);
}
HRESULT QLibCDBNode::EndChild(QLibCDBEnum* handle) {
    delete handle;
    return QLIB_S_OK;
}
QLibCDBEnum* QLibCDBNode::BeginData() { return BeginOf(m_items, false); }
IQCDBData* QLibCDBNode::NextData(QLibCDBEnum* handle) {
    if (handle && handle->children) return nullptr;
    return NextOf(m_items, handle);
}
HRESULT QLibCDBNode::EndData(QLibCDBEnum* handle) {
    delete handle;
    return QLIB_S_OK;
}

// ---- copying ----

HRESULT QLibCDBNode::CopyFrom(IQCDBNode* source) {
    if (!source) return QLIB_E_FAIL;
    std::vector<uint8_t> image;
    if (auto* node = dynamic_cast<QLibCDBNode*>(source)) {
        // The copy goes through a complete byte image, so this node's content is replaced only
        // after the source has been read in full. The source may therefore be this node or lie
        // inside its subtree.
        image = node->BuildImage();
    } else {
        ref_ptr<IQBuffer> buffer;
        source->SaveToBuffer(buffer.OutPtr());
        // The bytes are copied out because the buffer's reference ends with this block.
        if (IQBuffer* b = buffer.Get(); b && b->GetSize()) image.assign(b->GetData(), b->GetData() + b->GetSize());
    }
    if (image.empty()) return QLIB_E_FAIL;
    // LoadImage returns the size of the block it accepted, or 0; anything but the full image size
    // counts as failure.
    return LoadImage(image.data(), image.size()) == image.size() ? QLIB_S_OK : QLIB_E_FAIL;
}
