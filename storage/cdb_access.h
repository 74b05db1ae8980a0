// Reading and writing single values of a configuration tree by path, for the many
// places that want a text or a number and a default rather than the items themselves.
//
// Reads create nothing: no node, no item at the path, or an item of another type give
// the default. The ReadOrCreate forms create the item with its empty value (0, "")
// when it is missing or of another type, as the readers do whose trees are saved or
// enumerated afterwards with the item in them. Writes create the item and its nodes;
// with no node they do nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/cdb_node.h"

std::string ReadCDBText(IQCDBNode* node, const char* path, std::string_view fallback = {});
int32_t ReadCDBLong(IQCDBNode* node, const char* path, int32_t fallback = 0);
// The text item's own characters (valid while the item lives), or null.
const char* FindCDBText(IQCDBNode* node, const char* path);
bool HasCDBText(IQCDBNode* node, const char* path);
bool HasCDBLong(IQCDBNode* node, const char* path);

std::string ReadOrCreateCDBText(IQCDBNode* node, const char* path);
int32_t ReadOrCreateCDBLong(IQCDBNode* node, const char* path);

void WriteCDBText(IQCDBNode* node, const char* path, const char* value);  // null writes ""
inline void WriteCDBText(IQCDBNode* node, const char* path, const std::string& value) {
    WriteCDBText(node, path, value.c_str());
}
void WriteCDBLong(IQCDBNode* node, const char* path, int32_t value);

// One path read from the same node again and again (every frame, say). The item (or node)
// the path led to is kept with the node it was asked of and the shape count it was found
// at (QLibCDBShapeCount): while both stay, the path still leads there, and a read takes
// the item's value without walking the path. Values are read anew each time, so a value
// set in between is seen by the next read. Each form gives and does what the function of
// the same name above does with the node and the path; use one form per object.
class QLibCDBPath {
public:
    explicit QLibCDBPath(const char* path) : m_path(path) {}

    int32_t ReadLong(IQCDBNode* node, int32_t fallback = 0) {
        IQCDBDataLong* item = static_cast<IQCDBDataLong*>(Find(node, Form::GetLong));
        return item ? item->Get() : fallback;
    }
    int32_t ReadOrCreateLong(IQCDBNode* node) {
        IQCDBDataLong* item = static_cast<IQCDBDataLong*>(Find(node, Form::CreateLong));
        return item ? item->Get() : 0;
    }
    // The text ("" for none), valid while the item lives and keeps its value.
    const char* ReadOrCreateText(IQCDBNode* node) {
        IQCDBDataString* item = static_cast<IQCDBDataString*>(Find(node, Form::CreateString));
        const char* text = item ? item->Get() : nullptr;
        return text ? text : "";
    }
    void WriteLong(IQCDBNode* node, int32_t value) {
        if (IQCDBDataLong* item = static_cast<IQCDBDataLong*>(Find(node, Form::CreateLong))) item->Set(value);
    }
    // node->GetNode(path): the node, made when missing; null for no node.
    IQCDBNode* GetNode(IQCDBNode* node) { return static_cast<IQCDBNode*>(Find(node, Form::GetNode)); }

private:
    enum class Form { GetLong, CreateLong, CreateString, GetNode };
    void* Find(IQCDBNode* node, Form form);

    const char* m_path;
    IQCDBNode* m_node = nullptr;
    uint64_t m_shape = 0;
    Form m_form = Form::GetLong;
    void* m_found = nullptr;  // borrowed: valid while the shape count stays
};
