// `cmake --install` into a staging folder (DESTDIR): the player, its desktop entry with
// the "start a new game" action and the MIME type of its saves, checked with the
// desktop's own tools (desktop-file-validate, update-mime-database).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/temp_folder.h"
#include "platform/text_encoding.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(DesktopInstall, EntryWithTheNewGameActionAndTheSaveType) {
    for (const char* tool : {"desktop-file-validate", "update-mime-database"})
        ASSERT_EQ(RunCommand(std::string("command -v ") + tool + " >/dev/null").status, 0)
            << tool << " is not installed (scripts/install-deps installs it)";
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
    EXPECT_NE(text.find("\nActions=new-game;\n"), std::string::npos) << text;
    const size_t action = text.find("[Desktop Action new-game]");
    ASSERT_NE(action, std::string::npos) << text;
    EXPECT_NE(text.find("\" start_newgame\n", action), std::string::npos) << text;
    // The file is UTF-8; the literal is in the engine's code page.
    EXPECT_NE(text.find(platform::Cp932ToUtf8("Name=ゲームを最初から始める"), action), std::string::npos) << text;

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
