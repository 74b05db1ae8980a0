// scripts/xvfb-session, which every real-X test runs its X server through: sessions
// started side by side each get an X server of their own on a display of its own (the
// server picks it, so two starting at once never race for one number); a program of
// another session that reaches the server by mistake is refused, and a client leaving
// does not reset the server under the command; the command's exit code comes back, and a
// server that cannot start says so instead of running the command without a display.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;

constexpr int kSessions = 6;

TEST(XvfbSession, SessionsStartedTogetherEachGetAServerOfTheirOwn) {
    ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb not installed (scripts/install-deps --tests installs it)";
    ASSERT_TRUE(OnPath("xprop")) << "xprop is not installed (scripts/install-deps --tests installs it)";
    const fs::path out = OutputFolder("qlib_xvfb_session_");
    // Each session writes its display and whether a client reached its server, then holds
    // its server until every session has written (or one has ended), so that all the
    // servers run at once. The driver waits for that and no longer: no time limit.
    const fs::path script = out / "together.sh";
    std::ofstream(script) << "out='" << out.string() << "'\n"
                          << "i=0\n"
                             "while [ $i -lt "
                          << kSessions
                          << " ]; do\n"
                             "  ("
                          << XvfbSession("-screen 0 64x64x24")
                          << "sh -c '\n"
                             "    xprop -root >/dev/null 2>&1 && r=ok || r=refused\n"
                             "    echo \"$DISPLAY $r\" >\"$0/d$1.tmp\" && mv \"$0/d$1.tmp\" \"$0/d$1\"\n"
                             "    until [ -e \"$0/go\" ]; do sleep 0.02; done' \"$out\" $i\n"
                             "   code=$?; echo $code >\"$out/e$i\"; exit $code) &\n"
                             "  i=$((i + 1))\n"
                             "done\n"
                             "count() { ls \"$out\" | grep -c \"^$1[0-9]*\\$\"; }\n"
                             "while [ $(count d) -lt "
                          << kSessions
                          << " ] && [ $(count e) -eq 0 ]; do sleep 0.02; done\n"
                             "touch \"$out/go\"\n"
                             "wait\n"
                             "cat \"$out\"/e*\n"
                             "! grep -qv '^0$' \"$out\"/e*\n";
    const int status =
        std::system(("env -u DISPLAY sh '" + script.string() + "' >'" + (out / "log.txt").string() + "' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    std::set<std::string> displays;
    for (int i = 0; i < kSessions; ++i) {
        const std::string line = ReadAll(out / ("d" + std::to_string(i)));
        ASSERT_FALSE(line.empty()) << "session " << i << " did not run its command\n" << ReadAll(out / "log.txt");
        const std::string display = line.substr(0, line.find(' '));
        EXPECT_EQ(line, display + " ok\n") << "session " << i;
        EXPECT_EQ(display.rfind(":", 0), 0u) << line;
        displays.insert(display);
    }
    EXPECT_EQ(displays.size(), size_t(kSessions)) << "two sessions shared a display";
    if (!HasFailure()) fs::remove_all(out);
}

// A client without the session's cookie (a program of another session that took this
// display for its own) is refused; a client that comes and goes leaves the server as it
// was (without -noreset the server would reset once its last client left, taking the
// root window's properties, and anything connecting meanwhile, with it).
TEST(XvfbSession, AStrangerIsRefusedAndAClientLeavingDoesNotResetTheServer) {
    ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb not installed (scripts/install-deps --tests installs it)";
    ASSERT_TRUE(OnPath("xprop")) << "xprop is not installed (scripts/install-deps --tests installs it)";
    const fs::path out = OutputFolder("qlib_xvfb_session_stranger_");
    const fs::path script = out / "inside.sh";
    std::ofstream(script) << "XAUTHORITY=/dev/null xprop -root >/dev/null 2>&1 && echo stranger in || echo stranger "
                             "refused\n"
                             "xprop -root -f _QLIB_SESSION_MARK 8s -set _QLIB_SESSION_MARK kept\n"
                             "sleep 0.5\n"
                             "xprop -root _QLIB_SESSION_MARK\n";
    const int status = std::system(("env -u DISPLAY -u XAUTHORITY " + XvfbSession("-screen 0 64x64x24") + "sh '" +
                                    script.string() + "' >'" + (out / "log.txt").string() + "' 2>&1")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out / "log.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "log.txt");
    EXPECT_EQ(ReadAll(out / "log.txt"), "stranger refused\n_QLIB_SESSION_MARK(STRING) = \"kept\"\n");
    if (!HasFailure()) fs::remove_all(out);
}

TEST(XvfbSession, TheCommandsExitCodeComesBackAndAServerThatCannotStartSaysSo) {
    ASSERT_TRUE(OnPath("Xvfb")) << "Xvfb not installed (scripts/install-deps --tests installs it)";
    const fs::path out = OutputFolder("qlib_xvfb_session_codes_");
    auto run = [&](const std::string& server, const std::string& command) {
        const int status = std::system(
            ("env -u DISPLAY " + XvfbSession(server) + command + " >'" + (out / "log.txt").string() + "' 2>&1")
                .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("-screen 0 64x64x24", "sh -c 'test -n \"$DISPLAY\" && exit 7'"), 7) << ReadAll(out / "log.txt");
    EXPECT_EQ(run("-screen 0 64x64x24", "true"), 0) << ReadAll(out / "log.txt");
    // An option the server refuses: it ends without a display, the command never runs.
    EXPECT_EQ(run("-no-such-option", "touch '" + (out / "ran").string() + "'"), 3) << ReadAll(out / "log.txt");
    EXPECT_FALSE(fs::exists(out / "ran"));
    EXPECT_NE(ReadAll(out / "log.txt").find("the X server did not start"), std::string::npos)
        << ReadAll(out / "log.txt");
    EXPECT_NE(ReadAll(out / "log.txt").find("no-such-option"), std::string::npos) << ReadAll(out / "log.txt");
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
