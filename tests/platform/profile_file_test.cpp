#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char kFile[] =
    "; comment\r\n"
    "[Setting]\r\n"
    "screen = window \r\n"
    "pos=\"10,20\"\r\n"
    "\r\n"
    "[config]\r\n"
    "enable_d3d=FALSE\r\n";

TEST(ProfileFile, LookupIgnoresCaseTrimsAndUnquotes) {
    EXPECT_EQ(platform::ProfileLookup(kFile, "setting", "SCREEN", "x"), "window");
    EXPECT_EQ(platform::ProfileLookup(kFile, "SETTING", "pos", ""), "10,20");
    EXPECT_EQ(platform::ProfileLookup(kFile, "config", "enable_d3d", ""), "FALSE");
    // A key of another section, a missing key and a missing section read the default.
    EXPECT_EQ(platform::ProfileLookup(kFile, "config", "screen", "d"), "d");
    EXPECT_EQ(platform::ProfileLookup(kFile, "setting", "missing", ""), "");
    EXPECT_EQ(platform::ProfileLookup(kFile, "nothing", "screen", "d"), "d");
}

TEST(ProfileFile, ValuesAreCutTo1023Bytes) {
    std::string text = "[a]\nk=" + std::string(2000, 'v') + "\n";
    EXPECT_EQ(platform::ProfileLookup(text, "a", "k", "").size(), 1023u);
}

TEST(ProfileFile, UpdateReplacesAppendsAndCreates) {
    // Replacing keeps every other line byte for byte.
    std::string t = platform::ProfileUpdate(kFile, "SETTING", "Screen", "full32");
    EXPECT_EQ(t, "; comment\r\n[Setting]\r\nScreen=full32\r\npos=\"10,20\"\r\n\r\n[config]\r\nenable_d3d=FALSE\r\n");
    // A new key goes after the section's last non-blank line.
    t = platform::ProfileUpdate(kFile, "setting", "new", "1");
    EXPECT_EQ(t,
              "; comment\r\n[Setting]\r\nscreen = window \r\npos=\"10,20\"\r\nnew=1\r\n\r\n[config]\r\n"
              "enable_d3d=FALSE\r\n");
    // A new section goes at the end; an empty text gets CR LF line ends, a LF text keeps LF.
    EXPECT_EQ(platform::ProfileUpdate("", "s", "k", "v"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(platform::ProfileUpdate("[a]\nx=1", "b", "k", "v"), "[a]\nx=1\n[b]\nk=v\n");
    EXPECT_EQ(platform::ProfileUpdate("[a]\nx=1", "a", "k", "v"), "[a]\nx=1\nk=v\n");
}

TEST(ProfileFile, FileRoundTripThroughRename) {
    auto dir = std::filesystem::temp_directory_path() / ("qlib_profile_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "config.cfg").string();
    EXPECT_EQ(platform::ReadProfileString(path, "a", "b", "def"), "def");  // missing file
    ASSERT_TRUE(platform::WriteProfileString(path, "setting", "screen", "full16"));
    ASSERT_TRUE(platform::WriteProfileString(path, "setting", "pos", "3,4"));
    ASSERT_TRUE(platform::WriteProfileString(path, "Setting", "SCREEN", "window"));
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", ""), "window");
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "pos", ""), "3,4");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "[setting]\r\nSCREEN=window\r\npos=3,4\r\n");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // A folder that does not exist cannot be written.
    EXPECT_FALSE(platform::WriteProfileString((dir / "no" / "x.cfg").string(), "a", "b", "c"));
    std::filesystem::remove_all(dir);
}

}  // namespace
