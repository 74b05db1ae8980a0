// `cmake --install` into a staging folder (DESTDIR): the player, its desktop entry with
// the "start a new game" and "resume the interrupted game" actions and the MIME type of
// its saves, checked with the desktop's own tools (desktop-file-validate,
// update-mime-database).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/read_file.h"
#include "common/temp_folder.h"
#include "platform/text_encoding.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

using qlibtest::ReadFile;

TEST(DesktopInstall, EntryWithTheNewGameAndResumeActionsAndTheSaveType) {
    for (const char* tool : {"desktop-file-validate", "update-mime-database"})
        ASSERT_EQ(RunCommand(std::string("command -v ") + tool + " >/dev/null").status, 0)
            << tool << " is not installed (scripts/install-deps --tests installs it)";
    qlibtest::TempFolder stage("qlib-install");
    ASSERT_FALSE(stage.Root().empty()) << "no temporary folder";
    const ToolRun install =
        RunCommand("DESTDIR='" + stage.Root() + "' '" QLIB_CMAKE_COMMAND "' --install '" QLIB_BUILD_DIR "' 2>&1");
    ASSERT_EQ(install.status, 0) << install.out;
    const fs::path root = fs::path(stage.Root()) / fs::path(QLIB_INSTALL_PREFIX).relative_path();
    EXPECT_TRUE(fs::exists(root / "bin/player"));

    const fs::path entry = root / "share/applications/qlib-player.desktop";
    const std::string text = ReadFile(entry);
    ASSERT_FALSE(text.empty()) << entry;
    const ToolRun valid = RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "");
    const std::string player = "\"" + (fs::path(QLIB_INSTALL_PREFIX) / "bin/player").string() + "\" --game \"";
    EXPECT_NE(text.find("\nExec=" + player), std::string::npos) << text;
    EXPECT_NE(text.find("\nActions=new-game;resume;\n"), std::string::npos) << text;
    // Each action: its group, its name (the file is UTF-8; the literals are in the engine's
    // code page) and the command it hands to the game, within the group.
    struct Action {
        const char* group;
        const char* name;
        const char* command;
    };
    const Action actions[] = {
        {"[Desktop Action new-game]", "Name=ゲームを最初から始める", "\" start_newgame\n"},
        {"[Desktop Action resume]", "Name=中断したゲームを再開する", "\" load_abortdata\n"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.group);
        const size_t at = text.find(a.group);
        ASSERT_NE(at, std::string::npos) << text;
        const size_t end = std::min(text.find("\n[", at + 1), text.size());
        const std::string group = text.substr(at, end - at);
        EXPECT_NE(group.find("\nExec=" + player), std::string::npos) << group;
        EXPECT_NE(group.find(a.command), std::string::npos) << group;
        EXPECT_NE(group.find(platform::Cp932ToUtf8(a.name)), std::string::npos) << group;
    }

    // The package file builds a MIME database that knows the save type.
    const fs::path mime = root / "share/mime";
    ASSERT_TRUE(fs::exists(mime / "packages/qlib-player.xml"));
    const ToolRun update = RunCommand("update-mime-database '" + mime.string() + "' 2>&1");
    ASSERT_EQ(update.status, 0) << update.out;
    const std::string type = ReadFile(mime / "application/x-qlib-save.xml");
    EXPECT_NE(type.find("type=\"application/x-qlib-save\""), std::string::npos) << type;
    EXPECT_NE(ReadFile(mime / "magic").find("SAVEDATA_Ver_"), std::string::npos);
}

}  // namespace
