// Runs tools/wait_check in a real X server (Xvfb): the message queue's wait sleeps on the X
// connection itself there, and must still end for a message posted from another thread,
// for a click, and for a key the connection read in ahead of a reply (nothing more on the
// descriptor), and run its time out when nothing comes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbWait, WaitEndsForAPostedMessageAndAClickAndRunsOutOtherwise) {
    ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb not installed (scripts/install-deps --tests installs it)";
    ASSERT_TRUE(OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps --tests installs it)";
    const fs::path tool = WAIT_CHECK_PATH;
    ASSERT_TRUE(fs::exists(tool)) << "wait_check not built at " << tool;
    const fs::path out = OutputFolder("qlib_xvfb_wait_");
    const std::string command = "env -u SDL_VIDEODRIVER timeout -s KILL 120 " + XvfbSession("-screen 0 640x480x24") +
                                "'" + tool.string() + "' '" + out.string() + "' >'" + (out / "log.txt").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    EXPECT_EQ(ReadAll(out / "wait.txt"), "driver x11\nquiet 1\nposted 1\nclick 1\nread_ahead 1\nread_ahead_woke 1\n")
        << ReadAll(out / "log.txt");
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
