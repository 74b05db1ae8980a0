// Saving into an entry, confirming a load and the right-click menu of the save screen.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/another_user.h"
#include "common/stub_sc_player.h"
#include "common/temp_folder.h"
#include "common/write_fault.h"
#include "core/exception.h"
#include "game/common_menu.h"
#include "game/common_yes_no.h"
#include "game/fake_services.h"
#include "game/game_player.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_actions.h"
#include "game/widget_harness.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "shell/input.h"
#include "storage/safe_file.h"
#include "storage/stream.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A player whose save writes "SAVE <n>" (or fails without touching the file) and whose
// check accepts only files beginning with "SAVE".
class SavingPlayer : public qlibtest::StubScPlayer {
public:
    HRESULT SaveGameFile(const char* path, const char*) override {
        ++saves;
        if (failSave) return QLIB_E_FAIL;
        const std::string bytes = writeBroken ? "junk" : "SAVE " + std::to_string(saves);
        if (!safeWrite) {
            WriteFile(path, bytes);
            return QLIB_S_OK;
        }
        return WriteSafely(path, bytes, {}, nullptr);
    }
    // As the player writes a new save: it takes the first free of the names.
    HRESULT SaveNewGameFile(const std::vector<std::string>& names, const char*, std::string* written) override {
        ++saves;
        newNames = names;
        return WriteSafely(names.at(0), "SAVE " + std::to_string(saves), names, written);
    }
    // As the player writes its saves: a temporary file renamed over the old one, or given
    // the first free of the new names.
    static HRESULT WriteSafely(const std::string& path, const std::string& bytes, const std::vector<std::string>& names,
                               std::string* written) {
        ref_ptr<QLibSafeFileStream> file = MakeRef<QLibSafeFileStream>();
        if (!file->Open(path.c_str(), "wb")) return QLIB_E_FAIL;
        file->SetNewNames(names);
        file->Write(bytes.data(), uint32_t(bytes.size()));
        const bool ok = file->Commit();
        if (written) *written = file->GetNewName();
        return ok ? QLIB_S_OK : QLIB_E_FAIL;
    }
    HRESULT CheckSaveFile(const char* path) override {
        return ReadFile(path).compare(0, 4, "SAVE") == 0 ? QLIB_S_OK : QLIB_E_FAIL;
    }
    bool IsVariableDefined(const char* name) override { return variables.count(name) != 0; }
    int32_t GetVariable(const char* name) override { return variables[name]; }

    std::map<std::string, int32_t> variables;
    bool failSave = false;
    bool writeBroken = false;
    bool safeWrite = false;
    int saves = 0;
    std::vector<std::string> newNames;  // the last new save's
};

class SaveActionsTest : public gametest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        player.Reset(new SavingPlayer);
        SetScenarioPlayer(player.Get());
        services.askYesNo = [this](const char* q, int32_t) {
            questions.push_back(q);
            return answer;
        };
        services.postNotice = [this](const char* text, int32_t ms, int32_t) {
            notices.push_back(text + (" " + std::to_string(ms)));
        };
        services.savesChanged = [this] {
            ++changed;
            framesAtChange = frames - framesAtLastNotice;
        };
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        GameWidgetTest::TearDown();
    }
    int32_t LastFolder() {
        IQCDBDataLong* item = GetCDBLong(player->global.Get(), "system/save/lastsavefolder");
        return item ? item->Get() : -99;
    }
    void SetConfig(const char* key, int32_t value) { player->config->CreateLong(key)->Set(value); }

    qlibtest::TempFolder folder;
    ref_ptr<SavingPlayer> player;
    gametest::FakeServices services;
    std::vector<std::string> questions;
    std::vector<std::string> notices;
    bool answer = true;
    int changed = 0;
    int framesAtChange = -1;
    int framesAtLastNotice = 0;
};

TEST_F(SaveActionsTest, SaveAsksByWhatIsThereAndSaysHowItWent) {
    struct Case {
        const char* name;
        bool exists, bypass, answer, fail, broken, replay;
        std::vector<std::string> questions;
        const char* notice;  // null: none
        bool result;
    };
    const std::string saved = std::string(kSavedNotice) + " 2000";
    const std::string failed = std::string(kSaveFailedNotice) + " 3000";
    const Case cases[] = {
        {"new file", false, false, true, false, false, false, {kSaveQuestion}, saved.c_str(), true},
        {"over a save", true, false, true, false, false, false, {kOverwriteQuestion}, saved.c_str(), true},
        {"declined", true, false, false, false, false, false, {kOverwriteQuestion}, nullptr, false},
        {"bypassed", true, true, false, false, false, false, {}, saved.c_str(), true},
        {"write fails", true, false, true, true, false, false, {kOverwriteQuestion}, failed.c_str(), false},
        {"unreadable result", false, false, true, false, true, false, {kSaveQuestion}, failed.c_str(), false},
        {"replay", true, false, true, false, false, true, {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path("save.sav");
        std::remove(path.c_str());
        if (c.exists) WriteFile(path, "OLD");
        player->global->CreateLong("system/save/lastsavefolder")->Set(7);
        SetConfig("control/bypass_conf_save", c.bypass ? 1 : 0);
        player->failSave = c.fail;
        player->writeBroken = c.broken;
        player->variables.clear();
        if (c.replay) player->variables["%memory%"] = 2;
        answer = c.answer;
        questions.clear();
        notices.clear();
        changed = 0;

        EXPECT_EQ(SaveAction(services, path, 3), c.result);
        EXPECT_EQ(questions, c.questions);
        if (c.notice)
            EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        else if (c.replay)
            EXPECT_EQ(notices, std::vector<std::string>{std::string(kNoSaveInReplayNotice) + " 3000"});
        else
            EXPECT_TRUE(notices.empty());
        EXPECT_EQ(LastFolder(), c.result ? 3 : 7);
        EXPECT_EQ(changed, c.result ? 1 : 0);
        // Only a save that was written replaces the file; nothing else touches it.
        if (c.result) {
            EXPECT_EQ(ReadFile(path).compare(0, 4, "SAVE"), 0);
        } else if (c.exists && !c.fail) {
            EXPECT_EQ(ReadFile(path), "OLD");
        }
    }
}

TEST_F(SaveActionsTest, SavingStepsTwoFramesBeforeTheSavesChange) {
    framesAtLastNotice = frames;
    EXPECT_TRUE(SaveAction(services, folder.Path("a.sav"), 0));
    EXPECT_EQ(framesAtChange, 2);
    EXPECT_EQ(LastFolder(), 0);
}

// With the game's own question: the save is written as the question takes the yes, while
// it still shows. A request to end the program that comes then (its frames end the run:
// in the frame that takes the yes, as the box stays, as it fades) finds the save written
// and its folder remembered for the global data the end writes; a save that fails has
// its line in the system log, though nobody is told any more.
TEST_F(SaveActionsTest, TheGamesQuestionSavesAtTheYesBeforeTheRunCanEnd) {
    AddPicture(
        "pic/parts/common/cmn_window_yesno.png",
        gametest::CommonWindowPicture().Layer("%yes", RECT{10, 40, 30, 55}).Layer("%no", RECT{70, 40, 90, 55}).Build());
    AddPicture("pic/parts/common/cmn_buttons.png", gametest::CommonButtonsPicture());
    game::GameServices own = game::MakeGameServices();
    own.postNotice = services.postNotice;
    own.savesChanged = services.savesChanged;
    struct Case {
        const char* name;
        int32_t quitAfter;  // frames after the one the yes key was read in (-1: no request)
        bool fail;
    };
    const Case cases[] = {
        {"no request", -1, false},       {"in the frame that takes the yes", 1, false}, {"as the box stays", 5, false},
        {"as the box fades", 25, false}, {"a failing save, as the box stays", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Reset(new gametest::HarnessApp);  // one that has not been asked to end
        app->step = [this] { Frame(); };
        RegisterCurrentApp(app.Get());
        Frames(2);  // the question a quit closed has left
        gametest::SystemLogCapture log;
        const std::string path = folder.Path("asked.sav");
        WriteFile(path, "OLD");
        player->global->CreateLong("system/save/lastsavefolder")->Set(7);
        player->failSave = c.fail;
        player->saves = 0;
        notices.clear();
        int frame = 0, keyFrame = -1;
        onFrame = [&] {
            ++frame;
            AvgCommonYesNo* box = nullptr;
            for (const auto& e : root->GetAllJobs())
                if (auto* b = dynamic_cast<AvgCommonYesNo*>(e.job)) box = b;
            if (keyFrame < 0 && box && box->GetAlpha() == 255 && !box->IsEffectRunning()) {
                Press(YesNoKey::Yes);
                keyFrame = frame;
            }
            if (c.quitAfter >= 0 && keyFrame >= 0 && frame == keyFrame + c.quitAfter) app->RequestQuit(0);
        };
        bool saved = false, quit = false;
        try {
            saved = SaveAction(own, path, 3);
        } catch (const QLibAppQuitException&) {
            quit = true;
        }
        onFrame = nullptr;
        EXPECT_EQ(quit, c.quitAfter >= 0);
        EXPECT_EQ(player->saves, 1);
        if (c.fail) {
            EXPECT_EQ(ReadFile(path), "OLD");
            EXPECT_EQ(LastFolder(), 7);
            EXPECT_NE(platform::Utf8ToCp932(log.Text()).find(kSaveFailedNotice), std::string::npos) << log.Text();
        } else {
            EXPECT_EQ(ReadFile(path), "SAVE 1");
            EXPECT_EQ(LastFolder(), 3);
        }
        if (c.quitAfter < 0) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(notices, std::vector<std::string>{std::string(kSavedNotice) + " 2000"});
        }
    }
}

TEST_F(SaveActionsTest, EmptyPathAndBadFolderNumbers) {
    EXPECT_FALSE(SaveAction(services, "", 1));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(player->saves, 0);
    // A folder number the screen could not open again is not remembered.
    EXPECT_TRUE(SaveAction(services, folder.Path("b.sav"), 12));
    EXPECT_EQ(LastFolder(), -99);
    EXPECT_TRUE(IsScreenFolder(0, 0) && IsScreenFolder(9, 0) && IsScreenFolder(-10, 1) && IsScreenFolder(-11, 1));
    EXPECT_FALSE(IsScreenFolder(10, 1) || IsScreenFolder(-1, 1) || IsScreenFolder(-10, 0) || IsScreenFolder(-11, 0));
    EXPECT_FALSE(IsScreenFolder(INT32_MAX, 1) || IsScreenFolder(INT32_MIN, 1));
}

// A save cut short by a full disk, or whose sync or rename fails, is told with that cause
// in a box with the folder (and one line in the system log), even where the folder
// itself looks well; the old save stays as it was.
TEST_F(SaveActionsTest, ASaveWhoseWriteSyncOrRenameFailsNamesItsCause) {
    const std::string path = folder.Path("save.sav");
    player->safeWrite = true;
    for (const qlibtest::FailedWrite& c : qlibtest::kFailedWrites) {
        SCOPED_TRACE(c.what);
        WriteFile(path, "OLD");
        services.messages.clear();
        notices.clear();
        gametest::SystemLogCapture log;
        {
            qlibtest::WriteFault fault(c.step, c.error);
            EXPECT_FALSE(SaveAction(services, path, 3));
            EXPECT_EQ(fault.Failures(), 1);
        }
        const std::string told =
            std::string(kSaveFailedNotice) + "\n" + c.cause + "\n" + game::ShownPath(folder.Root());
        EXPECT_EQ(services.messages, std::vector<std::string>{told});
        EXPECT_TRUE(notices.empty());
        const std::string logged = platform::Utf8ToCp932(log.Text());
        EXPECT_NE(logged.find(std::string(kSaveFailedNotice) + c.cause), std::string::npos) << logged;
        EXPECT_EQ(ReadFile(path), "OLD");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 1);
    }
    // Written at last: nothing of the failures is left to tell.
    EXPECT_TRUE(SaveAction(services, path, 3));
    EXPECT_EQ(game::SaveFolderProblem(path), "");
}

// A new save never replaces a file: asked as a new save whatever took its name, it goes
// to the next free name of its second, and the caller learns which; with no name left
// it is told, with the cause, and nothing is touched.
TEST_F(SaveActionsTest, ANewSaveTakesTheNextFreeNameAndSaysWhich) {
    const auto name = [&](int digit) { return folder.Path("save20110210090000" + std::to_string(digit) + ".sav"); };
    struct Case {
        const char* what;
        int chosen;
        std::vector<int> taken;  // the digits other players' saves have
        int savedTo;             // -1: not saved
    };
    const Case cases[] = {
        {"a free name", 0, {}, 0},
        {"its name taken meanwhile", 0, {0}, 1},
        {"the next names taken too", 4, {4, 5}, 6},
        {"every later name taken", 7, {7, 8, 9}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int d = 0; d <= 9; ++d) std::remove(name(d).c_str());
        for (int d : c.taken) WriteFile(name(d), "OTHER " + std::to_string(d));
        questions.clear();
        notices.clear();
        services.messages.clear();
        std::string saved = "unset";
        EXPECT_EQ(SaveAction(services, name(c.chosen), 3, true, &saved), c.savedTo >= 0);
        EXPECT_EQ(questions, std::vector<std::string>{kSaveQuestion});
        EXPECT_EQ(player->newNames.size(), size_t(10 - c.chosen));
        EXPECT_EQ(saved, c.savedTo >= 0 ? name(c.savedTo) : "");
        for (int d : c.taken) EXPECT_EQ(ReadFile(name(d)), "OTHER " + std::to_string(d));
        if (c.savedTo >= 0) {
            EXPECT_EQ(ReadFile(name(c.savedTo)), "SAVE " + std::to_string(player->saves));
            EXPECT_EQ(notices, std::vector<std::string>{std::string(kSavedNotice) + " 2000"});
        } else {
            EXPECT_EQ(services.messages, std::vector<std::string>{
                                             std::string(kSaveFailedNotice) + "\n" +
                                             "新しいファイルに使える名前が、どれもほかのファイルに使われています。\n" +
                                             game::ShownPath(folder.Root())});
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}),
                  long(c.taken.size()) + (c.savedTo >= 0 ? 1 : 0));
    }
    // A name outside the scheme of new saves has no other to take.
    EXPECT_EQ(NewSaveNames(folder.Path("mine.sav")), std::vector<std::string>{folder.Path("mine.sav")});
    EXPECT_EQ(NewSaveNames("save201102100900009.sav"), std::vector<std::string>{"save201102100900009.sav"});
    EXPECT_EQ(NewSaveNames("x\\save201102100900008.sav"),
              (std::vector<std::string>{"x\\save201102100900008.sav", "x\\save201102100900009.sav"}));
}

// A save record of the player's game, as the game writes one.
std::string SaveRecord(IQScPlayer* player) {
    QLibScenario::SaveSnapshot snapshot;
    snapshot.page = CreateCDBNode();
    snapshot.page->CreateString("text/text")->Set("page");
    snapshot.local = MakeRef<QLibMemStream>();
    CreateCDBNode()->Save(snapshot.local.Get());
    snapshot.sequence = CreateCDBNode();
    snapshot.sequence->CreateString("0/label")->Set("main");
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    EXPECT_EQ(saverecord::WriteSaveRecord(player, out.Get(), nullptr, snapshot, nullptr), QLIB_S_OK);
    const std::vector<uint8_t> bytes = saverecord::StreamBytes(out.Get());
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(SaveActionsTest, LoadAsksOnlyForAFileThatIsThere) {
    std::string out = "before";
    EXPECT_FALSE(LoadAction(services, &out, folder.Path("missing.sav")));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(out, "before");

    const std::string path = folder.Path("x.sav");
    WriteFile(path, SaveRecord(player.Get()));
    answer = false;
    EXPECT_FALSE(LoadAction(services, &out, path));
    EXPECT_EQ(questions, std::vector<std::string>{kLoadQuestion});
    EXPECT_EQ(out, "before");

    answer = true;
    EXPECT_TRUE(LoadAction(services, &out, path));
    EXPECT_EQ(out, path);

    questions.clear();
    out.clear();
    SetConfig("control/bypass_conf_load", 1);
    EXPECT_TRUE(LoadAction(services, &out, path));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(out, path);
}

// A save that will not load is told with its file and cause before the question, and
// nothing is handed out: the screen stays and the game is not left for it.
TEST_F(SaveActionsTest, ASaveThatWillNotLoadIsToldAndNotHandedOut) {
    std::vector<std::string> boxes;
    services.showMessage = [&](const char* text) { boxes.push_back(text); };
    std::string record = SaveRecord(player.Get());
    record.resize(record.size() - 5);  // the game state cut short
    const std::string path = folder.Path("damaged.sav");
    WriteFile(path, record);
    std::string out = "before";
    answer = true;
    EXPECT_FALSE(LoadAction(services, &out, path));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(out, "before");
    EXPECT_EQ(boxes,
              std::vector<std::string>{"セーブデータを読み込めません。ファイルが壊れています。（ゲームの状態）\n" +
                                       game::ShownPath(path)});
}

// A save that cannot be reached any more since the list showed it, in a folder that was
// made unreadable or gone itself, is told as a refused load is told: a box with the cause
// and the file, and one line in the system log; nothing is asked or handed out. Root
// reads everything: the unreadable folder is tried in a child that becomes another user.
TEST_F(SaveActionsTest, ASaveThatCannotBeReachedAnyMoreIsTold) {
    const std::string quick = folder.Path("QUICKSAVE");
    ASSERT_TRUE(std::filesystem::create_directory(quick));
    const std::string path = quick + "/qsave01.sav";
    WriteFile(path, SaveRecord(player.Get()));
    qlibtest::LetOthersReach(folder.Root());
    ASSERT_EQ(::chmod(quick.c_str(), 0), 0);
    const qlibtest::AnotherUsersFolder logs;
    ASSERT_FALSE(logs.Root().empty()) << "no folder for the other user's log";
    const int status = qlibtest::AsAnotherUser([&] {
        gametest::SystemLogCapture log(logs.Root());
        std::string out = "before";
        if (LoadAction(services, &out, path) || out != "before" || !questions.empty()) return 11;
        const std::string told = "セーブデータを読み込めません。フォルダを読む権限がありません。";
        if (services.messages != std::vector<std::string>{told + "\n" + game::ShownPath(path)}) return 12;
        const std::string logged = platform::Utf8ToCp932(log.Text());
        const size_t line = logged.find(told + " " + game::ShownPath(path));
        if (line == std::string::npos || logged.find("セーブデータを読み込めません。", line + 1) != std::string::npos)
            return 13;
        return 0;
    });
    ::chmod(quick.c_str(), 0755);
    // 10 no other user, 11 asked or handed out, 12 not told in one box with the cause and
    // the file, 13 not one line in the system log.
    EXPECT_EQ(status, 0);

    // Gone since the list showed it.
    ASSERT_TRUE(std::filesystem::remove(path));
    gametest::SystemLogCapture log;
    std::string out = "before";
    EXPECT_FALSE(LoadAction(services, &out, path));
    EXPECT_EQ(out, "before");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(services.messages, std::vector<std::string>{"セーブデータを読み込めません。ファイルが見つかりません。\n" +
                                                          game::ShownPath(path)});
    EXPECT_NE(platform::Utf8ToCp932(log.Text()).find("ファイルが見つかりません。 " + game::ShownPath(path)),
              std::string::npos);
}

TEST(SaveContextMenuRowsTest, RowsFollowTheEntry) {
    using Rows = std::vector<std::pair<int32_t, std::string>>;
    const SaveEntryCaps numbered{"folder", true, false, true};
    const SaveEntryCaps system{"folder", false, false, false};
    const SaveEntryCaps saved{"data", true, true, true};
    const SaveEntryCaps fresh{"data", true, false, false};
    const SaveEntryCaps disabled{"data", false, false, false};
    EXPECT_EQ(SaveContextMenuRows(0, nullptr), (Rows{{4, "セーブ画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(1, nullptr), (Rows{{4, "ロード画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(1, &system), (Rows{{0, "フォルダを開く"}, {4, "ロード画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(0, &numbered),
              (Rows{{0, "フォルダを開く"}, {2, "名前の変更"}, {4, "セーブ画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(0, &saved),
              (Rows{{0, "セーブする"}, {1, "削除"}, {2, "名前の変更"}, {4, "セーブ画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(1, &saved),
              (Rows{{0, "ロードする"}, {1, "削除"}, {2, "名前の変更"}, {4, "ロード画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(0, &fresh), (Rows{{0, "セーブする"}, {4, "セーブ画面閉じる"}}));
    EXPECT_EQ(SaveContextMenuRows(1, &disabled), (Rows{{4, "ロード画面閉じる"}}));
}

class SaveContextMenuTest : public gametest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        AddPicture("pic/parts/common/cmn_window.png", gametest::CommonWindowPicture().Build());
        AddPicture("pic/parts/common/cmn_select.png",
                   gametest::PartsPicture(50, 20).Layer("%text", RECT{5, 2, 45, 18}).Build());
    }
    template <class T>
    T* Find() {
        for (const auto& e : root->GetAllJobs())
            if (auto* job = dynamic_cast<T*>(e.job)) return job;
        return nullptr;
    }
    // Opens the menu; once it is open, picks command (-1: releases the cancel button).
    int32_t Run(int32_t mode, const SaveEntryCaps* entry, int32_t command) {
        bool picked = false;
        onFrame = [&] {
            AvgCommonMenu* menu = Find<AvgCommonMenu>();
            if (!menu || picked || menu->IsEffectRunning()) return;
            picked = true;
            menu->GetPosition(&x, &y);
            menu->GetSize(&w, &h);
            // Drawn over what is beneath (the effector's layer passes it through): the
            // window's red border at its corner.
            corner = At(x + 1, y + 1);
            ids.clear();
            for (const CommonMenuItem& item : menu->GetItems()) ids.push_back(item.id);
            if (command == -1)
                Release(0x10000020);
            else
                menu->SetSelectedId(command);
        };
        input->states[0x10000020] = 0;
        const int32_t result = ShowSaveContextMenu(mode, entry);
        onFrame = nullptr;
        Frame();
        EXPECT_EQ(Find<AvgCommonMenu>(), nullptr);
        return result;
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t corner = 0;
    std::vector<int32_t> ids;
};

TEST_F(SaveContextMenuTest, ChoiceAndPlacementAtThePointer) {
    const SaveEntryCaps saved{"data", true, true, true};
    input->pos = POINT{30, 40};
    EXPECT_EQ(Run(0, &saved, SaveMenuCommand::Delete), SaveMenuCommand::Delete);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 4}));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(corner, 0xC00000u);
    // Near the lower right corner it moves in just far enough.
    input->pos = POINT{kScreenW - 3, kScreenH - 2};
    EXPECT_EQ(Run(1, nullptr, SaveMenuCommand::Close), SaveMenuCommand::Close);
    EXPECT_EQ(ids, (std::vector<int32_t>{4}));
    EXPECT_GT(w, 0);
    EXPECT_EQ(x, kScreenW - w);
    EXPECT_EQ(y, kScreenH - h);
}

TEST_F(SaveContextMenuTest, CancelAnswersNone) {
    const SaveEntryCaps folderEntry{"folder", false, false, true};
    EXPECT_EQ(Run(0, &folderEntry, -1), SaveMenuCommand::None);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 4}));
}

}  // namespace
