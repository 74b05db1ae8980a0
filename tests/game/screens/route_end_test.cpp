#include "game/screens/screen_transitions.h"
#include "screens_fixture.h"

namespace {

using screenstest::ScreensTest;

TEST_F(ScreensTest, RouteEndFadesTheMusicOverTheCrossFadeAndPreparesTheNextOne) {
    RouteEndTransition();
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"music stop 4000", "prepare", "fade 700", "prepare"}));
    // About 700 ms of cross fade plus a few frames: the music's 4000 ms fade runs on.
    const int64_t total = log.now - log.TimeOf("music stop");
    EXPECT_GE(total, 700);
    EXPECT_LE(total, 700 + 8 * frameMs);
    EXPECT_TRUE(display->fader->prepared);
}

}  // namespace
