#include "storage/cdb_access.h"

std::string ReadCDBText(IQCDBNode* node, const char* path, std::string_view fallback) {
    const char* text = FindCDBText(node, path);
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
