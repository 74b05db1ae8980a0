// The save list's container: the six sort orders over real save records (the entry for
// a new file always first, ties broken by path), the stored sort keys, and the
// container's place operations.
#include "game/screens/save_item_container.h"
#include "storage/host_path.h"

#include "save_widget_fixture.h"

namespace {
using namespace savewidget;

class SaveItemContainer : public SaveWidgetTest {
protected:
    std::string Save(const std::string& name) const { return Folder("SAVEDATA01") + "/" + name; }
    ref_ptr<AvgSaveDataItem2> Item(const std::string& name, const char* title, time_t t) {
        WriteSave(Save(name), title, t);
        return MakeRef<AvgSaveDataItem2>(store, 0, Save(name), AvgUICallback{}, true);
    }
    // The file names (or "new") in container order, checking the list indexes.
    std::vector<std::string> Order(AvgSaveListDataItemContainer& c) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < c.GetCount(); ++i) {
            AvgSaveDataItem2* item = c.GetDataItem(i);
            if (!item) {
                out.push_back("-");
                continue;
            }
            EXPECT_EQ(item->GetListIndex(), i);
            if (item->GetState() == SaveItemState::New) {
                out.push_back("new");
                continue;
            }
            const std::string& p = item->GetPath();
            out.push_back(p.substr(p.size() - 5, 1));
        }
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(SaveItemContainer, SortKeys) {
    const char* keys[] = {"dn", "dr", "un", "ur", "nn", "nr"};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(SortOrderFromKey(keys[i]), i);
        EXPECT_EQ(SortKeyFromOrder(i), keys[i]);
    }
    EXPECT_EQ(SortOrderFromKey(""), 0);
    EXPECT_EQ(SortOrderFromKey("u"), 0);  // shorter than two letters counts as "dn"
    EXPECT_EQ(SortOrderFromKey("ux"), 3);
    EXPECT_EQ(SortOrderFromKey("zn"), 0);
    EXPECT_EQ(SortKeyFromOrder(6), "dn");
    EXPECT_EQ(SortKeyFromOrder(-1), "dn");
}

TEST_F(SaveItemContainer, SixOrdersWithTheNewEntryFirst) {
    AvgSaveListDataItemContainer c;
    // name digit, title, time
    c.Append(Item("save2011010109000002.sav", "beta", kNewYear2011 + 100).Get());
    c.Append(Item("save2011010109000001.sav", "alpha", kNewYear2011 + 300).Get());
    c.Append(MakeRef<AvgSaveDataItem2>(store, 0, 0, AvgUICallback{}).Get());
    c.Append(Item("save2011010109000004.sav", "ALPHA", kNewYear2011 + 200).Get());
    c.Append(Item("save2011010109000003.sav", "gamma", kNewYear2011 + 200).Get());
    // The file names are 24 characters here so that the digit before ".sav" tells them apart.
    const Names expected[6] = {
        {"new", "1", "2", "3", "4"},  // path up
        {"new", "4", "3", "2", "1"},  // path down
        {"new", "2", "3", "4", "1"},  // time up, equal times by path up
        {"new", "1", "3", "4", "2"},  // time down, equal times by path up
        {"new", "1", "4", "2", "3"},  // title up (case folded), equal titles by path up
        {"new", "3", "2", "4", "1"},  // title down, equal titles by path down
    };
    for (int32_t order = 0; order < 6; ++order) {
        c.Sort(order);
        EXPECT_EQ(Order(c), expected[order]) << "order " << order;
    }
    const Names before = Order(c);
    c.Sort(6);
    c.Sort(-1);
    EXPECT_EQ(Order(c), before);
}

// A full folder's entry stands where the entry for a new save would: first in every
// order, though it has no file, no title and the time it was made.
TEST_F(SaveItemContainer, AFullFoldersEntryComesFirstInEveryOrder) {
    AvgSaveListDataItemContainer c;
    c.Append(Item("save2011010109000002.sav", "beta", kNewYear2011 + 100).Get());
    c.Append(Item("save2011010109000001.sav", "alpha", kNewYear2011 + 300).Get());
    c.Append(MakeRef<AvgSaveDataItem2>(store, 2, 0, FullFolderCount{2, 2}, AvgUICallback{}).Get());
    for (int32_t order = 0; order < 6; ++order) {
        c.Sort(order);
        EXPECT_EQ(c.GetDataItem(0)->GetState(), SaveItemState::Full) << "order " << order;
    }
}

TEST_F(SaveItemContainer, OrdersAreStrictWeakOrdersOnEqualKeys) {
    AvgSaveListDataItemContainer c;
    // Many entries with equal keys, several entries for a new file and empty places: the
    // sort must neither crash nor loop, and put every new entry first.
    WriteSave(Save("save201101010900000.sav"), "same", kNewYear2011);
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 0)
            c.Append(MakeRef<AvgSaveDataItem2>(store, 0, 0, AvgUICallback{}).Get());
        else
            c.Append(MakeRef<AvgSaveDataItem2>(store, 0, Save("save201101010900000.sav"), AvgUICallback{}, true).Get());
    }
    c.Resize(64);
    std::vector<AvgSaveDataItem2*> all;
    for (int32_t i = 0; i < c.GetCount(); ++i) all.push_back(c.GetDataItem(i));
    for (int32_t order = 0; order < 6; ++order) {
        for (AvgSaveDataItem2* a : all) {
            EXPECT_FALSE(SaveItemBefore(order, a, a));
            for (AvgSaveDataItem2* b : all) EXPECT_FALSE(SaveItemBefore(order, a, b) && SaveItemBefore(order, b, a));
        }
        c.Sort(order);
        for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(c.GetDataItem(i)->GetState(), "new");
        EXPECT_EQ(c.GetDataItem(20)->GetState(), "normal");
        EXPECT_EQ(c.GetDataItem(63), nullptr);
    }
}

TEST_F(SaveItemContainer, PlaceOperations) {
    AvgSaveListDataItemContainer c;
    for (int i = 0; i < 5; ++i) c.Append(MakeRef<AvgSaveDataItem2>(store, i, Save("x"), true).Get());
    c.Renumber();
    AvgSaveDataItem2* third = c.GetDataItem(3);
    EXPECT_TRUE(c.Erase(2));
    EXPECT_EQ(c.GetCount(), 4);
    EXPECT_EQ(c.GetDataItem(2), third);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(c.GetDataItem(i)->GetListIndex(), i);
    EXPECT_FALSE(c.Erase(4));
    EXPECT_FALSE(c.Erase(-1));
    EXPECT_EQ(c.GetDataItem(-1), nullptr);
    EXPECT_EQ(c.GetItem(4), nullptr);
    c.SetItem(-1, MakeRef<AvgSaveDataItem2>(store, 9, Save("x"), true).Get());
    EXPECT_EQ(c.GetCount(), 4);
    c.SetItem(7, MakeRef<AvgSaveDataItem2>(store, 9, Save("x"), true).Get());
    EXPECT_EQ(c.GetCount(), 8);
    EXPECT_EQ(c.GetDataItem(5), nullptr);
    EXPECT_NE(c.GetDataItem(7), nullptr);
    int visited = 0;
    auto count = MakeFunctionCallback<void(int, AvgListParts*)>([&](int, AvgListParts*) { ++visited; });
    c.ForEachCallback(count.Get());
    EXPECT_EQ(visited, 8);
}

}  // namespace

namespace {

// Entries kept as records: an entry's item is made when asked for, sorts by its record
// as by the item (the title read for a sort by title), and goes again outside the range
// its list keeps, unless it is on, held elsewhere or changed since it was made.
TEST_F(SaveItemContainer, RecordsMakeTheirItemsOnDemandAndDropThemAgain) {
    AvgSaveListDataItemContainer c;
    EXPECT_TRUE(c.MakesItemsOnDemand());
    c.SetFolder(Folder("SAVEDATA01"));
    int32_t made = 0;
    c.SetItemMaker([&](const SaveEntryRecord& record, const std::string& path) {
        ++made;
        return new AvgSaveDataItem2(store, record.number, path, record.time, record.Summary(), {}, true);
    });
    const std::pair<const char*, const char*> saves[] = {{"save2011010109000002.sav", "beta"},
                                                         {"save2011010109000001.sav", "gamma"},
                                                         {"save2011010109000003.sav", "alpha"}};
    int32_t number = 0;
    for (const auto& [name, title] : saves) {
        WriteSave(Save(name), title, kNewYear2011 + 100 * number);
        auto record = std::make_unique<SaveEntryRecord>();
        record->number = number++;
        record->name = name;
        const std::string path = c.PathOf(*record);  // the folder's, joined by the engine's separator
        ASSERT_EQ(QLibHostPath(path.c_str()), QLibHostPath(Save(name).c_str()));
        ASSERT_TRUE(ReadLocalFileTime(path, &record->time));
        record->summary = SaveEntryRecord::FactsOf(ReadSaveSummary(path, SaveRecordAppName(), 0, false));
        c.AppendRecord(std::move(record));
    }
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetMadeCount(), 0);
    EXPECT_EQ(made, 0);
    // Sorted by the records alone, by path and by title (read for the sort).
    c.Sort(SaveSortOrder::PathUp);
    EXPECT_EQ(c.GetMadeCount(), 0);
    EXPECT_EQ(c.GetRecord(0)->name, "save2011010109000001.sav");
    c.Sort(SaveSortOrder::TitleUp);
    EXPECT_EQ(c.GetMadeCount(), 0);
    EXPECT_EQ(Order(c), (Names{"3", "2", "1"}));  // alpha, beta, gamma; every item made now
    EXPECT_EQ(made, 3);
    EXPECT_EQ(c.GetDataItem(0)->GetTitle(), "alpha");
    // Outside 0..0 the items go; the one the caller holds and the one that is on stay.
    ref_ptr<AvgSaveDataItem2> held(c.GetDataItem(1));
    c.GetDataItem(2)->SetOn(true);
    c.DropItemsOutside(0, 0);
    EXPECT_EQ(c.GetMadeCount(), 3);
    held.Reset();
    c.GetDataItem(2)->SetOn(false);
    c.DropItemsOutside(0, 0);
    EXPECT_EQ(c.GetMadeCount(), 1);
    EXPECT_EQ(c.GetMadeItem(1), nullptr);
    // Made again from the record, the entry is the same save at the same place.
    EXPECT_EQ(c.GetDataItem(1)->GetPath(), c.PathOf(*c.GetRecord(1)));
    EXPECT_EQ(c.GetRecord(1)->name, "save2011010109000002.sav");
    EXPECT_EQ(c.GetDataItem(1)->GetListIndex(), 1);
    EXPECT_EQ(c.GetDataItem(1)->GetTitle(), "beta");
    // An item whose save was written again since it was made is kept, not made stale.
    WriteSave(Save("save2011010109000002.sav"), "delta", kNewYear2011 + 900);
    c.GetDataItem(1)->RealizeNow();
    c.DropItemsOutside(0, 0);
    ASSERT_NE(c.GetMadeItem(1), nullptr);
    EXPECT_EQ(c.GetMadeItem(1)->GetTitle(), "delta");
    // Visited: every entry, with its item when it is made.
    int32_t visited = 0, items = 0;
    auto count = MakeFunctionCallback<void(int, AvgListParts*)>([&](int, AvgListParts* item) {
        ++visited;
        items += item ? 1 : 0;
    });
    c.ForEachCallback(count.Get());
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(items, c.GetMadeCount());
    // Two entries made, one as a record: sorted by path together (a record keeps its file's
    // name, an item its whole path).
    ASSERT_EQ(c.GetMadeCount(), 2);
    c.Sort(SaveSortOrder::PathDown);
    EXPECT_EQ(Order(c), (Names{"3", "2", "1"}));
}

}  // namespace
