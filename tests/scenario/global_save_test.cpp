// The global save file: round trip, another application's file, switched off, failed
// writes.
#include "save_record_fixture.h"

namespace {
using namespace savetest;

class GlobalSave : public SaveTest {
protected:
    std::string file;
    void SetUp() override {
        file = dir.Root() + "/gsave.dat";
        system->CreateString("global_savedata/filename")->Set(file.c_str());
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    }
    // A second player on a copy of the system tree, changed by edit.
    ref_ptr<QLibScenario> Fresh(void (*edit)(IQCDBNode*) = nullptr) {
        ref_ptr<IQCDBNode> sys = CreateCDBNode();
        sys->CopyFrom(system.Get());
        if (edit) edit(sys.Get());
        ref_ptr<QLibScenario> p = MakeRef<QLibScenario>();
        EXPECT_EQ(p->Open(sys.Get(), false), QLIB_S_OK);
        return p;
    }
};

TEST_F(GlobalSave, SavedFlagsAndReadMarksComeBack) {
    player->GetGlobalCDB()->CreateLong("flags/cleared")->Set(3);
    player->GetGlobalCDB()->CreateLong("labels/main.end")->Set(42);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(ReadFileBytes(file).compare(0, 3, "YRW"), 0);
    ref_ptr<QLibScenario> p = Fresh();  // loads while it sets up its variables
    EXPECT_EQ(Image(p->GetGlobalCDB()), Image(player->GetGlobalCDB()));
    p->GetGlobalCDB()->CreateLong("flags/cleared")->Set(0);
    ASSERT_EQ(p->LoadGlobalData(), QLIB_S_OK);
    EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "flags/cleared")->Get(), 3);
}

TEST_F(GlobalSave, AnotherApplicationsFileIsLeftAlone) {
    player->GetGlobalCDB()->CreateLong("flags/mine")->Set(1);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    const std::string bytes = ReadFileBytes(file);
    {
        ref_ptr<QLibScenario> p = Fresh([](IQCDBNode* s) { s->CreateString("app/name")->Set("OtherApp"); });
        EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "flags/mine"), nullptr);
        const std::string before = Image(p->GetGlobalCDB());
        EXPECT_EQ(p->LoadGlobalData(), QLIB_E_FAIL);
        EXPECT_EQ(Image(p->GetGlobalCDB()), before);
        EXPECT_EQ(ReadFileBytes(file), bytes);
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");  // no save on close
    }
    // Loading never writes the file back.
    EXPECT_EQ(ReadFileBytes(file), bytes);
    // A file without "app/name" never matches.
    player->GetGlobalCDB()->RemoveNode("app");
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
}

TEST_F(GlobalSave, SwitchedOffAndFailedWrites) {
    system->CreateString("global_savedata/filename")->Set("");
    EXPECT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
    EXPECT_FALSE(Exists(file));
    // A folder that does not exist, and a target that cannot be replaced: reported.
    system->CreateString("global_savedata/filename")->Set((dir.Root() + "/none/gsave.dat").c_str());
    EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    std::filesystem::create_directories(file + "_dir/x");
    system->CreateString("global_savedata/filename")->Set((file + "_dir").c_str());
    EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    // A damaged file is refused.
    system->CreateString("global_savedata/filename")->Set(file.c_str());
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    std::string bytes = ReadFileBytes(file);
    bytes[bytes.size() / 2] ^= 0x10;
    WriteFile(file, bytes);
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
    WriteFile(file, bytes.substr(0, 20));
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
}

}  // namespace
