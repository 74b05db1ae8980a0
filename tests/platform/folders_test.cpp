#include "platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("qlib_folders_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DATA_HOME");
        setenv("HOME", m_dir.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        for (auto& [k, v] : m_saved) {
            if (v.second)
                setenv(k.c_str(), v.first.c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        std::filesystem::remove_all(m_dir);
    }
    void Save(const char* name) {
        const char* v = getenv(name);
        m_saved.push_back({name, {v ? v : "", v != nullptr}});
    }
    std::filesystem::path m_dir;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

TEST_F(FoldersTest, DefaultsUnderHome) {
    const std::string home = m_dir.string();
    EXPECT_EQ(platform::DocumentsFolder(), home + "/Documents/");
    EXPECT_EQ(platform::SavedGamesFolder(), home + "/.local/share/");
    EXPECT_EQ(platform::AppDataFolder(), home + "/.config/");
}

TEST_F(FoldersTest, XdgVariablesAndUserDirs) {
    const std::string home = m_dir.string();
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data/").c_str(), 1);
    EXPECT_EQ(platform::AppDataFolder(), home + "/cfg/");
    EXPECT_EQ(platform::SavedGamesFolder(), home + "/data/");
    std::filesystem::create_directories(m_dir / "cfg");
    std::ofstream(m_dir / "cfg" / "user-dirs.dirs") << "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(platform::DocumentsFolder(), home + "/Dokumente/");
    // A relative variable is not a folder: the default stands.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(platform::SavedGamesFolder(), home + "/.local/share/");
}

TEST_F(FoldersTest, CreateAndCopy) {
    const std::string deep = (m_dir / "a" / "b" / "c").string() + "/";
    EXPECT_TRUE(platform::CreateFolders(deep));
    EXPECT_TRUE(platform::IsDirectory(deep));
    EXPECT_TRUE(platform::CreateFolders(deep));  // exists already
    const std::string file = (m_dir / "f").string();
    std::ofstream(file) << "abc";
    EXPECT_FALSE(platform::CreateFolders(file + "/sub"));  // a file is in the way
    EXPECT_TRUE(platform::CopyFileNoReplace(file, deep + "g"));
    EXPECT_FALSE(platform::CopyFileNoReplace(file, deep + "g"));  // never replaced
    EXPECT_TRUE(platform::PathExists(deep + "g"));
    EXPECT_FALSE(platform::CopyFileNoReplace(file + "missing", deep + "h"));
    EXPECT_FALSE(platform::PathExists(deep + "h"));
}

}  // namespace
