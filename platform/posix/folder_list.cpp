/*
 * Walks the names in one folder through a directory stream, which the object owns until Close, the
 * next Open or its destruction.
 */
#include "platform/folder_list.h"

#include <dirent.h>

namespace platform {

FolderList::~FolderList() { Close(); }

bool FolderList::Open(const std::string& folder) {
    Close();
    m_handle = ::opendir(folder.empty() ? "." : folder.c_str());
    return m_handle != nullptr;
}

bool FolderList::Next(std::string* name) {
    if (!m_handle) return false;
    // A null entry means the end or a read error; both come back as false.
    while (dirent* entry = ::readdir(static_cast<DIR*>(m_handle))) {
        const std::string found = entry->d_name;
        if (found == "." || found == "..") continue;
        if (name) *name = found;
        return true;
    }
    return false;
}

void FolderList::Close() {
    if (m_handle) ::closedir(static_cast<DIR*>(m_handle));
    m_handle = nullptr;
}

}  // namespace platform
