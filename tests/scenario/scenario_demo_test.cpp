// The demo game's scenario (demo/scenario) loads as a project: tables, files, labels.
#include "scenario_fixture.h"

namespace {
using namespace sctest;

class DemoScenario : public ScenarioTest {
protected:
    HRESULT OpenDemo() {
        std::string folder = std::filesystem::weakly_canonical(std::string(QLIB_TEST_DATA) + "/../../demo/scenario").string();
        system->CreateString("folder/scenario")->Set(folder.c_str());
        return player->Open(system.Get(), true);
    }
};

TEST_F(DemoScenario, LoadsWithoutErrors) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    EXPECT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
    std::vector<std::string> names;
    for (auto& [i, f] : player->GetFiles()) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"story", "macros"}));
    for (const char* label : {"start", "start.share", "start.run", "start.back_run", "start.together",
                              "start.after_memory", "memory", "call_name"})
        EXPECT_NE(player->FindLabel(label), nullptr) << label;
    EXPECT_EQ(player->FindLabel("memory")->type, QLibScenario::LABEL_SUB);
    IQCDBNode* table = player->GetTableCDB();
    EXPECT_STREQ(GetCDBString(table, "chapter/start/title")->Get(), "雨宿り");
    EXPECT_STREQ(GetCDBString(table, "stand/shiori/default_cloth")->Get(), "uniform");
    EXPECT_EQ(GetCDBLong(table, "stand/shiori/face_map/uniform/3")->Get(), 3);
    EXPECT_EQ(GetCDBLong(table, "stand/shiori/face_map/coat/2")->Get(), 12);
    EXPECT_STREQ(GetCDBString(table, "define/heroine")->Get(), "栞");
    EXPECT_EQ(player->GetVariable("kindness"), 0);
    EXPECT_EQ(player->GetVariable("$cleared"), 0);
    EXPECT_EQ(player->NewGame("start"), QLIB_S_OK);
}

}  // namespace
