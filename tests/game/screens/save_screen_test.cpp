// The save and load screen over real folders and save records: the stored last folder
// and sort type, saving into the new entry and loading it back, the folder page telling
// what its pages wrote, the sort buttons, deleting with the panel emptied, the
// right-click menu on the entry it selects, and leaving the screen.
#include "game/screens/save_screen.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "common/system_log_capture.h"
#include "game/common_menu.h"
#include "game/fake_services.h"
#include "game/game_services.h"
#include "game/jump_list.h"
#include "game/save_files.h"
#include "game/screens/save_actions.h"
#include "platform/text_encoding.h"
#include "save_widget_fixture.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "storage/host_path.h"

namespace {
using namespace savewidget;

// The characters a text sprite holds (CP932).
std::string Shown(QLibTextSprite* text) {
    std::string out;
    if (!text) return out;
    for (const TextCharEntry& e : text->GetEntries()) {
        if (!e.IsBody()) continue;
        if (e.code > 0xFF) out += char(e.code >> 8);
        out += char(e.code & 0xFF);
    }
    return out;
}

class SaveScreenTest : public SaveWidgetTest {
protected:
    void SetUp() override {
        SaveWidgetTest::SetUp();
        AddPicture(savelist::kLayoutPicture, PartsPicture(kScreenW, kScreenH)
                                                 .Layer("%title", RECT{10, 5, 110, 25})
                                                 .Layer("%bt_close", RECT{580, 5, 620, 25})
                                                 .Layer("%bt_up", RECT{530, 5, 570, 25})
                                                 .Layer("%foldername", RECT{200, 5, 500, 45})
                                                 .Layer("%btn_sort", RECT{10, 50, 30, 70})
                                                 .Layer("%btn_sort", RECT{40, 50, 60, 70})
                                                 .Layer("%btn_sort", RECT{70, 50, 90, 70})
                                                 .Layer("%margin", RECT{0, 0, 10, 10})
                                                 .Layer("%scrollarea", RECT{10, 80, 320, 400})
                                                 .Layer("%list", RECT{10, 80, 320, 400})
                                                 .Layer("%btn_up", RECT{330, 80, 350, 100})
                                                 .Layer("%btn_down", RECT{330, 380, 350, 400})
                                                 .Layer("%scr_base", RECT{330, 100, 350, 380})
                                                 .Layer("%scr_area", RECT{330, 100, 350, 380})
                                                 .Layer("%inf_thumb", RECT{400, 80, 600, 240})
                                                 .Layer("%inf_text", RECT{400, 250, 630, 270})
                                                 .Layer("%inf_text", RECT{400, 270, 630, 290})
                                                 .Layer("%inf_text", RECT{400, 290, 630, 330})
                                                 .Layer("%inf_btn_ren", RECT{400, 400, 440, 420})
                                                 .Layer("%inf_btn_del", RECT{450, 400, 490, 420})
                                                 .Layer("%inf_btn_open", RECT{500, 400, 540, 420})
                                                 .Colour([](int32_t, int32_t) { return 0u; })
                                                 .Build());
        for (const char* name : {"btn_close", "btn_uplevel", "btn_up", "btn_down", "scr_pick", "btn_inf_ren",
                                 "btn_inf_del", "btn_inf_open", "btn_inf_save", "btn_inf_load"})
            AddSave2((std::string(name) + ".png").c_str(), Looks(20, 20, PartsPicture(40, 20)));
        AddSave2("scr_base.png", PartsPicture(20, 280).Build());
        AddSave2("savewin.jpg", PartsPicture(kScreenW, kScreenH).Build());
        AddPicture("pic/parts/common/cmn_window.png", gametest::CommonWindowPicture().Build());
        AddPicture("pic/parts/common/cmn_select.png", PartsPicture(50, 20).Layer("%text", RECT{5, 2, 45, 18}).Build());
        services.askYesNo = [this](const char* q, int32_t) {
            questions.push_back(q);
            return true;
        };
        services.postNotice = [this](const char* text, int32_t, int32_t) { notices.push_back(text); };
        dialogs.askYesNo = [this](const std::string& q) {
            questions.push_back(q);
            return true;
        };
        frameLimit = 4000;
    }
    void TearDown() override {
        onFrame = nullptr;
        SaveWidgetTest::TearDown();
    }
    template <class T>
    T* Find() {
        for (const auto& e : root->GetAllJobs())
            if (auto* job = dynamic_cast<T*>(e.job); job && job->IsVisible()) return job;
        return nullptr;
    }
    // Runs the screen with a script called once per frame until it answers true (then
    // nothing more is scripted); the screen's result.
    bool RunScreen(int32_t mode, std::string* path, std::function<bool()> script) {
        bool done = false;
        onFrame = [&] {
            if (!done) done = script();
        };
        const bool result = OpenSaveLoadScreen(services, store, dialogs, path, mode);
        onFrame = nullptr;
        EXPECT_TRUE(done);
        return result;
    }
    // Sends an entry's own event, as a click on it would.
    static void Exec(AvgSaveMenuItem2* item) { AvgSaveListMenu2::FireExec(item); }
    void Escape() { Release(KeyButton::Escape); }
    IQCDBNode* Global() { return player->GetGlobalCDB(); }
    // A point of the screen over the entry and over no other entry of its list, or false.
    static bool PointOver(AvgSaveListMenu2* list, int32_t index, POINT* at) {
        for (int32_t y = 0; y < kScreenH; y += 5)
            for (int32_t x = 0; x < kScreenW; x += 5) {
                const POINT p{x, y};
                bool other = false;
                for (int32_t i = 0; i < list->GetItemCount(); ++i)
                    other = other || (i != index && list->GetSaveItem(i)->HitTest(&p));
                if (!other && list->GetSaveItem(index)->HitTest(&p)) {
                    *at = p;
                    return true;
                }
            }
        return false;
    }
    std::string SortType() { return ReadTreeString(Global(), savescreen::kSortTypeKey); }

    gametest::FakeServices services;
    SaveItemDialogs dialogs;
    std::vector<std::string> questions, notices;
};

TEST_F(SaveScreenTest, StoredFolderAndSortTypeAreChecked) {
    ref_ptr<IQCDBNode> global = CreateCDBNode();
    EXPECT_EQ(ReadLastSaveFolder(global.Get(), 1), -1);
    global->CreateString(savescreen::kLastFolderKey)->Set("3");
    EXPECT_EQ(ReadLastSaveFolder(global.Get(), 1), -1);  // not a number item
    const struct {
        int32_t value, mode, expected;
    } cases[] = {{0, 0, 0},     {9, 0, 9},     {10, 0, -1},      {-1, 1, -1},     {-10, 0, -1},
                 {-10, 1, -10}, {-11, 1, -11}, {INT_MAX, 1, -1}, {INT_MIN, 1, -1}};
    for (const auto& c : cases) {
        global->CreateLong(savescreen::kLastFolderKey)->Set(c.value);
        EXPECT_EQ(ReadLastSaveFolder(global.Get(), c.mode), c.expected) << c.value << " mode " << c.mode;
    }
    EXPECT_EQ(ReadSortType(global.Get()), "dn");
    global->CreateString(savescreen::kSortTypeKey)->Set("u");
    EXPECT_EQ(ReadSortType(global.Get()), "dn");
    global->CreateString(savescreen::kSortTypeKey)->Set("nr");
    EXPECT_EQ(ReadSortType(global.Get()), "nr");
}

TEST_F(SaveScreenTest, SaveIntoANewEntryThenLoadItBack) {
    std::string path;
    int step = 0;
    int32_t folders = 0;
    const bool saved = RunScreen(0, &path, [&] {
        switch (step) {
            case 0:
                if (auto* list = Find<AvgSaveFolderListMenu>()) {
                    folders = list->GetItemCount();
                    Exec(list->GetSaveItem(0));  // SAVEDATA01
                    ++step;
                }
                return false;
            case 1:
                if (auto* list = Find<AvgSaveDataListMenu>()) {
                    EXPECT_EQ(list->GetItemCount(), 1);  // only the new entry
                    Exec(list->GetSaveItem(0));
                    ++step;
                }
                return false;
            case 2:
                if (auto* list = Find<AvgSaveDataListMenu>(); list && list->GetItemCount() == 2) {
                    // The saved entry is shown in the panel, a new entry offered again.
                    AvgSaveMenuItem2* shown = list->GetSaveItem(list->GetInfoItem());
                    EXPECT_TRUE(shown && shown->GetState() == SaveItemState::Normal);
                    Escape();
                    ++step;
                }
                return false;
            case 3:
                if (Find<AvgSaveFolderListMenu>() && !Find<AvgSaveDataListMenu>()) {
                    Escape();
                    return true;
                }
                return false;
        }
        return false;
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(folders, 10);
    EXPECT_EQ(questions, std::vector<std::string>{kSaveQuestion});
    EXPECT_EQ(notices, std::vector<std::string>{kSavedNotice});
    EXPECT_EQ(ReadTreeLong(Global(), savescreen::kLastFolderKey), 0);
    EXPECT_EQ(SortType(), "dn");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Folder("SAVEDATA01")))
        if (e.path().extension() == ".sav") files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);

    // The load screen opens on that folder; loading ends the screen with the path.
    questions.clear();
    const bool left = RunScreen(1, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        EXPECT_EQ(Find<AvgSaveFolderListMenu>(), nullptr);
        EXPECT_EQ(list->GetItemCount(), 1);
        Exec(list->GetSaveItem(0));
        return true;
    });
    EXPECT_FALSE(left);
    EXPECT_EQ(questions, std::vector<std::string>{kLoadQuestion});
    EXPECT_EQ(std::filesystem::path(QLibHostPath(path.c_str())), std::filesystem::path(files[0]));
}

// Another player of the same folder saves under the name the new entry chose, while
// the question shows: the new save goes to the next free name of that second and
// leaves the other save as it was; the entry then stands for the file it went to.
TEST_F(SaveScreenTest, ANewSaveWhoseNameWasTakenMeanwhileGoesToTheNextFreeName) {
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(0);
    const std::string folder = Folder("SAVEDATA01") + "/";
    const std::string theirs = "a save another player made";
    std::string chosen;
    services.askYesNo = [&](const char* q, int32_t) {
        questions.push_back(q);
        auto* list = Find<AvgSaveDataListMenu>();
        auto* entry = list ? static_cast<AvgSaveDataItem2*>(list->GetSaveItem(0)) : nullptr;
        chosen = entry ? QLibHostPath(entry->GetPath().c_str()) : std::string();
        if (!chosen.empty()) sctest::WriteFile(chosen, theirs);
        return true;
    };
    std::string shownPath, shownState, path;
    int step = 0;
    EXPECT_TRUE(RunScreen(0, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        if (step == 0) {
            Exec(list->GetSaveItem(0));
            ++step;
            return false;
        }
        if (list->GetItemCount() != 2) return false;
        auto* saved = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(list->GetInfoItem()));
        shownPath = QLibHostPath(saved->GetPath().c_str());
        shownState = saved->GetState() + (saved->IsValid() ? " valid" : " invalid");
        Release(KeyButton::MouseRight);
        input->pos = POINT{5, 470};
        return true;
    }));
    EXPECT_EQ(chosen, folder + "save201102100900000.sav");
    EXPECT_EQ(questions, std::vector<std::string>{kSaveQuestion});  // a new save, not an overwrite
    EXPECT_EQ(notices, std::vector<std::string>{kSavedNotice});
    EXPECT_TRUE(qlibtest::ReadFile(chosen) == theirs) << "the other player's save was replaced";
    EXPECT_EQ(shownPath, folder + "save201102100900001.sav");
    EXPECT_EQ(shownState, "normal valid");
    EXPECT_EQ(player->CheckSaveFile(shownPath.c_str()), QLIB_S_OK);
}

// Other players of the folder took the ten names of the current second before the click
// on the entry for a new save: whichever way the entry is asked to save, the player is
// told that no name is left and where (a box and one line of the system log), nothing is
// asked, and the other saves are left as they were.
TEST_F(SaveScreenTest, ANewSaveWithEveryNameOfItsSecondTakenIsToldAsNotMade) {
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(0);
    const std::string folder = Folder("SAVEDATA01");
    const auto name = [&](int digit) { return folder + "/save20110210090000" + std::to_string(digit) + ".sav"; };
    for (int d = 0; d <= 9; ++d) WriteSave(name(d), ("theirs " + std::to_string(d)).c_str(), now);
    std::vector<std::string> before;
    for (int d = 0; d <= 9; ++d) before.push_back(qlibtest::ReadFile(name(d)));
    const std::string cause = "新しいファイルに使える名前が、どれもほかのファイルに使われています。";
    const std::string shown = game::ShownPath(folder);
    struct Way {
        const char* what;
        std::function<void(AvgSaveMenuItem2*)> ask;
    };
    const Way ways[] = {
        {"the panel's button", [](AvgSaveMenuItem2* item) { Exec(item); }},
        {"a double click", [](AvgSaveMenuItem2* item) { item->OnDoubleClick(); }},
        {"the keyboard's press", [](AvgSaveMenuItem2* item) { item->OnPress(false); }},
        {"a click, then the panel's button",
         [](AvgSaveMenuItem2* item) {
             item->OnPress(true);
             Exec(item);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        questions.clear();
        notices.clear();
        services.messages.clear();
        qlibtest::SystemLogCapture log;
        std::string path, state;
        int step = 0, frames = 0;
        EXPECT_TRUE(RunScreen(0, &path, [&] {
            auto* list = Find<AvgSaveDataListMenu>();
            if (!list) return false;
            if (step == 0) {
                AvgSaveMenuItem2* fresh = list->GetSaveItem(0);
                state = fresh ? fresh->GetState() : "none";
                if (fresh) way.ask(fresh);
                ++step;
                return false;
            }
            // Told at once, or never: a few frames to act on the entry's event.
            if (services.messages.empty() && ++frames < 30) return false;
            Release(KeyButton::MouseRight);
            input->pos = POINT{5, 470};
            return true;
        }));
        EXPECT_EQ(state, SaveItemState::New);
        EXPECT_TRUE(questions.empty());
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(services.messages,
                  std::vector<std::string>{std::string(kSaveFailedNotice) + "\n" + cause + "\n" + shown});
        std::vector<std::string> lines;
        std::istringstream logged(platform::Utf8ToCp932(log.Text()));
        for (std::string line; std::getline(logged, line);)
            if (line.find(kSaveFailedNotice) != std::string::npos) lines.push_back(line);
        EXPECT_EQ(lines, std::vector<std::string>{std::string(kSaveFailedNotice) + cause + " " + shown + "\r"});
        std::vector<std::string> after;
        for (int d = 0; d <= 9; ++d) after.push_back(qlibtest::ReadFile(name(d)));
        EXPECT_TRUE(after == before) << "another player's save was changed";
        size_t saves = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder)) saves += e.path().extension() == ".sav";
        EXPECT_EQ(saves, 10u);
    }
}

// Back on the folder page, the folder's tile and the panel tell what its page just did:
// a first save counted, then the last save deleted again.
TEST_F(SaveScreenTest, TheFolderPageTellsWhatItsPageWrote) {
    const std::string unused = "[未使用]", one = "[ 1個]";
    std::string path;
    int step = 0;
    std::vector<std::string> tiles, panels;
    // The count of an information line, without the last use after it.
    auto count = [](const std::string& line) { return line.substr(0, line.find(']') + 1); };
    auto folderPage = [&](AvgSaveFolderListMenu* list) {
        auto* folder = static_cast<AvgSaveFolderItem2*>(list->GetSaveItem(1));  // SAVEDATA02
        tiles.push_back(count(Shown(folder->GetInformationSprite())));
        panels.push_back(list->GetInfoItem() == 1 ? count(Shown(list->GetInfoText(1))) : "(none)");
    };
    const bool left = RunScreen(0, &path, [&] {
        auto* folders = Find<AvgSaveFolderListMenu>();
        auto* saves = Find<AvgSaveDataListMenu>();
        switch (step) {
            case 0:
            case 3:
                if (!folders || saves) return false;
                if (step == 3) folderPage(folders);
                folders->ShowItemInfo(1);
                if (step == 0) folderPage(folders);
                Exec(folders->GetSaveItem(1));
                ++step;
                return false;
            case 1:  // save into the new entry
                if (!saves) return false;
                Exec(saves->GetSaveItem(0));
                ++step;
                return false;
            case 2:
            case 5:
                if (!saves || saves->GetItemCount() != (step == 2 ? 2 : 1)) return false;
                Escape();
                ++step;
                return false;
            case 4:  // delete the save
                if (!saves || saves->GetItemCount() != 2) return false;
                for (int32_t i = 0; i < 2; ++i)
                    if (saves->GetSaveItem(i)->GetState() == SaveItemState::Normal)
                        saves->GetSaveItem(i)->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
                ++step;
                return false;
            case 6:
                if (!folders || saves) return false;
                folderPage(folders);
                Escape();
                return true;
        }
        return false;
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(tiles, (std::vector<std::string>{unused, one, unused}));
    EXPECT_EQ(panels, (std::vector<std::string>{unused, one, unused}));
}

// A right click on an entry that is not the selected one selects it before its menu
// opens: the menu never acts on an entry the panel does not show. On either page.
TEST_F(SaveScreenTest, ARightClickSelectsTheEntryOfItsMenu) {
    WriteSave(Folder("SAVEDATA02") + "/save201101010900000.sav", "first", kNewYear2011);
    WriteSave(Folder("SAVEDATA02") + "/save201101010900010.sav", "second", kNewYear2011 + 60);
    const struct {
        const char* page;
        int32_t mode;
        int32_t lastFolder;  // -1: none stored yet, the folder page
    } cases[] = {{"folder page", 0, -1}, {"save page", 1, 1}};
    for (const auto& c : cases) {
        if (c.lastFolder != -1) Global()->CreateLong(savescreen::kLastFolderKey)->Set(c.lastFolder);
        std::string path;
        int step = 0;
        POINT at{};
        int32_t infoAtMenu = -2;
        bool onAtMenu = false, otherOffAtMenu = false;
        std::string panelAtMenu, entryAtMenu;
        const bool left = RunScreen(c.mode, &path, [&] {
            AvgSaveListMenu2* list = c.lastFolder == -1 ? static_cast<AvgSaveListMenu2*>(Find<AvgSaveFolderListMenu>())
                                                        : Find<AvgSaveDataListMenu>();
            if (!list || list->GetItemCount() < 2) return false;
            switch (step) {
                case 0:
                    list->ShowItemInfo(0);
                    if (!PointOver(list, 1, &at)) {
                        ADD_FAILURE() << c.page << ": no point over the second entry";
                        Escape();
                        return true;
                    }
                    Point(at.x, at.y);
                    ++step;
                    return false;
                case 1:  // the pointer rests on the entry, then the right button
                    if (!list->GetSaveItem(1)->IsFocused()) return false;
                    Release(KeyButton::MouseRight);
                    ++step;
                    return false;
                default: {
                    AvgCommonMenu* menu = Find<AvgCommonMenu>();
                    if (!menu || menu->IsEffectRunning()) return false;
                    infoAtMenu = list->GetInfoItem();
                    onAtMenu = list->GetSaveItem(1)->IsOn();
                    otherOffAtMenu = !list->GetSaveItem(0)->IsOn();
                    panelAtMenu = Shown(list->GetInfoText(0));
                    entryAtMenu = list->GetSaveItem(1)->GetInfoText1();
                    menu->SetSelectedId(SaveMenuCommand::Close);
                    return true;
                }
            }
        });
        EXPECT_TRUE(left) << c.page;
        EXPECT_EQ(infoAtMenu, 1) << c.page;
        EXPECT_TRUE(onAtMenu) << c.page;
        EXPECT_TRUE(otherOffAtMenu) << c.page;
        EXPECT_EQ(panelAtMenu, entryAtMenu) << c.page;
    }
}

TEST_F(SaveScreenTest, SortButtonsAndDeleteKeepThePanelTrue) {
    WriteSave(Folder("SAVEDATA02") + "/save201101010900000.sav", "b", kNewYear2011 + 60);
    WriteSave(Folder("SAVEDATA02") + "/save201101010900010.sav", "c", kNewYear2011);
    WriteSave(Folder("SAVEDATA02") + "/save201101010900020.sav", "a", kNewYear2011 + 120);
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(1);
    std::string path;
    int step = 0;
    std::vector<std::string> titles;
    auto order = [&](AvgSaveDataListMenu* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetSaveItem(i)->GetInfoText1());
        return out;
    };
    const bool left = RunScreen(1, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        AvgSaveSortButton* name = nullptr;
        for (const auto& e : root->GetAllJobs())
            if (auto* b = dynamic_cast<AvgSaveSortButton*>(e.job); b && b->GetKindName() == "name") name = b;
        switch (step) {
            case 0:
                EXPECT_EQ(order(list), (std::vector<std::string>{"b", "c", "a"}));  // by file name
                list->ShowItemInfo(1);                                              // "c"
                name->OnRelease(false, true);
                ++step;
                return false;
            case 1:
                EXPECT_EQ(order(list), (std::vector<std::string>{"a", "b", "c"}));
                // The panel still shows "c", at its new place.
                EXPECT_EQ(list->GetInfoItem(), 2);
                name->OnRelease(false, true);  // again: reversed
                ++step;
                return false;
            case 2:
                EXPECT_EQ(order(list), (std::vector<std::string>{"c", "b", "a"}));
                EXPECT_EQ(list->GetInfoItem(), 0);
                list->GetSaveItem(0)->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
                ++step;
                return false;
            case 3:
                if (list->GetItemCount() != 2) return false;
                // The deleted save is gone from the panel; nothing acts on "b" in its name.
                EXPECT_EQ(list->GetInfoItem(), -1);
                EXPECT_FALSE(list->GetOpenButton()->IsVisible());
                Release(KeyButton::MouseRight);  // over no entry: the screen closes
                input->pos = POINT{5, 470};
                return true;
        }
        return false;
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(SortType(), "nr");
    EXPECT_FALSE(std::filesystem::exists(Folder("SAVEDATA02") + "/save201101010900010.sav"));
    EXPECT_EQ(questions.size(), 1u);  // the delete's own question
}

// A save deleted on the load screen is offered no more: the recent saves (built again
// whenever the saves change, as the game builds them) no longer name it once it is gone,
// and name the saves that are still there.
TEST_F(SaveScreenTest, ADeletedSaveLeavesTheRecentSaves) {
    const std::string quick = Folder("QUICKSAVE");
    WriteSave(quick + "/qsave01.sav", "first", kNewYear2011);
    WriteSave(quick + "/qsave02.sav", "second", kNewYear2011 + 60);
    AvgJumpList jumpList("Test.App");
    const auto recent = [&] {
        FileSaveLists lists(player.Get(), g_user);
        FillRecentSaves(&jumpList, lists);
        jumpList.Commit();
        std::vector<std::string> arguments;
        for (const JumpListItem& item : jumpList.GetItems(kJumpListRecentSaves)) arguments.push_back(item.arguments);
        return arguments;
    };
    const std::string first = "load:q 1" + quick + "\\qsave01.sav", second = "load:q 2" + quick + "\\qsave02.sav";
    ASSERT_EQ(recent(), (std::vector<std::string>{second, first}));
    services.savesChanged = [&] { recent(); };
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(SaveFolder::Quick);
    std::string path;
    int step = 0;
    const bool left = RunScreen(1, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        switch (step) {
            case 0:
                if (!list) return false;
                // The slot's entry deletes itself, as its panel button or its menu has it do.
                list->GetSaveItem(1)->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
                ++step;
                return false;
            case 1:
                if (std::filesystem::exists(quick + "/qsave02.sav")) return false;
                Escape();
                ++step;
                return false;
            default:
                if (list || !Find<AvgSaveFolderListMenu>()) return false;
                Escape();
                return true;
        }
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(questions.size(), 1u);  // the delete's own question
    const auto* backend = static_cast<RecordingJumpListBackend*>(jumpList.GetBackend());
    ASSERT_FALSE(backend->GetCommitted().empty());
    std::vector<std::string> committed;
    for (const JumpListCategory& category : backend->GetCommitted())
        for (const JumpListItem& item : category.items) committed.push_back(item.arguments);
    EXPECT_EQ(committed, std::vector<std::string>{first});
}

// A quick save deleted on the load screen leaves its slot where it was, as an empty slot,
// at once: the page goes on showing the ten slots, as it shows them when opened again.
TEST_F(SaveScreenTest, ADeletedQuickSaveLeavesItsSlotEmptyAtOnce) {
    const std::string quick = Folder("QUICKSAVE");
    for (int i = 1; i <= 3; ++i)
        WriteSave(quick + "/qsave0" + std::to_string(i) + ".sav", ("quick " + std::to_string(i)).c_str(),
                  kNewYear2011 + 60 * i);
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(SaveFolder::Quick);
    // Each entry's state, slot and file, and how many entries the list shows.
    const auto slots = [](AvgSaveDataListMenu* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            auto* item = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(i));
            const std::string& file = item->GetPath();
            out.push_back(item->GetState() + " " + std::to_string(item->GetItemNumber()) + " " +
                          file.substr(file.find_last_of("\\/") + 1));
        }
        return out;
    };
    const auto shownEntries = [&](AvgSaveDataListMenu* list) {
        int32_t n = 0;
        for (const auto& e : root->GetAllJobs())
            if (auto* item = dynamic_cast<AvgSaveDataItem2*>(e.job); item && item->GetParent() == list) ++n;
        return n;
    };
    std::vector<std::string> before, after, reopened;
    int32_t shownAfter = 0, infoAfter = -2;
    std::string path;
    int step = 0;
    EXPECT_TRUE(RunScreen(1, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        switch (step) {
            case 0:
                before = slots(list);
                list->ShowItemInfo(2);
                list->GetSaveItem(2)->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
                ++step;
                return false;
            default:
                if (std::filesystem::exists(quick + "/qsave03.sav")) return false;
                after = slots(list);
                shownAfter = shownEntries(list);
                infoAfter = list->GetInfoItem();
                Release(KeyButton::MouseRight);  // over no entry: the screen closes
                input->pos = POINT{5, 470};
                return true;
        }
    }));
    EXPECT_TRUE(RunScreen(1, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        reopened = slots(list);
        Release(KeyButton::MouseRight);
        input->pos = POINT{5, 470};
        return true;
    }));
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(before[2], "normal 2 qsave03.sav");
    std::vector<std::string> expected = before;
    expected[2] = "disable 2 qsave03.sav";
    EXPECT_EQ(after, expected);
    EXPECT_EQ(shownAfter, 10);  // the deleted entry left the screen, the empty slot came
    EXPECT_EQ(infoAfter, -1);   // the panel does not go on showing the deleted save
    EXPECT_EQ(reopened, after);
    EXPECT_EQ(questions.size(), 1u);  // the delete's own question
}

// A folder that takes no new save says so where the entry for a new save would be, with
// the count of its saves, from the save that fills it; a delete makes room again at once.
TEST_F(SaveScreenTest, AFullFolderSaysSoWhereTheEntryForANewSaveWouldBe) {
    const std::string folder = Folder("SAVEDATA02");
    WriteSave(folder + "/save201101010900000.sav", "first", kNewYear2011);
    // Saves enough to leave room for one (names of the saves to the same file).
    for (int32_t i = 1; i < savelist::kMaxEntries - 1; ++i) {
        char name[40];
        std::snprintf(name, sizeof(name), "/save2011010109%04d1.sav", int(i));
        ASSERT_EQ(::link((folder + "/save201101010900000.sav").c_str(), (folder + name).c_str()), 0);
    }
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(1);
    // The first entry (the new entry's place): its state and its lines.
    const auto head = [](AvgSaveDataListMenu* list) {
        AvgSaveMenuItem2* item = list->GetSaveItem(0);
        return std::to_string(list->GetItemCount()) + " " + item->GetState() + " " + item->GetInfoText1() + " | " +
               item->GetInfoText2();
    };
    std::vector<std::string> heads;
    std::string tile, panel, advice;
    bool opens = true;
    std::string path;
    int step = 0;
    EXPECT_TRUE(RunScreen(0, &path, [&] {
        auto* list = Find<AvgSaveDataListMenu>();
        if (!list) return false;
        switch (step) {
            case 0:
                heads.push_back(head(list));
                Exec(list->GetSaveItem(0));  // the new entry: the folder is full after it
                ++step;
                return false;
            case 1: {
                if (list->GetItemCount() != savelist::kMaxEntries + 1) return false;
                heads.push_back(head(list));
                auto* full = static_cast<AvgSaveDataItem2*>(list->GetSaveItem(0));
                opens = full->CanOpen() || full->CanDelete() || full->CanRename() || !full->GetTargetPath().empty();
                full->RealizeNow();
                tile = Shown(full->GetTitleSprite()) + " | " + Shown(full->GetDateSprite());
                list->ShowItemInfo(0);
                panel = Shown(list->GetInfoText(0)) + " | " + Shown(list->GetInfoText(1));
                advice = Shown(list->GetInfoText(2));
                opens = opens || list->GetOpenButton()->IsVisible();
                // A save deleted: room for a new one again.
                list->GetSaveItem(1)->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
                ++step;
                return false;
            }
            default:
                if (list->GetItemCount() != savelist::kMaxEntries) return false;
                heads.push_back(head(list));
                Release(KeyButton::MouseRight);
                input->pos = POINT{5, 470};
                return true;
        }
    }));
    const std::string full = "このフォルダはいっぱいです";
    EXPECT_EQ(heads, (std::vector<std::string>{"1000 new 新規ファイルへセーブ | ",
                                               "1001 full " + full + " | 1000個（上限1000個）",
                                               "1000 new 新規ファイルへセーブ | "}));
    EXPECT_FALSE(opens);  // it saves nothing, is deleted or renamed by nothing
    EXPECT_EQ(tile, full + " | 1000個（上限1000個）");
    EXPECT_EQ(panel, tile);
    EXPECT_NE(advice.find("1000個まで"), std::string::npos) << advice;
    EXPECT_EQ(notices, std::vector<std::string>{kSavedNotice});
}

TEST_F(SaveScreenTest, AStoredFolderOutOfRangeOpensTheFolderPage) {
    Global()->CreateLong(savescreen::kLastFolderKey)->Set(42);
    std::string path = "untouched";
    const bool left = RunScreen(0, &path, [&] {
        if (!Find<AvgSaveFolderListMenu>()) return false;
        Escape();
        return true;
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(path, "untouched");
    EXPECT_FALSE(std::filesystem::exists(g_user + "SAVEDATA43"));
}

TEST_F(SaveScreenTest, TheHookOpensTheScreen) {
    InstallSaveLoadScreen(services);
    std::string path;
    onFrame = [&] {
        if (Find<AvgSaveFolderListMenu>()) Escape();
    };
    EXPECT_TRUE(game::OpenSaveLoadScreen(services, game::SaveLoadMode::Load, &path));
    onFrame = nullptr;
}

}  // namespace
