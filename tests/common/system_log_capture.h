// Sends the system log into a folder of its own (or the folder given, which must exist)
// while it lives; Text() is what was written so far (the file's UTF-8 bytes).
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_folder.h"
#include "core/diagnostics.h"

namespace qlibtest {

class SystemLogCapture {
public:
    SystemLogCapture() : SystemLogCapture(std::string()) {}
    explicit SystemLogCapture(const std::string& folder)
        : m_old(QLibLogFile::GetFolder()), m_path((folder.empty() ? m_folder.Root() : folder) + "/system.log") {
        QLibSystemLog().Close();
        QLibLogFile::SetFolder(folder.empty() ? m_folder.Root() : folder);
    }
    ~SystemLogCapture() {
        QLibSystemLog().Close();
        QLibLogFile::SetFolder(m_old);
    }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    std::string Text() {
        QLibSystemLog().Close();
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    TempFolder m_folder;
    std::string m_old;
    std::string m_path;
};

}  // namespace qlibtest
