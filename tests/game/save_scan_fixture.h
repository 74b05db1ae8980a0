// A temporary user folder with the save folders, a real player that writes and checks
// save records, a fixed time zone (JST, nine hours ahead of UTC) and a fixed clock, for
// the tests of the save scanners, the folder information and the save list entries.
#pragma once
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "../scenario/save_record_fixture.h"
#include "game/game_player.h"
#include "game/save_scan.h"
#include "platform/file_times.h"

namespace savescan {

using namespace savetest;

// 2011-01-01 00:00:00 UTC as a Unix time; 09:00 in JST.
constexpr time_t kNewYear2011 = 1293840000;

inline uint64_t UnixToFileTime(time_t t) { return (uint64_t(t) + 11644473600ull) * 10000000ull; }

inline std::string g_user;

// The user folder under root (with the automatic, quick and two numbered save folders)
// as the player's, JST as the time zone; EndSaveUser puts them back. The store of that
// folder with *now as its clock, for the scanners and the save screen.
inline SaveStore StartSaveUser(const std::string& root, const time_t* now) {
    setenv("TZ", "JST-9", 1);
    tzset();
    g_user = root + "/user/";
    for (const char* f : {"AUTOSAVE", "QUICKSAVE", "SAVEDATA01", "SAVEDATA02"})
        std::filesystem::create_directories(g_user + f);
    QLibScenario::SetUserFolderLookup([](const char* sub) { return g_user + (sub ? sub : ""); });
    SaveStore store;
    store.userFolder = [] { return g_user; };
    store.utcNow = [now] { return UnixToFileTime(*now); };
    return store;
}

inline void EndSaveUser() {
    QLibScenario::SetUserFolderLookup(nullptr);
    unsetenv("TZ");
    tzset();
}

class SaveScanTest : public SaveTest {
protected:
    time_t now = kNewYear2011 + 86400 * 40;  // 2011-02-10 09:00 JST

    void SetUp() override {
        store = StartSaveUser(dir.Root(), &now);
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
        Load({{"1", "@main", ""}, {"2", "", "one"}, {"", "", ""}});
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        sp->Snapshot() = MakeSnapshot("saved page", "main", 2);
        SetScenarioPlayer(player.Get());
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        EndSaveUser();
    }

    std::string Folder(const char* name) const { return g_user + name; }

    SaveStore store;

    // A save record of the current snapshot at path (native = engine here: ASCII),
    // titled name (none: no "game/name"), with its time set to t.
    void WriteSave(const std::string& path, const char* name, time_t t = kNewYear2011, const char* kind = nullptr,
                   IQCDBNode* extra = nullptr) {
        ref_ptr<IQCDBNode> info = CreateCDBNode();
        if (extra) info->CopyFrom(extra);
        if (name) info->CreateString("game/name")->Set(name);
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        ASSERT_EQ(saverecord::WriteSaveRecord(player.Get(), out.Get(), kind, sp->Snapshot(), info.Get()), QLIB_S_OK);
        WriteFile(path, Bytes(out.Get()));
        SetTime(path, t);
    }
    static void SetTime(const std::string& path, time_t t) {
        utimbuf times{t, t};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
};

}  // namespace savescan
