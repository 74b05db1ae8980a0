#include "director_fixture.h"

using namespace directortest;

namespace {

class DirectorCoreTest : public DirectorFixture {};

}  // namespace

TEST_F(DirectorCoreTest, OpenMakesTheStandardLayers) {
    OpenDirector(static_cast<QLibScDirector*>(nullptr), false);
    EXPECT_TRUE(director->IsOpen());
    ASSERT_NE(director->GetStageSprite(), nullptr);
    EXPECT_EQ(director->GetStageSprite()->GetParent(), root.Get());
    ASSERT_EQ(director->GetLayerCount(), 3);
    EXPECT_STREQ(director->GetLayerName(0), "bg");
    EXPECT_STREQ(director->GetLayerName(1), "cg");
    EXPECT_STREQ(director->GetLayerName(2), "ov");
    EXPECT_EQ(director->GetLayerAt(0)->GetPriority(), 0);
    EXPECT_EQ(director->GetLayerAt(1)->GetPriority(), 12);
    EXPECT_EQ(director->GetLayerAt(2)->GetPriority(), 15);
    EXPECT_EQ(director->GetLayerName(-1), nullptr);
    EXPECT_EQ(director->GetLayerName(3), nullptr);
    EXPECT_GE(frames, 2);
}
