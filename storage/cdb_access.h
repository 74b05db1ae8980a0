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
