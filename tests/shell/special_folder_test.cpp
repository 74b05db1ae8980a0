/*
 * Checks the path strings QLibSpecialFolder returns and the folders it leaves on disk, with HOME
 * inside the fixture's temporary folder so that the expected paths can be built from Home(). Each
 * of these tests sets the company and product names right after making the object, then picks a
 * mode or asks for a settings or log path. The expected strings mix separators: '/' in the root,
 * '\\' in what is appended to it. One test without the fixture covers the separator search in
 * double-byte text.
 */
#include "shell/special_folder.h"

#include <sys/stat.h>

#include <fstream>

#include "core/diagnostics.h"
#include "shell_fixture.h"

namespace {

using SpecialFolderTest = TempHomeTest;

TEST_F(SpecialFolderTest, ModesAndRoots) {
    QLibSpecialFolder f;
    f.SetCompanyAndProduct("Maker", "Game");
    EXPECT_EQ(f.GetMode(), 0);
    EXPECT_EQ(f.GetPath("x"), "");
    EXPECT_EQ(f.GetScreenshotPath("a.png"), "a.png");  // mode 0: bare name
    EXPECT_FALSE(f.CreateScreenshotFolder());
    // Mode 0 is the state the object starts in; asking for it returns false.
    EXPECT_FALSE(f.SetMode(0, nullptr));

    ASSERT_TRUE(f.SetMode(1, nullptr));
    EXPECT_EQ(f.GetPath(""), Home() + "/Documents/My Games\\Maker\\Game\\");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "Documents" / "My Games" / "Maker" / "Game"));
    EXPECT_EQ(f.GetScreenshotPath("s.png"), Home() + "/Documents/My Games\\Maker\\Game\\screenshot\\s.png");
    // Only a writer makes the screenshot folder.
    const std::filesystem::path shots = m_dir / "Documents" / "My Games" / "Maker" / "Game" / "screenshot";
    EXPECT_FALSE(std::filesystem::exists(shots));
    EXPECT_TRUE(f.CreateScreenshotFolder());
    EXPECT_TRUE(std::filesystem::is_directory(shots));

    ASSERT_TRUE(f.SetMode(2, nullptr));  // the newest system has saved games
    EXPECT_EQ(f.GetMode(), 2);
    EXPECT_EQ(f.GetPath("save\\"), Home() + "/.local/share/Maker\\Game\\save\\");
    EXPECT_TRUE(f.IsVistaOrLater());
    EXPECT_TRUE(f.IsWin7OrLater());
    EXPECT_TRUE(f.IsModeAvailable(1));
    EXPECT_TRUE(f.IsModeAvailable(2));
    // No custom root has been given here; mode 3 is entered in the next test by passing one.
    EXPECT_FALSE(f.IsModeAvailable(3));
}

TEST_F(SpecialFolderTest, CustomRootThatCannotBeMadeKeepsTheOldMode) {
    QLibSpecialFolder f;
    f.SetCompanyAndProduct("M", "P");
    // A regular file: no folder can be made below it, so the root "file/sub" has to fail even for
    // root.
    std::ofstream(m_dir / "file") << "x";
    ASSERT_TRUE(f.SetMode(3, (Home() + "/custom").c_str()));
    EXPECT_EQ(f.GetPath("a"), Home() + "/custom\\a");
    EXPECT_FALSE(f.SetMode(3, (Home() + "/file/sub").c_str()));
    EXPECT_EQ(f.GetMode(), 3);
    EXPECT_EQ(f.GetCustomPath(), Home() + "/custom");
}

TEST_F(SpecialFolderTest, AppDataSettingsAndLogPaths) {
    QLibSpecialFolder f;
    f.SetCompanyAndProduct("M", "P");
    EXPECT_EQ(f.GetAppDataPath("config.cfg"), Home() + "/.config/M\\P\\config.cfg");
    EXPECT_EQ(f.GetAppDataPath(""), Home() + "/.config/M\\P\\");
    EXPECT_EQ(f.GetLogPath("system.log"), "");  // no settings folder: no log file anywhere
    f.SetSettingsFolder((Home() + "/.config/M/P").c_str());
    EXPECT_EQ(f.GetSettingsFolder(), Home() + "/.config/M/P\\");
    EXPECT_EQ(f.GetLogPath("system.log"), Home() + "/.config/M/P\\system.log");
    // A folder that doesn't exist clears the setting, unlike a failed SetMode, which keeps the
    // former root.
    f.SetSettingsFolder((Home() + "/none").c_str());
    EXPECT_EQ(f.GetSettingsFolder(), "");
}

TEST_F(SpecialFolderTest, UnwritableAppDataFallsBackToTheBareName) {
    std::filesystem::create_directories(m_dir / ".config");
    // Mode 0500 lets the owner list and enter the folder but not create entries in it.
    chmod((m_dir / ".config").c_str(), 0500);
    QLibSpecialFolder f;
    f.SetCompanyAndProduct("M", "P");
    // The superuser isn't held back by permission bits, so the fallback can't be provoked when the
    // tests run as root.
    if (geteuid() != 0) {
        EXPECT_EQ(f.GetAppDataPath("config.cfg"), "config.cfg");
    }
    chmod((m_dir / ".config").c_str(), 0700);
}

TEST(PathSeparator, SearchSkipsTrailBytes) {
    // 0x95 0x5C is one double-byte character: its 0x5C is no separator.
    EXPECT_EQ(FindLastCharSJIS("\x95\x5C", '\\'), -1);
    // The separators are at 1 and 3; the last one counts.
    EXPECT_EQ(FindLastCharSJIS("a\\b\\c", '\\'), 3);
}

// A configuration folder ($XDG_CONFIG_HOME) where the settings folder cannot be made:
// the line that says so names the folder as the file system has it, with '/' only.
TEST_F(SpecialFolderTest, AFolderThatCannotBeMadeIsLoggedWithTheFileSystemsSeparators) {
    std::ofstream(m_dir / "blocker") << "a file";
    // SetUp saved this variable, so TearDown also undoes the value set here.
    setenv("XDG_CONFIG_HOME", (m_dir / "blocker" / "config").c_str(), 1);
    QLibSpecialFolder f;
    f.SetCompanyAndProduct("Maker", "Game");
    // The log folder is shared by the whole process and not covered by the fixture, so the test
    // restores it itself.
    const std::string oldLogFolder = QLibLogFile::GetFolder();
    QLibLogFile::SetFolder("");  // the lines go to standard error
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.GetAppDataPath("config.cfg"), "config.cfg");
    const std::string err = testing::internal::GetCapturedStderr();
    QLibLogFile::SetFolder(oldLogFolder);
    // The closing '/' has to follow the folder's name directly, so a line ending the path in '\\'
    // doesn't match.
    EXPECT_NE(err.find((m_dir / "blocker" / "config" / "Maker" / "Game").string() + "/"), std::string::npos) << err;
    EXPECT_EQ(err.find('\\'), std::string::npos) << err;
}

}  // namespace
