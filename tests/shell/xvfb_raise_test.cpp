// Runs tools/raise_check in a real X server (Xvfb) under the openbox window manager: a
// window of another program covers the game window and takes the focus; raising the
// game window makes it the active and the topmost window again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbRaise, RaisedWindowIsActiveAndAboveTheWindowThatCoveredIt) {
    ASSERT_TRUE(OnPath("xvfb-run") && OnPath("Xvfb"))
        << "xvfb-run / Xvfb not installed (scripts/install-deps installs them)";
    for (const char* tool : {"openbox", "xdotool", "xprop"})
        ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/install-deps installs it)";
    const fs::path tool = RAISE_CHECK_PATH;
    ASSERT_TRUE(fs::exists(tool)) << "raise_check not built at " << tool;
    const fs::path out = OutputFolder("qlib_xvfb_raise_");
    // openbox runs the check once it has started (a window mapped while it still takes
    // over the screen can wait for ever), then ends; the check's exit code is kept.
    const fs::path inner = out / "inner.sh", script = out / "run.sh";
    std::ofstream(inner) << "'" << tool.string() << "' '" << out.string() << "'\necho $? >'" << (out / "code").string()
                         << "'\nopenbox --exit\n";
    std::ofstream(script) << "openbox --sm-disable --startup \"sh '" << inner.string() << "'\"\nexit $(cat '"
                          << (out / "code").string() << "' 2>/dev/null || echo 99)\n";
    const std::string command =
        "env -u SDL_VIDEODRIVER timeout -s KILL 120 xvfb-run -a -s \"-screen 0 1024x768x24\" "
        "sh '" +
        script.string() + "' >'" + (out / "log.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt") << ReadAll(out / "raise.txt");
    EXPECT_EQ(ReadAll(out / "raise.txt"), "before raise_cover\nafter raise_game\ntop raise_game\n")
        << ReadAll(out / "log.txt");
}

}  // namespace
