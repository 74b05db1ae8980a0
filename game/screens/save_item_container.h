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
// strict weak order, so equal keys never upset the sort.
//
// The save list holds a small record per save (its file's name in the list's folder, time,
// judgement and, once a sort by title read it, its title) and makes the entry's item only when its list asks for it
// (the tiles near the view): the list lets go of the items it no longer needs
// (DropItemsOutside), so that a folder of many saves holds items for about a page. An
// item set directly (SetItem, Append) has no record and is kept. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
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

// What the save list keeps of a save while its entry has no item: enough to list, sort
// and tell it and to make its item again.
struct SaveEntryRecord {
    // The entry's number in the folder's order (its item's number).
    int32_t number = 0;
    // The file's name in the folder of its list (SetFolder): the folder is not kept a
    // save.
    std::string name;
    game::FileStamp time;
    // The judgement and what was read of the header; the title once a sort by title has
    // read it (infoRead). A summary without its trees and page text, kept small.
    struct Facts {
        bool isSave = false;
        bool readable = false;
        bool infoRead = false;
        bool hasThumbnail = false;
        int32_t cgNumber = 0;
        uint32_t thumbnailOffset = 0;
        uint32_t thumbnailBytes = 0;
        // The texts, apart: most saves have none (a title once a sort by title read it).
        struct Texts {
            std::string problem;
            std::string note;
            std::string infoNote;
            std::string title;
        };
        std::unique_ptr<Texts> texts;

        // Empty when there are no texts.
        const std::string& Problem() const;
        const std::string& Title() const;
        // The texts, made empty when there were none.
        Texts& EditTexts();
        // What went to the log when the first item was made is not told again.
        void DropNotes();
        // The title and picture number of the information part, read now.
        void ApplyInfo(SaveRecordSummary read);
    } summary;

    // The facts of a summary read (its trees and page text left out), and a summary of the
    // facts, for the entry's item.
    static Facts FactsOf(SaveRecordSummary summary);
    SaveRecordSummary Summary() const;
};

class AvgSaveListDataItemContainer : public AvgListItemContainer {
public:
    // Makes the item of a record, whose save is at path (a new item, unreferenced, as
    // `new` makes it).
    using ItemMaker = std::function<AvgSaveDataItem2*(const SaveEntryRecord& record, const std::string& path)>;

    ~AvgSaveListDataItemContainer() override;

    int32_t GetCount() override;
    int32_t Resize(int32_t count) override;
    int32_t Reserve(int32_t count) override;
    AvgListParts* GetItem(int32_t index) override;
    // Visits every entry with its item when it is made now, else null (no item is made).
    void ForEachCallback(IQCallbackProc_v2<int, AvgListParts*>* callback) override;
    // Only the entries whose items are made, without a call for the others.
    void ForEachMadeItem(const std::function<void(int32_t, AvgListParts*)>& visit) override;
    bool Erase(int32_t index) override;
    bool MakesItemsOnDemand() override { return true; }
    // An item that is on, focused, held elsewhere or changed since it was made (another
    // path, time, state, judgement or title: a save or rename into it) is kept.
    void DropItemsOutside(int32_t from, int32_t to) override;

    // The entry at index (made now from its record when it has none), or null (outside
    // or an empty place).
    AvgSaveDataItem2* GetDataItem(int32_t index);
    // The entry's item when it is made, else null.
    AvgSaveDataItem2* GetMadeItem(int32_t index);
    // The record of an entry (null for an entry without one, or outside).
    SaveEntryRecord* GetRecord(int32_t index);
    // The items made now (for tests and measures).
    int32_t GetMadeCount() const;
    void Renumber();
    // Takes a reference to item at index (nothing for a negative index; the vector grows).
    void SetItem(int32_t index, AvgSaveDataItem2* item);
    void Append(AvgSaveDataItem2* item);
    // An entry made from its record when its list asks for it, by the maker.
    void AppendRecord(std::unique_ptr<SaveEntryRecord> record);
    // The folder of the records' files (engine path); the path of a record's save.
    void SetFolder(const std::string& folder);
    std::string PathOf(const SaveEntryRecord& record) const { return m_folder + record.name; }
    void SetItemMaker(ItemMaker maker) { m_maker = std::move(maker); }
    // Sorts by an order 0-5 and renumbers; another order changes nothing. A sort by title
    // reads the title of an entry whose title is not known (its record's or its item's).
    void Sort(int32_t order);

private:
    struct Entry {
        ref_ptr<AvgSaveDataItem2> item;
        std::unique_ptr<SaveEntryRecord> record;
    };
    std::vector<Entry> m_entries;
    ItemMaker m_maker;
    std::string m_folder;  // with its separator
};
