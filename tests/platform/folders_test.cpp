/*
 * Checks where the user's folders are looked up, how folders are created and files copied into
 * them, and how a folder is handed to the desktop's opener. The fixture points HOME at a scratch
 * folder and clears two XDG variables before each test, so lookups land inside that folder, and
 * teardown restores the environment. Tests change variables and ask again at once, so they rely on
 * each lookup reading the current environment. A folder that is found is expected with a trailing
 * slash, and an empty string means none was found.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/folder_facts.h"

namespace {

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() / ("qlib_folders_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // Saving has to come before the changes below, or TearDown would restore the scratch path
        // as HOME.
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DATA_HOME");
        setenv("HOME", m_dir.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        // Entries are restored in the order saved, so a name saved again after a change would end
        // up with the changed value.
        for (auto& [k, v] : m_saved) {
            if (v.second)
                setenv(k.c_str(), v.first.c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        std::filesystem::remove_all(m_dir);
    }
    // The flag tells an unset variable from one set to an empty string, since both are stored as
    // "".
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
    // This value already ends in a slash and the one above does not; both must come back with
    // exactly one.
    setenv("XDG_DATA_HOME", (home + "/data/").c_str(), 1);
    EXPECT_EQ(platform::AppDataFolder(), home + "/cfg/");
    EXPECT_EQ(platform::SavedGamesFolder(), home + "/data/");
    std::filesystem::create_directories(m_dir / "cfg");
    // The file is looked for under XDG_CONFIG_HOME, and $HOME inside it is expanded. The temporary
    // stream closes at the end of the statement, so the text is on disk before the lookup.
    std::ofstream(m_dir / "cfg" / "user-dirs.dirs") << "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(platform::DocumentsFolder(), home + "/Dokumente/");
    // A relative variable is not a folder: the default stands.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(platform::SavedGamesFolder(), home + "/.local/share/");
}

// A relative HOME is not a folder either: nothing is found under it, and the value is
// there to say why. The XDG variables that are absolute still count.
TEST_F(FoldersTest, ARelativeHomeIsIgnored) {
    EXPECT_EQ(platform::IgnoredHome(), "");
    for (const char* home : {"rel", "./rel", "~/x"}) {
        SCOPED_TRACE(home);
        setenv("HOME", home, 1);
        // The previous round left an absolute value here, with which AppDataFolder would not be
        // empty.
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(platform::HomeFolder(), "");
        EXPECT_EQ(platform::AppDataFolder(), "");
        EXPECT_EQ(platform::SavedGamesFolder(), "");
        EXPECT_EQ(platform::DocumentsFolder(), "");
        EXPECT_EQ(platform::IgnoredHome(), home);
        setenv("XDG_CONFIG_HOME", (m_dir / "cfg").c_str(), 1);
        EXPECT_EQ(platform::AppDataFolder(), (m_dir / "cfg").string() + "/");
    }
    unsetenv("HOME");
    EXPECT_EQ(platform::IgnoredHome(), "");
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
    // The source "fmissing" does not exist, and the failed copy must not leave an empty target
    // behind.
    EXPECT_FALSE(platform::CopyFileNoReplace(file + "missing", deep + "h"));
    EXPECT_FALSE(platform::PathExists(deep + "h"));
}

}  // namespace

namespace {

// The file manager's opener: what it is asked, and how a missing folder, a missing
// opener and an opener that fails come back (the last once it has ended).
TEST_F(FoldersTest, OpeningAFolderSaysWhyItFailed) {
    namespace fs = std::filesystem;
    // SetUp does not save PATH, so it is saved here before the loop changes it.
    Save("PATH");
    const fs::path bin = m_dir / "bin", empty = m_dir / "empty", folder = m_dir / "shown";
    fs::create_directories(bin);
    fs::create_directories(empty);
    fs::create_directories(folder);
    // Writes a script that appends its first argument to "asked" and ends with the given code. It
    // runs even with PATH reduced to one folder, because /bin/sh is named in full and echo is
    // built into the shell.
    auto opener = [&](int exitCode) {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >>'" << (m_dir / "asked").string() << "'\nexit "
                                        << exitCode << "\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    };
    struct Case {
        const char* what;
        fs::path path;   // where the opener is looked for
        int exitCode;    // the opener's
        fs::path shown;  // the folder asked for
        platform::OpenFolderResult result;
        // The start succeeds but the opener exits non-zero, so the path turns up in
        // TakeFailedOpenings instead of in the result.
        bool failsLater;
    };
    const Case cases[] = {
        {"an opener that succeeds", bin, 0, folder, platform::OpenFolderResult::Started, false},
        {"an opener that fails", bin, 3, folder, platform::OpenFolderResult::Started, true},
        {"no opener", empty, 0, folder, platform::OpenFolderResult::NoOpener, false},
        {"no folder", bin, 0, m_dir / "missing", platform::OpenFolderResult::NotAFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opener(c.exitCode);
        setenv("PATH", c.path.c_str(), 1);
        // Without this, a case that starts nothing would read the previous round's record.
        fs::remove(m_dir / "asked");
        EXPECT_EQ(platform::OpenInFileManager(c.shown.string()), c.result);
        // The opener's exit code and its record are certain only once it has ended, so the wait
        // precedes both checks.
        platform::WaitForOpeners();
        const std::vector<std::string> failed = platform::TakeFailedOpenings();
        EXPECT_EQ(failed, c.failsLater ? std::vector<std::string>{c.shown.string()} : std::vector<std::string>{});
        std::string asked;
        // If no opener ran, the file is missing and the string stays empty, as those cases expect.
        std::getline(std::ifstream(m_dir / "asked"), asked);
        EXPECT_EQ(asked, c.result == platform::OpenFolderResult::Started ? c.shown.string() : std::string());
    }
}

}  // namespace
