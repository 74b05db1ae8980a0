#include "game/save_scan.h"

bool IsSaveFolderIndex(int32_t index, bool withSystem) {
    if (index >= SaveFolder::First && index <= SaveFolder::Last) return true;
    return withSystem && (index == SaveFolder::Quick || index == SaveFolder::Auto);
}
std::string GetSaveRootPath() { return {}; }
std::string GetSaveFolderPath(int32_t, bool) { return {}; }
std::string GetAutoSaveFolderPath(bool) { return {}; }
std::string GetQuickSaveFolderPath(bool) { return {}; }
std::string SaveFileName(const platform::CalendarTime&, int32_t) { return {}; }
std::string QuickSaveFileName(int32_t) { return {}; }
game::FileStamp LocalNow() { return game::FileStamp(); }
bool ReadLocalFileTime(const std::string&, game::FileStamp*) { return false; }
std::string CutCp932(const std::string& text, size_t) { return text; }
int CompareCp932NoCase(const std::string&, const std::string&) { return 0; }
int CompareAsciiNoCase(const std::string&, const std::string&) { return 0; }
void SetSaveRootForTesting(std::function<std::string()>) {}
void SetSaveClockForTesting(std::function<uint64_t()>) {}

AVGSaveFileInfo::AVGSaveFileInfo() = default;
bool AVGSaveFileInfo::CheckFile(const std::string&) { return false; }
bool AVGSaveFileInfo::ReadFileTime(const std::string&) { return false; }
void AVGSaveFileInfo::ReadTitle(const std::string&) {}

struct AVGNormalSaveFileInfo::Listing {};
AVGNormalSaveFileInfo::AVGNormalSaveFileInfo(int32_t) {}
AVGNormalSaveFileInfo::AVGNormalSaveFileInfo(const std::string& folder) : m_folder(folder) {}
AVGNormalSaveFileInfo::~AVGNormalSaveFileInfo() { delete m_listing; }
bool AVGNormalSaveFileInfo::FindNext() { return false; }
bool AVGQuickSaveFileInfo::FindNext() { return false; }
AVGAutoSaveFileInfo::AVGAutoSaveFileInfo() {}
AVGAutoSaveFileInfo::~AVGAutoSaveFileInfo() {}
bool AVGAutoSaveFileInfo::FindNext() { return false; }
