#include "game/screens/save_item_container.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/save_scan.h"
#include "storage/engine_path.h"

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
    // The file's name, compared with ASCII letters folded (CompareAsciiNoCase): the entries
    // of a list are files of one folder, ordered by path as by name. The entry's own,
    // which stays put while the keys are sorted.
    std::string_view name;
    uint64_t time = 0;
    const std::string* title = nullptr;
    // Where the entry was before the sort.
    size_t from = 0;
};

SortKey KeyOf(std::string_view name, uint64_t time, bool isNew) {
    SortKey key;
    key.empty = false;
    key.isNew = isNew;
    key.name = name;
    key.time = time;
    return key;
}

// The key of an entry (an empty place when item is null); the title only when asked.
SortKey KeyOf(AvgSaveDataItem2* item, bool withTitle) {
    if (!item) return SortKey{};
    // A full folder's entry stands where the entry for a new save would.
    const bool first = item->GetState() == SaveItemState::New || item->GetState() == SaveItemState::Full;
    SortKey key = KeyOf(EngineLastComponent(item->GetPath()), item->GetFileTime().fileTime, first);
    if (withTitle) key.title = &item->GetTitle();
    return key;
}

// The key of a record of a save of folder (when asked for a title not yet read, it is
// read now).
SortKey KeyOf(SaveEntryRecord& record, bool withTitle, const std::string& folder) {
    SortKey key = KeyOf(record.name, record.time.fileTime, false);
    SaveEntryRecord::Facts& summary = record.summary;
    if (withTitle && summary.readable && !summary.infoRead)
        summary.ApplyInfo(ReadSaveSummary(folder + record.name, SaveRecordAppName(), SaveThumbnailLimit()));
    if (withTitle) key.title = &summary.Title();
    return key;
}

// The fields a summary and a record's facts share, from one to the other.
template <class From, class To>
void CopySharedFacts(const From& from, To& to) {
    to.isSave = from.isSave;
    to.readable = from.readable;
    to.infoRead = from.infoRead;
    to.hasThumbnail = from.hasThumbnail;
    to.cgNumber = from.cgNumber;
    to.thumbnailOffset = from.thumbnailOffset;
    to.thumbnailBytes = from.thumbnailBytes;
}

bool KeyBefore(int32_t order, const SortKey& a, const SortKey& b) {
    // Empty places go last; two empty places are equal.
    if (a.empty || b.empty) return !a.empty && b.empty;
    // The entry for a new file goes before every other; two of them compare by the keys.
    if (a.isNew != b.isNew) return a.isNew;
    const int path = CompareAsciiNoCase(a.name, b.name);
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
    // The keys point into the entries, which outlive them.
    return KeyBefore(order, KeyOf(a, ByTitle(order)), KeyOf(b, ByTitle(order)));
}

SaveEntryRecord::Facts SaveEntryRecord::FactsOf(SaveRecordSummary summary) {
    Facts facts;
    CopySharedFacts(summary, facts);
    if (!summary.problem.empty() || !summary.note.empty() || !summary.infoNote.empty() || !summary.title.empty())
        facts.texts =
            std::make_unique<Facts::Texts>(Facts::Texts{std::move(summary.problem), std::move(summary.note),
                                                        std::move(summary.infoNote), std::move(summary.title)});
    return facts;
}

SaveRecordSummary SaveEntryRecord::Summary() const {
    SaveRecordSummary out;
    CopySharedFacts(summary, out);
    if (const Facts::Texts* texts = summary.texts.get()) {
        out.problem = texts->problem;
        out.note = texts->note;
        out.infoNote = texts->infoNote;
        out.title = texts->title;
    }
    return out;
}

namespace {
const std::string kNoText;
}  // namespace

const std::string& SaveEntryRecord::Facts::Problem() const { return texts ? texts->problem : kNoText; }

const std::string& SaveEntryRecord::Facts::Title() const { return texts ? texts->title : kNoText; }

SaveEntryRecord::Facts::Texts& SaveEntryRecord::Facts::EditTexts() {
    if (!texts) texts = std::make_unique<Texts>();
    return *texts;
}

void SaveEntryRecord::Facts::ApplyInfo(SaveRecordSummary read) {
    infoRead = true;
    cgNumber = read.cgNumber;
    EditTexts().title = std::move(read.title);
    EditTexts().infoNote = std::move(read.infoNote);
}

void SaveEntryRecord::Facts::DropNotes() {
    if (!texts) return;
    texts->note.clear();
    texts->infoNote.clear();
    if (texts->problem.empty() && texts->title.empty()) texts.reset();
}

AvgSaveListDataItemContainer::~AvgSaveListDataItemContainer() = default;

int32_t AvgSaveListDataItemContainer::GetCount() { return static_cast<int32_t>(m_entries.size()); }

int32_t AvgSaveListDataItemContainer::Resize(int32_t count) {
    m_entries.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return GetCount();
}

int32_t AvgSaveListDataItemContainer::Reserve(int32_t count) {
    if (count > 0) m_entries.reserve(static_cast<size_t>(count));
    return GetCount();
}

AvgListParts* AvgSaveListDataItemContainer::GetItem(int32_t index) { return GetDataItem(index); }

void AvgSaveListDataItemContainer::ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) {
    if (!callback) return;
    for (int32_t i = 0; i < GetCount(); ++i) callback->Invoke(i, GetMadeItem(i));
}

void AvgSaveListDataItemContainer::ForEachMadeItem(const std::function<void(int32_t, AvgListParts*)>& visit) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (AvgSaveDataItem2* item = m_entries[i].item.Get()) visit(static_cast<int32_t>(i), item);
}

bool AvgSaveListDataItemContainer::Erase(int32_t index) {
    if (index < 0 || index >= GetCount()) return false;
    m_entries.erase(m_entries.begin() + index);
    Renumber();
    return true;
}

void AvgSaveListDataItemContainer::DropItemsOutside(int32_t from, int32_t to) {
    for (int32_t i = 0; i < GetCount(); ++i) {
        Entry& entry = m_entries[static_cast<size_t>(i)];
        AvgSaveDataItem2* item = entry.item.Get();
        if (!item || !entry.record || (i >= from && i <= to)) continue;
        if (item->GetRefCount() != 1 || item->IsOn() || item->IsFocused()) continue;
        const SaveEntryRecord& record = *entry.record;
        if (item->GetState() != SaveItemState::Normal || item->GetPath() != PathOf(record) ||
            item->GetFileTime().fileTime != record.time.fileTime || item->IsValid() != record.summary.readable ||
            item->GetProblem() != record.summary.Problem() ||
            (record.summary.infoRead && !item->NeedsInfo() && item->GetTitle() != record.summary.Title()))
            continue;
        entry.item.Reset();
    }
}

AvgSaveDataItem2* AvgSaveListDataItemContainer::GetMadeItem(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_entries[static_cast<size_t>(index)].item.Get();
}

AvgSaveDataItem2* AvgSaveListDataItemContainer::GetDataItem(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    Entry& entry = m_entries[static_cast<size_t>(index)];
    if (!entry.item && entry.record && m_maker) {
        entry.item = ref_ptr<AvgSaveDataItem2>(m_maker(*entry.record, PathOf(*entry.record)));
        if (entry.item) entry.item->SetListIndex(index);
        // What of the save could not be read went to the log when the item was first made.
        entry.record->summary.DropNotes();
    }
    return entry.item.Get();
}

SaveEntryRecord* AvgSaveListDataItemContainer::GetRecord(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_entries[static_cast<size_t>(index)].record.get();
}

int32_t AvgSaveListDataItemContainer::GetMadeCount() const {
    return static_cast<int32_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return bool(e.item); }));
}

void AvgSaveListDataItemContainer::Renumber() {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (AvgSaveDataItem2* item = GetMadeItem(i)) item->SetListIndex(i);
}

void AvgSaveListDataItemContainer::SetItem(int32_t index, AvgSaveDataItem2* item) {
    if (index < 0) return;
    if (index >= GetCount()) Resize(index + 1);
    m_entries[static_cast<size_t>(index)] = Entry{ref_ptr<AvgSaveDataItem2>(item), nullptr};
}

void AvgSaveListDataItemContainer::Append(AvgSaveDataItem2* item) {
    m_entries.push_back(Entry{ref_ptr<AvgSaveDataItem2>(item), nullptr});
}

void AvgSaveListDataItemContainer::AppendRecord(std::unique_ptr<SaveEntryRecord> record) {
    if (record) m_entries.push_back(Entry{nullptr, std::move(record)});
}

void AvgSaveListDataItemContainer::SetFolder(const std::string& folder) {
    m_folder = folder;
    AppendEngineSeparator(m_folder);
}

void AvgSaveListDataItemContainer::Sort(int32_t order) {
    if (order < 0 || order >= SaveSortOrder::Count) return;
    const bool byTitle = ByTitle(order);
    std::vector<SortKey> keys;
    keys.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        // A made item knows its save best (a save or rename into it); a record stands for
        // an entry without one.
        keys.push_back(entry.item     ? KeyOf(entry.item.Get(), byTitle)
                       : entry.record ? KeyOf(*entry.record, byTitle, m_folder)
                                      : SortKey{});
        keys.back().from = i;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [order](const SortKey& a, const SortKey& b) { return KeyBefore(order, a, b); });
    // The entries take their places in turn, following each cycle of the permutation,
    // without a second vector of them.
    std::vector<size_t> from(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].from;
    keys = {};
    for (size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        Entry moving = std::move(m_entries[start]);
        size_t at = start;
        while (from[at] != start) {
            const size_t next = from[at];
            m_entries[at] = std::move(m_entries[next]);
            from[at] = at;
            at = next;
        }
        m_entries[at] = std::move(moving);
        from[at] = at;
    }
    Renumber();
}
