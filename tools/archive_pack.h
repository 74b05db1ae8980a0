// Packs every regular file below a folder into a QArc archive (names are the paths
// relative to the folder, with '/', converted to CP932), in a stable order. Written
// to a temporary file beside the target and renamed over it at the end; an older
// copy of the archive itself inside the folder is left out. Used by qarc create and
// the demo builder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace archive_pack {

// CP932 for a UTF-8 text, or false when the text has characters CP932 lacks.
bool ToEngine(const std::string& utf8, std::string* cp932);

// version: kArchiveVersion110 or kArchiveVersion120. On failure returns false with a
// message (starting with the path concerned) in *error.
bool PackFolder(const std::filesystem::path& archive, const std::filesystem::path& folder, int version,
                uint32_t* filesAdded, std::string* error);

}  // namespace archive_pack
