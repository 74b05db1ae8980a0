// Automatic saves: names from a fixed clock, digits within one second, pruning to the
// kept count, the listing, and the saves on leaving or after a change.
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "common/full_disk.h"
#include "common/write_fault.h"
#include "save_record_fixture.h"
#include "scenario/auto_save.h"

namespace {
using namespace savetest;

std::string g_folder;
uint64_t g_now = 0;
// 2011-01-01 00:00:00 UTC as a file time.
constexpr uint64_t kNewYear2011 = 129383136000000000ull;
constexpr uint64_t kSecond = 10000000ull;

class AutoSave : public SaveTest {
protected:
    std::string user;    // the user folder
    std::string folder;  // its folder of automatic saves
    void SetUp() override {
        setenv("TZ", "JST-9", 1);
        tzset();
        user = dir.Root() + "/user/";
        folder = user + "AUTOSAVE/";
        std::filesystem::create_directories(folder);
        g_folder = folder;
        QLibScenario::SetUserFolderLookup([](const char*) { return g_folder; });
        g_now = kNewYear2011;
        autosave::SetClock([] { return g_now; });
        system->CreateLong("savedata/history/autosave")->Set(3);
        system->CreateLong("savedata/history/abort")->Set(1);
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        Load({{"1", "@main", ""}, {"2", "", "one"}, {"", "", ""}});
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        sp->Snapshot() = MakeSnapshot("saved", "main", 2);
    }
    void TearDown() override {
        autosave::SetClock(nullptr);
        QLibScenario::SetUserFolderLookup(nullptr);
        unsetenv("TZ");
        tzset();
    }
    Texts Files() {
        Texts out;
        for (auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    Texts Listed(const char* kind) {
        Texts out;
        player->BeginFindAutoSave(kind);
        QLibAutoSaveResult r;
        while (player->FindNextAutoSave(&r)) out.push_back(std::filesystem::path(r.path).filename().string());
        player->EndFindAutoSave();
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(AutoSave, NamesFollowTheLocalTime) {
    EXPECT_EQ(autosave::FileName("autosave", kNewYear2011, 0), "auto201101010900000.sav");
    EXPECT_EQ(autosave::FileName("abort", kNewYear2011 + 61 * kSecond, 3), "abort201101010901013.sav");
    EXPECT_EQ(autosave::FileName("Autosave", kNewYear2011, 9), "etc201101010900009.sav");
    EXPECT_EQ(player->GetAutoSaveFolder(), folder);
}

TEST_F(AutoSave, DigitsWithinOneSecondAndPruningToTheCount) {
    ASSERT_EQ(player->AutoSave("autosave"), QLIB_S_OK);
    ASSERT_EQ(player->AutoSave("autosave"), QLIB_S_OK);
    EXPECT_EQ(Files(), (Texts{"auto201101010900000.sav", "auto201101010900001.sav"}));
    // A foreign file and a damaged record are neither listed nor pruned.
    WriteFile(folder + "auto200001010000000.sav", "not a record");
    std::string other = ReadFileBytes(folder + "auto201101010900000.sav");
    other[30] ^= 1;
    WriteFile(folder + "auto200001010000001.sav", other);
    for (int s = 1; s <= 3; ++s) {
        g_now = kNewYear2011 + uint64_t(s) * kSecond;
        ASSERT_EQ(player->AutoSave("autosave"), QLIB_S_OK);
    }
    EXPECT_EQ(Files(), (Texts{"auto200001010000000.sav", "auto200001010000001.sav", "auto201101010900010.sav",
                              "auto201101010900020.sav", "auto201101010900030.sav"}));
    // Abort records are another kind: pruning one kind leaves the other.
    ASSERT_EQ(player->AutoSave("abort"), QLIB_S_OK);
    EXPECT_EQ(Listed("abort"), Texts{"abort201101010900030.sav"});
    EXPECT_EQ(Listed("autosave").size(), 3u);
    EXPECT_EQ(Listed(nullptr).size(), 4u);
}

TEST_F(AutoSave, TenPerSecondThenFailure) {
    system->CreateLong("savedata/history/autosave")->Set(20);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(player->AutoSave("autosave"), QLIB_S_OK) << i;
    EXPECT_EQ(player->AutoSave("autosave"), QLIB_E_FAIL);
    EXPECT_EQ(Files().size(), 10u);
}

// Other writers' files made at the names an automatic save may take, while it is
// written (before its rename): the save takes the next free name and leaves them as they
// were; with none left it is told, with the cause, and nothing of it is left.
std::vector<std::string> g_madeMeanwhile;
int MakeFilesMeanwhile(platform::WriteStep step) {
    if (step != platform::WriteStep::kRename) return 0;
    for (const std::string& name : g_madeMeanwhile) WriteFile(g_folder + name, "theirs");
    g_madeMeanwhile.clear();
    return 0;
}

TEST_F(AutoSave, AFileMadeAtItsNameMeanwhileIsNeverReplaced) {
    system->CreateLong("savedata/history/autosave")->Set(20);
    const auto name = [](int digit) { return "auto20110101090000" + std::to_string(digit) + ".sav"; };
    platform::SetWriteFaultForTests(&MakeFilesMeanwhile);
    g_madeMeanwhile = {name(0)};
    EXPECT_EQ(player->AutoSave("autosave"), QLIB_S_OK);
    for (int d = 2; d <= 7; ++d) WriteFile(folder + name(d), "theirs");
    g_madeMeanwhile = {name(8), name(9)};
    EXPECT_EQ(player->AutoSave("autosave"), QLIB_E_NOT_WRITTEN);
    platform::SetWriteFaultForTests(nullptr);
    const QLibAutoSaveFailure& failure = player->Saves().GetAutoSaveFailure();
    EXPECT_EQ(failure.path, folder + name(8));
    EXPECT_EQ(failure.cause, "新しいファイルに使える名前が、どれもほかのファイルに使われています。");
    EXPECT_EQ(Listed("autosave"), Texts{name(1)});
    EXPECT_EQ(Files().size(), 10u);
    for (int d : {0, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(ReadFileBytes(folder + name(d)), "theirs") << d;
}

TEST_F(AutoSave, NothingSavedIsReportedAndDeletesNothing) {
    system->CreateLong("savedata/history/quick")->Set(2);
    ASSERT_EQ(player->AutoSave("quick"), QLIB_S_OK);
    EXPECT_EQ(Listed("quick"), Texts{"etc201101010900000.sav"});
    for (int keep : {0, -1}) {
        system->CreateLong("savedata/history/quick")->Set(keep);
        EXPECT_EQ(player->AutoSave("quick"), QLIB_E_FAIL);
        EXPECT_EQ(Listed("quick"), Texts{"etc201101010900000.sav"});
    }
    // A kind without an entry keeps none.
    EXPECT_EQ(player->AutoSave("never"), QLIB_E_FAIL);
    // Before the first checkpoint there is nothing to save; no file is left.
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    EXPECT_EQ(player->AutoSave("autosave"), QLIB_E_FAIL);
    EXPECT_EQ(Files(), Texts{"etc201101010900000.sav"});
}

TEST_F(AutoSave, NoFolderIsAFailure) {
    g_folder.clear();
    ref_ptr<SavePlayer> p = MakeRef<SavePlayer>();
    ref_ptr<IQCDBNode> sys = CreateCDBNode();
    sys->CopyFrom(system.Get());
    ASSERT_EQ(p->Open(sys.Get(), false), QLIB_S_OK);
    p->Snapshot() = MakeSnapshot("saved");
    EXPECT_EQ(p->AutoSave("autosave"), QLIB_E_FAIL);
    p->GetLocalCDB()->CreateString("game/save/uid")->Set("1");
    EXPECT_EQ(p->AutoSaveIfChanged(), QLIB_E_FAIL);
}

TEST_F(AutoSave, ListingMatchesSuffixWithoutCaseAndGivesTheWriteTime) {
    ASSERT_EQ(player->SaveGameFile((folder + "Player.SAV").c_str(), nullptr), QLIB_S_OK);
    ASSERT_EQ(player->SaveGameFile((folder + "notes.txt").c_str(), nullptr), QLIB_S_OK);
    EXPECT_EQ(Listed(nullptr), Texts{"Player.SAV"});
    EXPECT_TRUE(Listed("autosave").empty());
    struct stat st;
    ASSERT_EQ(::stat((folder + "Player.SAV").c_str(), &st), 0);
    player->BeginFindAutoSave("SaveData");
    QLibAutoSaveResult r;
    ASSERT_TRUE(player->FindNextAutoSave(&r));
    player->EndFindAutoSave();
    const uint64_t t = uint64_t(r.timeHigh) << 32 | r.timeLow;
    EXPECT_EQ(t, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * kSecond + uint64_t(st.st_mtim.tv_nsec) / 100);
}

// A listing knows each file it has read until the file changes: a save written again
// under the same name with another kind is listed under its new kind, at once and after
// its time has settled, and a file that has gone is no longer listed.
TEST_F(AutoSave, ListingsFollowFilesWrittenAgain) {
    const std::string a = folder + "a.sav";
    const auto writeAs = [&](const char* kind, time_t t) {
        ASSERT_EQ(player->SaveGameFile(a.c_str(), kind), QLIB_S_OK);
        if (t == 0) return;
        utimbuf times{t, t};
        ASSERT_EQ(::utime(a.c_str(), &times), 0);
    };
    // Just written (time now), then again within the same moment.
    writeAs("autosave", 0);
    EXPECT_EQ(Listed("autosave"), Texts{"a.sav"});
    writeAs("abort", 0);
    EXPECT_TRUE(Listed("autosave").empty());
    EXPECT_EQ(Listed("abort"), Texts{"a.sav"});
    // Settled times (long past), one after the other.
    writeAs("autosave", 1293840000);
    EXPECT_EQ(Listed("autosave"), Texts{"a.sav"});
    EXPECT_EQ(Listed("autosave"), Texts{"a.sav"});
    writeAs("abort", 1293840060);
    EXPECT_TRUE(Listed("autosave").empty());
    EXPECT_EQ(Listed("abort"), Texts{"a.sav"});
    std::filesystem::remove(a);
    EXPECT_TRUE(Listed("abort").empty());
    EXPECT_TRUE(Listed(nullptr).empty());
}

TEST_F(AutoSave, PathsTooLongForTheResultAreSkipped) {
    // A folder deep enough that folder + name passes 2047 bytes.
    std::string deep = folder;
    while (deep.size() + 201 < 1900) deep += std::string(200, 'd') + "/";
    deep += std::string(1900 - deep.size() - 1, 'e') + "/";
    std::filesystem::create_directories(deep);
    g_folder = deep;
    ref_ptr<SavePlayer> p = MakeRef<SavePlayer>();
    ref_ptr<IQCDBNode> sys = CreateCDBNode();
    sys->CopyFrom(system.Get());
    ASSERT_EQ(p->Open(sys.Get(), false), QLIB_S_OK);
    p->Snapshot() = MakeSnapshot("saved");
    ASSERT_EQ(p->SaveGameFile((deep + "a.sav").c_str(), nullptr), QLIB_S_OK);
    ASSERT_EQ(p->SaveGameFile((deep + std::string(200, 'n') + ".sav").c_str(), nullptr), QLIB_S_OK);
    Texts names;
    p->BeginFindAutoSave(nullptr);
    QLibAutoSaveResult r;
    while (p->FindNextAutoSave(&r)) names.push_back(std::filesystem::path(r.path).filename().string());
    p->EndFindAutoSave();
    EXPECT_EQ(names, Texts{"a.sav"});
}

TEST_F(AutoSave, SaveOnChangeAndOnLeaving) {
    // Outside a run the abort save does nothing.
    EXPECT_EQ(player->SaveAbortData(), QLIB_S_NOTHING_DONE);
    EXPECT_TRUE(Files().empty());
    // Right after a load nothing has changed.
    player->GetLocalCDB()->CreateString("game/save/uid")->Set("AAAA");
    sp->Checkpoint("");
    const std::string record = Record();
    ref_ptr<IQStream> in = MemStream(record);
    ASSERT_EQ(player->LoadGame(in.Get()), QLIB_S_OK);
    sp->Checkpoint("");
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_FAIL);
    EXPECT_TRUE(Files().empty());
    player->GetLocalCDB()->CreateString("game/save/uid")->Set("BBBB");
    system->CreateLong("avg/memory/ismemory")->Set(1);
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_FAIL);
    system->CreateLong("avg/memory/ismemory")->Set(0);
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_S_OK);
    EXPECT_EQ(Files(), Texts{"auto201101010900000.sav"});
    // Inside a run the abort save writes its record.
    director->onPlay = [&](IQCDBNode*) {
        EXPECT_EQ(player->SaveAbortData(), QLIB_S_OK);
        return QLIB_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
    ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
    EXPECT_EQ(Listed("abort"), Texts{"abort201101010900000.sav"});
}

}  // namespace

// The interrupted game of a run that could not be kept is a failure, never a success
// nobody had: its callers tell the player and let them stay in the game.
TEST_F(AutoSave, AnInterruptedGameThatCannotBeWrittenIsAFailure) {
    enum class Gone { kNothing, kTheFolder, kTheUserFolder };
    struct Case {
        const char* what;
        int32_t runDepth, keep;
        Gone gone;
        bool snapshot;
        HRESULT result;
        size_t files;
    };
    const Case cases[] = {
        {"written", 1, 1, Gone::kNothing, true, QLIB_S_OK, 1},
        {"outside a run", 0, 1, Gone::kNothing, true, QLIB_S_NOTHING_DONE, 0},
        // The folder is made again; the user folder is never made.
        {"the folder gone", 1, 1, Gone::kTheFolder, true, QLIB_S_OK, 1},
        {"the user folder gone", 1, 1, Gone::kTheUserFolder, true, QLIB_E_FAIL, 0},
        {"the record cannot be made", 1, 1, Gone::kNothing, false, QLIB_E_FAIL, 0},
        {"the game keeps no interrupted games", 1, 0, Gone::kNothing, true, QLIB_S_NOTHING_DONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(user);
        if (c.gone != Gone::kTheUserFolder) std::filesystem::create_directories(user);
        if (c.gone == Gone::kNothing) std::filesystem::create_directories(folder);
        player->GetSystemCDB()->CreateLong("savedata/history/abort")->Set(c.keep);
        sp->Snapshot() = c.snapshot ? MakeSnapshot("saved", "main", 2) : QLibScenario::SaveSnapshot{};
        player->SetRunDepth(c.runDepth);
        EXPECT_EQ(player->SaveAbortData(), c.result);
        player->SetRunDepth(0);
        EXPECT_EQ(std::filesystem::exists(folder) ? Files().size() : 0u, c.files);
        EXPECT_EQ(std::filesystem::exists(user), c.gone != Gone::kTheUserFolder);
        g_now += kSecond;
    }
}

// Each kind of save makes its folder when the folder is missing (a user folder that
// has none yet, as after a change to an empty one): the file is written in it. A user
// folder that has gone is never made again: the save is not made and nothing is left.
TEST_F(AutoSave, EverySaveMakesItsFolderInTheUserFolderWhenItIsMissing) {
    system->CreateLong("savedata/history/autosave")->Set(5);
    struct Writer {
        const char* what;
        std::string folder;  // the save's folder under the user folder
        std::function<HRESULT()> save;
    };
    const Writer writers[] = {
        {"an automatic save", "AUTOSAVE", [&] { return player->AutoSave("autosave"); }},
        {"the interrupted game", "AUTOSAVE",
         [&] {
             player->SetRunDepth(1);
             const HRESULT r = player->SaveAbortData();
             player->SetRunDepth(0);
             return r;
         }},
        {"a quick save", "QUICKSAVE",
         [&] { return player->SaveGameFile((user + "QUICKSAVE/qsave01.sav").c_str(), nullptr); }},
        {"a new save", "SAVEDATA03",
         [&] {
             std::string written;
             return player->SaveNewGameFile({user + "SAVEDATA03/save201101010900000.sav"}, nullptr, &written);
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        for (const bool userThere : {true, false}) {
            SCOPED_TRACE(userThere ? "the user folder there" : "the user folder gone");
            std::filesystem::remove_all(user);
            if (userThere) std::filesystem::create_directories(user);
            const HRESULT r = w.save();
            EXPECT_EQ(QLibSucceeded(r), userThere) << std::hex << r;
            EXPECT_EQ(std::filesystem::exists(user), userThere);
            if (!userThere) continue;
            size_t saves = 0;
            for (const auto& e : std::filesystem::directory_iterator(user + w.folder))
                saves += e.path().extension() == ".sav";
            EXPECT_EQ(saves, 1u);
        }
        g_now += kSecond;
    }
}

// An automatic save that cannot be written (a full disk, a sync or a rename that fails)
// is a failure of its own, apart from a save with nothing to do: the file it was to be
// and the cause are kept for its caller to tell, and nothing is left in the folder, not
// even the temporary file. A save with nothing to do, and one that is written, keep no
// failure.
TEST_F(AutoSave, ASaveThatCannotBeWrittenIsToldApartFromOneWithNothingToDo) {
    player->GetLocalCDB()->CreateString("game/save/uid")->Set("BBBB");
    for (const qlibtest::FailedWrite& c : qlibtest::kFailedWrites) {
        SCOPED_TRACE(c.what);
        {
            qlibtest::WriteFault fault(c.step, c.error);
            EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_NOT_WRITTEN);
            EXPECT_EQ(fault.Failures(), 1);
        }
        EXPECT_TRUE(Files().empty());
        const QLibAutoSaveFailure& failure = player->Saves().GetAutoSaveFailure();
        EXPECT_EQ(failure.path, folder + "auto201101010900000.sav");
        EXPECT_EQ(failure.cause, c.cause);
    }
    // Nothing to do (a kind that keeps none) is not a failed write.
    EXPECT_EQ(player->AutoSave("never"), QLIB_E_FAIL);
    EXPECT_TRUE(player->Saves().GetAutoSaveFailure().path.empty());
    // A user folder that has gone is a save not made, with its cause (its folder of
    // automatic saves is made again only inside it).
    std::filesystem::remove_all(user);
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_E_NOT_WRITTEN);
    EXPECT_EQ(player->Saves().GetAutoSaveFailure().cause, "セーブデータのフォルダがありません。");
    EXPECT_FALSE(std::filesystem::exists(user));
    std::filesystem::create_directories(user);
    EXPECT_EQ(player->AutoSaveIfChanged(), QLIB_S_OK);
    EXPECT_TRUE(player->Saves().GetAutoSaveFailure().path.empty());
    EXPECT_EQ(Files(), Texts{"auto201101010900000.sav"});
}

// The same on a real full disk: the save folder on a small file system filled to its
// last block. Nothing is left there but what filled it.
TEST_F(AutoSave, AnAutosaveOnAFullDiskIsASaveNotWritten) {
    player->GetLocalCDB()->CreateString("game/save/uid")->Set("BBBB");
    const int status = qlibtest::OnAFullDisk(folder.substr(0, folder.size() - 1), [&] {
        if (player->AutoSaveIfChanged() != QLIB_E_NOT_WRITTEN) return 20;
        const QLibAutoSaveFailure& failure = player->Saves().GetAutoSaveFailure();
        if (failure.path != folder + "auto201101010900000.sav") return 21;
        if (failure.cause != "ディスクの空き容量が足りません。") return 22;
        if (Files() != Texts{"filler"}) return 23;
        return 0;
    });
    // 10 no small file system could be made, 11 it could not be filled, 20 not told as a
    // save not written, 21 another file, 22 another cause, 23 something left behind.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Files().empty());
}
