// Writes a small archive file of (name, content) entries, for tests that need a game
// folder with its main archive. False (and nothing useful written) on a failure.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/archive_creator.h"
#include "storage/stream.h"

namespace qlibtest {

inline bool WriteArchiveFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    auto out = MakeRef<QLibMemStream>();
    auto creator = MakeRef<QLibArchiveCreator120>();
    if (QLibFailed(creator->Begin(out.Get(), nullptr, 7))) return false;
    for (const auto& [name, content] : files)
        if (QLibFailed(creator->AddMemory(name.c_str(), content.data(), uint32_t(content.size()), 0))) return false;
    if (QLibFailed(creator->Finish(nullptr))) return false;
    std::string bytes(out->GetSize(), '\0');
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace qlibtest
