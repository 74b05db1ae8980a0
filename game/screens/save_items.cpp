#include "game/screens/save_items.h"

AvgSaveMenuItem2::AvgSaveMenuItem2(AvgUICallback callback) : AvgListParts(std::move(callback)) {}
AvgSaveMenuItem2::~AvgSaveMenuItem2() = default;
void AvgSaveMenuItem2::Update() { AvgListParts::Update(); }
void AvgSaveMenuItem2::OnPress(bool) {}
void AvgSaveMenuItem2::RealizeNow() {}
void AvgSaveMenuItem2::Fire(const char*, std::vector<std::string>, std::vector<int32_t>) {}

namespace {
std::string& RenameText() {
    static std::string text;
    return text;
}
}  // namespace
void SetRenameText(const std::string& text) { RenameText() = text; }
const std::string& GetRenameText() { return RenameText(); }
void SetSaveItemDialogsForTesting(SaveItemDialogs) {}

AvgSaveFolderItem2::AvgSaveFolderItem2(int32_t folder, AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)), m_system(folder == -10 || folder == -11) {
    m_itemNumber = folder;
}
AvgSaveFolderItem2::~AvgSaveFolderItem2() = default;
bool AvgSaveFolderItem2::CreatePreview(ref_ptr<QLibSprite>*) { return false; }
bool AvgSaveFolderItem2::CanOpen() { return false; }
bool AvgSaveFolderItem2::Rename() { return false; }
void AvgSaveFolderItem2::RequestRealize() { AvgSaveMenuItem2::RequestRealize(); }
void AvgSaveFolderItem2::SetNameText(const std::string&) {}

AvgSaveDataItem2::AvgSaveDataItem2(int32_t itemNumber, const std::string& path, AvgUICallback callback, bool load)
    : AvgSaveMenuItem2(std::move(callback)), m_state(SaveItemState::Normal), m_load(load), m_path(path) {
    m_itemNumber = itemNumber;
}
AvgSaveDataItem2::AvgSaveDataItem2(int32_t itemNumber, int32_t targetFolder, AvgUICallback callback)
    : AvgSaveMenuItem2(std::move(callback)), m_state(SaveItemState::New), m_targetFolder(targetFolder) {
    m_itemNumber = itemNumber;
}
AvgSaveDataItem2::AvgSaveDataItem2(int32_t itemNumber, const std::string& path, bool load)
    : AvgSaveMenuItem2({}), m_state(SaveItemState::Disable), m_load(load), m_path(path) {
    m_itemNumber = itemNumber;
}
AvgSaveDataItem2::~AvgSaveDataItem2() = default;
std::string AvgSaveDataItem2::GetInfoText1() { return {}; }
std::string AvgSaveDataItem2::GetInfoText2() { return {}; }
std::string AvgSaveDataItem2::GetInfoText3() { return {}; }
std::string AvgSaveDataItem2::GetTargetPath() { return m_path; }
bool AvgSaveDataItem2::CreatePreview(ref_ptr<QLibSprite>*) { return false; }
bool AvgSaveDataItem2::CanRename() { return false; }
bool AvgSaveDataItem2::CanDelete() { return false; }
bool AvgSaveDataItem2::CanOpen() { return false; }
bool AvgSaveDataItem2::Rename() { return false; }
bool AvgSaveDataItem2::Delete() { return false; }
void AvgSaveDataItem2::Update() { AvgSaveMenuItem2::Update(); }
void AvgSaveDataItem2::OnPress(bool) {}
void AvgSaveDataItem2::RealizeNow() {}
void AvgSaveDataItem2::RequestRealize() { AvgSaveMenuItem2::RequestRealize(); }
void AvgSaveDataItem2::OnRealized() {}
void AvgSaveDataItem2::LoadInfo(const std::string& path) { m_path = path; }
void AvgSaveDataItem2::SetTitleText(const std::string&) {}
std::string AvgSaveDataItem2::DateText(const game::FileStamp&, const game::FileStamp&) { return {}; }
bool RemoveSaveFile(const std::string&, bool) { return false; }
