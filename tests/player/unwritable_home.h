// Homes where the demo game's folder cannot be written, for the player's real-window
// runs: the game's folder read-only to the user, or the user's documents on a full disk.
// Each prepares a run's output folder and gives what the session runs the check under
// (after the window manager); the listing gives the names in the game's folder after the
// run, one a line (folders with a '/').
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/app_class.h"
#include "platform/text_encoding.h"
#include "player_run.h"
#include "shell/xvfb_util.h"

namespace unwritablehome {

namespace fs = std::filesystem;

// The game's folder of saves and global save under a home, as the player makes it.
inline fs::path GameFolder(const fs::path& home) {
    return home / "Documents" / "My Games" / platform::Cp932ToUtf8(kAppMaker) / platform::Cp932ToUtf8(kAppProduct);
}

// The names in a folder (one a line, as ls -A writes them).
inline std::vector<std::string> Names(const std::string& listing) {
    std::vector<std::string> out;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

struct Case {
    const char* what;
    const char* prefix;
    // Prepares out and returns what the session runs the check under.
    std::function<std::string(const fs::path& out)> prepare;
    // The names in the game's folder after the run, one a line.
    std::function<std::string(const fs::path& out)> listing;
};

// The game's folder read-only (0555, empty) for a user without the rights that pass over
// file modes (root has them: the player runs without).
inline std::string ReadOnlyFolder(const fs::path& out) {
    const fs::path folder = GameFolder(out / "home");
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0555);
    return "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- ";
}

inline std::string ReadOnlyListing(const fs::path& out) {
    const fs::path folder = GameFolder(out / "home");
    ::chmod(folder.c_str(), 0755);
    std::string names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names += e.path().filename().string() + (e.is_directory() ? "/" : "") + "\n";
    return names;
}

// The user's documents folder on a small file system filled to the last block, in a
// mount namespace of the run's own (a user namespace too when the run is not root's); the
// game's folder is listed into full_disk_after.txt before the file system goes with the
// namespace.
inline std::string FullDisk(const fs::path& out) {
    const fs::path docs = out / "home" / "Documents", script = out / "full_disk.sh";
    fs::create_directories(docs);
    std::ofstream(script) << "docs=" << playerrun::Quote(docs.string()) << "\n"
                          << "game=" << playerrun::Quote(GameFolder(out / "home").string()) << "\n"
                          << "after=" << playerrun::Quote((out / "full_disk_after.txt").string()) << "\n"
                          << "mount -t tmpfs -o size=64k tmpfs \"$docs\" || {\n"
                             "  echo 'session: no small file system for the full disk'; exit 7; }\n"
                             "head -c 1048576 /dev/zero >\"$docs/filler\" 2>/dev/null\n"
                             "[ \"$(df --output=avail \"$docs\" | tail -n 1)\" -eq 0 ] || {\n"
                             "  echo 'session: the small file system is not full'; exit 7; }\n"
                             "echo 'session: the documents on a full disk'\n"
                             "\"$@\"\n"
                             "code=$?\n"
                             "for f in \"$game\"/* \"$game\"/.[!.]*; do\n"
                             "  [ -e \"$f\" ] || continue\n"
                             "  if [ -d \"$f\" ]; then echo \"${f##*/}/\"; else echo \"${f##*/}\"; fi\n"
                             "done >\"$after\"\n"
                             "exit $code\n";
    return std::string(::geteuid() == 0 ? "unshare --mount" : "unshare --user --map-root-user --mount") + " sh " +
           playerrun::Quote(script.string()) + " ";
}

inline std::string FullDiskListing(const fs::path& out) {
    EXPECT_TRUE(fs::exists(out / "full_disk_after.txt")) << "the game's folder on the full disk was not listed";
    return xvfb::ReadAll(out / "full_disk_after.txt");
}

// The system logs written under a home, one after the other.
inline std::string SystemLogs(const fs::path& home) {
    std::string text;
    std::error_code ec;
    for (auto e = fs::recursive_directory_iterator(home, ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        if (e->path().filename() == "system.log") text += xvfb::ReadAll(e->path());
    return text;
}

}  // namespace unwritablehome
