// The game's scenario player on a story of one page, with a checkpoint to save: its user
// folder (holding "AUTOSAVE") is in a temporary folder of the test's, it keeps ten
// automatic saves and one interrupted game, and the popup notices run.
#pragma once
#include <filesystem>
#include <string>

#include "../scenario/save_record_fixture.h"
#include "common/temp_folder.h"
#include "game/avg_scenario.h"
#include "game/widget_harness.h"

namespace gametest {

class AvgScenarioFixture : public GameWidgetTest {
protected:
    class Player : public AvgScenario {
    public:
        SaveSnapshot& Snapshot() { return Backlog().Current(); }
    };

    void SetUp() override {
        GameWidgetTest::SetUp();
        StartPopups();
        user = dir.Root() + "/user/";
        std::filesystem::create_directories(user + "AUTOSAVE");
        QLibScenario::SetUserFolderLookup([](const char* sub) { return user + (sub ? sub : ""); });
        system->CreateString("app/name")->Set("TestApp");
        system->CreateString("app/productname_a")->Set("Test Product A");
        system->CreateLong("savedata/thumbnail_size_cx")->Set(800);
        system->CreateLong("savedata/thumbnail_size_cy")->Set(600);
        system->CreateLong("savedata/history/autosave")->Set(10);
        system->CreateLong("savedata/history/abort")->Set(1);
        ASSERT_EQ(player->Open(system.Get(), false), QLIB_S_OK);
        ASSERT_EQ(player->AppendFile(
                      sctest::MemStream(savetest::StoryCsv({{"1", "@main", ""}, {"2", "", "one"}})).Get(), "main"),
                  QLIB_S_OK);
        ASSERT_EQ(player->NewGame("main"), QLIB_S_OK);
        player->Snapshot() = savetest::MakeSnapshot("saved");
        player->GetLocalCDB()->CreateString("game/save/uid")->Set("00000000AAAAAAAA");
    }
    void TearDown() override {
        player->Close();
        QLibScenario::SetUserFolderLookup(nullptr);
        GameWidgetTest::TearDown();
    }
    // The files in the user folder's subfolder.
    size_t FilesIn(const char* folder) {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(user + folder)) n += e.is_regular_file();
        return n;
    }

    static inline std::string user;  // the user folder, ending in '/'
    qlibtest::TempFolder dir;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<Player> player = MakeRef<Player>();
};

}  // namespace gametest
