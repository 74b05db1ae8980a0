#include "scenario_fixture.h"

namespace {
using namespace sctest;

class PlayerObject : public ScenarioTest {};

TEST_F(PlayerObject, OpenWithoutTablesSucceeds) {
    EXPECT_EQ(OpenPlayer(), QLIB_S_OK);
    EXPECT_TRUE(player->IsOpened());
    ASSERT_NE(player->GetTableCDB(), nullptr);
    ASSERT_NE(player->GetGlobalCDB(), nullptr);
    EXPECT_EQ(player->GetConfigCDB(), player->GetConfigCDB());
    EXPECT_EQ(player->Close(), QLIB_S_OK);
    EXPECT_EQ(player->GetSystemCDB(), nullptr);
    EXPECT_NE(player->GetPageCDB(), nullptr);
}

}  // namespace
