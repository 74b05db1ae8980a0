// The task list: entries by category with the add flags, the resume task's titles, and
// the recent saves (titles, tags, newest first) from scripted save lists.
#include "game/jump_list.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Titles(const std::vector<JumpListItem>& items) {
    std::vector<std::string> out;
    for (const JumpListItem& i : items) out.push_back(i.title);
    return out;
}
std::vector<std::string> Args(const std::vector<JumpListItem>& items) {
    std::vector<std::string> out;
    for (const JumpListItem& i : items) out.push_back(i.arguments);
    return out;
}

TEST(JumpList, AddFlagsRemoveAndCommit) {
    AvgJumpList list("Test.App");
    list.AddItem(kJumpListTasks, "a", "1", 0, 0);
    list.AddItem(kJumpListTasks, "b", "2", 0, 0);
    list.AddItem(kJumpListTasks, "a", "3", 0, kJumpListKeepSameTitle);  // kept: nothing added
    EXPECT_EQ(Args(list.GetItems(kJumpListTasks)), (std::vector<std::string>{"1", "2"}));
    list.AddItem(kJumpListTasks, "a", "4", 0, kJumpListReplaceSameTitle);  // the old "a" leaves, the new goes last
    EXPECT_EQ(Args(list.GetItems(kJumpListTasks)), (std::vector<std::string>{"2", "4"}));
    list.AddItem(kJumpListTasks, "c", "5", 0, kJumpListAtFront);
    EXPECT_EQ(Titles(list.GetItems(kJumpListTasks)), (std::vector<std::string>{"c", "b", "a"}));
    list.AddItem(kJumpListRecentSaves, "s", "4", 2, 0);
    list.RemoveItemByArgs("4");  // in every category
    EXPECT_EQ(Titles(list.GetItems(kJumpListTasks)), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(list.GetItems(kJumpListRecentSaves).empty());

    auto* backend = static_cast<RecordingJumpListBackend*>(list.GetBackend());
    EXPECT_EQ(backend->GetCommitCount(), 0);
    list.Commit();
    ASSERT_EQ(backend->GetCommitCount(), 1);
    EXPECT_EQ(backend->GetCommitted().size(), 2u);
    list.ClearCategory(kJumpListTasks);
    EXPECT_TRUE(list.GetItems(kJumpListTasks).empty());
    EXPECT_EQ(backend->GetCommitted()[0].items.size(), 2u);  // what was committed stays as it was
}

TEST(JumpList, CommandLinesComeOneAtATime) {
    AvgJumpList list("Test.App");
    std::string text;
    EXPECT_FALSE(list.ReadCommandLine(&text));  // no reader: nothing waits
    std::vector<std::string> queue{"one", "two"};
    list.SetCommandReader([&](std::string* t) {
        if (queue.empty()) return false;
        *t = queue.front();
        queue.erase(queue.begin());
        return true;
    });
    ASSERT_TRUE(list.ReadCommandLine(&text));
    EXPECT_EQ(text, "one");
    EXPECT_EQ(queue.size(), 1u);
}

TEST(JumpList, ResumeTitles) {
    platform::CalendarTime t;
    t.year = 2011, t.month = 1, t.day = 5, t.hour = 9, t.minute = 7;
    // The listing's form pads the hour with a blank: two blanks before a single-digit hour.
    EXPECT_EQ(ResumeTaskTitle(t), "中断したゲームを再開する(2011/01/05  9:07)");
    // An abort save made now writes plain numbers.
    EXPECT_EQ(ResumeTaskTitleNow(t), "中断したゲームを再開する(2011/1/5 9:7)");
    t.month = 12, t.day = 31, t.hour = 23, t.minute = 59;
    EXPECT_EQ(ResumeTaskTitle(t), "中断したゲームを再開する(2011/12/31 23:59)");
}

class ScriptedSaveLists : public SaveLists {
public:
    std::vector<SaveListEntry> NormalSaves(int32_t index) override {
        asked.push_back(index);
        return normal[size_t(index)];
    }
    std::vector<SaveListEntry> QuickSaves() override { return quick; }
    std::vector<SaveListEntry> AutoSaves() override { return autos; }

    std::vector<SaveListEntry> normal[10];
    std::vector<SaveListEntry> quick, autos;
    std::vector<int32_t> asked;
};

SaveListEntry Save(const char* title, uint64_t time, const char* path, bool valid = true) {
    SaveListEntry e;
    e.title = title;
    e.month = 3, e.day = 4, e.hour = 5, e.minute = 6;
    e.fileTime = time;
    e.path = path;
    e.valid = valid;
    return e;
}

TEST(JumpList, RecentSavesNewestFirstWithTheirTags) {
    ScriptedSaveLists lists;
    lists.normal[0] = {Save("序章", 100, "/u/SAVEDATA01/a.sav")};
    lists.normal[9] = {Save("", 400, "/u/SAVEDATA10/b.sav")};  // folders 8 and 9 are listed too
    // Ten quick slots, filled in the first and the third only: the third is listed with its
    // slot's number, the one its load command asks for.
    for (int i = 0; i < 10; ++i) lists.quick.push_back(Save("", 0, "", false));
    lists.quick[0] = Save("一", 200, "/u/QUICKSAVE/qsave01.sav");
    lists.quick[2] = Save("三", 300, "/u/QUICKSAVE/qsave03.sav");
    lists.autos = {Save("自動", 50, "/u/AUTOSAVE/auto.sav")};

    const std::vector<JumpListItem> items = RecentSaveItems(lists);
    EXPECT_EQ(lists.asked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Titles(items), (std::vector<std::string>{" 03/04 05:06", "03:「三」 03/04 05:06", "01:「一」 03/04 05:06",
                                                       "「序章」 03/04 05:06", "「自動」 03/04 05:06"}));
    EXPECT_EQ(Args(items), (std::vector<std::string>{"load:n00/u/SAVEDATA10/b.sav", "load:q 3/u/QUICKSAVE/qsave03.sav",
                                                     "load:q 1/u/QUICKSAVE/qsave01.sav", "load:n00/u/SAVEDATA01/a.sav",
                                                     "load:a00/u/AUTOSAVE/auto.sav"}));
    EXPECT_EQ(items[0].icon, 2);
    EXPECT_EQ(items[1].icon, 3);
    EXPECT_EQ(items[4].icon, 4);
}

TEST(JumpList, EqualTimesShowTheOneFoundLaterFirst) {
    ScriptedSaveLists lists;
    lists.normal[0] = {Save("A", 100, "/u/SAVEDATA01/a.sav")};
    lists.autos = {Save("B", 100, "/u/AUTOSAVE/b.sav")};
    AvgJumpList list("Test.App");
    list.AddItem(kJumpListRecentSaves, "old", "load:n00/gone.sav", 2, 0);
    list.AddItem(kJumpListTasks, kNewGameTaskTitle, kNewGameCommand, 0, 0);
    FillRecentSaves(&list, lists);
    EXPECT_EQ(Titles(list.GetItems(kJumpListRecentSaves)),
              (std::vector<std::string>{"「B」 03/04 05:06", "「A」 03/04 05:06"}));
    EXPECT_EQ(list.GetItems(kJumpListTasks).size(), 1u);  // the tasks are left alone
}

// Saves of one title (one story's, saved within a minute) stand for each other in the
// list: the newest of them is the one listed, wherever the lists found it.
TEST(JumpList, OfSavesWithOneTitleTheNewestIsListed) {
    ScriptedSaveLists lists;
    lists.normal[0] = {Save("A", 100, "/u/SAVEDATA01/a100.sav"), Save("A", 300, "/u/SAVEDATA01/a300.sav"),
                       Save("B", 200, "/u/SAVEDATA01/b200.sav")};
    lists.normal[1] = {Save("A", 250, "/u/SAVEDATA02/a250.sav")};
    lists.autos = {Save("A", 50, "/u/AUTOSAVE/a50.sav"), Save("B", 400, "/u/AUTOSAVE/b400.sav")};
    AvgJumpList list("Test.App");
    FillRecentSaves(&list, lists);
    const std::vector<JumpListItem> items = list.GetItems(kJumpListRecentSaves);
    EXPECT_EQ(Titles(items), (std::vector<std::string>{"「B」 03/04 05:06", "「A」 03/04 05:06"}));
    EXPECT_EQ(Args(items),
              (std::vector<std::string>{"load:a00/u/AUTOSAVE/b400.sav", "load:n00/u/SAVEDATA01/a300.sav"}));
}

}  // namespace
