// The player under a window manager that takes the window's map request and never answers
// it (tools/late_wm.cpp --never-map), as one that drops it does, or openbox in the moment
// after it names itself on the root: the start must not wait for the map for good. A
// termination request (SIGTERM) that comes while the manager holds the map ends the
// player within the two seconds it promises; and a later start, while the running game
// is held up and takes no command (stopped, here), does not end as if the game had taken
// its command line: it says that the running game does not answer, and fails. The real
// program runs, in a home of its own, started as the desktop starts it. Fails where Xvfb
// or xprop is not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;
namespace fs = std::filesystem;

// The most seconds from the request to the end of the process. A sanitizer build's
// process checks its memory for leaks as it exits, which takes about a second more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kEndSeconds = 3.0;
#else
constexpr double kEndSeconds = 2.0;
#endif

TEST(XvfbDemoUnansweredMap, ASignalEndsTheStartAndALaterStartSaysTheGameDoesNotAnswer) {
    const fs::path manager = ToolPath("late_wm");
    ASSERT_FALSE(manager.empty()) << "late_wm not built";
    const fs::path player = QLIB_PLAYER_PROGRAM;
    ASSERT_TRUE(fs::exists(player)) << "the player is not built: " << player;
    const fs::path out = playerrun::DemoRunFolder("qlib_xvfb_demo_unanswered_map_", playerrun::XNeeds::kServer);
    ASSERT_FALSE(out.empty());
    ASSERT_TRUE(OnPath("xprop")) << "xprop is not installed (scripts/install-deps --tests installs it)";
    const fs::path session = playerrun::WriteManagedSession(
        out, "", playerrun::Quote(manager.string()) + " --never-map", "", playerrun::ManagerUp::kNamed);
    // Each start of the game is waited for until the manager has taken a map request of
    // its window (the number it has taken is on the root window); a start that ends before
    // is told. The first start then gets the request at once. The second runs until the
    // later start against it has ended: stopped meanwhile, it takes no command. A start
    // that outlives its request by far is killed, and told.
    const fs::path script = out / "starts.sh";
    std::ofstream(script) << "out=" << playerrun::Quote(out.string()) << "\n"
                          << "player=" << playerrun::Quote(player.string()) << "\n"
                          << "game=" << playerrun::Quote((out / "game").string()) << "\n"
                          << R"sh(alive() { grep -qs '^State:[[:space:]]*[^Z]' "/proc/$1/status"; }
taken() { xprop -root _QLIB_LATE_WM_MAPS_TAKEN 2>/dev/null | sed -n 's/.*= //p'; }
start() {
  before=$(taken)
  "$player" --game "$game" >"$out/$1.txt" 2>&1 &
  pid=$!
  until [ "$(taken)" -gt "$before" ] 2>/dev/null; do
    alive $pid || { echo "starts: the $1 start ended before its map was asked"; exit 5; }
    sleep 0.05
  done
  echo "starts: the manager took the $1 start's map request"
}
# Ends $pid (the start $1) by SIGTERM; its end on the clock in $1_ended.txt.
terminate() {
  date +%s.%N >"$out/$1_terminate.txt"
  kill -TERM $pid
  (sleep 30; kill -KILL $pid 2>/dev/null) &
  killer=$!
  wait $pid
  code=$?
  date +%s.%N >"$out/$1_ended.txt"
  kill $killer 2>/dev/null
  echo "starts: the $1 start ended with $code"
}
start first
terminate first
start held
held=$pid
kill -STOP $held
"$player" --game "$game" >"$out/later.txt" 2>&1 &
later=$!
(sleep 60; kill -KILL $later 2>/dev/null) &
killer=$!
until ! alive $later || grep -q . "$out/later.txt"; do sleep 0.05; done
alive $later && kill -TERM $later
wait $later
echo "starts: the later start ended with $?"
kill $killer 2>/dev/null
kill -CONT $held
pid=$held
terminate held
)sh";
    const fs::path home = out / "home", runtime = out / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string command = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy HOME=" + playerrun::Quote(home.string()) +
                                " XDG_CONFIG_HOME=" + playerrun::Quote((home / ".config").string()) +
                                " XDG_DATA_HOME=" + playerrun::Quote((home / ".local/share").string()) +
                                " XDG_RUNTIME_DIR=" + playerrun::Quote(runtime.string()) +
                                " LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp " +
                                XvfbSession("-screen 0 1280x1024x24") + playerrun::InSession(session) + "sh " +
                                playerrun::Quote(script.string());
    const int code = playerrun::Shell(command, out / "output.txt");
    const std::string output = ReadAll(out / "output.txt");
    ASSERT_NE(output.find("session: window manager up"), std::string::npos) << output;
    EXPECT_EQ(code, 0) << output;

    // The request while the manager holds the map ends the start within the bound: by
    // the player's own end (0) or the termination watch's (143).
    ASSERT_NE(output.find("starts: the manager took the first start's map request"), std::string::npos) << output;
    const double took =
        playerrun::ReadSeconds(out / "first_ended.txt") - playerrun::ReadSeconds(out / "first_terminate.txt");
    std::printf("the start ended %.3f s after the request\n", took);
    EXPECT_LT(took, kEndSeconds) << output;
    EXPECT_TRUE(output.find("starts: the first start ended with 0") != std::string::npos ||
                output.find("starts: the first start ended with 143") != std::string::npos)
        << output;

    // The later start says so, on standard error too (its box waits for a map that never
    // comes), and fails.
    const std::string later = ReadAll(out / "later.txt");
    EXPECT_NE(later.find(reinterpret_cast<const char*>(u8"応答がありません")), std::string::npos) << later;
    EXPECT_NE(output.find("starts: the later start ended with 1"), std::string::npos) << output << later;
    // The game held up ends at its request once it goes on.
    EXPECT_NE(output.find("starts: the held start ended with"), std::string::npos) << output;
    EXPECT_LT(playerrun::ReadSeconds(out / "held_ended.txt") - playerrun::ReadSeconds(out / "held_terminate.txt"),
              kEndSeconds)
        << output;

    if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
}

}  // namespace
