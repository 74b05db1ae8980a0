#include "game/screens/save_item_container.h"

#include <algorithm>
#include <vector>

#include "core/sjis.h"
#include "game/save_scan.h"

int32_t SortOrderFromKey(const std::string& key) {
    if (key.size() < 2) return SaveSortOrder::PathUp;
    int32_t order = SaveSortOrder::PathUp;
    if (key[0] == 'u') order = SaveSortOrder::TimeUp;
    if (key[0] == 'n') order = SaveSortOrder::TitleUp;
    return order + (key[1] == 'n' ? 0 : 1);
}

std::string SortKeyFromOrder(int32_t order) {
    if (order < 0 || order >= SaveSortOrder::Count) return "dn";
    static const char* const keys[SaveSortOrder::Count] = {"dn", "dr", "un", "ur", "nn", "nr"};
    return keys[order];
}

namespace {

// What the order compares of an entry, taken once per entry: a sort of many entries then
// compares keys side by side instead of asking every entry again at each comparison.
struct SortKey {
    bool empty = true;
    bool isNew = false;
    // The path with ASCII letters folded: compared bytewise, as CompareAsciiNoCase does.
    std::string path;
    uint64_t time = 0;
    const std::string* title = nullptr;
    ref_ptr<AvgSaveDataItem2> item;
};

// The key of an entry (an empty place when item is null); the title only when asked.
SortKey KeyOf(AvgSaveDataItem2* item, bool withTitle) {
    SortKey key;
    key.item = ref_ptr<AvgSaveDataItem2>(item);
    if (!item) return key;
    key.empty = false;
    // A full folder's entry stands where the entry for a new save would.
    key.isNew = item->GetState() == SaveItemState::New || item->GetState() == SaveItemState::Full;
    key.path = item->GetPath();
    for (char& c : key.path) c = sjis::FoldCase(c);
    key.time = item->GetFileTime().fileTime;
    if (withTitle) key.title = &item->GetTitle();
    return key;
}

bool KeyBefore(int32_t order, const SortKey& a, const SortKey& b) {
    // Empty places go last; two empty places are equal.
    if (a.empty || b.empty) return !a.empty && b.empty;
    // The entry for a new file goes before every other; two of them compare by the keys.
    if (a.isNew != b.isNew) return a.isNew;
    const int path = a.path.compare(b.path);
    switch (order) {
        case SaveSortOrder::PathUp: return path < 0;
        case SaveSortOrder::PathDown: return path > 0;
        case SaveSortOrder::TimeUp:
        case SaveSortOrder::TimeDown:
            if (a.time != b.time) return order == SaveSortOrder::TimeUp ? a.time < b.time : a.time > b.time;
            return path < 0;
        case SaveSortOrder::TitleUp:
        case SaveSortOrder::TitleDown: {
            const int title = CompareCp932NoCase(*a.title, *b.title);
            if (title != 0) return order == SaveSortOrder::TitleUp ? title < 0 : title > 0;
            return order == SaveSortOrder::TitleUp ? path < 0 : path > 0;
        }
        default: return false;
    }
}

bool ByTitle(int32_t order) { return order == SaveSortOrder::TitleUp || order == SaveSortOrder::TitleDown; }

}  // namespace

bool SaveItemBefore(int32_t order, AvgSaveDataItem2* a, AvgSaveDataItem2* b) {
    return KeyBefore(order, KeyOf(a, ByTitle(order)), KeyOf(b, ByTitle(order)));
}

AvgSaveListDataItemContainer::~AvgSaveListDataItemContainer() = default;

int32_t AvgSaveListDataItemContainer::GetCount() { return static_cast<int32_t>(m_items.size()); }

int32_t AvgSaveListDataItemContainer::Resize(int32_t count) {
    m_items.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return GetCount();
}

int32_t AvgSaveListDataItemContainer::Reserve(int32_t count) {
    if (count > 0) m_items.reserve(static_cast<size_t>(count));
    return GetCount();
}

AvgListParts* AvgSaveListDataItemContainer::GetItem(int32_t index) { return GetDataItem(index); }

void AvgSaveListDataItemContainer::ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) {
    if (!callback) return;
    for (int32_t i = 0; i < GetCount(); ++i) callback->Invoke(i, GetItem(i));
}

bool AvgSaveListDataItemContainer::Erase(int32_t index) {
    if (index < 0 || index >= GetCount()) return false;
    m_items.erase(m_items.begin() + index);
    Renumber();
    return true;
}

AvgSaveDataItem2* AvgSaveListDataItemContainer::GetDataItem(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index)].Get();
}

void AvgSaveListDataItemContainer::Renumber() {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (AvgSaveDataItem2* item = GetDataItem(i)) item->SetListIndex(i);
}

void AvgSaveListDataItemContainer::SetItem(int32_t index, AvgSaveDataItem2* item) {
    if (index < 0) return;
    if (index >= GetCount()) Resize(index + 1);
    m_items[static_cast<size_t>(index)] = ref_ptr<AvgSaveDataItem2>(item);
}

void AvgSaveListDataItemContainer::Append(AvgSaveDataItem2* item) {
    m_items.push_back(ref_ptr<AvgSaveDataItem2>(item));
}

void AvgSaveListDataItemContainer::Sort(int32_t order) {
    if (order < 0 || order >= SaveSortOrder::Count) return;
    const bool byTitle = ByTitle(order);
    std::vector<SortKey> keys;
    keys.reserve(m_items.size());
    for (const ref_ptr<AvgSaveDataItem2>& item : m_items) keys.push_back(KeyOf(item.Get(), byTitle));
    std::stable_sort(keys.begin(), keys.end(),
                     [order](const SortKey& a, const SortKey& b) { return KeyBefore(order, a, b); });
    for (size_t i = 0; i < keys.size(); ++i) m_items[i] = std::move(keys[i].item);
    Renumber();
}
