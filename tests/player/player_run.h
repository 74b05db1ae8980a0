// What the player tests share: running tools/player_check on a game folder in a real X
// server (Xvfb) with the audio captured by SDL's disk driver, in a home of its own (its
// settings, saves and single-instance socket apart from the user's and from any other
// player run), and reading back what it wrote.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/recent_files.h"
#include "shell/xvfb_util.h"
#include "tools/player_check_audio.h"

namespace playerrun {

namespace fs = std::filesystem;

// The most frames a check may take (it then reports where it waited). No time limit:
// a run on a busy machine takes longer but its frames advance; the check's watchdog
// ends a run whose frames stop, naming the step and any message box.
constexpr int kLimitFrames = 40000;

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The seconds a file holds (date +%s.%N wrote them), -1 when it holds none.
inline double ReadSeconds(const fs::path& file) {
    std::ifstream in(file);
    double seconds = -1;
    in >> seconds;
    return seconds;
}

// Runs a command line with its output in log; the exit code, or -1.
inline int Shell(const std::string& command, const fs::path& log) {
    const int status = std::system((command + " >" + Quote(log.string()) + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the demo builder on the demo into folder (and its loose files into folder.work);
// false, with the failure recorded, when it fails.
inline bool RunDemoBuilder(const fs::path& folder) {
    const fs::path builder = QLIB_DEMO_BUILDER;
    if (!fs::exists(builder)) {
        ADD_FAILURE() << "demo_builder not built: " << builder;
        return false;
    }
    const fs::path demo = fs::path(QLIB_TEST_DATA) / ".." / ".." / "demo";
    const fs::path log = folder.parent_path() / (folder.filename().string() + "_builder.txt");
    if (Shell(Quote(builder.string()) + " " + Quote(demo.string()) + " " + Quote(folder.string()), log) != 0) {
        ADD_FAILURE() << "demo_builder failed: " << xvfb::ReadAll(log);
        return false;
    }
    return true;
}

// The demo game as the demo builder writes it, in folder (and its loose files in
// folder.work): a copy of the one the PlayerDemoGameBuild test built for every run (the
// test program built alone makes it first). False, with the failure recorded, when it
// cannot be had.
inline bool BuildDemo(const fs::path& folder) {
    const fs::path built = QLIB_DEMO_GAME;
    fs::path builtWork = built, work = folder;
    builtWork += ".work";
    work += ".work";
    if (!fs::exists(built / "data.qac") || !fs::exists(builtWork)) {
        std::error_code ec;
        fs::create_directories(built.parent_path(), ec);
        if (!RunDemoBuilder(built)) return false;
    }
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    fs::copy(built, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::copy(builtWork, work, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ADD_FAILURE() << "copying the built demo " << built << " to " << folder << ": " << ec.message();
        return false;
    }
    return true;
}

// Packs folder into archive with qarc.
inline bool Pack(const fs::path& archive, const fs::path& folder) {
    const fs::path qarc = xvfb::ToolPath("qarc");
    if (qarc.empty()) {
        ADD_FAILURE() << "qarc not built";
        return false;
    }
    const fs::path log = archive.parent_path() / "qarc.txt";
    if (Shell(Quote(qarc.string()) + " create " + Quote(archive.string()) + " " + Quote(folder.string()), log) != 0) {
        ADD_FAILURE() << "qarc failed: " << xvfb::ReadAll(log);
        return false;
    }
    return true;
}

// QLIB_KEEP_OUTPUT=1 keeps a passing run's folder (screenshots, log, audio) to look at.
inline bool KeepOutput() {
    const char* v = std::getenv("QLIB_KEEP_OUTPUT");
    return v && std::string(v) == "1";
}

struct Run {
    int code = -1;       // player_check's exit code (-1: killed or not started)
    std::string output;  // what it printed
    std::string log;     // its log.txt (CP932 bytes of the story)
    fs::path audio;      // the captured audio
};

// What a run needs of X: a server alone, or a desktop-like session on it (a window manager
// and real X input through the server's XTEST extension).
enum class XNeeds { kServer, kDesktop };

// The tools a run needing needs lacks (empty when everything is there).
inline std::string MissingXTools(XNeeds needs) {
    std::vector<const char*> tools = {"Xvfb"};
    if (needs == XNeeds::kDesktop) tools.insert(tools.end(), {"openbox", "xdotool", "xprop", "xwininfo"});
    std::string missing;
    for (const char* tool : tools)
        if (!xvfb::OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

// What every demo run sets up first: a fresh output folder for this process, named from
// prefix, with the demo game in its folder "game" (and the loose files in "game.work").
// Empty, with the failure recorded, when a tool the run needs is not installed or the game
// cannot be had.
// The files a desktop's recently-used list names, in its order, as the desktop reads it
// (a failure when it refuses the list or names a file twice).
inline std::vector<std::string> ListedUris(const std::string& xbel) {
    platform::RecentFileList list;
    const platform::RecentFileList::ReadResult read = list.Read(xbel);
    EXPECT_TRUE(read.read) << read.error << "\n" << xbel;
    EXPECT_TRUE(read.namedTwice.empty()) << xbel;
    return list.Uris();
}

inline fs::path DemoRunFolder(const char* prefix, XNeeds needs) {
    const std::string missing = MissingXTools(needs);
    if (!missing.empty()) {
        ADD_FAILURE() << missing << " not installed (scripts/install-deps --tests installs them)";
        return fs::path();
    }
    const fs::path out = xvfb::OutputFolder(prefix);
    return BuildDemo(out / "game") ? out : fs::path();
}

// How a session knows its window manager is up: it has mapped and managed a throw-away
// window (tools/wm_ready.cpp), since one that has only named itself on the root may still
// drop a map request; or, for a manager that holds map requests on purpose, once it has
// named itself.
enum class ManagerUp { kAnswersAMap, kNamed };

// Writes out/session.sh, a desktop-like session: a window manager (the command line wm,
// after the setup lines, run in the session's shell where $out is the output folder, its
// output in $out/<name>.txt, name the command's first word) manages the screen, then the
// lines of more run, then the command; its exit code is the session's.
inline fs::path WriteManagedSession(const fs::path& out, const std::string& setup, const std::string& wm,
                                    const std::string& more = "", ManagerUp up = ManagerUp::kAnswersAMap) {
    const fs::path ready = xvfb::ToolPath("wm_ready");
    if (ready.empty()) ADD_FAILURE() << "wm_ready not built";
    std::string name = wm.substr(0, wm.find(' '));
    std::erase(name, '\'');
    name = fs::path(name).filename().string();
    const fs::path script = out / "session.sh";
    std::ofstream f(script);
    f << "#!/bin/sh\n"
         "out="
      << Quote(out.string()) << "\n"
      << setup << wm << " >\"$out/" << name
      << ".txt\" 2>&1 &\n"
         "wm=$!\n"
         "trap 'kill $wm 2>/dev/null' EXIT\n"
         "until "
      << Quote(ready.string()) << (up == ManagerUp::kNamed ? " --named" : "")
      << "; do\n"
         "  kill -0 $wm 2>/dev/null || { echo 'session: "
      << name
      << " did not start'; exit 4; }\n"
         "  sleep 0.05\n"
         "done\n"
         "echo 'session: window manager up'\n"
      << more << "\"$@\"\n";
    return script;
}

// A desktop-like session under openbox (with its setup lines and arguments).
inline fs::path WriteOpenboxSession(const fs::path& out, const std::string& openboxSetup = "",
                                    const std::string& openboxArgs = "", const std::string& more = "") {
    return WriteManagedSession(out, openboxSetup, "openbox --sm-disable " + openboxArgs, more);
}

// The X keysyms ("U5C71") of the characters of a UTF-8 text.
inline std::vector<std::string> Keysyms(const std::string& utf8) {
    std::vector<std::string> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t code = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k) code = code << 6 | (utf8[i + k] & 0x3F);
        char name[16];
        std::snprintf(name, sizeof name, "U%04X", unsigned(code));
        out.push_back(name);
        i += size_t(n);
    }
    return out;
}

// A desktop-like session for runs that type names (UTF-8) with real input: openbox
// starts and manages the screen before the command runs (the wait lasts while openbox is
// alive and has not yet announced itself); the command's exit code is the session's.
// Openbox's stock configuration takes Print Screen for a
// screenshot tool of its own, as many desktops do, so the session's copy leaves that key
// to the applications. The characters of the names get keys of their own in the keymap
// (F20 on): with no input method, X turns a key into text only through the keymap, and
// xdotool's own remapping of a key for each character races with the reading
// application.
inline fs::path WriteNamesSession(const fs::path& out, const std::string& names) {
    std::vector<std::string> keysyms = Keysyms(names);
    std::string keys;
    for (size_t i = 0; i < keysyms.size(); ++i)
        keys += "    key <FK" + std::to_string(20 + i) + "> { [ " + keysyms[i] + " ] };\n";
    std::ofstream(out / "name_keys.xkb") << keys;
    return WriteOpenboxSession(
        out,
        "sed '/<keybind key=\"\\(A-\\)\\{0,1\\}Print\">/,/<\\/keybind>/d' /etc/xdg/openbox/rc.xml >\"$out/rc.xml\"\n",
        "--config-file \"$out/rc.xml\"",
        "xkbcomp -xkb \"$DISPLAY\" \"$out/keymap.xkb\" 2>/dev/null\n"
        "python3 - \"$out/keymap.xkb\" \"$out/name_keys.xkb\" <<'EOF'\n"
        "import sys\n"
        "s = open(sys.argv[1]).read()\n"
        "j = s.index('\\n};', s.index('xkb_symbols'))\n"
        "open(sys.argv[1], 'w').write(s[:j] + '\\n' + open(sys.argv[2]).read() + s[j:])\n"
        "EOF\n"
        "xkbcomp \"$out/keymap.xkb\" \"$DISPLAY\" 2>/dev/null && echo 'session: keys for the names'\n");
}

// RunCheck's session argument for a session script (WriteOpenboxSession's or one like it).
inline std::string InSession(const fs::path& script) { return "sh " + Quote(script.string()) + " "; }

// Runs player_check <out> <checkArgs> -- --game <game> <playerArgs> in an X server of its own
// (xvfb::XvfbSession); a session command (for example a shell script that starts a window
// manager first) may stand before it.
// A run that does not look at the opening and the title passes kStartNewGame as the player's
// argument: the game then starts its story right after the brand picture. The X server's
// screen is screen ("<width>x<height>x<depth>").
inline constexpr const char* kStartNewGame = "start_newgame";
// The env arguments that take away the variables this test program set for itself
// (platform/environment.h: the libraries the test links set them as the player does):
// the check sets its own, as the player would, and gets none of the test's.
inline std::string WithoutOwnVariables() {
    const std::vector<char*> child = platform::ChildEnvironment();
    std::string args;
    for (char** e = environ; e && *e; ++e)
        if (std::find(child.begin(), child.end(), *e) == child.end()) {
            const std::string entry = *e;
            args += " -u " + Quote(entry.substr(0, entry.find('=')));
        }
    return args;
}
inline Run RunCheck(const fs::path& out, const fs::path& game, const std::string& checkArgs,
                    const std::string& session = "", const std::string& playerArgs = "",
                    const std::string& screen = "1280x1024x24") {
    Run run;
    const fs::path tool = xvfb::ToolPath("player_check");
    if (tool.empty()) {
        ADD_FAILURE() << "player_check not built";
        return run;
    }
    const fs::path home = out / "home", runtime = out / "runtime";
    std::error_code ec;
    fs::create_directories(home, ec);
    fs::create_directories(runtime, ec);
    ::chmod(runtime.c_str(), 0700);
    run.audio = out / "audio.raw";
    const std::string env = "env -u SDL_VIDEODRIVER" + WithoutOwnVariables() +
                            " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(run.audio.string()) +
                            " HOME=" + Quote(home.string()) + " XDG_CONFIG_HOME=" + Quote((home / ".config").string()) +
                            " XDG_DATA_HOME=" + Quote((home / ".local/share").string()) +
                            " XDG_RUNTIME_DIR=" + Quote(runtime.string()) +
                            " LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp";
    const std::string command = env + " " + xvfb::XvfbSession("-screen 0 " + screen) + session + Quote(tool.string()) +
                                " " + Quote(out.string()) + " --limit " + std::to_string(kLimitFrames) + " " +
                                checkArgs + " -- --game " + Quote(game.string()) +
                                (playerArgs.empty() ? "" : " " + playerArgs);
    run.code = Shell(command, out / "output.txt");
    run.output = xvfb::ReadAll(out / "output.txt");
    std::ifstream in(out / "log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    run.log = s.str();
    return run;
}

// The text of the files named name under folder, one after the other (empty: none).
inline std::string FilesNamed(const fs::path& folder, const std::string& name) {
    std::string text;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(folder, ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == name) text += xvfb::ReadAll(e->path());
    return text;
}

// How many times part stands in text.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The lines of the log that start with prefix, the prefix taken off.
inline std::vector<std::string> LogLines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

}  // namespace playerrun
