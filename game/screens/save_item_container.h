// The item containers of the save and load screen's lists: the folder list keeps its
// entries in AvgSaveFolderItemContainer, the save list of a folder in
// AvgSaveListDataItemContainer, which also sorts them in six orders.
//
// Sort orders ("system/save/sorttype": first letter the key, second the direction):
//   0 "dn" file path ascending, 1 "dr" descending (ASCII letters compared without case);
//   2 "un" last write older first, 3 "ur" newer first (equal times: path ascending);
//   4 "nn" title ascending, 5 "nr" descending (CP932 without case; equal titles: path
//   ascending for 4, descending for 5).
// The "new" entry (or the "full" one in its place) always comes first. Every order is a
// strict weak order, so equal keys never upset the sort. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "game/list_parts.h"
#include "game/screens/save_items.h"

namespace SaveSortOrder {
enum : int32_t { PathUp = 0, PathDown = 1, TimeUp = 2, TimeDown = 3, TitleUp = 4, TitleDown = 5, Count = 6 };
}

// The order of a stored key ("dn" for anything shorter than two letters or unknown).
int32_t SortOrderFromKey(const std::string& key);
// The key of an order ("dn" for an order outside 0-5).
std::string SortKeyFromOrder(int32_t order);
// True when a goes before b in the order (a strict weak order; false for a == b).
bool SaveItemBefore(int32_t order, AvgSaveDataItem2* a, AvgSaveDataItem2* b);

using AvgSaveFolderItemContainer = AvgDefaultListItemContainer<AvgSaveMenuItem2>;

class AvgSaveListDataItemContainer : public AvgListItemContainer {
public:
    ~AvgSaveListDataItemContainer() override;

    int32_t GetCount() override;
    int32_t Resize(int32_t count) override;
    int32_t Reserve(int32_t count) override;
    AvgListParts* GetItem(int32_t index) override;
    void ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) override;
    bool Erase(int32_t index) override;

    // The entry at index, or null (outside or an empty place).
    AvgSaveDataItem2* GetDataItem(int32_t index);
    void Renumber();
    // Takes a reference to item at index (nothing for a negative index; the vector grows).
    void SetItem(int32_t index, AvgSaveDataItem2* item);
    void Append(AvgSaveDataItem2* item);
    // Sorts by an order 0-5 and renumbers; another order changes nothing.
    void Sort(int32_t order);

private:
    std::vector<ref_ptr<AvgSaveDataItem2>> m_items;
};
