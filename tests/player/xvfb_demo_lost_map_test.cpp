// The player under window managers that do not map its window when first asked: one that
// loses the first requests (tools/late_wm.cpp --lose-maps), openbox stopped the moment it
// names itself and resumed later (a session's autostart on a busy machine: it leaves the
// requests queued before its stop until another reaches it), and a manager that never
// answers replaced by openbox (--replace) a while into the start. Each time the window
// must show while the game runs, and a later start then hands over to a game whose
// window shows. Under the manager that never answers, a start launched while the first
// waits for its map gets its hand-over taken soon (the first start waits for the map a
// second at most), and the first start's save-folder question, in a window not yet shown,
// is on standard error too. The real program runs, in a home of its own, started as the
// desktop starts it. Fails where Xvfb, openbox, xdotool or xprop is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "player_run.h"
#include "shell/xvfb_util.h"

namespace {

using namespace xvfb;
namespace fs = std::filesystem;

// The milliseconds a start's waits for a map may take in all under a manager that never
// answers: the waits share one second, however many windows the start makes.
constexpr int64_t kMapWaitsMs = 1000;

// The milliseconds the waits for a map that never came were given, as the player's debug
// output (QLIB_DEBUG_OUTPUT) tells them, and how many there were.
std::pair<int64_t, int> MapWaitsGiven(const std::string& output) {
    static const std::string kLine = "window: no map within ";
    int64_t given = 0;
    int waits = 0;
    for (size_t at = output.find(kLine); at != std::string::npos; at = output.find(kLine, at + 1)) {
        given += std::atoll(output.c_str() + at + kLine.size());
        ++waits;
    }
    return {given, waits};
}

TEST(XvfbDemoLostMap, TheWindowShowsWhenTheManagerLostItsMapWasStoppedOrWasReplaced) {
    const fs::path lateWm = ToolPath("late_wm");
    ASSERT_FALSE(lateWm.empty()) << "late_wm not built";
    const fs::path player = QLIB_PLAYER_PROGRAM;
    ASSERT_TRUE(fs::exists(player)) << "the player is not built: " << player;
    struct Case {
        const char* name;
        std::string wm;    // the session's window manager
        const char* more;  // what the session does once it has named itself
        bool replaced;     // the manager never answers, and openbox replaces it
    };
    const std::string late = playerrun::Quote(lateWm.string());
    const Case cases[] = {
        {"loses_1", late + " --lose-maps 1", "", false},
        {"loses_3", late + " --lose-maps 3", "", false},
        {"loses_5", late + " --lose-maps 5", "", false},
        {"stopped", "openbox --sm-disable", "kill -STOP $wm\n(sleep 4; kill -CONT $wm) &\n", false},
        {"replaced", late + " --never-map", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = playerrun::DemoRunFolder(("qlib_xvfb_demo_lost_map_" + std::string(c.name) + "_").c_str(),
                                                      playerrun::XNeeds::kDesktop);
        ASSERT_FALSE(out.empty());
        const fs::path session = playerrun::WriteManagedSession(out, "", c.wm, c.more, playerrun::ManagerUp::kNamed);
        // The first start runs until the end; its window is looked for (mapped and viewable,
        // as xdotool's --onlyvisible takes it) up to 600 looks 50 ms apart. Under the manager
        // that never answers, a start launched once the manager took the first start's map
        // request is timed, and openbox takes the screen over five seconds after that
        // request.
        const fs::path script = out / "starts.sh";
        std::ofstream(script) << "out=" << playerrun::Quote(out.string()) << "\n"
                              << "player=" << playerrun::Quote(player.string()) << "\n"
                              << "game=" << playerrun::Quote((out / "game").string()) << "\n"
                              << "replaced=" << (c.replaced ? 1 : 0) << "\n"
                              << R"sh(alive() { grep -qs '^State:[[:space:]]*[^Z]' "/proc/$1/status"; }
shown() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }
taken() { xprop -root _QLIB_LATE_WM_MAPS_TAKEN 2>/dev/null | sed -n 's/.*= //p'; }
QLIB_DEBUG_OUTPUT=1 "$player" --game "$game" >"$out/first.txt" 2>&1 &
first=$!
(sleep 120; kill -KILL $first 2>/dev/null) &
killer=$!
if [ $replaced = 1 ]; then
  until [ "$(taken)" -gt 0 ] 2>/dev/null; do
    alive $first || { echo "starts: the first start ended before its map was asked"; exit 5; }
    sleep 0.05
  done
  (sleep 5; exec openbox --sm-disable --replace >"$out/openbox.txt" 2>&1) &
  replacer=$!
  date +%s.%N >"$out/early_start.txt"
  "$player" --game "$game" >"$out/early.txt" 2>&1
  code=$?
  date +%s.%N >"$out/early_ended.txt"
  echo "starts: the early start ended with $code"
fi
looks=0
until shown $first; do
  alive $first || { echo "starts: the first start ended"; exit 5; }
  looks=$((looks + 1))
  [ $looks -lt 600 ] || break
  sleep 0.05
done
shown $first && echo "starts: the window shows"
"$player" --game "$game" >"$out/later.txt" 2>&1
echo "starts: the later start ended with $?"
shown $first && echo "starts: the window shows after the hand-over"
kill -TERM $first
wait $first
echo "starts: the first start ended with $?"
kill $killer 2>/dev/null
[ -n "$replacer" ] && kill $replacer 2>/dev/null
exit 0
)sh";
        const fs::path home = out / "home", runtime = out / "runtime";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::string command =
            "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy HOME=" + playerrun::Quote(home.string()) +
            " XDG_CONFIG_HOME=" + playerrun::Quote((home / ".config").string()) +
            " XDG_DATA_HOME=" + playerrun::Quote((home / ".local/share").string()) +
            " XDG_RUNTIME_DIR=" + playerrun::Quote(runtime.string()) +
            " LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp " + XvfbSession("-screen 0 1280x1024x24") +
            playerrun::InSession(session) + "sh " + playerrun::Quote(script.string());
        const int code = playerrun::Shell(command, out / "output.txt");
        const std::string output = ReadAll(out / "output.txt");
        const std::string first = ReadAll(out / "first.txt");
        ASSERT_NE(output.find("session: window manager up"), std::string::npos) << output;
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("starts: the window shows\n"), std::string::npos) << output << first;
        EXPECT_NE(output.find("starts: the later start ended with 0"), std::string::npos)
            << output << ReadAll(out / "later.txt");
        EXPECT_NE(output.find("starts: the window shows after the hand-over"), std::string::npos) << output;
        if (c.replaced) {
            EXPECT_NE(output.find("starts: the early start ended with 0"), std::string::npos)
                << output << ReadAll(out / "early.txt");
            const double took =
                playerrun::ReadSeconds(out / "early_ended.txt") - playerrun::ReadSeconds(out / "early_start.txt");
            std::printf("the early start handed over in %.3f s\n", took);
            // The hand-over waits for the first start to reach its frames, which on a busy
            // machine takes what it takes; the first's waits for its map are what it adds.
            const auto [given, waits] = MapWaitsGiven(first);
            EXPECT_GT(waits, 0) << "no wait for a map that never came\n" << first;
            EXPECT_LE(given, kMapWaitsMs) << waits << " waits for a map\n" << first;
            // The first start's question came while its window was not shown.
            EXPECT_NE(first.find(reinterpret_cast<const char*>(u8"セーブデータ保存フォルダー選択: ")),
                      std::string::npos)
                << first;
        }
        if (!HasFailure() && !playerrun::KeepOutput()) fs::remove_all(out);
    }
}

}  // namespace
