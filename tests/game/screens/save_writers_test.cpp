// Two players saving into one folder at the same moment, each in a process of its own:
// new saves through the save page's entry for a new save, and new automatic saves. Each
// save takes its name only when no file has it, so both players' saves are kept whole,
// each with the record its own player wrote.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/fake_services.h"
#include "game/screens/save_actions.h"
#include "game/screens/save_items.h"
#include "platform/file_ops.h"
#include "platform/stale_files.h"
#include "save_widget_fixture.h"
#include "scenario/auto_save.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"

namespace {
using namespace savewidget;

constexpr int kSavesEach = 4;  // of each kind: both players' saves of one second fit its ten names

// The clock of the automatic saves: the same second for both players.
uint64_t FixedNow() { return UnixToFileTime(kNewYear2011 + 86400 * 40); }

// A player's process waits for the test at the rename of each save: it says that its
// save is written and has chosen its name, and goes on at the test's word, so that the
// two players' saves of a round take their names after both have chosen them.
int g_turnSocket = -1;
bool g_waitAtRename = false;  // the next rename waits (once)

// The file system of the folder, as the writers meet it: the errno each way of taking a
// new name fails with (0: it works). The machine's own disks have every way; a virtual
// machine's shared folder or many a FUSE file system has neither the rename that refuses
// to replace (EINVAL) nor hard links (EPERM), and a failing one fails the rest too.
struct FileSystem {
    const char* what;
    int noReplaceRename = 0, hardLink = 0, reservation = 0, reservedRename = 0;
};
constexpr FileSystem kEveryWay{"a file system with every way"};
constexpr FileSystem kNoRenameNoLinks{"a file system without the no-replace rename and hard links", EINVAL, EPERM};
std::atomic<const FileSystem*> g_fileSystem{&kEveryWay};
// A writer killed while it holds a reservation: the process ends at the rename over it.
std::atomic<bool> g_killedAtReservedRename{false};

int WaitForTurn(platform::WriteStep step) {
    const FileSystem& fs = *g_fileSystem.load();
    switch (step) {
        case platform::WriteStep::kNoReplaceRename: return fs.noReplaceRename;
        case platform::WriteStep::kHardLink: return fs.hardLink;
        case platform::WriteStep::kNameReservation: return fs.reservation;
        case platform::WriteStep::kReservedRename:
            if (g_killedAtReservedRename) _exit(0);
            return fs.reservedRename;
        default: break;
    }
    if (step != platform::WriteStep::kRename || !g_waitAtRename) return 0;
    g_waitAtRename = false;
    char word = 'w';
    if (::send(g_turnSocket, &word, 1, MSG_NOSIGNAL) != 1 || ::recv(g_turnSocket, &word, 1, 0) != 1) _exit(20);
    return 0;
}

// While it lives, the writes of this process meet the file system fs.
struct OnFileSystem {
    explicit OnFileSystem(const FileSystem& fs) {
        g_fileSystem = &fs;
        platform::SetWriteFaultForTests(&WaitForTurn);
    }
    ~OnFileSystem() {
        platform::SetWriteFaultForTests(nullptr);
        g_fileSystem = &kEveryWay;
        g_killedAtReservedRename = false;
    }
    OnFileSystem(const OnFileSystem&) = delete;
    OnFileSystem& operator=(const OnFileSystem&) = delete;
};

class SaveWriters : public SaveWidgetTest {
protected:
    void SetUp() override {
        SaveWidgetTest::SetUp();
        // Nothing pruned: every automatic save made stays.
        system->CreateLong("savedata/history/autosave")->Set(100);
        player->GetConfigCDB()->CreateLong("control/bypass_conf_save")->Set(1);
        autosave::SetClock(&FixedNow);
        services.postNotice = [](const char*, int32_t, int32_t) {};
    }
    void TearDown() override {
        autosave::SetClock(nullptr);
        SaveWidgetTest::TearDown();
    }

    // One player's part in its own process: its saves through the entry for a new save
    // of SAVEDATA01, then its automatic saves, each with a page text of its own. Ends the
    // process: 0 when every save was made; else the step that failed.
    [[noreturn]] void Play(const std::string& who, int socket) {
        g_turnSocket = socket;
        platform::SetWriteFaultForTests(&WaitForTurn);
        for (int i = 0; i < kSavesEach; ++i) {
            player->Snapshot() = savetest::MakeSnapshot((who + " save " + std::to_string(i)).c_str());
            // The entry names the file when it is chosen, as the save page's does.
            ref_ptr<AvgSaveDataItem2> entry = MakeRef<AvgSaveDataItem2>(store, 0, 0, AvgUICallback());
            const std::string chosen = entry->GetTargetPath();
            if (chosen.empty()) _exit(11);
            g_waitAtRename = true;
            std::string saved;
            if (!SaveAction(services, chosen, 0, true, &saved) || saved.empty()) _exit(12);
        }
        for (int i = 0; i < kSavesEach; ++i) {
            player->Snapshot() = savetest::MakeSnapshot((who + " auto " + std::to_string(i)).c_str());
            g_waitAtRename = true;
            if (player->AutoSave("autosave") != QLIB_S_OK) _exit(13);
        }
        _exit(0);
    }

    // The page text of each file of a folder, sorted (the file's name when it is no whole
    // save of the game).
    std::vector<std::string> PagesIn(const char* name) {
        std::vector<std::string> pages;
        for (const auto& e : std::filesystem::directory_iterator(Folder(name))) {
            IQCDBNode* read = nullptr;
            const bool whole = player->ReadSaveFile(e.path().c_str(), nullptr, &read) == QLIB_S_OK && read;
            ref_ptr<IQCDBNode> body;
            body.Attach(read);
            pages.push_back(whole ? ReadTreeString(body.Get(), "page/text/text")
                                  : "not a whole save: " + e.path().filename().string());
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    // Both players in processes of their own on the folder of the file system fs, each
    // save's rename held until both have chosen their names; every save is then there.
    void PlayTwoPlayers(const FileSystem& fs);

    gametest::FakeServices services;
};

void SaveWriters::PlayTwoPlayers(const FileSystem& fs) {
    g_fileSystem = &fs;
    struct Writer {
        std::string who;
        pid_t pid = -1;
        int socket = -1;
        bool playing = true;
    };
    std::vector<Writer> writers{{"A"}, {"B"}};
    for (Writer& w : writers) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::fflush(nullptr);
        w.pid = fork();
        ASSERT_GE(w.pid, 0);
        if (w.pid == 0) {
            ::close(pair[0]);
            Play(w.who, pair[1]);
        }
        ::close(pair[1]);
        w.socket = pair[0];
    }
    // Round after round: once every player still playing has its save written and named,
    // all of them go on to rename it.
    int rounds = 0;
    for (;;) {
        bool waiting = false;
        for (Writer& w : writers) {
            char word = 0;
            if (w.playing && ::recv(w.socket, &word, 1, 0) != 1) w.playing = false;
            waiting = waiting || w.playing;
        }
        if (!waiting) break;
        ++rounds;
        for (Writer& w : writers)
            if (w.playing) ::send(w.socket, "g", 1, MSG_NOSIGNAL);
    }
    for (Writer& w : writers) {
        ::close(w.socket);
        int status = 0;
        ASSERT_EQ(waitpid(w.pid, &status, 0), w.pid);
        ASSERT_TRUE(WIFEXITED(status)) << w.who;
        // 11 no free name offered, 12 a save not made, 13 an automatic save not made.
        EXPECT_EQ(WEXITSTATUS(status), 0) << w.who;
    }
    EXPECT_EQ(rounds, 2 * kSavesEach);

    // Every save made is there, whole, once, with its own player's record; nothing else.
    for (const auto& [kind, folder] : {std::pair{"save", "SAVEDATA01"}, std::pair{"auto", "AUTOSAVE"}}) {
        std::vector<std::string> made;
        for (const char* who : {"A", "B"})
            for (int i = 0; i < kSavesEach; ++i)
                made.push_back(std::string(who) + " " + kind + " " + std::to_string(i));
        EXPECT_EQ(PagesIn(folder), made) << folder;
    }
    g_fileSystem = &kEveryWay;
}

TEST_F(SaveWriters, TwoPlayersSavingIntoOneFolderInOneSecondKeepEverySave) { PlayTwoPlayers(kEveryWay); }

// Where no name can be taken by a rename that refuses to replace or by a hard link, each
// name is reserved first: still neither player's save replaces the other's.
TEST_F(SaveWriters, TwoPlayersSavingIntoAFolderWithoutNoReplaceRenameOrHardLinksKeepEverySave) {
    PlayTwoPlayers(kNoRenameNoLinks);
}

// The saves that take a new name: a new save of the save page, a new automatic save, a
// quick save into a slot that has no file yet. Each is made with the page text what, in
// the folder it names; told is what the player is told when it is not made.
struct NewSave {
    const char* what;
    const char* folder;
};
constexpr NewSave kNewSaves[] = {
    {"a new save", "SAVEDATA01"}, {"a new automatic save", "AUTOSAVE"}, {"a quick save into a new slot", "QUICKSAVE"}};

struct Outcome {
    bool saved = false;
    std::string told;
};

class NewSaveNames : public SaveWriters {
protected:
    Outcome Save(const NewSave& kind) {
        player->Snapshot() = savetest::MakeSnapshot(kind.what);
        services.messages.clear();
        Outcome outcome;
        if (std::string(kind.folder) == "AUTOSAVE") {
            outcome.saved = player->AutoSave("autosave") == QLIB_S_OK;
            outcome.told = player->Saves().GetAutoSaveFailure().cause;
            return outcome;
        }
        std::string chosen = Folder("QUICKSAVE") + "/qsave03.sav";
        if (std::string(kind.folder) == "SAVEDATA01")
            chosen = MakeRef<AvgSaveDataItem2>(store, 0, 0, AvgUICallback())->GetTargetPath();
        std::string saved;
        outcome.saved =
            SaveAction(services, chosen, kind.folder == std::string("QUICKSAVE") ? SaveFolder::Quick : 0, true, &saved);
        for (const std::string& message : services.messages) outcome.told += message;
        return outcome;
    }
    std::vector<std::string> FilesIn(const char* name) {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(Folder(name)))
            files.push_back(e.path().filename().string());
        return files;
    }
};

// Without the no-replace rename and hard links every new save is still made, whole, at a
// name no file had, and nothing else is left in its folder.
TEST_F(NewSaveNames, AreTakenOnAFileSystemWithoutNoReplaceRenameOrHardLinks) {
    for (const FileSystem& fs : {kEveryWay, kNoRenameNoLinks}) {
        for (const NewSave& kind : kNewSaves) {
            SCOPED_TRACE(std::string(fs.what) + ": " + kind.what);
            std::filesystem::remove_all(Folder(kind.folder));
            std::filesystem::create_directories(Folder(kind.folder));
            const OnFileSystem on(fs);
            const Outcome outcome = Save(kind);
            EXPECT_TRUE(outcome.saved) << outcome.told;
            EXPECT_EQ(outcome.told, "");
            EXPECT_EQ(PagesIn(kind.folder), std::vector<std::string>{kind.what});
        }
    }
}

// With every way of taking the name failing, the save is told as not made with the cause
// of the way that failed last, never the "no hard links here" of the link (EPERM, which
// the folder's own rights would be told as); and nothing is left in the folder.
TEST_F(NewSaveNames, NotTakenAreToldWithTheirTrueCause) {
    const std::string diskError =
        "書き終えたファイルを本来の名前に変えられませんでした。ディスクの読み書きでエラーが起きました。";
    const std::string noRight = "セーブデータのフォルダに書き込む権限がありません。";
    struct Case {
        FileSystem fs;
        std::string cause;
    } cases[] = {
        {{"the reservation refused by the disk", EINVAL, EPERM, EIO}, diskError},
        {{"no rename that refuses to replace (ENOSYS), the reservation refused by the disk", ENOSYS, EPERM, EIO},
         diskError},
        {{"the rename over the reservation failing", EINVAL, EPERM, 0, EIO}, diskError},
        {{"a folder that refuses new files", EINVAL, EPERM, EACCES}, noRight},
    };
    for (const Case& c : cases) {
        for (const NewSave& kind : kNewSaves) {
            SCOPED_TRACE(std::string(c.fs.what) + ": " + kind.what);
            std::filesystem::remove_all(Folder(kind.folder));
            std::filesystem::create_directories(Folder(kind.folder));
            Outcome outcome;
            {
                const gametest::SystemLogCapture log;
                const OnFileSystem on(c.fs);
                outcome = Save(kind);
            }
            EXPECT_FALSE(outcome.saved);
            EXPECT_NE(outcome.told.find(c.cause), std::string::npos) << outcome.told;
            if (c.cause != noRight) {
                EXPECT_EQ(outcome.told.find(noRight), std::string::npos) << outcome.told;
            }
            EXPECT_EQ(FilesIn(kind.folder), std::vector<std::string>{});
        }
    }
}

// A player killed while its reservation of a new save's name stands leaves an empty file
// at that name: no listing shows it as a save (or as a broken one), the next start's look
// at the folder removes it with its mark, and an empty file of the user's own at a save's
// name, or one another running writer reserves, is left as it is.
TEST_F(NewSaveNames, AKilledWritersReservationIsNeverListedAndIsRemovedOnlyWhenItsOwn) {
    // What the listing of the folder shows: its saves and the files it tells as broken.
    const auto listed = [&](const NewSave& kind) {
        std::vector<std::string> names;
        const std::string folder = kind.folder;
        if (folder == "SAVEDATA01") {
            for (const SaveFileEntry& e : ListSaveFiles(Folder(kind.folder), nullptr, false))
                names.push_back(e.fileName);
        } else if (folder == "AUTOSAVE") {
            for (const SaveFileEntry& e : PassedOverAutoSaves(Folder(kind.folder), {}, "TestApp"))
                names.push_back(e.fileName);
        } else {
            AVGQuickSaveFileInfo scan(store);
            while (scan.FindNext())
                if (scan.valid || !scan.problem.empty()) names.push_back(scan.fileName);
        }
        return names;
    };
    const auto isSaveName = [](const std::string& name) {
        return name.size() == 23 || name == "qsave03.sav" || name == "qsave05.sav" || name == "qsave06.sav";
    };
    for (const NewSave& kind : kNewSaves) {
        SCOPED_TRACE(kind.what);
        const std::string folder = Folder(kind.folder) + "/";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const OnFileSystem on(kNoRenameNoLinks);
            g_killedAtReservedRename = true;
            Save(kind);
            _exit(30);  // not killed at the rename over the reservation
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the writer was not killed while holding its reservation";
        std::vector<std::string> left = FilesIn(kind.folder);
        const auto reserved = std::find_if(left.begin(), left.end(), isSaveName);
        ASSERT_NE(reserved, left.end()) << "no reservation at a save's name";
        EXPECT_EQ(std::filesystem::file_size(folder + *reserved), 0u);
        ASSERT_EQ(left.size(), 3u) << "the reservation, its mark and the written file";

        // An empty file of the user's at a save's name, and one this process reserves now.
        const bool quick = kind.folder == std::string("QUICKSAVE");
        const std::string users = quick                                    ? "qsave05.sav"
                                  : std::string(kind.folder) == "AUTOSAVE" ? "auto201102100900005.sav"
                                                                           : "save201102100900005.sav";
        std::string mine = users;
        mine[mine.size() - 5] = '6';
        for (const std::string& name : {users, mine}) std::ofstream(folder + name).flush();
        const std::string mark = "." + mine + "." + std::to_string(getpid()) + ".0.qlib-name";
        std::ofstream(folder + mark).flush();

        EXPECT_EQ(listed(kind), std::vector<std::string>{users});
        platform::RemoveStaleWriterFiles(folder, isSaveName);
        left = FilesIn(kind.folder);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{mark, users, mine}));
    }
}

}  // namespace
