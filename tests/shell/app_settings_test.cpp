#include "shell/app_settings.h"
#include "common/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/command_string.h"
#include "platform/profile_file.h"
#include "shell/special_folder.h"
#include "shell_fixture.h"
#include "storage/host_path.h"
#include "storage/stream.h"

namespace {

using AppSettingsTest = TempHomeTest;

using qlibtest::ReadFile;

CommandLineOptions Options(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return CommandLineOptions(int(args.size()), args.data());
}

TEST_F(AppSettingsTest, KeySplit) {
    std::string s, n;
    ASSERT_TRUE(ConfigInfo::SplitKey("setting/screen", &s, &n));
    EXPECT_EQ(s, "setting");
    EXPECT_EQ(n, "screen");
    ASSERT_TRUE(ConfigInfo::SplitKey("a/b c", &s, &n));
    EXPECT_EQ(n, "b");
    EXPECT_FALSE(ConfigInfo::SplitKey("noslash", &s, &n));
    EXPECT_FALSE(ConfigInfo::SplitKey(nullptr, &s, &n));
}

TEST_F(AppSettingsTest, FirstStartCopiesTheTemplate) {
    std::ofstream("config.org") << "[setting]\r\nscreen=full16\r\n";
    QLibSpecialFolder folder;
    folder.SetCompanyAndProduct("Maker", "Game");
    ConfigFileLocation loc;
    ASSERT_EQ(FindConfigFile(&folder, true, &loc), QLIB_S_OK);
    EXPECT_TRUE(loc.found);
    EXPECT_EQ(loc.path, Home() + "/.config/Maker\\Game\\config.cfg");
    EXPECT_EQ(loc.folder, Home() + "/.config/Maker\\Game\\");
    EXPECT_EQ(ReadFile(m_dir / ".config" / "Maker" / "Game" / "config.cfg"), "[setting]\r\nscreen=full16\r\n");

    // Later starts find the user copy.
    ConfigFileLocation again;
    FindConfigFile(&folder, false, &again);
    EXPECT_EQ(again.path, loc.path);

    // A config.cfg in the current folder wins, with an empty folder.
    std::ofstream("config.cfg") << "";
    FindConfigFile(&folder, true, &again);
    EXPECT_EQ(again.path, "config.cfg");
    EXPECT_EQ(again.folder, "");
    EXPECT_TRUE(again.found);

    EXPECT_EQ(FindConfigFile(nullptr, true, &again), QLIB_E_FAIL);
    EXPECT_EQ(FindConfigFile(&folder, true, nullptr), QLIB_E_FAIL);
}

// A first start whose user folder cannot be made (a file where the configuration folder
// should be) reads the template where it lies and copies it nowhere: the current folder
// is the game's. A config.cfg already kept there is still read first.
TEST_F(AppSettingsTest, WithoutAUserFolderTheTemplateIsReadWhereItLies) {
    std::ofstream(m_dir / ".config") << "a file";
    std::ofstream("config.org") << "[setting]\r\nscreen=full16\r\n";
    QLibSpecialFolder folder;
    folder.SetCompanyAndProduct("Maker", "Game");
    ConfigFileLocation loc;
    ASSERT_EQ(FindConfigFile(&folder, true, &loc), QLIB_S_OK);
    EXPECT_FALSE(loc.found);
    EXPECT_EQ(loc.path, "config.org");
    EXPECT_EQ(loc.folder, "");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config.org"});

    std::ofstream("config.cfg") << "[setting]\r\nscreen=window\r\n";
    ASSERT_EQ(FindConfigFile(&folder, true, &loc), QLIB_S_OK);
    EXPECT_TRUE(loc.found);
    EXPECT_EQ(loc.path, "config.cfg");
}

// What a settings file found at start-up holds for the run: the start-up tells the
// player of every kind but a usable or missing one (a folder is no file to read, as a
// named pipe is not).
TEST_F(AppSettingsTest, SettingsFilesThatCannotBeUsedAreTold) {
    struct Case {
        const char* what;
        std::function<void()> make;
        ConfigFileState state;
    };
    const Case cases[] = {
        {"settings", [] { std::ofstream("config.cfg") << "[setting]\r\nscreen=window\r\n"; }, ConfigFileState::kUsable},
        {"empty", [] { std::ofstream("config.cfg") << ""; }, ConfigFileState::kUsable},
        {"lines ending in CR", [] { std::ofstream("config.cfg", std::ios::binary) << "[config]\rsavedest=<mygame>\r"; },
         ConfigFileState::kUsable},
        {"text without settings",
         [] { std::ofstream("config.cfg", std::ios::binary) << "screen=window\nthese are no settings\n"; },
         ConfigFileState::kNotSettings},
        {"missing", [] {}, ConfigFileState::kMissing},
        {"a folder", [] { std::filesystem::create_directory("config.cfg"); }, ConfigFileState::kNotRegular},
        {"a named pipe", [] { ASSERT_EQ(mkfifo("config.cfg", 0600), 0); }, ConfigFileState::kNotRegular},
        {"a link to a device", [] { std::filesystem::create_symlink("/dev/zero", "config.cfg"); },
         ConfigFileState::kNotRegular},
        {"a link to a settings file",
         [] {
             std::ofstream("elsewhere.cfg") << "[setting]\r\nscreen=window\r\n";
             std::filesystem::create_symlink("elsewhere.cfg", "config.cfg");
         },
         ConfigFileState::kNotRegular},
        {"a link that leads nowhere", [] { std::filesystem::create_symlink("unmounted/config.cfg", "config.cfg"); },
         ConfigFileState::kNotRegular},
        {"far too large",
         [] {
             std::ofstream("config.cfg") << "[setting]\r\nscreen=window\r\n";
             ASSERT_EQ(truncate("config.cfg", off_t(platform::kProfileFileMax) + 1), 0);
         },
         ConfigFileState::kTooLarge},
        {"garbage", [] { std::ofstream("config.cfg", std::ios::binary) << std::string("[s]\0\x81\xff\0k=v", 10); },
         ConfigFileState::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("config.cfg");
        c.make();
        EXPECT_EQ(CheckConfigFile("config.cfg"), c.state);
    }
}

// A link at the settings file's name (made by the user, or by another program during the
// run) is no file of the player's: the user copy found is the link, a key is never read
// through it, and a write leaves the link and what it leads to as they are and says why.
TEST_F(AppSettingsTest, ALinkInPlaceOfTheSettingsIsNeitherReadThroughNorReplaced) {
    namespace fs = std::filesystem;
    const std::string text = "[setting]\r\nscreen=full16\r\n";
    std::ofstream("elsewhere.cfg") << text;
    QLibSpecialFolder folder;
    folder.SetCompanyAndProduct("Maker", "Game");
    const fs::path user = m_dir / ".config" / "Maker" / "Game" / "config.cfg";
    const struct {
        const char* what;
        std::string target;
    } cases[] = {{"a link to a settings file", fs::absolute("elsewhere.cfg").string()},
                 {"a link that leads nowhere", (m_dir / "unmounted" / "config.cfg").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(user.parent_path());
        fs::create_directories(user.parent_path());
        fs::create_symlink(c.target, user);
        ConfigFileLocation loc;
        ASSERT_EQ(FindConfigFile(&folder, true, &loc), QLIB_S_OK);
        EXPECT_TRUE(loc.found);
        EXPECT_EQ(QLibHostPath(loc.path.c_str()), user.string());
        ConfigInfo config(loc.path.c_str());
        EXPECT_EQ(config.ReadProfileKey("setting/screen"), "");
        std::string why;
        EXPECT_FALSE(config.WriteProfileKey("setting/screen", "window", &why));
        EXPECT_EQ(why, kNotRegularFileCause);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user)));
        EXPECT_EQ(fs::read_symlink(user).string(), c.target);
        EXPECT_EQ(ReadFile("elsewhere.cfg"), text);
    }
}

// The game's template (read when no user copy could be made) is never written: not
// the screen settings, not the save destination the first run asks for.
TEST_F(AppSettingsTest, ASettingsFileThatIsNotWritableIsNeverWritten) {
    const std::string text = "[setting]\r\nscreen=full16\r\n";
    std::ofstream("config.org") << text;
    ConfigInfo config("config.org");
    config.SetWritable(false);
    EXPECT_FALSE(config.WriteProfileKey("config/savedest", "<mygame>"));
    ScreenSettings screen;
    SaveScreenSettings(screen, config);
    EXPECT_EQ(ReadFile("config.org"), text);
    EXPECT_EQ(config.ReadProfileKey("setting/screen"), "full16");
}

TEST_F(AppSettingsTest, NothingFound) {
    QLibSpecialFolder folder;
    folder.SetCompanyAndProduct("M", "P");
    ConfigFileLocation loc;
    ASSERT_EQ(FindConfigFile(&folder, true, &loc), QLIB_S_OK);
    EXPECT_FALSE(loc.found);
    EXPECT_EQ(loc.path, "");
}

TEST_F(AppSettingsTest, LoadAndSaveScreenSettings) {
    std::ofstream("config.cfg") << "[setting]\r\nscreen=Window\r\npos=120\r\n[config]\r\nenable_d3d=FALSE\r\n";
    AppInfo info;
    ScreenSettings screen;
    screen.fullScreen = 1;
    screen.colorDepth = 16;
    ConfigInfo config;
    ASSERT_EQ(LoadScreenSettings("config.cfg", Options({}), info, screen, config), QLIB_S_OK);
    EXPECT_EQ(screen.fullScreen, 0);
    EXPECT_EQ(screen.colorDepth, 32);
    EXPECT_EQ(screen.x, 120);
    EXPECT_EQ(screen.y, 0);
    EXPECT_EQ(info.useDirect3D, 0);
    EXPECT_EQ(info.noResolutionChange, 1);  // a missing key turns it on
    EXPECT_EQ(config.GetPath(), "config.cfg");

    screen.fullScreen = 1;
    screen.colorDepth = 16;
    screen.x = -5;
    screen.y = 7;
    SaveScreenSettings(screen, config);
    EXPECT_EQ(ReadFile("config.cfg"), "[setting]\r\nscreen=full16\r\npos=-5,7\r\n[config]\r\nenable_d3d=FALSE\r\n");
    screen.colorDepth = 24;
    SaveScreenSettings(screen, config);
    EXPECT_EQ(config.ReadProfileKey("setting/screen"), "full32");
}

TEST_F(AppSettingsTest, UnknownModeKeepsTheModeAndSwitchesTurnDirect3DOff) {
    std::ofstream("config.cfg") << "[setting]\r\nscreen=full24\r\n";
    AppInfo info;
    ScreenSettings screen;
    ConfigInfo config;
    ASSERT_EQ(LoadScreenSettings("config.cfg", Options({}), info, screen, config), QLIB_S_OK);
    EXPECT_EQ(screen.fullScreen, 0);
    EXPECT_EQ(info.useDirect3D, 1);
    ASSERT_EQ(LoadScreenSettings("config.cfg", Options({"/NO3D"}), info, screen, config), QLIB_S_OK);
    EXPECT_EQ(info.useDirect3D, 0);
    info.useDirect3D = 1;
    LoadScreenSettings("config.cfg", Options({"-nod3d"}), info, screen, config);
    EXPECT_EQ(info.useDirect3D, 0);
}

TEST_F(AppSettingsTest, MissingFileOrFolderFails) {
    AppInfo info;
    ScreenSettings screen;
    ConfigInfo config;
    EXPECT_EQ(LoadScreenSettings("none.cfg", Options({}), info, screen, config), QLIB_E_FAIL);
    std::filesystem::create_directories("dir.cfg");
    EXPECT_EQ(LoadScreenSettings("dir.cfg", Options({}), info, screen, config), QLIB_E_FAIL);
    EXPECT_EQ(config.GetPath(), "");
    // Without a path nothing is read or written.
    EXPECT_EQ(config.ReadProfileKey("a/b"), "");
    EXPECT_FALSE(config.WriteProfileKey("a/b", "c"));
}

TEST_F(AppSettingsTest, NameIsNotSearchedAlongPath) {
    // Found in the user's configuration folder when not in the current one.
    std::filesystem::create_directories(m_dir / ".config");
    std::ofstream(m_dir / ".config" / "other.cfg") << "[a]\nb=c\n";
    ConfigInfo c("other.cfg");
    EXPECT_EQ(c.GetPath(), Home() + "/.config/other.cfg");
    EXPECT_EQ(c.ReadProfileKey("a/b"), "c");
    ConfigInfo d("elsewhere.cfg");
    EXPECT_EQ(d.GetPath(), "elsewhere.cfg");
}

}  // namespace
