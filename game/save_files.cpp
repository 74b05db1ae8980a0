#include "game/save_files.h"

#include <cstdint>

#include "core/sjis.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "storage/host_path.h"

namespace game {

namespace {

bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace

std::string FilterRenameText(const std::string& cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size();) {
        const uint8_t b = uint8_t(cp932[i]);
        if (sjis::IsLeadByte(b) && i + 1 < cp932.size() && IsTrailByte(uint8_t(cp932[i + 1]))) {
            if (out.size() + 2 > kRenameTextBytes) break;
            out.append(cp932, i, 2);
            i += 2;
            continue;
        }
        ++i;
        // A lead byte without a valid second byte is dropped with the other stray bytes.
        const bool keep = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
        if (!keep) continue;
        if (out.size() + 1 > kRenameTextBytes) break;
        out.push_back(char(b));
    }
    return out;
}

bool IsValidSaveName(const std::string& cp932) {
    if (cp932.empty() || cp932 == "." || cp932 == "..") return false;
    if (FilterRenameText(cp932) != cp932) return false;
    for (size_t i = 0; i < cp932.size();) {
        if (sjis::IsLeadByte(cp932[i])) {
            i += 2;  // a second byte of 0x5C is part of the character, not a separator
            continue;
        }
        if (cp932[i] == '/' || cp932[i] == '\\') return false;
        ++i;
    }
    return true;
}

RenameResult RenameSaveFile(const std::string& folder, const std::string& oldName, const std::string& newName) {
    if (!IsValidSaveName(oldName) || !IsValidSaveName(newName)) return RenameResult::BadName;
    if (oldName == newName) return RenameResult::Unchanged;
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '\\';
    const std::string from = QLibHostPath((base + oldName).c_str());
    const std::string to = QLibHostPath((base + newName).c_str());
    platform::FileInfo info;
    if (!platform::GetFileInfo(from, &info) || !info.isRegular) return RenameResult::Missing;
    if (platform::GetFileInfo(to, &info)) return RenameResult::Exists;
    if (platform::RenameNoReplace(from, to)) return RenameResult::Renamed;
    return platform::GetFileInfo(to, &info) ? RenameResult::Exists : RenameResult::Failed;
}

}  // namespace game
