#include "game/screens/save_folder_info.h"

FolderInfo::~FolderInfo() {}
FolderInfo::FolderInfo(FolderInfo&& other) noexcept { *this = std::move(other); }
FolderInfo& FolderInfo::operator=(FolderInfo&& other) noexcept {
    path = std::move(other.path);
    name = std::move(other.name);
    information = std::move(other.information);
    kind = other.kind;
    nameFilePath = std::move(other.nameFilePath);
    changed = other.changed;
    other.changed = false;
    count = other.count;
    newest = other.newest;
    return *this;
}
FolderInfo FolderInfoText(const std::string&, const std::string&, int32_t) { return {}; }
bool ReadFolderName(FolderInfo&) { return false; }
bool WriteFolderName(FolderInfo&) { return false; }
bool WriteDefaultName(FolderInfo&, const std::string&) { return false; }
std::string FolderInformationLine(int32_t, const game::FileStamp&, const game::FileStamp&) { return {}; }
std::string LastUseText(const game::FileStamp&, const game::FileStamp&) { return {}; }
std::string DefaultFolderName(int32_t) { return {}; }
