#include "storage/cdb_access.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/cdb_test_util.h"

namespace {
using namespace cdbtest;

class CDBAccess : public ManagerTest {
protected:
    ref_ptr<IQCDBNode> root = CreateCDBNode();
    void SetUp() override {
        ASSERT_TRUE(root);
        root->CreateLong("game/level")->Set(7);
        root->CreateString("game/name")->Set("rain");
        root->CreateString("game/empty")->Set("");
    }
    // The saved form of the tree: what a read must leave unchanged.
    std::vector<uint8_t> Image() { return static_cast<QLibCDBNode*>(root.Get())->BuildImage(); }
};

TEST_F(CDBAccess, ReadsGiveTheValueOrTheDefaultAndCreateNothing) {
    const std::vector<uint8_t> before = Image();
    struct Case {
        const char* path;
        int32_t number;    // ReadCDBLong(path, -1)
        const char* text;  // ReadCDBText(path, "none")
        bool isText;
    };
    const Case cases[] = {
        {"game/level", 7, "none", false},     // a number is no text
        {"game/name", -1, "rain", true},      // a text is no number
        {"game/empty", -1, "", true},         // an empty text is a text, not the default
        {"game/missing", -1, "none", false},  // no item
        {"other/level", -1, "none", false},   // no node on the way
        {"game", -1, "none", false},          // a node is no item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadCDBLong(root.Get(), c.path, -1), c.number);
        EXPECT_EQ(ReadCDBText(root.Get(), c.path, "none"), c.text);
        EXPECT_EQ(HasCDBText(root.Get(), c.path), c.isText);
        EXPECT_EQ(HasCDBLong(root.Get(), c.path), c.number != -1);
        EXPECT_EQ(FindCDBText(root.Get(), c.path) != nullptr, c.isText);
    }
    EXPECT_EQ(ReadCDBLong(root.Get(), "game/missing"), 0);
    EXPECT_EQ(ReadCDBText(root.Get(), "game/missing"), "");
    EXPECT_EQ(Image(), before) << "a read changed the tree";
    EXPECT_EQ(root->FindNode("other"), nullptr);

    // No tree at all reads as an empty one; writes into it do nothing.
    EXPECT_EQ(ReadCDBLong(nullptr, "game/level", 3), 3);
    EXPECT_EQ(ReadCDBText(nullptr, "game/name", "x"), "x");
    EXPECT_EQ(ReadOrCreateCDBLong(nullptr, "game/level"), 0);
    EXPECT_EQ(ReadOrCreateCDBText(nullptr, "game/name"), "");
    WriteCDBLong(nullptr, "a", 1);
    WriteCDBText(nullptr, "a", "b");
}

TEST_F(CDBAccess, ReadOrCreateLeavesTheEmptyItemOfItsTypeBehind) {
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "game/level"), 7);
    EXPECT_EQ(ReadOrCreateCDBText(root.Get(), "game/name"), "rain");
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "new/count"), 0);
    EXPECT_TRUE(HasCDBLong(root.Get(), "new/count"));
    EXPECT_EQ(ReadOrCreateCDBText(root.Get(), "new/title"), "");
    EXPECT_TRUE(HasCDBText(root.Get(), "new/title"));
    // An item of the other type is replaced by the empty one.
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "game/name"), 0);
    EXPECT_FALSE(HasCDBText(root.Get(), "game/name"));
}

TEST_F(CDBAccess, WritesCreateTheItemAndItsNodes) {
    WriteCDBLong(root.Get(), "a/b/n", -4);
    WriteCDBText(root.Get(), "a/b/t", "text");
    WriteCDBText(root.Get(), "a/b/null", nullptr);
    WriteCDBLong(root.Get(), "game/level", 8);
    EXPECT_EQ(ReadCDBLong(root.Get(), "a/b/n"), -4);
    EXPECT_EQ(ReadCDBText(root.Get(), "a/b/t"), "text");
    EXPECT_TRUE(HasCDBText(root.Get(), "a/b/null"));
    EXPECT_EQ(ReadCDBText(root.Get(), "a/b/null", "x"), "");
    EXPECT_EQ(ReadCDBLong(root.Get(), "game/level"), 8);
}

}  // namespace
