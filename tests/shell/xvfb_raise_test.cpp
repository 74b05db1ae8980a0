// Runs tools/raise_check in a real X server (Xvfb) under the openbox window manager: a
// window of another program covers the game window and takes the focus; raising the
// game window makes it the active and the topmost window again, and the focus goes back
// to the other program's window when the game gives it back. The window's Japanese title
// reads the same from both title properties, the legacy one included. A message box of a
// program without a window shows over the game window and stays there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/text_encoding.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

TEST(XvfbRaise, RaisedWindowIsActiveAboveTheCoverAndGivesTheFocusBack) {
    ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb not installed (scripts/install-deps --tests installs it)";
    for (const char* tool : {"openbox", "xdotool", "xprop"})
        ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/install-deps --tests installs it)";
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
    const std::string command = "env -u SDL_VIDEODRIVER timeout -s KILL 120 " + XvfbSession("-screen 0 1024x768x24") +
                                "sh '" + script.string() + "' >'" + (out / "log.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt") << ReadAll(out / "raise.txt");
    EXPECT_EQ(ReadAll(out / "raise.txt"), "before raise_cover\nafter raise_game\ntop raise_game\nback raise_cover\n")
        << ReadAll(out / "log.txt");
    // A box of a program without a window comes to the front and stays there when the
    // game window brings itself to the front (a later start asking for it).
    EXPECT_EQ(ReadAll(out / "box.txt"), "box raise_box\nshown raise_box\n") << ReadAll(out / "log.txt");
    // The file is UTF-8; the literals are in the engine's code page.
    EXPECT_EQ(ReadAll(out / "title.txt"), platform::Cp932ToUtf8("WM_NAME(COMPOUND_TEXT) = \"雨宿り体験版\"\n"
                                                                "_NET_WM_NAME(UTF8_STRING) = \"雨宿り体験版\"\n"));
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
