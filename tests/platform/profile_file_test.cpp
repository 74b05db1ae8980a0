#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <utility>
#include <vector>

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

// The lines, each ended by eol.
std::string WithLineEnds(std::initializer_list<const char*> lines, const std::string& eol) {
    std::string text;
    for (const char* l : lines) text += l + eol;
    return text;
}

// A file's lines end in CR LF, LF or CR alone: each reads alike, and a write keeps the
// file's own line ends (a replaced line and a new line, in its section or in a new one).
TEST(ProfileFile, LinesEndingInCrLfOrCrReadAndWriteAlike) {
    const std::initializer_list<const char*> lines = {"; comment", "[Setting]", "screen = window ", "[config]",
                                                      "savedest=/home/u/saves"};
    const struct {
        const char* what;
        std::string eol;
    } cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = WithLineEnds(lines, c.eol);
        EXPECT_EQ(platform::ProfileLookup(text, "setting", "screen", "x"), "window");
        EXPECT_EQ(platform::ProfileLookup(text, "config", "savedest", "x"), "/home/u/saves");
        EXPECT_EQ(platform::ProfileLookup(text, "config", "screen", "x"), "x");
        EXPECT_TRUE(platform::ProfileReadsAsSettings(text));

        std::string t = platform::ProfileUpdate(text, "setting", "screen", "full32");
        t = platform::ProfileUpdate(t, "setting", "pos", "3,4");
        t = platform::ProfileUpdate(t, "config", "savedest", "<mygame>");
        t = platform::ProfileUpdate(t, "game", "screen", "800,600");
        EXPECT_EQ(t, WithLineEnds({"; comment", "[Setting]", "screen=full32", "pos=3,4", "[config]",
                                   "savedest=<mygame>", "[game]", "screen=800,600"},
                                  c.eol));
        // A last line without its line end gets the file's before a new line; a replaced
        // one stays without.
        std::string cut = text.substr(0, text.size() - c.eol.size());
        EXPECT_EQ(platform::ProfileUpdate(cut, "config", "savedest", "<mygame>"),
                  text.substr(0, text.find("savedest=")) + "savedest=<mygame>");
        EXPECT_EQ(platform::ProfileUpdate(cut, "config", "copying", ""), text + "copying=" + c.eol);
    }
    // A mixed file keeps each line's own end; new lines get the first line's.
    EXPECT_EQ(platform::ProfileUpdate("[a]\rx=1\r\ny=2\n", "a", "y", "3"), "[a]\rx=1\r\ny=3\n");
    EXPECT_EQ(platform::ProfileUpdate("[a]\rx=1\r\ny=2\n", "a", "z", "3"), "[a]\rx=1\r\ny=2\nz=3\r");
    EXPECT_EQ(platform::ProfileLookup("[a]\rx=1\r\ny=2\n\r[b]\ny=4", "b", "y", ""), "4");
}

// The lines of a text as a reader takes them: each line's text and its line end (CR LF,
// LF, CR, or none for a last line without one).
std::vector<std::pair<std::string, std::string>> LinesOf(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t brk = std::min(text.find_first_of("\r\n", at), text.size());
        const size_t stop = brk + (text.compare(brk, 2, "\r\n") == 0 ? 2 : brk < text.size() ? 1 : 0);
        lines.emplace_back(text.substr(at, brk - at), text.substr(brk, stop - brk));
        at = stop;
    }
    return lines;
}

// A new setting in its section, with the file's first line ending in CR LF, LF or CR,
// before a blank line ending in LF, one ending in CR LF, or at the end: every line of the
// file stays as it was, with its own line end, and the new one is a line of its own with
// the first line's end. Only where that is a CR alone and the line after starts with LF
// would the two join into one CR LF (taking the blank line with it): there the new line
// ends as the line before it does.
TEST(ProfileFile, ANewSettingEndsAsTheFirstLineWhateverFollowsIt) {
    const std::string ends[] = {"\r\n", "\n", "\r"};
    const struct {
        const char* what;
        std::string text;
    } afters[] = {
        {"before an LF line", "\n[b]\nz=3\n"}, {"before a CR LF line", "\r\n[b]\r\nz=3\r\n"}, {"at the end", ""}};
    for (const std::string& first : ends)
        for (const std::string& before : ends)
            for (const auto& after : afters) {
                if (before == "\r" && after.text.front() == '\n') continue;  // that CR and LF are one CR LF
                const std::string text = "[a]" + first + "x=1" + before + after.text;
                SCOPED_TRACE(testing::PrintToString(text) + " " + after.what);
                const std::string updated = platform::ProfileUpdate(text, "a", "y", "2");
                std::vector<std::pair<std::string, std::string>> expected = LinesOf(text);
                const bool joins = first == "\r" && !after.text.empty() && after.text.front() == '\n';
                expected.insert(expected.begin() + 2, {"y=2", joins ? before : first});
                EXPECT_EQ(LinesOf(updated), expected) << testing::PrintToString(updated);
                EXPECT_EQ(platform::ProfileLookup(updated, "a", "y", ""), "2");
                EXPECT_EQ(platform::ProfileLookup(updated, "a", "x", ""), "1");
                if (!after.text.empty()) {
                    EXPECT_EQ(platform::ProfileLookup(updated, "b", "z", ""), "3");
                }
            }
}

// A text holding lines but no setting a key could be read from is told apart from
// settings (an empty one, comments and sections alone are settings that hold nothing).
TEST(ProfileFile, ATextWithoutSettingsIsToldApart) {
    const struct {
        const char* what;
        const char* text;
        bool settings;
    } cases[] = {
        {"empty", "", true},
        {"blank lines", "\r\n  \n\r", true},
        {"comments and a section", "; a\r\n# b\r\n[setting]\r\n", true},
        {"a key after stray lines", "hello\n[setting]\nscreen=window\n", true},
        {"prose", "Dear user,\nthese are not settings.\n", false},
        {"keys outside any section", "screen=window\npos=1,2\n", false},
        {"a key with no name only", "[setting]\n=window\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::ProfileReadsAsSettings(c.text), c.settings);
    }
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

std::vector<std::string> g_reads;
void NoteRead(const std::string& path) { g_reads.push_back(path); }

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A settings file is read from the disk once, however many keys are read and written;
// what the program writes itself is not read back; a file changed by another program
// (renamed into place, or changed in place) is read again.
TEST(ProfileFile, AFileIsReadOnceForAllItsKeys) {
    auto dir = std::filesystem::temp_directory_path() / ("qlib_profile_once_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "config.cfg").string();
    { std::ofstream(path, std::ios::binary) << kFile; }
    g_reads.clear();
    platform::SetProfileReadObserver(NoteRead);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", ""), "window");
        EXPECT_EQ(platform::ReadProfileString(path, "config", "enable_d3d", ""), "FALSE");
    }
    EXPECT_EQ(g_reads.size(), 1u);
    ASSERT_TRUE(platform::WriteProfileString(path, "setting", "screen", "full32"));
    ASSERT_TRUE(platform::WriteProfileString(path, "setting", "pos", "5,6"));
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", ""), "full32");
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "pos", ""), "5,6");
    EXPECT_EQ(g_reads.size(), 1u) << "what was written here was read back";

    struct Change {
        const char* what;
        std::function<void()> make;
        const char* added;  // what the key only the change adds reads
    };
    const std::string other = (dir / "other.cfg").string();
    const Change changes[] = {
        {"a new file renamed into place",
         [&] {
             { std::ofstream(other, std::ios::binary) << "[setting]\r\nscreen=full16\r\n"; }
             std::filesystem::rename(other, path);
         },
         ""},
        {"changed in place",
         [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "[x]\r\nscreen=full32\r\n"; }, "full32"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        g_reads.clear();
        EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", ""), "full16");
        EXPECT_EQ(platform::ReadProfileString(path, "x", "screen", ""), c.added);
        EXPECT_EQ(g_reads.size(), 1u);
    }
    platform::SetProfileReadObserver(nullptr);
    std::filesystem::remove_all(dir);
}

// A file far beyond any real settings file is neither read (its keys read as their
// defaults) nor rewritten.
TEST(ProfileFile, AHugeFileIsNotReadNorRewritten) {
    auto dir = std::filesystem::temp_directory_path() / ("qlib_profile_huge_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "config.cfg").string();
    { std::ofstream(path, std::ios::binary) << kFile; }
    ASSERT_EQ(truncate(path.c_str(), off_t(platform::kProfileFileMax) + 1), 0);  // sparse: no disk taken
    g_reads.clear();
    platform::SetProfileReadObserver(NoteRead);
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", "def"), "def");
    EXPECT_FALSE(platform::WriteProfileString(path, "setting", "screen", "full32"));
    std::string text;
    bool tooLarge = false;
    EXPECT_EQ(platform::ReadProfileText(path, &text, &tooLarge), platform::FileRead::kFailed);
    EXPECT_TRUE(tooLarge);
    platform::SetProfileReadObserver(nullptr);
    EXPECT_TRUE(g_reads.empty()) << "the huge file was read";
    EXPECT_EQ(std::filesystem::file_size(path), platform::kProfileFileMax + 1);
    EXPECT_EQ(FileText(path).substr(0, sizeof kFile - 1), kFile);
    // Up to the limit a file is read.
    ASSERT_EQ(truncate(path.c_str(), off_t(platform::kProfileFileMax)), 0);
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", "def"), "window");
    std::filesystem::remove_all(dir);
}

}  // namespace
