#include "game/screens/save_item_container.h"

int32_t SortOrderFromKey(const std::string&) { return 0; }
std::string SortKeyFromOrder(int32_t) { return "dn"; }
bool SaveItemBefore(int32_t, AvgSaveDataItem2*, AvgSaveDataItem2*) { return false; }

AvgSaveListDataItemContainer::~AvgSaveListDataItemContainer() = default;
int32_t AvgSaveListDataItemContainer::GetCount() { return static_cast<int32_t>(m_items.size()); }
int32_t AvgSaveListDataItemContainer::Resize(int32_t) { return GetCount(); }
int32_t AvgSaveListDataItemContainer::Reserve(int32_t) { return GetCount(); }
AvgListParts* AvgSaveListDataItemContainer::GetItem(int32_t index) { return GetDataItem(index); }
void AvgSaveListDataItemContainer::ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>*) {}
bool AvgSaveListDataItemContainer::Erase(int32_t) { return false; }
AvgSaveDataItem2* AvgSaveListDataItemContainer::GetDataItem(int32_t) { return nullptr; }
void AvgSaveListDataItemContainer::Renumber() {}
void AvgSaveListDataItemContainer::SetItem(int32_t, AvgSaveDataItem2*) {}
void AvgSaveListDataItemContainer::Append(AvgSaveDataItem2*) {}
void AvgSaveListDataItemContainer::Sort(int32_t) {}
