#include "game/screens/gallery_thumbs.h"

#include <utility>

namespace gallery {

std::string TablePicturePath(std::string_view name) { return "pic/" + std::string(name); }

bool FindCgThumbnail(IQCDBNode*, int32_t, std::string*) { return false; }

}  // namespace gallery

void AppendStatusText(AvgUICallbackStatus* status, const char* text) {
    if (status) status->strings.emplace_back(text ? text : "");
}

void CgData::SetSeen(int32_t, bool) {}
int32_t CgData::Count() const { return 0; }
void CgData::ToValues(std::vector<int32_t>*) const {}
bool CgData::FromValues(const std::vector<int32_t>&) { return false; }

MemThumbItem::MemThumbItem(AvgUICallback callback) : AvgListParts(std::move(callback)) {}
MemThumbItem::~MemThumbItem() = default;

MemCgThumbItem::MemCgThumbItem(std::shared_ptr<const CgEntries> entries, int32_t entry, AvgUICallback callback)
    : MemThumbItem(std::move(callback)), m_entries(std::move(entries)), m_entry(entry) {}
MemCgThumbItem::~MemCgThumbItem() = default;
void MemCgThumbItem::RequestRealize() { MemThumbItem::RequestRealize(); }
void MemCgThumbItem::OnRelease(bool, bool) {}
CgData MemCgThumbItem::GetEntry() const { return {}; }

MemEvThumbItem::MemEvThumbItem(std::shared_ptr<const EvEntries> entries, int32_t entry, AvgUICallback callback)
    : MemThumbItem(std::move(callback)), m_entries(std::move(entries)), m_entry(entry) {}
MemEvThumbItem::~MemEvThumbItem() = default;
void MemEvThumbItem::RequestRealize() { MemThumbItem::RequestRealize(); }
void MemEvThumbItem::OnRelease(bool, bool) {}
EvData MemEvThumbItem::GetEntry() const { return {}; }
