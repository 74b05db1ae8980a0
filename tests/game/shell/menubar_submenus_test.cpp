// The save submenus of the game's menu bar: the quick-save and quick-load slots from
// the files in the quick-save folder, the automatic saves newest first, the check that
// rebuilds them only on a change, and the lookups of the suspended game and the last
// automatic save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/shell/menubar.h"
#include "game/shell/menubar_internal.h"
#include "menubar_fixture.h"

namespace {

using namespace menubartest;
using namespace menubar;

class MenubarSubmenusTest : public MenubarFixture {
protected:
    void SetUp() override {
        MenubarFixture::SetUp();
        bar = Install();
        bar->SetState(kGame);
    }
    // Text and enabled flag of each entry of a submenu.
    std::vector<std::pair<std::string, bool>> Entries(const char* path) {
        std::vector<std::pair<std::string, bool>> entries;
        for (IQCDBNode* item : Items(bar->FindSubmenu(nullptr, path)))
            entries.emplace_back(ItemString(item, "string"), (ItemLong(item, "status") & QLIB_MENU_ENABLED) != 0);
        return entries;
    }
    IQCDBNode* Entry(const char* path, size_t index) {
        std::vector<IQCDBNode*> items = Items(bar->FindSubmenu(nullptr, path));
        return index < items.size() ? items[index] : nullptr;
    }
    int32_t Exists(int slot) {
        return ReadTreeLong(System(), ("savedata/quicksave/" + std::to_string(slot) + "/exist").c_str());
    }
    // Runs the command of an entry as the window would.
    void Choose(IQCDBNode* item) {
        ASSERT_NE(item, nullptr);
        bar->DispatchCommand(uint32_t(ItemLong(item, "callback_handle")));
    }
    // The path of an automatic save made with AddAutoSave.
    std::string Auto(const char* name) const { return folder.Path(std::string("AUTOSAVE/") + name); }
    std::string Slot(int slot, const char* rest) {
        char text[64];
        snprintf(text, sizeof text, "no.%2d    %s", slot, rest);
        return text;
    }
    AVGMenubar* bar = nullptr;
};

TEST_F(MenubarSubmenusTest, EmptyQuickSaveFolderOffersEverySlotForSaving) {
    bar->BuildSubmenus();
    const auto save = Entries(kQuickSaveMenu);
    const auto load = Entries(kQuickLoadMenu);
    ASSERT_EQ(save.size(), 10u);
    ASSERT_EQ(load.size(), 10u);
    for (int slot = 1; slot <= 10; ++slot) {
        EXPECT_EQ(save[size_t(slot - 1)], std::make_pair(Slot(slot, "[データなし]"), true));
        EXPECT_EQ(load[size_t(slot - 1)], std::make_pair(Slot(slot, "[データなし]"), false));
        EXPECT_EQ(Exists(slot), 0);
    }
    EXPECT_EQ(save[0].first, "no. 1    [データなし]");
    EXPECT_EQ(save[9].first, "no.10    [データなし]");
    // A free slot saves into itself; a missing file cannot be loaded.
    Choose(Entry(kQuickSaveMenu, 6));
    EXPECT_EQ(game->requests, (Requests{{"qsave", "7"}}));
    EXPECT_EQ(ItemLong(Entry(kQuickLoadMenu, 6), "callback_handle"), 0);
}

TEST_F(MenubarSubmenusTest, SlotsShowTheirLocalTimeOrWhyTheyCannotBeUsed) {
    WriteQuickSave(4, LocalFileTime(2011, 4, 5, 21, 7, 9));
    WriteQuickSave(10, LocalFileTime(2024, 12, 31, 23, 59, 58));
    WriteQuickSave(3, LocalFileTime(2020, 1, 1, 0, 0, 0));
    chmod(QuickSave(3).c_str(), 0444);                  // read-only
    std::filesystem::create_directories(QuickSave(5));  // a folder in a file's place
    bar->BuildSubmenus();
    const auto save = Entries(kQuickSaveMenu);
    const auto load = Entries(kQuickLoadMenu);
    EXPECT_EQ(save[3], std::make_pair(Slot(4, "[2011/04/05 21:07:09]"), true));
    EXPECT_EQ(load[3], std::make_pair(Slot(4, "[2011/04/05 21:07:09]"), true));
    EXPECT_EQ(save[9], std::make_pair(std::string("no.10    [2024/12/31 23:59:58]"), true));
    for (int slot : {3, 5}) {
        EXPECT_EQ(save[size_t(slot - 1)], std::make_pair(Slot(slot, "[使用不可]"), false)) << slot;
        EXPECT_EQ(ItemLong(Entry(kQuickSaveMenu, size_t(slot - 1)), "callback_handle"), 0);
    }
    // A read-only save loads; a folder is no save.
    EXPECT_EQ(load[2], std::make_pair(Slot(3, "[2020/01/01 00:00:00]"), true));
    EXPECT_EQ(load[4], std::make_pair(Slot(5, "[使用不可]"), false));
    EXPECT_EQ(Exists(4), 1);
    EXPECT_EQ(Exists(10), 1);
    EXPECT_EQ(Exists(3), 0);
    EXPECT_EQ(Exists(5), 0);
    EXPECT_EQ(Exists(1), 0);

    // Choosing a dated slot in the game: a quick load of it.
    Choose(Entry(kQuickLoadMenu, 3));
    EXPECT_EQ(game->requests, (Requests{{"qload", "4"}}));
}

// The quick-load and automatic-save menus judge each file as the load screen does: a
// file with a save's name that cannot be loaded shows its time, that it cannot be read
// and why, greyed and loading nothing; a link is never followed. A save whose backlog
// trailer cannot be read loads.
TEST_F(MenubarSubmenusTest, SavesThatCannotBeLoadedSayWhyAndLoadNothing) {
    const uint64_t time = LocalFileTime(2021, 2, 3, 4, 5, 6);
    const std::string tenBytes = "0123456789";
    const std::string record = SaveRecord();
    const std::string cut = record.substr(0, record.size() - 5);
    const std::string badTrailer = record + std::string("\x09\x00", 2);
    WriteQuickSave(1, time);
    WriteQuickSave(2, time, &tenBytes);
    WriteQuickSave(3, time, &cut);
    WriteQuickSave(4, time, &badTrailer);
    std::filesystem::create_symlink(QuickSave(1), QuickSave(5));
    const timespec times[2] = {{time_t((time - 116444736000000000ULL) / 10000000), 0},
                               {time_t((time - 116444736000000000ULL) / 10000000), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QuickSave(5).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    AddAutoSave("autosave", "auto20210203040506.sav", time);
    WriteSaveFile(Auto("auto20210203040506.sav"), time, &tenBytes);
    AddAutoSave("autosave", "auto20210203040507.sav", time);
    // A file named as an automatic save that the player's listing passes over (no header
    // reads from it): listed as the load screen lists it.
    const uint64_t older = LocalFileTime(2021, 2, 3, 4, 5, 0);
    WriteSaveFile(Auto("auto202102030405000.sav"), older, &tenBytes);
    bar->BuildSubmenus();
    const auto load = Entries(kQuickLoadMenu);
    const std::string dated = "[2021/02/03 04:05:06]";
    const std::string unreadable = dated + " 読み込めません ";
    EXPECT_EQ(load[0], std::make_pair(Slot(1, dated.c_str()), true));
    EXPECT_EQ(
        load[1],
        std::make_pair("no. 2    " + unreadable + "ファイルが壊れています。（ヘッダーが途中で切れています）", false));
    EXPECT_EQ(load[2], std::make_pair("no. 3    " + unreadable + "ファイルが壊れています。（ゲームの状態）", false));
    EXPECT_EQ(load[3], std::make_pair(Slot(4, dated.c_str()), true));
    EXPECT_EQ(load[4],
              std::make_pair("no. 5    " + unreadable + "通常のファイルではありません（リンクなど）。", false));
    for (size_t slot : {1u, 2u, 4u}) EXPECT_EQ(ItemLong(Entry(kQuickLoadMenu, slot), "callback_handle"), 0) << slot;
    EXPECT_EQ(
        Entries(kAutoSaveMenu),
        (std::vector<std::pair<std::string, bool>>{
            {dated + "<最新>", true},
            {unreadable + "ファイルが壊れています。（ヘッダーが途中で切れています）", false},
            {"[2021/02/03 04:05:00] 読み込めません ファイルが壊れています。（ヘッダーが途中で切れています）", false},
        }));
    EXPECT_EQ(bar->GetAutoSavePaths(), (std::map<int32_t, std::string>{{1, Auto("auto20210203040507.sav")}}));
}

TEST_F(MenubarSubmenusTest, RebuildsOnlyWhenAWatchedFileChanged) {
    bar->BuildSubmenus();
    bar->BuildMenu();
    ASSERT_FALSE(bar->IsDirty());
    bar->BuildSubmenus();
    EXPECT_FALSE(bar->IsDirty());  // nothing changed

    // Quick save number 2 written again changes its time: the next check shows it.
    WriteQuickSave(2, LocalFileTime(2013, 3, 1, 9, 5, 7));
    bar->BuildSubmenus();
    EXPECT_TRUE(bar->IsDirty());
    EXPECT_EQ(Entries(kQuickSaveMenu)[1].first, Slot(2, "[2013/03/01 09:05:07]"));
    bar->BuildMenu();

    // A new suspended save and a new last automatic save are changes too.
    game->AddAutoSave("abort", "/saves/AUTOSAVE/abort.sav", LocalFileTime(2013, 3, 2, 0, 0, 0));
    bar->BuildSubmenus();
    EXPECT_TRUE(bar->IsDirty());
    bar->BuildMenu();
    Local()->CreateString("game/uid")->Set("G");
    Local()->CreateString("game/lastautosave/save_uid")->Set("S");
    game->AddAutoSave("autosave", "/saves/AUTOSAVE/auto.sav", LocalFileTime(2013, 3, 3, 0, 0, 0), "G", "S");
    bar->BuildSubmenus();
    EXPECT_TRUE(bar->IsDirty());
    EXPECT_EQ(Entries(kAutoSaveMenu).size(), 1u);
    bar->BuildMenu();

    // One that disappears keeps its old time and causes no rebuild.
    game->autoSaves.erase("abort");
    bar->BuildSubmenus();
    EXPECT_FALSE(bar->IsDirty());
    EXPECT_EQ(bar->GetWatchedTimes().at(kSuspendedSave), LocalFileTime(2013, 3, 2, 0, 0, 0));

    // Without a player nothing is checked.
    SetScenarioPlayer(nullptr);
    WriteQuickSave(2, LocalFileTime(2014, 3, 1, 9, 5, 7));
    bar->BuildSubmenus();
    EXPECT_FALSE(bar->IsDirty());
    EXPECT_EQ(game->overlappingListings, 0);
}

TEST_F(MenubarSubmenusTest, AutomaticSavesNewestFirstEachLoadingItsOwnFile) {
    const uint64_t older = LocalFileTime(2012, 5, 6, 7, 8, 9);
    const uint64_t newest = LocalFileTime(2012, 5, 7, 10, 0, 0);
    const uint64_t oldest = LocalFileTime(2012, 5, 1, 1, 2, 3);
    AddAutoSave("autosave", "a.sav", older);
    AddAutoSave("autosave", "b.sav", newest);
    AddAutoSave("autosave", "c.sav", oldest);
    AddAutoSave("autosave", "zero.sav", 0);  // no time: not listed
    bar->BuildSubmenus();
    EXPECT_EQ(Entries(kAutoSaveMenu), (std::vector<std::pair<std::string, bool>>{
                                          {"[2012/05/07 10:00:00]<最新>", true},
                                          {"[2012/05/06 07:08:09]", true},
                                          {"[2012/05/01 01:02:03]", true},
                                      }));
    EXPECT_EQ(bar->GetAutoSavePaths(),
              (std::map<int32_t, std::string>{{0, Auto("a.sav")}, {1, Auto("b.sav")}, {2, Auto("c.sav")}}));
    Choose(Entry(kAutoSaveMenu, 1));
    Choose(Entry(kAutoSaveMenu, 0));
    EXPECT_EQ(game->requests, (Requests{{"loadfile", "a00" + Auto("a.sav")}, {"loadfile", "a00" + Auto("b.sav")}}));
    // An index the map does not hold loads nothing.
    game->requests.clear();
    bar->OnLoadAutoSave(7, nullptr);
    EXPECT_TRUE(game->requests.empty());
}

TEST_F(MenubarSubmenusTest, AutomaticSavesOfTheSameMomentAreAllListed) {
    const uint64_t same = LocalFileTime(2015, 6, 7, 8, 9, 10);
    AddAutoSave("autosave", "first.sav", same);
    AddAutoSave("autosave", "second.sav", same);
    bar->BuildSubmenus();
    const auto entries = Entries(kAutoSaveMenu);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "[2015/06/07 08:09:10]<最新>");
    EXPECT_EQ(entries[1].first, "[2015/06/07 08:09:10]");
    Choose(Entry(kAutoSaveMenu, 0));
    Choose(Entry(kAutoSaveMenu, 1));
    EXPECT_EQ(game->requests,
              (Requests{{"loadfile", "a00" + Auto("second.sav")}, {"loadfile", "a00" + Auto("first.sav")}}));
}

// Of more automatic saves than a menu shows, the submenu lists the newest, as many as a
// menu shows, and so does every rebuild: no entry stays behind past them (a rebuild
// clears only the entries a menu shows), the menu the window gets holds the same
// entries, and each entry loads its own file.
TEST_F(MenubarSubmenusTest, ManyAutomaticSavesListTheNewestThatAMenuShows) {
    constexpr int kSaves = 1000;
    const uint64_t first = LocalFileTime(2020, 1, 1, 0, 0, 0);
    for (int i = 0; i < kSaves; ++i)
        AddAutoSave("autosave", std::to_string(i) + ".sav", first + uint64_t(i) * 10000000u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        bar->SetState(round % 2 ? kIdle : kGame);
        bar->BuildSubmenus();
        IQCDBNode* menu = bar->FindSubmenu(nullptr, kAutoSaveMenu);
        ASSERT_NE(menu, nullptr);
        int32_t children = 0;
        QLibCDBEnum* e = menu->BeginChild();
        while (menu->NextChild(e)) ++children;
        menu->EndChild(e);
        EXPECT_EQ(children, kAutoSaveEntries);
        const std::vector<IQCDBNode*> items = Items(menu);
        ASSERT_EQ(items.size(), size_t(kAutoSaveEntries));
        EXPECT_EQ(ItemString(items.front(), "string"), "[2020/01/01 00:16:39]<最新>");  // the 1000th, 999 s on
        EXPECT_EQ(ItemString(items[1], "string"), "[2020/01/01 00:16:38]");
        EXPECT_EQ(ItemString(items.back(), "string"), "[2020/01/01 00:13:20]");  // the 801st
        EXPECT_EQ(bar->GetAutoSavePaths().size(), size_t(kAutoSaveEntries));
        // The menu the window shows.
        const platform::MenuHandle shown = bar->BuildMenu();
        const platform::MenuItem* load = nullptr;
        for (const platform::MenuItem& m : shown->items)
            if (m.text == "ロード(&L)") load = &m;
        ASSERT_NE(load, nullptr);
        const platform::MenuItem* autos = nullptr;
        for (const platform::MenuItem& m : load->items)
            if (m.text == "オートセーブされたデータ(&A)") autos = &m;
        ASSERT_NE(autos, nullptr);
        ASSERT_EQ(autos->items.size(), size_t(kAutoSaveEntries));
        EXPECT_EQ(autos->items.front().text, "[2020/01/01 00:16:39]<最新>");
        EXPECT_EQ(autos->items.back().text, "[2020/01/01 00:13:20]");
    }
    game->requests.clear();
    Choose(Entry(kAutoSaveMenu, kAutoSaveEntries - 1));
    Choose(Entry(kAutoSaveMenu, 0));
    EXPECT_EQ(game->requests, (Requests{{"loadfile", "a00" + Auto("800.sav")}, {"loadfile", "a00" + Auto("999.sav")}}));
}

TEST_F(MenubarSubmenusTest, CommandIdsStayTheSameAcrossRebuilds) {
    for (int i = 0; i < 3; ++i)
        AddAutoSave("autosave", std::to_string(i) + ".sav", LocalFileTime(2016, 1, 1 + i, 0, 0, 0));
    bar->BuildSubmenus();
    auto ids = [&] {
        std::vector<int32_t> all;
        for (const char* path : {kQuickSaveMenu, kQuickLoadMenu, kAutoSaveMenu})
            for (IQCDBNode* item : Items(bar->FindSubmenu(nullptr, path)))
                all.push_back(ItemLong(item, "callback_handle"));
        return all;
    };
    const std::vector<int32_t> first = ids();
    int32_t highest = 0;
    for (int32_t id : first) highest = std::max(highest, id);
    for (int i = 0; i < 200; ++i) {
        bar->SetState(i % 2 ? kGame : kIdle);
        bar->BuildSubmenus();
    }
    EXPECT_EQ(ids(), first);
    // A slot that becomes usable takes an id once; later rebuilds keep it.
    WriteQuickSave(1, LocalFileTime(2016, 2, 2, 0, 0, 0));
    bar->BuildSubmenus();
    const int32_t slotId = ItemLong(Entry(kQuickLoadMenu, 0), "callback_handle");
    EXPECT_GT(slotId, highest);
    for (int i = 0; i < 50; ++i) bar->SetState(kGame), bar->BuildSubmenus();
    EXPECT_EQ(ItemLong(Entry(kQuickLoadMenu, 0), "callback_handle"), slotId);
}

TEST_F(MenubarSubmenusTest, LastAutomaticSaveIsTheCurrentGamesOwn) {
    Local()->CreateString("game/uid")->Set("GAME");
    Local()->CreateString("game/lastautosave/save_uid")->Set("SAVE2");
    game->AddAutoSave("autosave", "/u/AUTOSAVE/a1.sav", 100, "OTHER", "SAVE2");
    game->AddAutoSave("autosave", "/u/AUTOSAVE/a0.sav", 300);  // unreadable information: passed over
    game->AddAutoSave("autosave", "/u/AUTOSAVE/a3.sav", 200, "GAME", "SAVE2");
    game->AddAutoSave("autosave", "/u/AUTOSAVE/a2.sav", 400, "GAME", "SAVE1");
    uint64_t time = 0;
    EXPECT_EQ(bar->FindLastAutoSave(&time), "/u/AUTOSAVE/a3.sav");
    EXPECT_EQ(time, 200u);

    // Walked in path order: the first match wins.
    game->AddAutoSave("autosave", "/u/AUTOSAVE/a2b.sav", 500, "GAME", "SAVE2");
    EXPECT_EQ(bar->FindLastAutoSave(&time), "/u/AUTOSAVE/a2b.sav");
    EXPECT_EQ(time, 500u);

    // Saves without ids are never the current game's, even when the game has none.
    game->autoSaves.clear();
    game->infos.clear();
    Local()->CreateString("game/uid")->Set("");
    Local()->RemoveData("game/lastautosave/save_uid");
    game->AddAutoSave("autosave", "/u/AUTOSAVE/foreign.sav", 100, "", "");
    EXPECT_EQ(bar->FindLastAutoSave(), "");
    // A last save id stored as a number is no id.
    Local()->CreateString("game/uid")->Set("GAME");
    Local()->CreateLong("game/lastautosave/save_uid")->Set(5);
    game->AddAutoSave("autosave", "/u/AUTOSAVE/b.sav", 100, "GAME", "5");
    EXPECT_EQ(bar->FindLastAutoSave(), "");
    EXPECT_EQ(game->overlappingListings, 0);
    EXPECT_FALSE(game->listing);
}

TEST_F(MenubarSubmenusTest, SuspendedSaveIsTheFirstAbortSave) {
    EXPECT_EQ(bar->FindSuspendedSave(), "");
    game->AddAutoSave("abort", "/u/AUTOSAVE/abort1.sav", 42);
    game->AddAutoSave("abort", "/u/AUTOSAVE/abort0.sav", 43);
    uint64_t time = 0;
    EXPECT_EQ(bar->FindSuspendedSave(&time), "/u/AUTOSAVE/abort1.sav");
    EXPECT_EQ(time, 42u);
    EXPECT_FALSE(game->listing);
    SetScenarioPlayer(nullptr);
    EXPECT_EQ(bar->FindSuspendedSave(), "");
    EXPECT_EQ(bar->FindLastAutoSave(), "");
}

// A named pipe put in a quick save's place at any moment (here: a link turned between a
// save and a pipe, as fast as it goes) never holds the check that reads the save times.
// A reader that waits on the pipe stops counting its calls; the turning side then finds
// it holding the pipe open, lets it go and says so.
TEST(MenubarSaveTimes, APipeInASavesPlaceIsNeverWaitedOn) {
    qlibtest::TempFolder dir;
    ASSERT_FALSE(dir.Root().empty()) << "no temporary folder";
    const std::string save = dir.Root() + "/save", pipe = dir.Root() + "/pipe", slot = dir.Root() + "/slot";
    std::ofstream(save) << "data";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << "mkfifo " << pipe;
    ASSERT_EQ(::symlink(save.c_str(), slot.c_str()), 0);

    constexpr int kCalls = 20000, kStalledTurns = 100000;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    int caught = 0;
    std::thread turner([&] {
        const std::string next = slot + ".next";
        int lastCalls = -1, stalled = 0;
        for (int turn = 0; !done; ++turn) {
            ::unlink(next.c_str());
            if (::symlink(turn % 2 ? save.c_str() : pipe.c_str(), next.c_str()) == 0)
                ::rename(next.c_str(), slot.c_str());
            const int now = calls;
            stalled = now == lastCalls ? stalled + 1 : 0;
            lastCalls = now;
            if (stalled < kStalledTurns) continue;
            // No call ended over many turns: a reader waiting on the pipe lets a writer in.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++caught;
                ::close(fd);
            }
            stalled = 0;
        }
    });
    for (int i = 0; i < kCalls; ++i) {
        detail::ReadableWriteTime(slot);
        ++calls;
    }
    done = true;
    turner.join();
    EXPECT_EQ(caught, 0) << "the save-time check waited on a pipe";
    // The save itself still has its time.
    ::unlink(slot.c_str());
    ASSERT_EQ(::symlink(save.c_str(), slot.c_str()), 0);
    EXPECT_NE(detail::ReadableWriteTime(slot), 0u);
    ::unlink(slot.c_str());
    ASSERT_EQ(::symlink(pipe.c_str(), slot.c_str()), 0);
    EXPECT_EQ(detail::ReadableWriteTime(slot), 0u);
}

}  // namespace
