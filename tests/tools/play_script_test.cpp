// ./play in a scratch copy with stand-ins for CMake, the package check and the player:
// a build folder is configured only when it has no build yet; the build itself and the
// player always run, the player with the demo game and the arguments given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/read_file.h"
#include "common/temp_folder.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

void WriteScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(PlayScript, ConfiguresOnlyABuildFolderWithoutABuild) {
    struct Case {
        const char* what;
        bool built;  // the build folder has its build.ninja
        bool configures;
    };
    const Case cases[] = {{"fresh", false, true}, {"built before", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::TempFolder folder("qlib-play");
        ASSERT_FALSE(folder.Root().empty()) << "no temporary folder";
        const fs::path root = folder.Root();
        fs::copy_file(QLIB_PLAY_SCRIPT, root / "play");
        WriteScript(root / "scripts/install-deps", "exit 0\n");
        const std::string log = (root / "calls.txt").string();
        WriteScript(root / "bin/cmake", "echo \"cmake $*\" >>'" + log + "'\n");
        WriteScript(root / "build-play/player/player", "echo \"player $*\" >>'" + log + "'\n");
        if (c.built) std::ofstream(root / "build-play/build.ninja") << "# built\n";
        const ToolRun run = RunCommand("cd '" + root.string() + "' && env -u QLIB_PLAY_BUILD_DIR PATH='" +
                                       (root / "bin").string() + ":/usr/bin:/bin' ./play --window 2>&1");
        ASSERT_EQ(run.status, 0) << run.out;
        std::string want;
        if (c.configures)
            want +=
                "cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLIB_BUILD_TESTS=OFF "
                "-DQLIB_BUILD_BENCH=OFF\n";
        want += "cmake --build build-play --target player demo\n";
        want += "player --game " + root.string() + "/build-play/demo/game --window\n";
        EXPECT_EQ(qlibtest::ReadFile(log), want);
    }
}

}  // namespace
