// The system request handlers on a real player, with save files written by the
// player's own save code into a temporary user folder, scripted answers to the
// questions, recorded messages and notices, and fakes of the screens.
#include "game/system_requests.h"
#include "common/another_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <sstream>

#include "../scenario/save_record_fixture.h"
#include "core/exception.h"
#include "fake_services.h"
#include "game/abort_save.h"
#include "game/game_services.h"
#include "game/save_files.h"
#include "game/widget_harness.h"
#include "platform/text_encoding.h"
#include "scenario/auto_save.h"

namespace {
using namespace savetest;

std::string g_user;
// 2011-01-01 00:00:00 UTC as a Unix time.
constexpr time_t kNewYear2011Unix = 1293840000;
const std::string kDate = "\n　保存日時：2011/01/01 09:00";  // in JST

class RequestPlayer : public SavePlayer {
public:
    HRESULT SaveAbortData() override {
        ++abortSaves;
        return realAbortSave ? SavePlayer::SaveAbortData() : QLIB_S_OK;
    }
    int abortSaves = 0;
    bool realAbortSave = false;  // the player's own abort save, into the user folder
};

class SystemRequests : public SaveTest {
protected:
    ref_ptr<RequestPlayer> rp = MakeRef<RequestPlayer>();
    gametest::FakeServices services;
    Texts& asked = services.asked;
    Texts& messages = services.messages;
    Texts& notices = services.notices;
    std::deque<bool>& answers = services.answers;  // scripted; an empty queue answers yes
    std::string postWhileAsking;                   // a request posted while a question waits

    SystemRequests() {
        sp = rp;
        player = rp;
    }
    void SetUp() override {
        setenv("TZ", "JST-9", 1);
        tzset();
        g_user = dir.Root() + "/user/";
        for (const char* f : {"AUTOSAVE", "QUICKSAVE", "SAVEDATA01"}) std::filesystem::create_directories(g_user + f);
        QLibScenario::SetUserFolderLookup([](const char* sub) { return g_user + (sub ? sub : ""); });
        services.userFolder = [] { return g_user; };
        services.whileAsking = [this] {
            if (!postWhileAsking.empty()) player->PostRequest(postWhileAsking.c_str(), "");
        };
        system->CreateLong("savedata/history/autosave")->Set(10);
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        Load({{"1", "@main", ""}, {"2", "", "one"}, {"", "", ""}});
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        rp->Snapshot() = MakeSnapshot("saved", "main", 2);
        player->GetLocalCDB()->CreateString("game/uid")->Set("G1");
        game::RegisterSystemRequests(player.Get(), services);
        player->SetRunDepth(1);
    }
    void TearDown() override {
        player->SetRunDepth(0);
        game::UnregisterSystemRequests(player.Get());
        QLibScenario::SetUserFolderLookup(nullptr);
        unsetenv("TZ");
        tzset();
    }

    // Posts and dispatches a request as the outermost run does.
    QLIB_SC_SEQ_RESULT Request(const char* name, const char* param = "") {
        player->PostRequest(name, param);
        return player->DispatchRequest();
    }
    void Memory(int32_t value) { player->SetVariable("%memory%", value); }
    void Config(const char* path, int32_t value) { player->GetConfigCDB()->CreateLong(path)->Set(value); }
    std::string Pending() {
        IQStream* s = nullptr;
        if (QLibFailed(player->GetPendingLoad(&s)) || !s) return {};
        std::string bytes = Bytes(s);
        s->Release();
        return bytes;
    }

    // A save record of the current checkpoint whose information tree names a game, a
    // save and the game's title, written at path with its time set to 2011-01-01 UTC.
    void WriteSave(const std::string& path, const char* gameUid, const char* saveUid, const char* name = "",
                   const char* kind = nullptr) {
        ref_ptr<IQCDBNode> info = CreateCDBNode();
        if (gameUid) info->CreateString("game/uid")->Set(gameUid);
        if (saveUid) info->CreateString("save/uid")->Set(saveUid);
        info->CreateString("game/name")->Set(name);
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), kind, rp->Snapshot(), info.Get()), QLIB_S_OK);
        WriteFile(path, Bytes(out.Get()));
        SetTime(path);
    }
    static void SetTime(const std::string& path) {
        utimbuf t{kNewYear2011Unix, kNewYear2011Unix};
        ASSERT_EQ(::utime(path.c_str(), &t), 0);
    }
};

TEST_F(SystemRequests, RegisteredAndTakenBack) {
    EXPECT_EQ(Request("return", "abort"), QLIB_SC_SEQ_EXIT);
    game::UnregisterSystemRequests(player.Get());
    EXPECT_EQ(Request("return", "abort"), QLIB_SC_SEQ_ERROR);  // no handler any more
}

TEST_F(SystemRequests, ReturnLeavesAtOnceUnlessANewGameIsAsked) {
    IQCDBNode* sys = player->GetSystemCDB();
    for (const char* param : {"abort", "", "NewGame"}) {
        EXPECT_EQ(Request("return", param), QLIB_SC_SEQ_EXIT) << param;
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(GetCDBString(sys, "exit/code"), nullptr);
    }
    // During a replay a new game is refused.
    Memory(2);
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages, Texts{"回想中ですので新規ゲームを開始できません。"});
    Memory(0);
    // Declined: the game goes on; a request posted meanwhile stays pending.
    answers = {false};
    postWhileAsking = "save";
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, Texts{"現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？"});
    EXPECT_STREQ(player->GetPendingRequest(), "save");
    EXPECT_EQ(rp->abortSaves, 0);
    // Accepted: the abort save, the new game's code, the run left.
    player->ClearPendingRequest();
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(rp->abortSaves, 1);
    EXPECT_STREQ(GetCDBString(sys, "exit/code")->Get(), "@@_Abort_for_Newgame_");
    // Bypassed: no question.
    Config("control/bypass_conf_abort", 1);
    asked.clear();
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_EXIT);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(rp->abortSaves, 2);
}

// The lines of a system log that hold a text.
size_t LinesWith(const std::string& log, const std::string& text) {
    size_t n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

// A new game over a game that cannot be kept: the box says why and where, one line of
// the system log says the same, and the new game starts only when the user says so.
TEST_F(SystemRequests, ANewGameOverAGameThatCannotBeSavedTellsWhyAndStartsOnlyWhenTheUserSaysSo) {
    IQCDBNode* sys = player->GetSystemCDB();
    sys->CreateLong("savedata/history/abort")->Set(1);
    rp->realAbortSave = true;
    std::filesystem::remove_all(g_user + "AUTOSAVE");
    gametest::SystemLogCapture log;
    const std::string why = "セーブデータのフォルダがありません。";
    const std::string shown = game::ShownPath(g_user + "AUTOSAVE");
    // Stay (the default): the game goes on.
    answers = {true, false};
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, (Texts{"現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？",
                            game::kLeaveUnsavedForNewGame}));
    EXPECT_EQ(messages, Texts{std::string(game::kAbortSaveFailed) + "\n" + why + "\n" + shown});
    EXPECT_EQ(GetCDBString(sys, "exit/code"), nullptr);
    const std::string logged = platform::Utf8ToCp932(log.Text());
    EXPECT_EQ(LinesWith(logged, game::kAbortSaveFailed), 1u) << logged;
    EXPECT_EQ(LinesWith(logged, std::string(game::kAbortSaveFailed) + why + " " + shown), 1u) << logged;
    // Leave without it.
    answers = {true, true};
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_EXIT);
    EXPECT_STREQ(GetCDBString(sys, "exit/code")->Get(), "@@_Abort_for_Newgame_");
    // Kept: nothing more is asked or told.
    std::filesystem::create_directories(g_user + "AUTOSAVE");
    asked.clear();
    messages.clear();
    EXPECT_EQ(Request("return", "newgame"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(g_user + "AUTOSAVE"), std::filesystem::directory_iterator()),
        1);
}

// A quick save into a folder the user may not write names the cause and the folder, as
// the save screen does, and leaves one line in the system log that names the file. Root
// writes everywhere: the request runs in a child that becomes another user.
TEST_F(SystemRequests, AQuickSaveThatCannotBeWrittenSaysWhyAndLeavesOneLogLine) {
    const std::string folder = g_user + "QUICKSAVE";
    qlibtest::LetOthersReach(dir.Root());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The log in a folder the other user may write.
    qlibtest::TempFolder logs;
    ASSERT_EQ(::chmod(logs.Root().c_str(), 0777), 0);
    const std::string oldLogs = QLibLogFile::GetFolder();
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(logs.Root());
    const std::string headline = "クイックセーブデータ 3番にセーブできませんでした。";
    const std::string why = "セーブデータのフォルダに書き込む権限がありません。";
    const std::string shown = game::ShownPath(folder);
    const int status = qlibtest::AsAnotherUser([&] {
        if (Request("qsave", "3") != QLIB_SC_SEQ_CONTINUE || Exists(folder + "/qsave03.sav")) return 11;
        if (messages != Texts{headline + "\n" + why + "\n" + shown}) return 12;
        QLibSystemLog().Close();
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(oldLogs);
    // 10 no other user, 11 saved, 12 not told with its cause and folder.
    EXPECT_EQ(status, 0);
    const std::string logged = platform::Utf8ToCp932(ReadFileBytes(logs.Path("system.log")));
    EXPECT_EQ(LinesWith(logged, headline), 1u) << logged;
    EXPECT_EQ(LinesWith(logged, headline + why + " " + game::ShownPath(game::QuickSavePath(g_user, 3))), 1u) << logged;
}

TEST_F(SystemRequests, ScreensWithoutHooksSaySoAndTouchNothing) {
    for (const char* name : {"save", "load", "config", "volume", "saveconfig"})
        EXPECT_EQ(Request(name), QLIB_SC_SEQ_CONTINUE) << name;
    EXPECT_EQ(notices.size(), 5u);
    EXPECT_FALSE(player->HasPendingLoad());
}

TEST_F(SystemRequests, ScreensThroughTheirHooks) {
    Texts calls;
    const std::string save = g_user + "SAVEDATA01/save201101010900000.sav";
    WriteSave(save, "G1", "S1");
    bool loadChosen = false;
    services.saveLoadScreen = [&](int32_t mode, std::string* path) {
        calls.push_back("screen " + std::to_string(mode));
        player->PostRequest("qsave", "");  // posted while the screen was open: discarded
        if (mode == game::SaveLoadMode::Load && loadChosen) {
            *path = save;
            return false;
        }
        return true;
    };
    services.configDialog = [&](const std::string& page) { calls.push_back("config " + page); };
    EXPECT_EQ(Request("save"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("load"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingLoad());
    loadChosen = true;
    EXPECT_EQ(Request("load"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(Pending(), ReadFileBytes(save));
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_EQ(Request("config"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("volume"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("saveconfig"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(calls, (Texts{"screen 0", "screen 1", "screen 1", "config ", "config sound", "config system"}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(SystemRequests, QuickSaveSlotsQuestionsAndTheExistFlag) {
    int picked = -1;
    services.quickSaveSlot = [&](int32_t mode) {
        EXPECT_EQ(mode, game::SaveLoadMode::Save);
        return picked;
    };
    int changed = 0;
    services.savesChanged = [&] { ++changed; };
    // Slots outside 1-10, a cancelled picker: nothing written.
    for (const char* param : {"11", "0", "", "-3", "abc", "4294967297"})
        EXPECT_EQ(Request("qsave", param), QLIB_SC_SEQ_CONTINUE) << param;
    EXPECT_TRUE(std::filesystem::is_empty(g_user + "QUICKSAVE"));
    // An empty slot is written without a question.
    EXPECT_EQ(Request("qsave", " 03"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(Exists(g_user + "QUICKSAVE/qsave03.sav"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(GetCDBLong(player->GetSystemCDB(), "savedata/quicksave/3/exist")->Get(), 1);
    EXPECT_EQ(notices, Texts{"クイックセーブデータ 3番にセーブしました。"});
    EXPECT_EQ(changed, 1);
    // An occupied one asks; declining keeps what was posted meanwhile.
    answers = {false};
    postWhileAsking = "load";
    picked = 3;
    EXPECT_EQ(Request("qsave"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, Texts{"クイックセーブデータ 3番に上書きセーブします。\nよろしいですか？"});
    EXPECT_STREQ(player->GetPendingRequest(), "load");
    EXPECT_EQ(changed, 1);
    // Accepting overwrites and discards what was posted.
    player->ClearPendingRequest();
    EXPECT_EQ(Request("qsave", "3"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_EQ(changed, 2);
    // The question can be bypassed.
    Config("control/bypass_conf_save", 1);
    asked.clear();
    EXPECT_EQ(Request("qsave", "3"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(changed, 3);
}

// An overwrite confirmed with yes is written at the answer: a request to end the program
// that comes while the question leaves the screen ends it with the save written.
TEST_F(SystemRequests, AQuickSaveOverwriteIsWrittenAtTheYesBeforeTheRunCanEnd) {
    const std::string path = g_user + "QUICKSAVE/qsave04.sav";
    WriteFile(path, "OLD");
    services.askYesNoThen = [this](const char* question, int32_t, const std::function<void()>& atYes) -> bool {
        asked.push_back(question);
        atYes();
        throw QLibAppQuitException();  // the frames of the question's fade end the run
    };
    EXPECT_THROW(Request("qsave", "4"), QLibAppQuitException);
    EXPECT_EQ(asked, Texts{"クイックセーブデータ 4番に上書きセーブします。\nよろしいですか？"});
    const std::string written = ReadFileBytes(path);
    EXPECT_NE(written, "OLD");
    EXPECT_GT(written.size(), 620u) << "not a whole save record";
}

TEST_F(SystemRequests, AQuickSaveLoadsBackThroughThePendingLoad) {
    ASSERT_EQ(Request("qsave", "2"), QLIB_SC_SEQ_CONTINUE);
    ASSERT_EQ(Request("qload", "2"), QLIB_SC_SEQ_EXIT);
    IQStream* s = nullptr;
    ASSERT_EQ(player->GetPendingLoad(&s), QLIB_S_OK);
    ref_ptr<IQStream> stream(s);
    s->Release();
    EXPECT_EQ(player->LoadGame(stream.Get()), QLIB_S_OK);
}

TEST_F(SystemRequests, QuickSaveDuringAReplayFailureAndNoFolder) {
    Memory(1);
    EXPECT_EQ(Request("qsave", "1"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_FALSE(Exists(g_user + "QUICKSAVE/qsave01.sav"));
    // Other replays allow it; without a picker the slot is 1, and the notice says so.
    Memory(2);
    EXPECT_EQ(Request("qsave"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(Exists(g_user + "QUICKSAVE/qsave01.sav"));
    EXPECT_EQ(notices, (Texts{"スロット選択がないため、クイックセーブデータ 1番に保存します。",
                              "クイックセーブデータ 1番にセーブしました。"}));
    Memory(0);
    // A save that fails says so, with its folder (which tells no cause here), and sets
    // nothing.
    rp->Snapshot() = QLibScenario::SaveSnapshot{};
    EXPECT_EQ(Request("qsave", "2"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages,
              Texts{"クイックセーブデータ 2番にセーブできませんでした。\n" + game::ShownPath(g_user + "QUICKSAVE")});
    EXPECT_EQ(GetCDBLong(player->GetSystemCDB(), "savedata/quicksave/2/exist"), nullptr);
    EXPECT_EQ(notices.size(), 2u);
    // Without a user folder nothing is written anywhere.
    rp->Snapshot() = MakeSnapshot("saved", "main", 2);
    g_user.clear();
    const auto before = std::filesystem::current_path();
    EXPECT_EQ(Request("qsave", "4"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("qload", "4"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_FALSE(Exists(before.string() + "/QUICKSAVE"));
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_FALSE(player->HasPendingLoad());
}

TEST_F(SystemRequests, QuickLoad) {
    // A slot without a file: nothing happens.
    EXPECT_EQ(Request("qload", "5"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    const std::string path = g_user + "QUICKSAVE/qsave05.sav";
    WriteSave(path, "G1", "S1");
    Memory(1);
    EXPECT_EQ(Request("qload", "5"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    Memory(0);
    answers = {false};
    EXPECT_EQ(Request("qload", "5"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, Texts{"クイックセーブデータ 5番をロードします。\nよろしいですか？"});
    EXPECT_FALSE(player->HasPendingLoad());
    EXPECT_EQ(Request("qload", "5"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(Pending(), ReadFileBytes(path));
    // Bypassed, through the picker.
    player->ClearPendingLoad();
    Config("control/bypass_conf_load", 1);
    services.quickSaveSlot = [](int32_t mode) { return mode == game::SaveLoadMode::Load ? 5 : -1; };
    asked.clear();
    EXPECT_EQ(Request("qload"), QLIB_SC_SEQ_EXIT);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(player->HasPendingLoad());
}

// Why a record does not load, told by the first of its parts that does not read. A
// record that reads through has no such cause (its place in the story is then to blame).
TEST_F(SystemRequests, ARecordThatDoesNotLoadNamesItsCause) {
    const std::string path = g_user + "QUICKSAVE/qsave01.sav";
    WriteSave(path, "G1", "S1", "name");
    const std::string record = ReadFileBytes(path);
    ASSERT_GT(record.size(), size_t(saverecord::kHeaderSize + 64));
    auto flipped = [&](size_t at) {
        std::string bad = record;
        bad[at] = char(bad[at] ^ 0x10);
        return bad;
    };
    saverecord::SaveRecordHeader header;
    std::memcpy(header.bytes, record.data(), saverecord::kHeaderSize);
    const uint32_t infoSize = header.InfoSize();
    const size_t thumbnail = saverecord::kHeaderSize + infoSize;
    // A size declared far past what a save of the game holds (not in the checksum).
    auto declaring = [&](uint32_t offset, uint32_t size) {
        saverecord::SaveRecordHeader h = header;
        h.SetU32(offset, size);
        return std::string(reinterpret_cast<const char*>(h.bytes), saverecord::kHeaderSize) +
               record.substr(saverecord::kHeaderSize);
    };
    // A trailer after the body whose length word declares 250000000 bytes.
    const std::string hugeTrailer = record + std::string("\x80\xB2\xE6\x0E", 4);
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"sound", record, ""},
        {"cut inside the header", record.substr(0, 100), "ファイルが壊れています。（ヘッダーが途中で切れています）"},
        {"magic", flipped(3), "セーブデータではありません。"},
        {"a header byte", flipped(saverecord::kKindOffset + 40), "ファイルが壊れています。（ヘッダー）"},
        {"thumbnail length", flipped(thumbnail + 3), "ファイルが壊れています。（サムネイル）"},
        {"a body byte", flipped(record.size() - 20), "ファイルが壊れています。（ゲームの状態）"},
        {"cut body", record.substr(0, record.size() - 5), "ファイルが壊れています。（ゲームの状態）"},
        {"information of 250 MB", declaring(saverecord::kInfoSizeOffset, 250000000),
         "セーブ情報が大きすぎます。（250000000バイト、上限1048576バイト）"},
        {"stored body of 250 MB", declaring(saverecord::kStoredBodySizeOffset, 250000000),
         "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）"},
        {"body of 250 MB", declaring(saverecord::kBodySizeOffset, 250000000),
         "ゲームの状態が大きすぎます。（250000000バイト、上限16777216バイト）"},
        // The backlog trailer never refuses a load.
        {"trailer of 250 MB", hugeTrailer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
        stream->Write(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(game::SaveRecordProblem(player.Get(), stream.Get()), c.cause);
    }
    system->CreateString("app/name")->Set("Another game");
    ref_ptr<QLibMemStream> foreign = MakeRef<QLibMemStream>();
    foreign->Write(record.data(), uint32_t(record.size()));
    EXPECT_EQ(game::SaveRecordProblem(player.Get(), foreign.Get()), "このゲームのセーブデータではありません。");
    EXPECT_EQ(game::SaveOpenProblem(g_user + "QUICKSAVE/qsave09.sav"), "ファイルが見つかりません。");
}

// A damaged quick save is refused before the game is left: the player is told which
// file and why, the log keeps the same, and the game goes on.
TEST_F(SystemRequests, ADamagedQuickSaveIsNamedWithItsCauseAndNotLoaded) {
    const std::string path = g_user + "QUICKSAVE/qsave04.sav";
    WriteSave(path, "G1", "S1");
    std::string bytes = ReadFileBytes(path);
    bytes[bytes.size() - 20] ^= 0x10;
    WriteFile(path, bytes);
    gametest::SystemLogCapture log;
    EXPECT_EQ(Request("qload", "4"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingLoad());
    EXPECT_TRUE(asked.empty());
    const std::string shown = game::ShownPath(path);
    EXPECT_NE(shown.find("/QUICKSAVE/qsave04.sav"), std::string::npos) << shown;
    EXPECT_EQ(messages, Texts{"セーブデータを読み込めません。ファイルが壊れています。（ゲームの状態）\n" + shown});
    const std::string logged = platform::Utf8ToCp932(log.Text());
    EXPECT_NE(logged.find("ファイルが壊れています。（ゲームの状態） " + shown), std::string::npos) << logged;
}

// A save the user may not read, and a quick-save folder they may not read, are told as
// such. Root reads everything: the requests run in a child that becomes another user.
TEST_F(SystemRequests, AQuickSaveTheUserMayNotReadIsToldAsSuch) {
    const std::string path = g_user + "QUICKSAVE/qsave06.sav";
    WriteSave(path, "G1", "S1");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const std::string folder = g_user + "QUICKSAVE";
    qlibtest::LetOthersReach(dir.Root());
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        if (Request("qload", "6") != QLIB_SC_SEQ_CONTINUE || player->HasPendingLoad()) _exit(11);
        if (messages.size() != 1 ||
            messages[0] != "セーブデータを読み込めません。ファイルを読む権限がありません。\n" + game::ShownPath(path))
            _exit(12);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 no other user, 11 loaded, 12 not told as a file the user may not read.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    std::fflush(nullptr);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        if (Request("qload", "6") != QLIB_SC_SEQ_CONTINUE || player->HasPendingLoad()) _exit(11);
        if (messages.size() != 1 || messages[0].find("フォルダを読む権限がありません。") == std::string::npos)
            _exit(12);
        _exit(0);
    }
    waitpid(second, &status, 0);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A save the user had locked themselves out of is written back theirs to read and write:
// the new save over it can be loaded again.
TEST_F(SystemRequests, AQuickSaveOverALockedOneIsTheUsersAgain) {
    const std::string path = g_user + "QUICKSAVE/qsave07.sav";
    WriteSave(path, "G1", "S1");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(Request("qsave", "7"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, Texts{"クイックセーブデータ 7番に上書きセーブします。\nよろしいですか？"});
    EXPECT_EQ(notices, Texts{"クイックセーブデータ 7番にセーブしました。"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    // Other bits stay as they were.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(Request("qsave", "7"), QLIB_SC_SEQ_CONTINUE);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SystemRequests, RequestedPathsOnlyFromTheSaveFolders) {
    const std::string& u = g_user;
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {u + "QUICKSAVE/qsave01.sav", true},
        {u + "QUICKSAVE\\qsave10.sav", true},
        {u + "AUTOSAVE/auto201101010900000.sav", true},
        {u + "AUTOSAVE/abort201101010900003.sav", true},
        {u + "AUTOSAVE/etc201101010900009.sav", true},
        {u + "SAVEDATA01/save201101010900000.sav", true},
        {u + "SAVEDATA10/my save.SAV", true},
        {u + "QUICKSAVE/qsave11.sav", false},
        {u + "QUICKSAVE/qsave00.sav", false},
        {u + "QUICKSAVE/save.sav", false},
        {u + "AUTOSAVE/auto2011.sav", false},
        {u + "SAVEDATA01/notes.txt", false},
        {u + "SAVEDATA01/.sav", false},
        {u + "SAVEDATA11/save201101010900000.sav", false},
        {u + "gsave.dat", false},
        {u + "SAVEDATA01/../../x/qsave01.sav", false},
        {u + "QUICKSAVE/../QUICKSAVE/qsave01.sav", false},
        {u + "SAVEDATA01/sub/a.sav", false},
        {dir.Root() + "/elsewhere/QUICKSAVE/qsave01.sav", false},
        // A sibling folder whose name begins with the user folder's name.
        {u.substr(0, u.size() - 1) + "_QUICKSAVE/qsave01.sav", false},
        {u.substr(0, u.size() - 1) + "2/QUICKSAVE/qsave01.sav", false},
        {"QUICKSAVE\\qsave01.sav", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(game::IsSaveFileRequestPath(u, c.path), c.ok) << c.path;
    EXPECT_FALSE(game::IsSaveFileRequestPath("", "QUICKSAVE\\qsave01.sav"));
    EXPECT_EQ(game::QuickSavePath("/u", 7), "/u\\QUICKSAVE\\qsave07.sav");
    EXPECT_EQ(game::QuickSavePath("", 7), "");
}

TEST_F(SystemRequests, QuickLoadOfAFileChecksPathAndRecord) {
    const std::string good = g_user + "AUTOSAVE/auto201101010900000.sav";
    WriteSave(good, "G1", "S1", "", "autosave");
    const std::string outside = dir.Root() + "/elsewhere/qsave01.sav";
    WriteSave(outside, "G1", "S1");
    const std::string damaged = g_user + "QUICKSAVE/qsave02.sav";
    std::string bytes = ReadFileBytes(good);
    bytes[30] ^= 1;
    WriteFile(damaged, bytes);
    const std::string traversal = g_user + "QUICKSAVE/../../elsewhere/qsave01.sav";
    for (const std::string& path : {outside, damaged, traversal, std::string()})
        EXPECT_EQ(Request("qloadex", path.c_str()), QLIB_SC_SEQ_CONTINUE) << path;
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(player->HasPendingLoad());
    // Each refused file is told (no path at all says nothing).
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find(game::kLoadOutsideSaveFolders), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1],
              "セーブデータを読み込めません。ファイルが壊れています。（ヘッダー）\n" + game::ShownPath(damaged));
    EXPECT_NE(messages[2].find(game::kLoadOutsideSaveFolders), std::string::npos) << messages[2];
    messages.clear();
    // Refused during any replay, as every other load.
    Memory(2);
    EXPECT_EQ(Request("qloadex", good.c_str()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages, Texts{"回想中ですのでロードできません。"});
    Memory(0);
    answers = {false};
    EXPECT_EQ(Request("qloadex", good.c_str()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("qloadex", good.c_str()), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(asked, Texts(2, "クイックロードします。よろしいですか？"));
    EXPECT_EQ(Pending(), ReadFileBytes(good));
}

TEST_F(SystemRequests, LoadFileAsksByKindWithNameAndDate) {
    const std::string path = g_user + "QUICKSAVE/qsave03.sav";
    WriteSave(path, "G1", "S1", "ゲーム名");
    const std::string tail = "\n「ゲーム名」" + kDate;
    struct Case {
        std::string param;
        std::string question;
    } cases[] = {
        {"n00" + path, "セーブデータをロードします。よろしいですか？" + tail},
        {"q 3" + path, "クイックセーブデータ 3番をロードします。よろしいですか？" + tail},
        {"a00" + path, "オートセーブデータをロードします。よろしいですか？" + tail},
        {"x00" + path, tail},
    };
    for (const Case& c : cases) {
        asked.clear();
        answers = {false};
        EXPECT_EQ(Request("loadfile", c.param.c_str()), QLIB_SC_SEQ_CONTINUE);
        EXPECT_EQ(asked, Texts{c.question});
        EXPECT_FALSE(player->HasPendingLoad());
    }
    // Three characters or fewer name no file.
    asked.clear();
    for (const char* param : {"n00", "q3", ""}) EXPECT_EQ(Request("loadfile", param), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    // Yes sets the whole file as the pending load.
    EXPECT_EQ(Request("loadfile", ("n00" + path).c_str()), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(Pending(), ReadFileBytes(path));
    // Refused in a replay; a file outside the save folders is not asked about.
    player->ClearPendingLoad();
    Memory(1);
    EXPECT_EQ(Request("loadfile", ("n00" + path).c_str()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages, Texts{"回想中ですのでロードできません。"});
    Memory(0);
    const std::string outside = dir.Root() + "/save201101010900000.sav";
    WriteSave(outside, "G1", "S1");
    asked.clear();
    messages.clear();
    EXPECT_EQ(Request("loadfile", ("n00" + outside).c_str()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(player->HasPendingLoad());
    EXPECT_EQ(messages, Texts{"ロードできません。\n" + std::string(game::kLoadOutsideSaveFolders) + "\n" +
                              game::ShownPath(outside) + "\n今のセーブデータのフォルダ：" + game::ShownPath(g_user)});
}

// Every load checks its file before the game is left for it: a save whose game state is
// damaged is named with its cause and the game goes on, whichever way it was asked for
// (the load screen, a file of the desktop or the menu bar, the interrupted game, the
// last autosave). A file that is not there is told too, but a quick-save slot without
// one is passed over.
TEST_F(SystemRequests, EveryLoadChecksItsFileBeforeTheGameIsLeft) {
    auto damage = [](const std::string& path) {
        std::string bytes = ReadFileBytes(path);
        bytes[bytes.size() - 20] ^= 0x10;
        WriteFile(path, bytes);
    };
    const std::string save = g_user + "SAVEDATA01/save201101010900000.sav";
    const std::string abort = g_user + "AUTOSAVE/abort201101010900000.sav";
    const std::string autosave = g_user + "AUTOSAVE/auto201101010900001.sav";
    WriteSave(save, "G1", "S1");
    WriteSave(abort, "G1", "S1", "", "abort");
    WriteSave(autosave, "G1", "S2", "", "autosave");
    player->GetLocalCDB()->CreateString("game/lastautosave/save_uid")->Set("S2");
    for (const std::string& path : {save, abort, autosave}) damage(path);
    std::string screenChoice = save;
    services.saveLoadScreen = [&](int32_t, std::string* path) {
        *path = screenChoice;
        return false;
    };
    const std::string cause = "セーブデータを読み込めません。ファイルが壊れています。（ゲームの状態）\n";
    struct Case {
        const char* request;
        std::string param, told;
    } cases[] = {
        {"load", "", cause + game::ShownPath(save)},
        {"loadfile", "n00" + save, cause + game::ShownPath(save)},
        {"loadfile", "a00" + autosave, cause + game::ShownPath(autosave)},
        {"qloadex", save, cause + game::ShownPath(save)},
        {"loadabort", "", cause + game::ShownPath(abort)},
        {"backlastauto", "", cause + game::ShownPath(autosave)},
        {"loadfile", "n00" + g_user + "SAVEDATA01/gone.sav",
         "セーブデータを読み込めません。ファイルが見つかりません。\n" +
             game::ShownPath(g_user + "SAVEDATA01/gone.sav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + c.param);
        messages.clear();
        asked.clear();
        EXPECT_EQ(Request(c.request, c.param.c_str()), QLIB_SC_SEQ_CONTINUE);
        EXPECT_FALSE(player->HasPendingLoad());
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(messages, Texts{c.told});
    }
    // The load screen's file that has gone in the meantime is told as well.
    messages.clear();
    screenChoice = g_user + "SAVEDATA01/gone.sav";
    EXPECT_EQ(Request("load"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages.size(), 1u);
    messages.clear();
    EXPECT_EQ(Request("qload", "9"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SystemRequests, LoadAbortTakesTheFirstAbortSave) {
    EXPECT_EQ(Request("loadabort"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    const std::string path = g_user + "AUTOSAVE/abort201101010900000.sav";
    WriteSave(path, "G1", "S1", "", "abort");
    WriteSave(g_user + "AUTOSAVE/auto201101010900000.sav", "G1", "S1", "", "autosave");
    Memory(1);
    EXPECT_EQ(Request("loadabort"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(messages, Texts{"回想中ですのでロードできません。"});
    Memory(0);
    answers = {false};
    EXPECT_EQ(Request("loadabort"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(Request("loadabort"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(asked, Texts(2, "中断されたゲームをロードします。\nよろしいですか？" + kDate));
    EXPECT_EQ(Pending(), ReadFileBytes(path));
}

TEST_F(SystemRequests, BackLastAutoMatchesGameAndSave) {
    const std::string folder = g_user + "AUTOSAVE/";
    WriteSave(folder + "auto201101010900000.sav", "G2", "S2", "", "autosave");  // another game
    WriteSave(folder + "auto201101010900001.sav", "G1", "S1", "", "autosave");  // an older save
    WriteSave(folder + "auto201101010900002.sav", "G1", "S2", "物語", "autosave");
    WriteSave(folder + "auto201101010900003.sav", "G1", nullptr, "", "autosave");  // no save uid
    WriteSave(folder + "abort201101010900004.sav", "G1", "S2", "", "abort");       // another kind
    std::string bytes = ReadFileBytes(folder + "auto201101010900002.sav");
    bytes[30] ^= 1;
    WriteFile(folder + "auto201101010900005.sav", bytes);  // damaged
    player->GetLocalCDB()->CreateString("game/lastautosave/save_uid")->Set("S2");
    Memory(2);
    EXPECT_EQ(Request("backlastauto"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(asked.empty());
    Memory(0);
    answers = {false};
    EXPECT_EQ(Request("backlastauto"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(asked, Texts{"オートセーブデータをロードします。よろしいですか？\n「物語」"});
    EXPECT_FALSE(player->HasPendingLoad());
    EXPECT_EQ(Request("backlastauto"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(Pending(), ReadFileBytes(folder + "auto201101010900002.sav"));
    // Before the game's first autosave only a save without a save uid matches.
    player->ClearPendingLoad();
    player->GetLocalCDB()->RemoveData("game/lastautosave/save_uid");
    EXPECT_EQ(Request("backlastauto"), QLIB_SC_SEQ_EXIT);
    EXPECT_EQ(Pending(), ReadFileBytes(folder + "auto201101010900003.sav"));
}

}  // namespace

namespace {

TEST(GameServices, MissingScreensSaySoAndTheSlotIsOne) {
    gametest::FakeServices services;
    const Texts& notices = services.notices;
    std::string path = "stale";
    EXPECT_TRUE(game::OpenSaveLoadScreen(services, game::SaveLoadMode::Load, &path));
    EXPECT_EQ(path, "");
    game::OpenConfigDialog(services, "sound");
    game::OpenBacklog(services);
    game::NotifySavesChanged(services);  // nobody listens: nothing to say
    EXPECT_EQ(game::SelectQuickSaveSlot(services, game::SaveLoadMode::Save), 1);
    EXPECT_EQ(notices.size(), 4u);
    EXPECT_NE(notices.back().find("1番"), std::string::npos);
    // Installed screens answer; taken away again, they say so.
    int backlog = 0;
    services.backlog = [&] { ++backlog; };
    services.quickSaveSlot = [](int32_t) { return 7; };
    game::OpenBacklog(services);
    EXPECT_EQ(game::SelectQuickSaveSlot(services, game::SaveLoadMode::Load), 7);
    services.backlog = nullptr;
    game::OpenBacklog(services);
    EXPECT_EQ(backlog, 1);
    EXPECT_EQ(notices.size(), 5u);
}

}  // namespace
