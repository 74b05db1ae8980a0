#include "game/save_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/common/temp_folder.h"

namespace {

const std::string kWide = "\x82\xA0";  // a full-width character (two bytes)

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SaveFilesTest, FilterRenameTextKeepsWholeCharactersWithinTheLimit) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {Repeat(kWide, 14), Repeat(kWide, 13)},                      // 14 full-width: cut to 13
        {std::string(26, 'a'), std::string(26, 'a')},                // 26 half-width stay whole
        {std::string(25, 'a') + kWide, std::string(25, 'a')},        // would make 27 bytes: dropped
        {std::string(25, 'a') + kWide + "b", std::string(25, 'a')},  // and everything after it
        {"a\tb\x7F"
         "c",
         "abc"},         // control characters, DEL
        {"x\xE0", "x"},  // lone lead byte at the end
        {"\x81\x0A"
         "z",
         "z"},  // lead byte with a bad second byte
        {"\x80\xA0\xFD"
         "k\xB1\xDF",
         "k\xB1\xDF"},             // stray bytes; half-width katakana kept
        {"\x83\x5C", "\x83\x5C"},  // second byte 0x5C belongs to the character
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(game::FilterRenameText(c.in), c.out) << c.in;
}

TEST(SaveFilesTest, IsValidSaveNameRefusesSeparatorsAndUnfilteredText) {
    EXPECT_TRUE(game::IsValidSaveName("save01.sav"));
    EXPECT_TRUE(game::IsValidSaveName("\x83\x5C.sav"));  // 0x5C as a second byte is no separator
    for (const char* bad : {"", ".", "..", "../x.sav", "a/b", "..\\x", "a\tb"})
        EXPECT_FALSE(game::IsValidSaveName(bad)) << bad;
    EXPECT_FALSE(game::IsValidSaveName(std::string(27, 'a')));
}

TEST(SaveFilesTest, RenameSaveFileRenamesInsideTheFolder) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("a.sav"), "data-a");
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", "b.sav"), game::RenameResult::Renamed);
    EXPECT_EQ(Read(temp.Path("b.sav")), "data-a");
    EXPECT_FALSE(std::ifstream(temp.Path("a.sav")).good());
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "b.sav", "b.sav"), game::RenameResult::Unchanged);
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "none.sav", "c.sav"), game::RenameResult::Missing);
}

TEST(SaveFilesTest, RenameSaveFileNeverLeavesTheFolderNorReplacesASave) {
    qlibtest::TempFolder temp;
    ASSERT_FALSE(temp.Root().empty());
    Write(temp.Path("a.sav"), "data-a");
    Write(temp.Path("b.sav"), "data-b");
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", "b.sav"), game::RenameResult::Exists);
    EXPECT_EQ(Read(temp.Path("a.sav")), "data-a");
    EXPECT_EQ(Read(temp.Path("b.sav")), "data-b");
    for (const char* bad : {"../a.sav", "..", "sub/a.sav", "sub\\a.sav", "a\n.sav"})
        EXPECT_EQ(game::RenameSaveFile(temp.Root(), "a.sav", bad), game::RenameResult::BadName) << bad;
    EXPECT_EQ(game::RenameSaveFile(temp.Root(), "../a.sav", "c.sav"), game::RenameResult::BadName);
    EXPECT_EQ(Read(temp.Path("a.sav")), "data-a");
}

}  // namespace
