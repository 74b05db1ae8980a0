// Sends the system log into a folder of its own while it lives; Text() is what was
// written so far (the file's UTF-8 bytes).
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_folder.h"
#include "core/diagnostics.h"

namespace qlibtest {

class SystemLogCapture {
public:
    SystemLogCapture() : m_old(QLibLogFile::GetFolder()) {
        QLibSystemLog().Close();
        QLibLogFile::SetFolder(m_folder.Root());
    }
    ~SystemLogCapture() {
        QLibSystemLog().Close();
        QLibLogFile::SetFolder(m_old);
    }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    std::string Text() {
        QLibSystemLog().Close();
        std::ifstream in(m_folder.Path("system.log"), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    TempFolder m_folder;
    std::string m_old;
};

}  // namespace qlibtest
