/*
 * Turns item lookups in a configuration tree into single calls that read or write a plain value,
 * and keeps the result of a lookup for paths that are read repeatedly. Plain reads go through
 * GetCDBLong and GetCDBString, while the creating reads and the writes check the node and then
 * call its Create methods. QLibCDBPath::Find serves the cached forms and repeats a lookup only
 * when the node, the form or the tree's shape count differs.
 */
#include "storage/cdb_access.h"

std::string ReadCDBText(IQCDBNode* node, const char* path, std::string_view fallback) {
    const char* text = FindCDBText(node, path);
    // An item holding "" returns "", not the fallback. The result is a copy and outlives the item.
    return text ? std::string(text) : std::string(fallback);
}

int32_t ReadCDBLong(IQCDBNode* node, const char* path, int32_t fallback) {
    IQCDBDataLong* item = GetCDBLong(node, path);
    return item ? item->Get() : fallback;
}

const char* FindCDBText(IQCDBNode* node, const char* path) {
    IQCDBDataString* item = GetCDBString(node, path);
    return item ? item->Get() : nullptr;
}

bool HasCDBText(IQCDBNode* node, const char* path) { return GetCDBString(node, path) != nullptr; }
bool HasCDBLong(IQCDBNode* node, const char* path) { return GetCDBLong(node, path) != nullptr; }

std::string ReadOrCreateCDBText(IQCDBNode* node, const char* path) {
    IQCDBDataString* item = node ? node->CreateString(path) : nullptr;
    const char* text = item ? item->Get() : nullptr;
    return text ? text : "";
}

int32_t ReadOrCreateCDBLong(IQCDBNode* node, const char* path) {
    IQCDBDataLong* item = node ? node->CreateLong(path) : nullptr;
    return item ? item->Get() : 0;
}

void WriteCDBText(IQCDBNode* node, const char* path, const char* value) {
    if (IQCDBDataString* item = node ? node->CreateString(path) : nullptr) item->Set(value ? value : "");
}

void WriteCDBLong(IQCDBNode* node, const char* path, int32_t value) {
    if (IQCDBDataLong* item = node ? node->CreateLong(path) : nullptr) item->Set(value);
}

// The result must be cast back to the pointer type its form stored, as the callers in the class
// do.
void* QLibCDBPath::Find(IQCDBNode* node, Form form) {
    if (!node) return nullptr;
    // m_node starts as null and a null node has already returned, so the first call always does
    // the lookup.
    if (node == m_node && form == m_form && m_shape == QLibCDBShapeCount()) return m_found;
    void* found = nullptr;
    switch (form) {
        case Form::GetLong: found = GetCDBLong(node, m_path); break;
        case Form::CreateLong: found = node->CreateLong(m_path); break;
        case Form::CreateString: found = node->CreateString(m_path); break;
        case Form::GetNode: found = node->GetNode(m_path); break;
    }
    // Taken after the lookup, which may have made the item and so changed the count.
    m_shape = QLibCDBShapeCount();
    m_node = node;
    m_form = form;
    // A null result is kept too: a missing item is not searched for again until the shape count
    // changes.
    m_found = found;
    return found;
}
