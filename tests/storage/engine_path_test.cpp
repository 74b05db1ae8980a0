// Joining and splitting engine paths whose characters may end in the byte 0x5C.
#include "storage/engine_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 表 (0x95 0x5C) and ソ (0x83 0x5C): double-byte characters whose second byte is '\'.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(EnginePath, SeparatorsAreCharactersNotBytes) {
    const struct {
        std::string path;
        bool endsWithSeparator;
        std::string appended;
        std::string last;
    } cases[] = {
        {"", false, "", ""},
        {"a", false, "a\\", "a"},
        {"a/", true, "a/", ""},
        {"a\\", true, "a\\", ""},
        {"/u/発" + kHyou, false, "/u/発" + kHyou + "\\", "発" + kHyou},
        {"C:\\" + kSo, false, "C:\\" + kSo + "\\", kSo},
        {kHyou + "\\", true, kHyou + "\\", ""},
        {"x\\" + kHyou + kSo + "/y", false, "x\\" + kHyou + kSo + "/y\\", "y"},
        {"d\\" + kHyou + "a", false, "d\\" + kHyou + "a\\", kHyou + "a"},
        {"\x95", false, "\x95\\", "\x95"},  // a lead byte cut at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EndsWithEngineSeparator(c.path), c.endsWithSeparator) << c.path;
        std::string appended = c.path;
        AppendEngineSeparator(appended);
        EXPECT_EQ(appended, c.appended) << c.path;
        EXPECT_EQ(EngineLastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(EngineLastComponentOffset(c.path) + c.last.size(), c.path.size()) << c.path;
        EXPECT_EQ(JoinEnginePath(c.path, "n.sav"), c.appended + "n.sav") << c.path;
    }
    EXPECT_EQ(JoinEnginePath("", "n.sav"), "n.sav");
}

}  // namespace
