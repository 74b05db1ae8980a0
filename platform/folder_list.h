// Lists the names in one folder, one at a time, in the order the file system keeps
// them. "." and ".." are left out. Names are native (UTF-8 on a usual system). A list
// belongs to one thread at a time; it closes itself when destroyed.
#pragma once
#include <string>

namespace platform {

class FolderList {
public:
    FolderList() = default;
    ~FolderList();
    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;

    // Starts a listing of folder (native path; empty for the current folder), closing
    // any listing before. False when the folder cannot be opened.
    bool Open(const std::string& folder);
    // The next name; false at the end or when no listing is open.
    bool Next(std::string* name);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

}  // namespace platform
