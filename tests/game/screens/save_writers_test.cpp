// Two players saving into one folder at the same moment, each in a process of its own:
// new saves through the save page's entry for a new save, and new automatic saves. Each
// save takes its name only when no file has it, so both players' saves are kept whole,
// each with the record its own player wrote.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/fake_services.h"
#include "game/screens/save_actions.h"
#include "game/screens/save_items.h"
#include "platform/file_ops.h"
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

int WaitForTurn(platform::WriteStep step) {
    if (step != platform::WriteStep::kRename || !g_waitAtRename) return 0;
    g_waitAtRename = false;
    char word = 'w';
    if (::send(g_turnSocket, &word, 1, MSG_NOSIGNAL) != 1 || ::recv(g_turnSocket, &word, 1, 0) != 1) _exit(20);
    return 0;
}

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

    gametest::FakeServices services;
};

TEST_F(SaveWriters, TwoPlayersSavingIntoOneFolderInOneSecondKeepEverySave) {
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
}

}  // namespace
